// A pose that is not finite is never reported with a tracking state; pose
// offsets and GPS origins that are not valid numbers are refused.
#include "TrackingManagerTestSupport.h"

#include "Tracking/Framework/TrackingManager.h"
#include "Tracking/Configuration/TrackingConfigurationPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace trelvo {
namespace tracking {
namespace {

using namespace testing_support;

typedef ManagerTest NonFinitePoseTest;

// The same block goes into both HandEyeCalibration and COSOffset, so x counts twice. With "1", a
// source at x = 1 ends up at 1 + 1 + 1 = 3. With "3e38" each offset still fits a float, but the
// sum passes the float limit of about 3.4e38 and becomes infinite.
std::string offsets(const char* x)
{
    const std::string t = std::string("<TranslationOffset><X>") + x + "</X><Y>0</Y><Z>0</Z></TranslationOffset>"
                          "<RotationOffset><X>0</X><Y>0</Y><Z>0</Z><W>1</W></RotationOffset>";
    return "<HandEyeCalibration>" + t + "</HandEyeCalibration><COSOffset>" + t + "</COSOffset>";
}

TEST_F(NonFinitePoseTest, HugeHandEyeOffsetReportsNotTracked)
{
    TrackingManager manager;
    // The order of the connections gives the ids used below: Huge is coordinate system 1, Fine is
    // 2. Fine has no offsets and shows that one bad pose leaves its neighbour tracked.
    const std::string xml = dummyConfiguration(
        dummyCos("First", 1, 2, 3) + dummyCos("Second", 0, 0, 5),
        "<Connections>" + cosElement("Huge", sourceElement("First", offsets("3e38"))) +
            cosElement("Fine", sourceElement("Second")) + "</Connections>");
    ASSERT_TRUE(manager.setTrackingConfiguration(xml.c_str()));

    ::testing::internal::CaptureStderr();
    // More than one frame is needed, or the check for a single log line further down would prove
    // nothing.
    for (int frame = 1; frame <= 3; ++frame) {
        TimedFrame timed(frame);
        manager.processFrame(&timed.frame);
        const TrackingValues& huge = timed.frame.getTrackingValues().at(1);
        EXPECT_EQ(huge.state, ETS_NOT_TRACKING);
        EXPECT_EQ(huge.quality, 0.0f);
        // The state alone is not enough: a caller may read the translation without looking at the
        // state, so the infinite value must not come through.
        EXPECT_TRUE(std::isfinite(huge.translation.x));
        EXPECT_TRUE(huge.isTrackingState() == false);
        const TrackingValues& fine = timed.frame.getTrackingValues().at(2);
        EXPECT_TRUE(fine.isTrackingState());
        EXPECT_FLOAT_EQ(fine.translation.z, 5.0f);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string line = "Coordinate system 1 (Huge) is reported as not tracked: its pose is not finite";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line));  // once, not every frame
    EXPECT_EQ(manager.getTrackingValues(1).state, ETS_NOT_TRACKING);

    math::FMatrix pose(4, 4);
    std::string additional;
    // The queries on the manager withhold the pose as well, and a relation already fails when one
    // of its two coordinate systems has no valid pose.
    EXPECT_FALSE(manager.getCosPose(1, pose, additional));
    EXPECT_FALSE(manager.getCosRelation(1, 2, pose));
    EXPECT_TRUE(manager.getCosPose(2, pose, additional));
}

TEST_F(NonFinitePoseTest, PoseOffsetsThatAreNotFiniteAreRefused)
{
    // -3.5e38 is an ordinary number as a double but lies beyond the float range, so it has to be
    // refused just like inf.
    const struct {
        const char* x;
        bool refused;
    } cases[] = {{"inf", true}, {"nan", true}, {"-3.5e38", true}, {"1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        TrackingManager manager;
        const std::string xml = dummyConfiguration(
            dummyCos("First", 1, 2, 3), "<Connections>" + cosElement("One", sourceElement("First", offsets(c.x))) +
                                            "</Connections>");
        ::testing::internal::CaptureStderr();
        // A refused offset does not stop the configuration from loading; it shows in the log and
        // in the resulting pose.
        ASSERT_TRUE(manager.setTrackingConfiguration(xml.c_str()));
        TimedFrame timed(1.0);
        manager.processFrame(&timed.frame);
        const std::string log = ::testing::internal::GetCapturedStderr();
        const TrackingValues& v = timed.frame.getTrackingValues().at(1);
        EXPECT_TRUE(v.isTrackingState());
        EXPECT_TRUE(std::isfinite(v.translation.x));
        // Comparing "message found" with the refused flag tests both directions: the valid value
        // "1" must not produce the message.
        EXPECT_EQ(log.find("Pose offset /TrackingData/Connections/COS[1]/SensorSource[1]/HandEyeCalibration refused: "
                           "TranslationOffset/X (" + std::string(c.x) + ") is not a finite number") != std::string::npos,
                  c.refused)
            << log;
        // Refused offsets count as none.
        EXPECT_FLOAT_EQ(v.translation.x, c.refused ? 1.0f : 3.0f);
    }
}

TEST_F(NonFinitePoseTest, GpsOriginsOutsideTheValidRangeAreRefused)
{
    // The limits themselves are valid: 90 and 180 load, while 90.5 and 180.01 do not.
    const struct {
        double latitude;
        double longitude;
        bool loads;
    } cases[] = {
        {48.1, 11.6, true}, {90, 180, true},   {-90, -180, true}, {90.5, 0, false},
        {0, 180.01, false}, {-1000, 0, false}, {0, 1e300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.latitude) + " " + std::to_string(c.longitude));
        TrackingManager manager;
        ::testing::internal::CaptureStderr();
        // Unlike a refused pose offset, a refused origin makes the whole load fail.
        EXPECT_EQ(c.loads, manager.setTrackingConfiguration(createGPSOriginConfiguration(c.latitude, c.longitude).c_str()));
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(!c.loads, log.find("GPS origin refused") != std::string::npos) << log;
    }
    // These values are put in as text, so the parsing of the number is tested too; 1e400 is beyond
    // even the double range.
    for (const char* text : {"nan", "inf", "1e400"}) {
        SCOPED_TRACE(text);
        std::string xml = createGPSOriginConfiguration(1.0, 2.0);
        const std::string from = "<Latitude>";
        // Position just behind the opening tag. The next '<' starts the closing tag, so the
        // distance between the two is the length of the number to replace.
        const std::size_t at = xml.find(from) + from.size();
        xml.replace(at, xml.find('<', at) - at, text);
        TrackingManager manager;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(manager.setTrackingConfiguration(xml.c_str()));
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("GPS origin refused"), std::string::npos);
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
