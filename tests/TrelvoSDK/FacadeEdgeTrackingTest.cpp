// The facade tracks the rendered box with the edge-based tracking sensor
// through setTrackingConfiguration, setImage and render.

#include "FacadeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#ifdef TRELVO_TESTS_WITH_OPENCV

// The box frames are drawn with OpenCV, which the debug twin of this program
// does not link: the drawing code comes in with the test itself.
#include "tests/support/EdgeBoxScene.cpp"
#include "tests/support/ScratchDir.h"

namespace trelvo {
namespace facadetest {
namespace {

// Draws the box at 30 known poses, feeds each picture in as a grey camera frame and compares the
// reported position of coordinate system 1 with the pose that was drawn.
TEST(FacadeEdgeTracking, TracksTheBox)
{
    testsupport::ScratchDir dir("trelvo-facade-edges");
    ASSERT_TRUE(dir.ok());
    testsupport::EdgeBox box;
    testsupport::writeEdgeBoxLines(box, dir.file("box.txt"));
    testsupport::writeEdgeBoxObj(box, dir.file("box.obj"));
    float truth[16], start[16];
    testsupport::edgeBoxPose(truth);
    const float axis[3] = {0.4f, 1, 0.2f}, offset[3] = {1.2f, -1.f, 1.2f};
    testsupport::perturbEdgeBoxPose(truth, axis, 1.f, offset, start);
    // The nested dummy sensor reports the start pose (rotation as a quaternion).
    const float trace = start[0] + start[5] + start[10];
    // Matrices are row-major 4 x 4 with the translation at 3, 7 and 11. The identity has trace 3
    // and gives w = 1. The formula needs a trace above -1: at a half turn w would be 0 and the
    // divisions below would fail.
    const float w = 0.5f * std::sqrt(1.f + trace);
    const float qx = (start[9] - start[6]) / (4.f * w), qy = (start[2] - start[8]) / (4.f * w),
                qz = (start[4] - start[1]) / (4.f * w);
    auto n = [](float v) { return std::to_string(v); };
    // A complete tracking configuration of its own, without an XML prolog because it is embedded
    // in the TrackingConfiguration element of the outer one.
    const std::string nested =
        "<TrackingData><Sensors><Sensor Type=\"DummySensorSource\"><SensorID>Start</SensorID><Parameters/><SensorCOS>"
        "<SensorCosID>Pose</SensorCosID><Parameters><Pose><Rotation><X>" + n(qx) + "</X><Y>" + n(qy) + "</Y><Z>" +
        n(qz) + "</Z><W>" + n(w) + "</W></Rotation><Translation><X>" + n(start[3]) + "</X><Y>" + n(start[7]) +
        "</Y><Z>" + n(start[11]) +
        "</Z></Translation></Pose></Parameters></SensorCOS></Sensor></Sensors><Connections><COS><Name>Start</Name>"
        "<Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource><SensorID>Start</SensorID><SensorCosID>Pose"
        "</SensorCosID></SensorSource></COS></Connections></TrackingData>";
    // Only TrackingPose is connected to a coordinate system, so the tracked box is number 1, the
    // one read in the loop.
    const std::string configuration =
        "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"EdgeBasedTrackingSensor\"><SensorID>Edges"
        "</SensorID><Parameters><TriangleMesh>box.obj</TriangleMesh><EdgeAlignment><LineModel>box.txt</LineModel>"
        "<VisibilityTest><Enabled>true</Enabled></VisibilityTest></EdgeAlignment><EdgeBasedTracking>1"
        "</EdgeBasedTracking><TrackingConfiguration>" + nested +
        "</TrackingConfiguration></Parameters><SensorCOS><SensorCosID>TrackingPose</SensorCosID></SensorCOS>"
        "<SensorCOS><SensorCosID>InitialPose</SensorCosID></SensorCOS></Sensor></Sensors><Connections><COS><Name>"
        "Box</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource><SensorID>Edges</SensorID><SensorCosID>"
        "TrackingPose</SensorCosID></SensorSource></COS></Connections></TrackingData>";
    // The configuration names box.obj and box.txt without a folder, so it is written next to them.
    const std::string path = dir.file("tracking.xml");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // SDK reads it.
    std::ofstream(path) << configuration;

    TestSDK sdk;
    const MobileCamera camera = testsupport::edgeBoxCamera();
    // The intrinsics are those the frames are drawn with; any difference would turn up as a pose
    // error.
    sdk.setCameraParameters(Vector2di(640, 480), Vector2d(camera.getCalibFx(), camera.getCalibFy()),
                            Vector2d(camera.getCalibCx(), camera.getCalibCy()), Vector4d(0, 0, 0, 0));
    ASSERT_TRUE(sdk.setTrackingConfiguration(Path::fromUTF8(path.c_str())));
    int tracked = 0;
    for (int k = 0; k < 30; ++k) {
        float pose[16];
        // Second column of the rotation: the box's y axis in camera coordinates.
        const float turn[3] = {truth[1], truth[5], truth[9]};
        // Frame 0 shows the true pose itself; by frame 29 the shift has grown to (0.87, 0, 1.45).
        const float shift[3] = {0.03f * float(k), 0.f, 0.05f * float(k)};
        testsupport::perturbEdgeBoxPose(truth, turn, 0.2f * float(k), shift, pose);
        const graphics::Image frame = testsupport::renderEdgeBox(box, pose, camera);
        // The struct points at the pixels of frame, which therefore has to live until render has
        // returned. Timestamps rise by a thirtieth of a second.
        sdk.setImage(ImageStruct(const_cast<unsigned char*>(frame.getData()), 640, 480, common::ECF_GRAY8, true,
                                 1.0 + k / 30.0, nullptr, frame.getStride()),
                     true);
        sdk.render();
        const TrackingValues v = sdk.getTrackingValues(1);
        // A lost frame is not an error by itself; the count after the loop tolerates one in 30.
        if (!v.isTrackingState())
            continue;
        ++tracked;
        const double dt = std::sqrt(std::pow(v.translation.x - pose[3], 2) + std::pow(v.translation.y - pose[7], 2) +
                                    std::pow(v.translation.z - pose[11], 2));
        EXPECT_LT(dt, 2.0) << "frame " << k;
    }
    EXPECT_GE(tracked, 29);
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo

#endif
