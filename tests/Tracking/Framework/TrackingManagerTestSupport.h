#ifndef TRELVO_TESTS_TRACKINGMANAGERTESTSUPPORT_H
#define TRELVO_TESTS_TRACKINGMANAGERTESTSUPPORT_H

// Helpers shared by the tracking manager tests: configuration texts, a probe
// sensor whose behaviour a test sets, and a private fixture folder.

#include <trelvo/TrelvoTypes.h>

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Framework/SensorFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace trelvo {
namespace tracking {
namespace testing_support {

// One SensorCOS of the dummy sensor with a translation and an identity rotation.
std::string dummyCos(const std::string& name, float tx, float ty, float tz);
// A TrackingData document of a dummy sensor with the given SensorCOS elements
// and, when not empty, the given Connections element.
std::string dummyConfiguration(const std::string& sensorCos, const std::string& connections = std::string(),
                               const std::string& extra = std::string());
// A COS element with a name (none when empty) and sources of the given ids.
std::string cosElement(const std::string& name, const std::string& sourcesXml);
std::string sourceElement(const std::string& sensorCosId, const std::string& offsetXml = std::string());

// What the probe sensor does; reset by ProbeSensorTest::SetUp.
struct ProbeBehaviour {
    int reportedType = 28;
    bool failConfiguration = false;
    bool requiresGPU = false;
    std::set<int> tracked;             // ids that get a pose each frame
    std::map<int, float> qualities;    // reported quality per id
    std::map<int, std::string> autoNames;
    bool confirmUnload = true;         // answers unload commands with their parameter
    int framesProcessed = 0;
    std::vector<unsigned> cameraWidths;  // width of every camera handed over
    int keepPoseFrames = 0;              // the sensor's hint for automatic connections
};
ProbeBehaviour& probe();

// The probe is built for the type name "RGBFaceAlignmentSensor", which has
// no sensor class of its own.
extern const char* const PROBE_TYPE_NAME;
// Answers the constructor registered before.
SensorConstructor registerProbeSensor();
std::string probeConfiguration(int cosCount, const std::string& connections = std::string());

// Fixture: log level 1 for captured messages, probe reset and registered
// for the test's duration, a private folder under the temp folder.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string folder;  // with a trailing "/"
    int savedLogLevel = 0;
    SensorConstructor previousConstructor = nullptr;
};

std::string writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);

// A frame whose captured image has the timestamp.
struct TimedFrame {
    explicit TimedFrame(double timestamp);
    ~TimedFrame();
    Frame frame;
    ImageStruct captured;
};

}  // namespace testing_support
}  // namespace tracking
}  // namespace trelvo

#endif
