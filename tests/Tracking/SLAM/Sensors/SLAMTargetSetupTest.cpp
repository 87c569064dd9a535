/*
 * Checks how a configuration record becomes a working SLAM target. Settings start as XML or as a
 * hand-filled SLAMCosConfiguration, applyToTarget spreads them over the target's parts, and
 * createInitializer then reads the type, origin and picture back from target.initialization to
 * build an initializer with its map listener. The image type also replaces the point tracker, so
 * the map's listener count is watched around it. The last test runs the map writer of the image
 * type by itself, against a bare graph and refinement context.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "Common/Images/ImageIO.h"
#include "Common/Xml/Xml.h"
#include "Tracking/SLAM/Initialization/BaselineSlamInitializer.h"
#include "Tracking/SLAM/Initialization/InitialMapHandler.h"
#include "Tracking/SLAM/Initialization/MarkerlessSlamInitializer.h"
#include "Tracking/SLAM/Initialization/RGBDSlamInitializer.h"
#include "Tracking/SLAM/Sensors/SLAMConfiguration.h"
#include "Tracking/SLAM/Sensors/SLAMTarget.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SyntheticTexture.h"

namespace trelvo {
namespace tracking {
namespace {

MobileCamera camera() { return MobileCamera(500.f, 500.f, 320.f, 240.f, 640, 480); }

// Values are chosen to be unlike each other, so a field copied to the wrong place shows up: 321
// features to track against 123 to relocate, and four different similarity thresholds or errors.
// The record is flat, while the target keeps the same values in initialization, status,
// candidateGraph and its own members.
TEST(SLAMTargetSetup, ApplyCopiesTheRecordIntoTheTarget)
{
    SLAMCosConfiguration cos;
    cos.name = "Floor";
    cos.initializationType = "rgbd";
    cos.drawFeaturesDuringInitialization = false;
    cos.initializationSimilarityThreshold = 0.55f;
    cos.coordinateSystemOrigin = "firstcamera";
    cos.mapPath = Path::fromUTF8("a.slam");
    cos.useAttitudeForMotionPrediction = true;
    cos.alignZAxisWithGravity = true;
    cos.drawFeatures = true;
    cos.maxNumberOfFeaturesToTrack = 321;
    cos.maxNumberOfFeaturesToRelocate = 123;
    cos.trackingSimilarityThreshold = 0.66f;
    cos.maximumReprojectionError = 3.5f;
    cos.learningEnabled = false;
    cos.minNumberOfObservations = 4;
    // Given in degrees, but the target stores the cosine: cos(60°) = 0.5, which is what
    // candidateGraph is checked for below.
    cos.minTriangulationAngle = 60.f;
    cos.learningSimilarityThreshold = 0.85f;
    cos.maxNumberOfFeaturesToLearn = 77;

    SLAMTarget target;
    // Switched on first, so that the false expected at the end can come from applyToTarget alone
    // and not from a default.
    target.refinementContext.setRefinementEnabled(true);
    SLAMConfiguration::applyToTarget(cos, target);
    EXPECT_EQ(target.cosName, "Floor");
    EXPECT_EQ(target.initialization.initializationType, "rgbd");
    EXPECT_FALSE(target.initialization.drawFeaturesDuringInitialization);
    EXPECT_FLOAT_EQ(target.initialization.initializationSimilarityThreshold, 0.55f);
    EXPECT_EQ(target.initialization.coordinateSystemOrigin, "firstcamera");
    EXPECT_STREQ(target.initialization.mapPath.asUTF8(), "a.slam");
    EXPECT_TRUE(target.status.useAttitudeForMotionPrediction);
    EXPECT_TRUE(target.status.alignZAxisWithGravity);
    EXPECT_TRUE(target.status.drawFeatures);
    EXPECT_EQ(target.status.maxNumberOfFeaturesToTrack, 321);
    EXPECT_EQ(target.status.maxNumberOfFeaturesToRelocate, 123);
    EXPECT_FLOAT_EQ(target.status.trackingSimilarityThreshold, 0.66f);
    EXPECT_FLOAT_EQ(target.status.maximumReprojectionError, 3.5f);
    EXPECT_FALSE(target.learningEnabled);
    EXPECT_EQ(target.candidateGraph.minNumberOfObservations, 4);
    // Compared with a tolerance because the value has gone through a degree to radian conversion
    // and a cosine, unlike the plain copies around it.
    EXPECT_NEAR(target.candidateGraph.cosMinTriangulationAngle, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(target.learningSimilarityThreshold, 0.85f);
    EXPECT_EQ(target.maxNumberOfFeaturesToLearn, 77);
    EXPECT_FALSE(target.refinementContext.isRefinementEnabled());
}

// Without a size in the XML a reference picture counts one millimetre per pixel, so the 640 x 480
// picture becomes 640 mm by 480 mm. The same test covers the two ways loading fails: a file that
// does not exist and a record that names no picture.
TEST(SLAMTargetSetup, ReferencePictureSizesDefaultToItsPixels)
{
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(ImageIO::saveImage(testsupport::makeSyntheticTexture(640, 480, 9),
                                   Path::fromUTF8(dir.file("poster.png").c_str())));
    // Section A names the picture saved above and gives no size. Section B gives a height but
    // names a file that is not in the directory, so parsing it must succeed and the failure must
    // come from loading.
    const std::string text =
        "<TrackingData><Sensors><Sensor Version=\"2\"><SensorCOS><SensorCosID>A</SensorCosID><Parameters>"
        "<Initialization Type=\"image\"><ReferenceImage>poster.png</ReferenceImage></Initialization>"
        "</Parameters></SensorCOS><SensorCOS><SensorCosID>B</SensorCosID><Parameters>"
        "<Initialization Type=\"image\"><ReferenceImage HeightMM=\"150\">missing.png</ReferenceImage>"
        "</Initialization></Parameters></SensorCOS></Sensor></Sensors></TrackingData>";
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    ASSERT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true));
    SLAMConfiguration configuration;
    // The trailing slash matters if the relative name poster.png is simply appended to the base
    // path.
    configuration.basePath = Path::fromUTF8((dir.path + "/").c_str());
    const std::string sensor = "/TrackingData/Sensors/Sensor";

    // Each record starts as a copy of the defaults, because parse fills in what the XML holds and
    // the rest has to have a value already.
    SLAMCosConfiguration a = configuration.defaults;
    // XPath positions count from 1, so SensorCOS[1] is section A and SensorCOS[2] is section B.
    ASSERT_TRUE(configuration.parse(*xml, sensor, sensor + "/SensorCOS[1]", a));
    ASSERT_TRUE(configuration.loadReferenceImage(*xml, a));
    ASSERT_TRUE(a.referenceImage);
    EXPECT_FLOAT_EQ(a.referenceImageWidthMM, 640.f);
    EXPECT_FLOAT_EQ(a.referenceImageHeightMM, 480.f);

    SLAMCosConfiguration b = configuration.defaults;
    ASSERT_TRUE(configuration.parse(*xml, sensor, sensor + "/SensorCOS[2]", b));
    // A failed load leaves the image pointer empty, so later code can test the pointer instead of
    // remembering the result.
    EXPECT_FALSE(configuration.loadReferenceImage(*xml, b));
    EXPECT_FALSE(b.referenceImage);

    // Not parsed at all: the defaults name no picture, and that too is reported as false.
    SLAMCosConfiguration none = configuration.defaults;
    EXPECT_FALSE(configuration.loadReferenceImage(*xml, none));
}

// Table test of type and origin against the object built. Types other than "rgbd" and "baseline"
// in the table must leave both the initializer and the listener empty. The match is
// case-sensitive, which is why "Baseline" is among them.
TEST(SLAMTargetSetup, FactoryBuildsTheInitializerOfTheType)
{
    struct Case {
        std::string type;
        std::string origin;
        // Selects which of the next two columns is read: rgbdOrigin for "rgbd", dominantPlane for
        // "baseline", neither for null. The unread columns just hold 0 or false.
        const char* made;  // "rgbd", "baseline" or null
        int rgbdOrigin;
        bool dominantPlane;
    };
    // Taken from a freshly built initializer, so the "sideways" row says that an unknown origin
    // leaves the default in place, whatever that default is.
    const int rgbdDefault = RGBDSlamInitializer().coordinateSystemOrigin();
    // For "baseline" the origin comes down to one flag: "dominantplane" sets it, and both other
    // origins leave it false. For "rgbd" each known origin has its own constant.
    const Case cases[] = {
        {"map", "dominantplane", nullptr, 0, false},
        {"extern", "dominantplane", nullptr, 0, false},
        {"none", "dominantplane", nullptr, 0, false},
        {"Baseline", "dominantplane", nullptr, 0, false},
        {"rgbd", "dominantplane", "rgbd", RGBDSlamInitializer::DOMINANT_PLANE, false},
        {"rgbd", "firstcamera", "rgbd", RGBDSlamInitializer::FIRST_CAMERA, false},
        {"rgbd", "depthimagecenter", "rgbd", RGBDSlamInitializer::DEPTH_IMAGE_CENTER, false},
        {"rgbd", "sideways", "rgbd", rgbdDefault, false},
        {"baseline", "dominantplane", "baseline", 0, true},
        {"baseline", "depthimagecenter", "baseline", 0, false},
        {"baseline", "firstcamera", "baseline", 0, false},
    };
    for (const Case& c : cases) {
        // A new target per row, so an initializer built for one row cannot satisfy the next.
        SLAMTarget target;
        target.initialization.initializationType = c.type;
        target.initialization.coordinateSystemOrigin = c.origin;
        SLAMConfiguration::createInitializer(target, camera());
        const std::string label = c.type + "/" + c.origin;
        if (!c.made) {
            EXPECT_FALSE(target.initialization.initializer) << label;
            EXPECT_FALSE(target.initialization.initialMapListener) << label;
            continue;
        }
        ASSERT_TRUE(target.initialization.initialMapListener) << label;
        // Both depth and baseline initialization need a listener, but not the writer that belongs
        // to the image type.
        EXPECT_EQ(dynamic_cast<ImageInitialMapWriter*>(target.initialization.initialMapListener.get()), nullptr);
        // Wrapped in a std::string to compare the characters; two const char pointers would
        // compare addresses.
        if (std::string(c.made) == "rgbd") {
            auto* rgbd = dynamic_cast<RGBDSlamInitializer*>(target.initialization.initializer.get());
            ASSERT_NE(rgbd, nullptr) << label;
            EXPECT_EQ(rgbd->coordinateSystemOrigin(), c.rgbdOrigin) << label;
        } else {
            auto* baseline = dynamic_cast<BaselineSlamInitializer*>(target.initialization.initializer.get());
            ASSERT_NE(baseline, nullptr) << label;
            EXPECT_EQ(baseline->isDominantPlaneOrigin(), c.dominantPlane) << label;
        }
    }
}

// Building the image initializer installs a new point tracker, and the old one must leave the
// map's listeners when that happens. Doing it twice would otherwise let the count grow from 1 to 2
// and 3, with map changes reaching trackers no longer in use.
TEST(SLAMTargetSetup, ImageInitialisationTwiceLeavesOnePointTrackerOnTheMap)
{
    SLAMTarget target;
    target.initialization.initializationType = "image";
    target.initialization.referenceImage =
        std::make_shared<graphics::Image>(testsupport::makeSyntheticTexture(320, 240, 4));
    // An unusual threshold, looked for at the end in the new tracker's locator to show that the
    // setting reaches a tracker built later.
    target.status.trackingSimilarityThreshold = 0.62f;
    target.trackingState.setCamera(camera());
    target.createTrackers(0);
    // The starting point for the counts below: createTrackers has registered one listener.
    ASSERT_EQ(target.trackingMap.listenerCount(), 1);

    // Called directly the first time and through createInitializer the second, so the dispatch on
    // "image" is covered as well.
    SLAMConfiguration::createImageInitializer(target, camera());
    Slam3dPointTracker* first = target.trackingState.getPointTracker();
    EXPECT_EQ(target.trackingMap.listenerCount(), 1);
    SLAMConfiguration::createInitializer(target, camera());
    Slam3dPointTracker* second = target.trackingState.getPointTracker();
    // Compared by address and not dereferenced: first refers to the tracker that the second call
    // replaced.
    EXPECT_NE(first, second);
    EXPECT_EQ(target.trackingMap.listenerCount(), 1);

    EXPECT_NE(dynamic_cast<MarkerlessSlamInitializer*>(target.initialization.initializer.get()), nullptr);
    auto* writer = dynamic_cast<ImageInitialMapWriter*>(target.initialization.initialMapListener.get());
    ASSERT_NE(writer, nullptr);
    // The writer has to fix references in the target's own context, since that is the one the
    // target's refinement reads.
    EXPECT_EQ(writer->context(), &target.refinementContext);
    ASSERT_TRUE(target.initialization.initializerPyramid);
    EXPECT_EQ(target.initialization.initializerPyramid->getNumberOfLevels(), 4);
    EXPECT_FLOAT_EQ(target.initialization.initializerPyramid->getScaleFactor(), 1.5f);
    auto* tracker = dynamic_cast<Multi3dPointTracker*>(second);
    ASSERT_NE(tracker, nullptr);
    EXPECT_FLOAT_EQ(tracker->getLocator()->minCorrelation, 0.62f);
}

// After the insert the fixed list must match the whole graph, not just the new points: one
// reference from before plus three inserted ones makes 4.
TEST(SLAMTargetSetup, ImageInitialMapWriterFixesTheInsertedReferences)
{
    MapRefinementContext context;
    ImageInitialMapWriter writer(&context);
    ObservationGraph graph;
    const float before[3] = {0, 0, 0};
    // Added before the writer runs, to show that references already in the graph are fixed too.
    const int old = graph.addReference(before);
    std::vector<InitialMapPoint> points(3);
    for (int i = 0; i < 3; ++i) {
        points[i].position[0] = static_cast<float>(i);
        points[i].position[1] = 1.f;
        points[i].position[2] = 0.f;
        points[i].id = i;
    }
    std::vector<InitialKeyframe> keyframes(1);
    std::vector<int> frames;
    writer.insert(camera(), keyframes, points, graph, frames);
    ASSERT_EQ(frames.size(), 1u);
    // Both lists are sorted before comparing, because neither the context nor the graph walk
    // promises an order that matches the other.
    std::vector<int> fixed = context.getFixedReferences();
    std::sort(fixed.begin(), fixed.end());
    std::vector<int> all;
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r))
        all.push_back(r);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(fixed, all);
    EXPECT_EQ(fixed.size(), 4u);
    EXPECT_NE(std::find(fixed.begin(), fixed.end(), old), fixed.end());

    // Gives the frame list some content first; without it the check that clearLists empties the
    // frames would prove nothing.
    context.setFixedFrames({1, 2});
    context.clearLists();
    EXPECT_TRUE(context.getFixedReferences().empty());
    EXPECT_TRUE(context.fixedFrames().empty());
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
