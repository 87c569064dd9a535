#ifndef TRELVO_TESTS_TRACKING_EDGEBASED_EDGESENSORTESTSUPPORT_H
#define TRELVO_TESTS_TRACKING_EDGEBASED_EDGESENSORTESTSUPPORT_H

// Configurations and frames for the edge-based tracking sensor tests: the box
// of the edge-box scene with its 3D-lines file and OBJ surface, a nested
// dummy sensor that reports a start pose, and frames holding rendered views.

#include <memory>
#include <string>

#include <Eigen/Geometry>

#include "Common/Xml/Xml.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/EdgeBoxScene.h"
#include "tests/support/ScratchDir.h"

namespace trelvo {
namespace testsupport {

// A dummy-sensor tracking configuration whose one COS reports the pose.
inline std::string dummyPoseConfiguration(const float* pose16) {
    Eigen::Matrix3f R;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R(r, c) = pose16[4 * r + c];
    const Eigen::Quaternionf q(R);
    auto number = [](float v) { return std::to_string(v); };
    return "<TrackingData><Sensors><Sensor Type=\"DummySensorSource\"><SensorID>Start</SensorID><Parameters/>"
           "<SensorCOS><SensorCosID>Pose</SensorCosID><Parameters><Pose><Rotation><X>" +
           number(q.x()) + "</X><Y>" + number(q.y()) + "</Y><Z>" + number(q.z()) + "</Z><W>" + number(q.w()) +
           "</W></Rotation><Translation><X>" + number(pose16[3]) + "</X><Y>" + number(pose16[7]) + "</Y><Z>" +
           number(pose16[11]) +
           "</Z></Translation></Pose></Parameters></SensorCOS></Sensor></Sensors><Connections><COS><Name>Start</Name>"
           "<Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource><SensorID>Start</SensorID><SensorCosID>Pose"
           "</SensorCosID></SensorSource></COS></Connections></TrackingData>";
}

// A whole tracking configuration around the edge sensor's Parameters content.
inline std::string edgeSensorConfiguration(const std::string& parameters) {
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"EdgeBasedTrackingSensor\">"
           "<SensorID>EdgeBasedTracking</SensorID><Parameters>" +
           parameters +
           "</Parameters><SensorCOS><SensorCosID>TrackingPose</SensorCosID></SensorCOS><SensorCOS><SensorCosID>"
           "InitialPose</SensorCosID></SensorCOS></Sensor></Sensors><Connections><COS><Name>TrackingPose</Name>"
           "<Fuser Type=\"SmoothingFuser\"><Parameters><AlphaTranslation>1</AlphaTranslation><GammaTranslation>1"
           "</GammaTranslation><AlphaRotation>1</AlphaRotation><GammaRotation>1</GammaRotation>"
           "<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames></Parameters></Fuser><SensorSource><SensorID>"
           "EdgeBasedTracking</SensorID><SensorCosID>TrackingPose</SensorCosID></SensorSource></COS><COS><Name>"
           "InitialPose</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource><SensorID>EdgeBasedTracking"
           "</SensorID><SensorCosID>InitialPose</SensorCosID></SensorSource></COS></Connections></TrackingData>";
}

// The box files in a scratch folder.
struct EdgeBoxFiles {
    EdgeBoxFiles() {
        writeEdgeBoxLines(box, dir.file("box.txt"));
        writeEdgeBoxObj(box, dir.file("box.obj"));
    }
    EdgeBox box;
    ScratchDir dir{"trelvo-edgesensor"};
};

// Reads the configuration text into a new sensor (descriptor kind 3), as the
// tracking manager reads configurations (names without case).
struct ConfiguredEdgeSensor {
    ConfiguredEdgeSensor(const std::string& configurationText, const std::string& basePath)
        : sensor(new tracking::EdgeBasedTrackingSensor(3)), xml(xml::createXml(true)) {
        loaded = xml->loadFromMemory(configurationText.data(), int(configurationText.size()), true);
        if (loaded)
            configured =
                sensor->readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path::fromUTF8(basePath.c_str()));
    }
    std::unique_ptr<tracking::EdgeBasedTrackingSensor> sensor;
    std::unique_ptr<xml::IXml> xml;
    bool loaded = false;
    bool configured = false;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
