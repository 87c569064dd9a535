#include "Tracking/IMU/GyroscopeIntegration.h"

#include <trelvo/TrelvoTypes.h>

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>
#include <vector>

namespace trelvo {
namespace tracking {
namespace {

struct Sample {
    double t;
    float wx, wy, wz;
};

stlcompat::Vector<SensorReading> makeReadings(const std::vector<Sample>& samples)
{
    stlcompat::Vector<SensorReading> readings;
    for (const Sample& s : samples) {
        SensorReading r;
        r.timestamp = s.t;
        r.values = Vector3d(s.wx, s.wy, s.wz);
        readings.push_back(r);
    }
    return readings;
}

Eigen::Matrix3f rotationAbout(const Eigen::Vector3f& axis, float angle)
{
    return Eigen::AngleAxisf(angle, axis.normalized()).toRotationMatrix();
}

void expectMatrixNear(const Eigen::Matrix3f& actual, const Eigen::Matrix3f& expected, float tolerance)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "(" << r << ", " << c << ")";
}

// Successive calls, each continuing where the previous one ended.
struct CallStep {
    std::vector<Sample> readings;
    float expectedAngleZ;  // rotation about z since the previous call
    size_t requestsAfter;
    double oldestRecordAfter;
};

struct CallCase {
    const char* name;
    std::vector<CallStep> steps;
};

class GyroscopeCallsTest : public testing::TestWithParam<CallCase> {};

TEST_P(GyroscopeCallsTest, EachCallCoversTheTimeSinceTheLastOne)
{
    GyroscopeIntegration integration;
    const Eigen::Matrix3f identity = Eigen::Matrix3f::Identity();
    int index = 0;
    for (const CallStep& step : GetParam().steps) {
        SCOPED_TRACE(index++);
        const Eigen::Matrix3f m = integration.integrate(makeReadings(step.readings), identity);
        expectMatrixNear(m, rotationAbout(Eigen::Vector3f::UnitZ(), step.expectedAngleZ), 1e-6f);
        EXPECT_EQ(integration.getRequests().size(), step.requestsAfter);
        ASSERT_FALSE(integration.getRecords().empty());
        EXPECT_DOUBLE_EQ(integration.getRecords().begin()->first, step.oldestRecordAfter);
    }
}

// Failure messages name the case instead of printing its bytes.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Calls, GyroscopeCallsTest,
    testing::Values(
        // 1 rad/s about z: the first call covers 0 .. 0.02 without the last
        // reading's velocity; the second covers 0.02 .. 0.04, the first
        // interval with the 0.02 reading's velocity (2 rad/s here).
        CallCase{"steadyUse",
                 {{{{0.00, 0, 0, 1}, {0.01, 0, 0, 1}, {0.02, 0, 0, 2}}, 0.02f, 1, 0.00},
                  {{{0.03, 0, 0, 1}, {0.04, 0, 0, 1}}, 0.03f, 2, 0.00},
                  // Third call: records before the first call's end are gone.
                  {{{0.05, 0, 0, 3}, {0.06, 0, 0, 3}}, 0.04f, 2, 0.02}}},
        // A repeated timestamp keeps its first value (1 rad/s, not 5).
        CallCase{"duplicateTimestamp",
                 {{{{0.00, 0, 0, 1}, {0.00, 0, 0, 5}, {0.01, 0, 0, 1}}, 0.01f, 1, 0.00}}},
        // Velocities of length at most 1e-5 contribute the identity.
        CallCase{"belowNoise",
                 {{{{0.00, 0, 0, 0.000005f}, {0.50, 0, 0, 0.00001f}, {1.00, 0, 0, 1}}, 0.0f, 1, 0.00}}},
        // A reading whose time is not a number has no place in the order.
        CallCase{"nanTimestampIgnored",
                 {{{{0.00, 0, 0, 1}, {std::numeric_limits<double>::quiet_NaN(), 0, 0, 9}, {0.01, 0, 0, 1}},
                   0.01f,
                   1,
                   0.00}}}),
    [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

TEST(GyroscopeIntegration, NoReadingsReturnsStartAndLeavesMapsAlone)
{
    GyroscopeIntegration integration;
    const Eigen::Matrix3f start = rotationAbout(Eigen::Vector3f(1, 2, 3), 0.7f);
    expectMatrixNear(integration.integrate(stlcompat::Vector<SensorReading>(), start), start, 0.0f);
    EXPECT_TRUE(integration.getRecords().empty());
    EXPECT_TRUE(integration.getRequests().empty());

    integration.integrate(makeReadings({{0.0, 0, 0, 1}, {0.1, 0, 0, 1}}), start);
    const size_t records = integration.getRecords().size();
    const size_t requests = integration.getRequests().size();
    expectMatrixNear(integration.integrate(stlcompat::Vector<SensorReading>(), start), start, 0.0f);
    EXPECT_EQ(integration.getRecords().size(), records);
    EXPECT_EQ(integration.getRequests().size(), requests);
}

// Later rotations multiply from the left onto the start matrix, and the
// interval rotation is |w| * dt about w.
TEST(GyroscopeIntegration, IntervalRotationMultipliesFromTheLeft)
{
    struct Case {
        Eigen::Vector3f w;
        double dt;
    };
    const Case cases[] = {
        {Eigen::Vector3f(0.3f, -0.4f, 1.2f), 0.05},
        {Eigen::Vector3f(-2.0f, 0.0f, 0.0f), 0.5},
        {Eigen::Vector3f(0.0f, 3.0f, 0.0f), 1.0},
    };
    GyroscopeIntegration integration;
    const Eigen::Matrix3f start = rotationAbout(Eigen::Vector3f(0, 1, 1), 0.4f);
    for (const Case& c : cases) {
        const float angle = c.w.norm() * static_cast<float>(c.dt);
        const Eigen::Matrix3f expected = rotationAbout(c.w, angle) * start;
        expectMatrixNear(integration.integrateInterval(c.w, c.dt, start), expected, 2e-6f);
    }
    expectMatrixNear(integration.integrateInterval(Eigen::Vector3f(1, 1, 1), 0.0, start), start, 0.0f);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
