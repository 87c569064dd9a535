// Configurations that would need more memory than there is, or whose numbers
// overflow what is derived from them, fail (or are bounded) with a log line;
// an exception from a sensor never leaves the tracking manager.
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/SyntheticTexture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// What one load produced: the return value, the captured stderr text, the elapsed wall time and
// the growth between two memory readings.
struct Outcome {
    bool result = false;
    std::string log;
    double seconds = 0;
    long peakGrowthMiB = 0;
};

// Loads the text and measures the call from outside. The log level is set to 1 for the duration
// and then put back, because it is global and would otherwise carry over into later tests.
Outcome configure(TrackingManager& manager, const std::string& text)
{
    Outcome o;
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    // Both the memory and the clock are read before the load, so that everything the call does
    // falls between the two pairs of readings.
    const long before = hostile::peakMemoryMiB();
    const auto start = std::chrono::steady_clock::now();
    CaptureStderr();
    o.result = manager.setTrackingConfiguration(PathOrString(text.c_str()));
    o.log = GetCapturedStderr();
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.peakGrowthMiB = hostile::peakMemoryMiB() - before;
    setGlobalLogLevel(level);
    return o;
}

// Builds a planar sensor with one system, A, whose reference image is embedded, so no file is
// needed. Asynchronous initialisation is switched off so that the work is done within the load and
// shows up in its result, log and time. The caller's parameters go into the element of that
// system.
std::string planarConfiguration(const std::string& cosParameters)
{
    const graphics::Image reference = ts::makeSyntheticTexture(96, 96, 7);
    return ts::planarDocument(ts::planarSensor(
        "", ts::planarCos("A", ts::embeddedReference(reference, "WidthMM=\"100\"") +
                                   "<InitializeAsynchronously>false</InitializeAsynchronously>" + cosParameters)));
}

}  // namespace

TEST(TrackingManagerLimits, TrackingDiametersThatWouldNeedGigabytesAreRefused)
{
    // Each value alone must be enough for a refusal: a huge coarse one, a fine one at the top of
    // the signed 32-bit range, and 1025 with no fine value given.
    for (const char* diameter : {"<TrackingDiameter Coarse=\"100000\" Fine=\"32\"/>",
                                 "<TrackingDiameter Coarse=\"32\" Fine=\"2147483647\"/>",
                                 "<TrackingDiameter Coarse=\"1025\"/>"}) {
        SCOPED_TRACE(diameter);
        TrackingManager manager;
        const Outcome o = configure(manager, planarConfiguration(diameter));
        EXPECT_FALSE(o.result);
        EXPECT_NE(o.log.find("TrackingDiameter"), std::string::npos) << o.log;
        // A quick refusal shows that the size is rejected up front and not after a long attempt to
        // work with it.
        EXPECT_LT(o.seconds, hostile::cpuBound(1.0));
        if (hostile::kMemoryBoundsApply) {
            EXPECT_LT(o.peakGrowthMiB, 64);
        }
        EXPECT_EQ(manager.getNumberOfDefinedCoordinateSystems(), 0);
    }
    // The counterpart: the same document with diameters 40 and 72 loads, so the refusals above
    // come from the values and not from the rest of the configuration.
    TrackingManager manager;
    EXPECT_TRUE(configure(manager, planarConfiguration("<TrackingDiameter Coarse=\"40\" Fine=\"72\"/>")).result);
}

// Unlike an excessive diameter, an excessive feature count does not fail the load. It is cut down
// with a log line, and this has to hold with the optimisation of the reference features switched
// off as well.
TEST(TrackingManagerLimits, HugeFeatureRequestsAreBoundedWhenRead)
{
    for (const char* request : {"<NumberOfRequestedReferenceImageFeatures>2147483647"
                                "</NumberOfRequestedReferenceImageFeatures>",
                                "<OptimizeReferenceImageFeatures>false</OptimizeReferenceImageFeatures>"
                                "<NumberOfRequestedReferenceImageFeatures>2147483647"
                                "</NumberOfRequestedReferenceImageFeatures>"}) {
        SCOPED_TRACE(request);
        TrackingManager manager;
        const Outcome o = configure(manager, planarConfiguration(request));
        EXPECT_TRUE(o.result) << o.log;
        EXPECT_NE(o.log.find("NumberOfRequestedReferenceImageFeatures 2147483647 is above the largest"),
                  std::string::npos)
            << o.log;
        // The limits are wider than for the diameters because these loads run to completion,
        // including the work on the reference image.
        EXPECT_LT(o.seconds, hostile::cpuBound(5.0));
        if (hostile::kMemoryBoundsApply) {
            EXPECT_LT(o.peakGrowthMiB, 200);
        }
    }
    const graphics::Image reference = ts::makeSyntheticTexture(96, 96, 7);
    TrackingManager manager;
    // The camera image count belongs to the sensor, not to a single system, so it is passed to
    // planarSensor directly and planarConfiguration cannot be used.
    const Outcome o = configure(
        manager, ts::planarDocument(ts::planarSensor(
                     "<NumberOfRequestedCameraImageFeatures>2147483647</NumberOfRequestedCameraImageFeatures>",
                     ts::planarCos("A", ts::embeddedReference(reference, "WidthMM=\"100\"") +
                                            "<InitializeAsynchronously>false</InitializeAsynchronously>"))));
    EXPECT_TRUE(o.result) << o.log;
    EXPECT_NE(o.log.find("NumberOfRequestedCameraImageFeatures 2147483647 is above the largest"), std::string::npos)
        << o.log;
}

namespace {

// A sensor that runs out of memory where it is told to.
class ExhaustedSensor : public Sensor {
public:
    // Static because the manager obtains its sensor through the registered function and the test
    // never holds the instance. It must be set before the load and keeps its value until it is
    // changed.
    static bool duringConfiguration;
    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base) override
    {
        // The base class reads first, so the exception arrives when the sensor is already partly
        // set up.
        Sensor::readConfiguration(xml, xpath, base);
        if (duringConfiguration)
            throw std::bad_alloc();
        return true;
    }
    void processFrame(Frame*) override { throw std::bad_alloc(); }
    void setCamera(const MobileCamera&) override {}
    int getNumberOfCoordinateSystems() override { return 1; }
    // Matches the SensorCosID in kExhaustedConfiguration.
    std::string getCoordinateSystemName(int) override { return "A"; }
    int getSensorType() override { return 22; }
    std::string getSensorTypeName() override { return "FaceTrackingSensor"; }
};
bool ExhaustedSensor::duringConfiguration = false;

// Returns a raw pointer from new, so ownership passes to the caller.
ISensor* makeExhaustedSensor() { return new ExhaustedSensor(); }

// Installs the sensor for type 22 (a type without a class) while it lives.
struct ExhaustedSensorType {
    // Type 22 is the number the sensor itself reports. The destructor registers null again, so
    // later tests find the type without a class even if this one returns early.
    ExhaustedSensorType() { registerSensorType(22, &makeExhaustedSensor); }
    ~ExhaustedSensorType() { registerSensorType(22, nullptr); }
};

const char* const kExhaustedConfiguration =
    "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"FaceTrackingSensor\"><SensorID>S</SensorID>"
    "<SensorCOS><SensorCosID>A</SensorCosID></SensorCOS></Sensor></Sensors></TrackingData>";

}  // namespace

TEST(TrackingManagerLimits, ASensorOutOfMemoryFailsTheConfigurationOrTheFrameOnly)
{
    // Declared first and therefore destroyed last: the registration outlives both managers.
    ExhaustedSensorType installed;
    {
        ExhaustedSensor::duringConfiguration = true;
        TrackingManager manager;
        const Outcome o = configure(manager, kExhaustedConfiguration);
        EXPECT_FALSE(o.result);
        EXPECT_NE(o.log.find("The tracking configuration needs more memory than is available"), std::string::npos)
            << o.log;
        EXPECT_EQ(manager.getSensorType(), 0);
    }
    // Without this reset the second load would throw too, and the frame part below would not be
    // reached.
    ExhaustedSensor::duringConfiguration = false;
    TrackingManager manager;
    ASSERT_TRUE(configure(manager, kExhaustedConfiguration).result);
    Frame frame;
    frame.setTrackingImage(new graphics::Image(8, 8, common::ECF_GRAY8));
    // The frames do not go through configure, so level and capture are handled here in the same
    // way.
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    CaptureStderr();
    // Each call makes the sensor throw. An exception that left the manager would end the test at
    // this loop.
    for (int i = 0; i < 3; ++i)
        manager.processFrame(&frame);
    const std::string log = GetCapturedStderr();
    setGlobalLogLevel(level);
    // One line for the run of failed frames.
    const size_t first = log.find("Tracking the frame failed: std::bad_alloc");
    EXPECT_NE(first, std::string::npos) << log;
    // Searching from first + 1 skips the line already found, so a hit would mean that a second
    // frame was logged as well.
    EXPECT_EQ(log.find("Tracking the frame failed", first + 1), std::string::npos) << log;
    frame.release();
}
