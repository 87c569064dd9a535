#ifndef TRELVO_TESTS_TRACKING_EDGEBASED_HYBRIDSENSORTESTSUPPORT_H
#define TRELVO_TESTS_TRACKING_EDGEBASED_HYBRIDSENSORTESTSUPPORT_H

// Configurations for the hybrid edge-and-feature sensor tests: the edge box
// as the edge tracker's model (a dummy nested sensor gives the start pose)
// and a SLAM or natural-feature feature tracker.

#include <memory>
#include <string>

#include "Common/Xml/Xml.h"
#include "Tracking/EdgeBased/Sensors/ParallelEdgeAndFeatureTrackingSensor.h"
#include "tests/Tracking/EdgeBased/EdgeSensorTestSupport.h"

namespace trelvo {
namespace testsupport {

// The EdgeTracker section for the box files (3D lines and OBJ surface).
inline std::string hybridEdgeTrackerSection(const std::string& nestedConfiguration = std::string(),
                                            const std::string& lineModel = "box.txt")
{
    return "<EdgeTracker><Parameters><TriangleMesh>box.obj</TriangleMesh><EdgeAlignment><LineModel>" + lineModel +
           "</LineModel><VisibilityTest><Enabled>true</Enabled><TestRate>1</TestRate></VisibilityTest>"
           "</EdgeAlignment><EdgeBasedTracking>1</EdgeBasedTracking>" +
           (nestedConfiguration.empty() ? std::string()
                                        : "<TrackingConfiguration>" + nestedConfiguration + "</TrackingConfiguration>") +
           "</Parameters></EdgeTracker>";
}

// A whole configuration; hybrid is the HybridTracking content, rest the
// other Parameters children (EdgeTracker, SLAM); cosParameters goes into both
// SensorCOS (a natural-feature tracker's Map).
inline std::string hybridConfiguration(const std::string& hybrid, const std::string& rest,
                                       bool sensorCos = true, const std::string& cosParameters = std::string())
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"ParallelEdgeAndFeatureTrackingSensor\">"
           "<SensorID>HybridTracking</SensorID><Parameters><HybridTracking>" +
           hybrid + "</HybridTracking>" + rest + "</Parameters>" +
           (sensorCos ? "<SensorCOS><SensorCosID>TrackingPose</SensorCosID>" + cosParameters +
                            "</SensorCOS><SensorCOS><SensorCosID>InitialPose</SensorCosID>" + cosParameters +
                            "</SensorCOS>"
                      : std::string()) +
           "</Sensor></Sensors><Connections><COS><Name>TrackingPose</Name><Fuser Type=\"SmoothingFuser\"><Parameters>"
           "<AlphaTranslation>0.8</AlphaTranslation><KeepPoseForNumberOfFrames>3</KeepPoseForNumberOfFrames>"
           "</Parameters></Fuser><SensorSource><SensorID>HybridTracking</SensorID><SensorCosID>TrackingPose"
           "</SensorCosID></SensorSource></COS></Connections></TrackingData>";
}

// The SLAM section with one map target.
inline std::string hybridSlamSection(const std::string& learning = std::string())
{
    return "<SLAM version=\"2\"><SensorCOS><SensorCosID>SLAM</SensorCosID><Parameters>" + learning +
           "</Parameters></SensorCOS></SLAM>";
}

// Reads the configuration text into a new hybrid sensor, as the tracking
// manager reads configurations (names without case).
struct ConfiguredHybridSensor {
    ConfiguredHybridSensor(const std::string& configurationText, const std::string& basePath)
        : sensor(new tracking::ParallelEdgeAndFeatureTrackingSensor()), xml(xml::createXml(true))
    {
        loaded = xml->loadFromMemory(configurationText.data(), int(configurationText.size()), true);
        if (loaded)
            configured =
                sensor->readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path::fromUTF8(basePath.c_str()));
    }
    std::unique_ptr<tracking::ParallelEdgeAndFeatureTrackingSensor> sensor;
    std::unique_ptr<xml::IXml> xml;
    bool loaded = false;
    bool configured = false;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
