/*
 * Checks that a value range pulls numbers to its nearest bound, repairs reversed bounds, and works
 * through reference-counted method objects that can be cloned. The tests share no fixture; the log
 * level is the one global setting they change, and it is put back.
 */
#include "Common/System/Logging.h"
#include "Common/Math/ValueRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trelvo {
namespace {

TEST(ValueRange, ClampsIntsAndFloats)
{
    const math::ValueRange<int> ints(-2, 5);
    const struct {
        int in, out;
    } intCases[] = {{-3, -2}, {-2, -2}, {0, 0}, {5, 5}, {6, 5}, {std::numeric_limits<int>::min(), -2}};
    for (const auto& c : intCases)
        EXPECT_EQ(ints.applied(c.in), c.out) << c.in;

    const math::ValueRange<float> floats(0.0f, 255.0f);
    const struct {
        float in, out;
    } floatCases[] = {{-0.5f, 0.0f}, {12.25f, 12.25f}, {300.0f, 255.0f}, {-INFINITY, 0.0f}, {INFINITY, 255.0f}};
    for (const auto& c : floatCases)
        EXPECT_EQ(floats.applied(c.in), c.out) << c.in;
    // NaN must stay NaN instead of turning into a bound. EXPECT_EQ cannot check this, since NaN is
    // not equal to itself.
    EXPECT_TRUE(std::isnan(floats.applied(NAN)));
}

TEST(ValueRange, SwappedBoundariesAreRepairedWithAWarning)
{
    // The level is global, so it is saved here and restored below; otherwise later tests would run
    // at level 1.
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    const math::ValueRange<float> range(10.0f, -10.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: Minimum of value range bigger than maximum. Swapped boundaries.\n");
    setGlobalLogLevel(level);
    EXPECT_EQ(range.min, -10.0f);
    EXPECT_EQ(range.max, 10.0f);
    EXPECT_EQ(range.applied(20.0f), 10.0f);
}

TEST(ValueRange, MethodsAreCountedAndClonedWithTheirRange)
{
    math::ValueRangeMethod<int>::MethodFactory<math::ValueRangeMethod<int>::Clamp> factory;
    math::ValueRangeMethod<int>* method = factory.create();
    EXPECT_EQ(method->getReferenceCount(), 1);
    math::ValueRangeMethod<int>* copy = method->clone();
    EXPECT_EQ(copy->getReferenceCount(), 1);
    // The original goes first, so the clone has to work without it.
    method->releaseReference();
    const math::ValueRange<int> range(0, 3);
    int v = 9;
    copy->apply(v, range);
    EXPECT_EQ(v, 3);
    copy->releaseReference();

    math::ValueRange<int> a(0, 1);
    math::ValueRange<int> b(a);
    // b was copied before this assignment and must keep 0 to 1, so 9 still gives 1 there while a
    // now lifts 0 to 5.
    a = math::ValueRange<int>(5, 7);
    EXPECT_EQ(a.applied(0), 5);
    EXPECT_EQ(b.applied(9), 1);
}

}  // namespace
}  // namespace trelvo
