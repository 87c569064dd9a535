/*
 * Builds the XML texts, the scripted sensor and the temporary folder that tests of the tracking
 * framework run against. Tests set the shared state behind probe() and load a text from
 * probeConfiguration(); the sensor created for it copies part of that state at construction and
 * configuration and reads the rest at each call. ManagerTest swaps the probe's constructor in and
 * puts the former one back. Registration and shared state are process-wide, so tests using them
 * must not overlap.
 */
#include "TrackingManagerTestSupport.h"

#include "Common/Files/FileSystem.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorFactory.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace trelvo {
namespace tracking {
namespace testing_support {

std::string dummyCos(const std::string& name, float tx, float ty, float tz)
{
    std::ostringstream out;
    out << "<SensorCOS><SensorCosID>" << name << "</SensorCosID><Parameters><Pose>"
        << "<Translation><X>" << tx << "</X><Y>" << ty << "</Y><Z>" << tz << "</Z></Translation>"
        << "<Rotation><X>0</X><Y>0</Y><Z>0</Z><W>1</W></Rotation></Pose></Parameters></SensorCOS>";
    return out.str();
}

// The three texts are pasted in unescaped, so they must be well-formed XML; sensorCos lands inside
// the Sensor element, while connections and extra follow the closed Sensors element.
std::string dummyConfiguration(const std::string& sensorCos, const std::string& connections,
                               const std::string& extra)
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"DummySensorSource\">"
           "<SensorID>Dummy1</SensorID><Parameters/>" +
           sensorCos + "</Sensor></Sensors>" + connections + extra + "</TrackingData>";
}

std::string cosElement(const std::string& name, const std::string& sourcesXml)
{
    std::string text = "<COS>";
    if (!name.empty())
        text += "<Name>" + name + "</Name>";
    return text + "<Fuser Type=\"Fuser\"><Parameters/></Fuser>" + sourcesXml + "</COS>";
}

std::string sourceElement(const std::string& sensorCosId, const std::string& offsetXml)
{
    return "<SensorSource><SensorCosID>" + sensorCosId + "</SensorCosID>" + offsetXml + "</SensorSource>";
}

ProbeBehaviour& probe()
{
    static ProbeBehaviour behaviour;
    return behaviour;
}

const char* const PROBE_TYPE_NAME = "RGBFaceAlignmentSensor";

namespace {

class ProbeSensor : public virtual Sensor {
public:
    // Both values are taken once, here, so a test has to set them in probe() before the sensor is
    // created.
    ProbeSensor()
    {
        sensorType = probe().reportedType;
        autoConnectionKeepPoseFrames = probe().keepPoseFrames;
    }

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base) override
    {
        Sensor::readConfiguration(xml, xpath, base);
        const int count = xml.getNodeCount(xpath + "/SensorCOS");
        for (int i = 1; i <= count; ++i)
            addCoordinateSystem(xml.getString(xpath + "/SensorCOS[" + std::to_string(i) + "]", "/SensorCosID"));
        qualities = probe().qualities;
        autoConnectionNames = probe().autoNames;
        return !probe().failConfiguration;
    }
    void processFrame(Frame*) override
    {
        ++probe().framesProcessed;
        poses.clear();
        // Ids come from probe() on each frame, so a test can lose or regain a target between
        // frames. Id 3 gets the translation (0, 0, 300), which tells the poses apart.
        for (int id : probe().tracked) {
            math::FMatrix pose(4, 4);
            pose.setDiagonal(1.0f);
            pose(2, 3) = 100.0f * id;
            poses[id] = pose;
        }
    }
    void setCamera(const MobileCamera& camera) override { probe().cameraWidths.push_back(camera.getWidth()); }
    bool requiresGPUContext() override { return probe().requiresGPU; }
    bool getLLA(LLACoordinate& lla) override
    {
        lla = LLACoordinate(48.0, 11.0, 500.0, 5.0);
        return true;
    }
    int getAdditionalValues(int index, std::string& values) override
    {
        values = "extra" + std::to_string(index);
        return 1;
    }
    std::string sensorCommand(const std::string& command, const std::string& parameter) override
    {
        if (command == "unloadCOS" || command == "unloadAllCOS")
            return probe().confirmUnload ? parameter : std::string();
        return Sensor::sensorCommand(command, parameter);
    }
};

ISensor* constructProbe()
{
    return new ProbeSensor();
}

}  // namespace

SensorConstructor registerProbeSensor()
{
    // Must be looked up before the next call replaces the entry, or the probe itself would be
    // returned and later restored.
    const SensorConstructor previous = findSensorConstructor(28);
    registerSensorType(28, &constructProbe);
    return previous;
}

std::string probeConfiguration(int cosCount, const std::string& connections)
{
    std::string cos;
    for (int i = 1; i <= cosCount; ++i)
        cos += "<SensorCOS><SensorCosID>P" + std::to_string(i) + "</SensorCosID></SensorCOS>";
    return std::string("<TrackingData><Sensors><Sensor Type=\"") + PROBE_TYPE_NAME + "\"><SensorID>Probe</SensorID>" +
           cos + "</Sensor></Sensors>" + connections + "</TrackingData>";
}

void ManagerTest::SetUp()
{
    savedLogLevel = getLogLevel();
    setGlobalLogLevel(1);
    probe() = ProbeBehaviour();
    previousConstructor = registerProbeSensor();
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    if (base.back() != '/')
        base += '/';
    // mkdtemp() overwrites the six X characters in place, so the template has to be a writable
    // array and end with them; a base path too long for the buffer loses them, and the assertion
    // below then ends SetUp with folder still empty.
    char pattern[512];
    std::snprintf(pattern, sizeof(pattern), "%strackingmanager-test-XXXXXX", base.c_str());
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
}

void ManagerTest::TearDown()
{
    setGlobalLogLevel(savedLogLevel);
    registerSensorType(28, previousConstructor);
    // GoogleTest runs TearDown even after a fatal failure in SetUp; folder is empty then and
    // nothing may be removed.
    if (!folder.empty()) {
        EXPECT_TRUE(common::removeDirectory(Path::fromUTF8(folder.c_str()))) << folder;
    }
}

std::string writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path.c_str(), std::ios::binary);
    out << text;
    return path;
}

std::string readFile(const std::string& path)
{
    // A file that can't be opened gives an empty string, the same as an empty file.
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TimedFrame::TimedFrame(double timestamp)
{
    captured.timestamp = timestamp;
    frame.capturedImage = &captured;
}

TimedFrame::~TimedFrame()
{
    // Members are destroyed in reverse order, captured before frame, so the pointer is cleared
    // while both still exist.
    frame.capturedImage = nullptr;
}

}  // namespace testing_support
}  // namespace tracking
}  // namespace trelvo
