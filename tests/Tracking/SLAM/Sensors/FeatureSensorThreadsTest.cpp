// The 3D feature-map and robust 2D sensors with their background work
// running while frames are processed: the map refiner's bundle adjustment
// thread, and the reference-feature worker of the robust sensor (also while
// a new configuration replaces its extractor). Run under TSan.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/Files/FileSystem.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Planar/Robust2DSensor.h"
#include "Tracking/SLAM/Sensors/NaturalFeature3DSensor.h"
#include "Tracking/SLAM/Sensors/SLAMInitializationSensor.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/PlanarSequence.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

namespace ts = trelvo::testsupport;

// Each processFrame call may overlap the worker, so the test checks that tracking works while
// features are still being prepared and across a change of configuration. A data race would show
// only under a thread checker.
TEST(FeatureSensorThreads, RobustSensorFramesRunWhileTheWorkerPreparesReferenceFeatures)
{
    const ts::PlanarSequence seq;
    // Asynchronous initialisation moves the reference work off the frame thread, and the
    // optimisation option gives the worker more to do there.
    const std::string cos = ts::planarCos(
        "T", ts::embeddedReference(seq.reference(), "WidthMM=\"200\" HeightMM=\"150\"") +
                 "<InitializeAsynchronously>true</InitializeAsynchronously>"
                 "<OptimizeReferenceImageFeatures>true</OptimizeReferenceImageFeatures>");
    // The same coordinate system is listed twice, so the first configuration holds two targets to
    // prepare. The second has one, with a different orientation mode.
    const std::string regular = ts::planarSensor("", cos + cos, "Robust");
    const std::string upright = ts::planarSensor(
        "<FeatureOrientationAssignment>upright</FeatureOrientationAssignment>", cos, "Robust");
    std::unique_ptr<xml::IXml> a(xml::createXml(true)), b(xml::createXml(true));
    ASSERT_TRUE(a->loadFromMemory(regular.c_str(), static_cast<int>(regular.size()), true));
    ASSERT_TRUE(b->loadFromMemory(upright.c_str(), static_cast<int>(upright.size()), true));
    Robust2DSensor sensor;
    ASSERT_TRUE(sensor.readConfiguration(*a, "/Sensor", Path()));
    sensor.setCamera(seq.camera());
    int tracked = 0;
    for (int k = 0; k < 8; ++k) {
        ts::PictureFrame f(seq.render(k), 1.0 + k);
        sensor.processFrame(&f.frame);
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        tracked += poses.empty() ? 0 : 1;
        if (k == 3) {
            // Another orientation mode: the worker stops before its extractor goes.
            ASSERT_TRUE(sensor.readConfiguration(*b, "/Sensor", Path()));
            // The camera is given again because the configuration has just been replaced while
            // frames were running.
            sensor.setCamera(seq.camera());
        }
    }
    // Four frames run before the change and four after it, so more than four tracked frames means
    // that both configurations have tracked at least once.
    EXPECT_GT(tracked, 4);
}

TEST(FeatureSensorThreads, MapRefinementRunsBesideTheTrackingThread)
{
    ts::SlamSceneOptions options;
    options.frames = 40;
    ts::SlamSceneGenerator scene(options);
    ASSERT_TRUE(scene.ready()) << scene.error();
    char name[] = "/tmp/trelvo-refine-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string folder = name;
    // A map from the SLAM initialisation sensor.
    {
        // The block destroys the initialising sensor before the sensor under test is created, so
        // they share nothing but the files in the folder.
        SLAMInitializationSensor init;
        std::unique_ptr<xml::IXml> xml(xml::createXml(false));
        const std::string text = "<Sensor><SensorID>S</SensorID><Parameters/><SensorCOS><SensorCosID>M</SensorCosID>"
                                 "</SensorCOS></Sensor>";
        ASSERT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), false));
        ASSERT_TRUE(init.readConfiguration(*xml, "/Sensor", Path()));
        init.setCamera(scene.camera());
        // The output path is set before mapping starts, because the map is written during
        // processFrame once it is ready.
        init.sensorCommand("saveTo", folder + "/init.xml");
        init.sensorCommand("startMapping", "");
        // Stops at the first finished map. Running out of frames is caught by the assertion after
        // the loop.
        for (int k = 3; k < 40 && !init.isMapDone(); ++k) {
            graphics::Image gray;
            ASSERT_TRUE(scene.renderFrame(k, gray));
            ts::SceneFrame f(gray, 1.0 + k);
            init.processFrame(&f.frame);
        }
        ASSERT_TRUE(init.isMapDone());
    }
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    ASSERT_TRUE(xml->loadFromFile(Path::fromUTF8((folder + "/init.xml").c_str()), true));
    NaturalFeature3DSensor sensor;
    // The folder is passed as base path so that relative names in init.xml can resolve next to it.
    ASSERT_TRUE(sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path::fromUTF8(folder.c_str())));
    sensor.setCamera(scene.camera());
    // Refinement has to be switched on before the frames run; otherwise no background adjustment
    // would run beside them.
    sensor.sensorCommand("enableMapRefinement", "onLoadedAndLearnedMap");
    int tracked = 0;
    for (int k = 0; k < 40; ++k) {
        graphics::Image gray;
        // The sequence is played backwards, so tracking starts at the last view, frame 39. The
        // timestamps start at 100, later than those used for initialisation.
        ASSERT_TRUE(scene.renderFrame(39 - k, gray));
        ts::SceneFrame f(gray, 100.0 + k);
        sensor.processFrame(&f.frame);
        math::FMatrix pose;
        tracked += sensor.getPose(1, pose) ? 1 : 0;
        // Sets the camera again halfway through, while the refiner may be working on the map.
        if (k == 20)
            sensor.setCamera(scene.camera());
    }
    EXPECT_GT(tracked, 30);
    // Confirms that a refiner exists, since good tracking alone would not show that refinement was
    // involved.
    ASSERT_NE(sensor.getTargets().front()->mapRefiner, nullptr);
    common::removeDirectory(Path::fromUTF8(folder.c_str()));
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
