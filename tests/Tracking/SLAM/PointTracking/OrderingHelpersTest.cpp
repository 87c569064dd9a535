/*
 * Pins down the edge cases of small numeric helpers: a sign function, a non-strict comparison and
 * a heap sort that carries an index array along with its keys. The comparison passed to the sort
 * decides the direction, descending with lessOrEqual and ascending with its mirror image. A last
 * test reads a correspondence object through its interface.
 */
#include "Tracking/EdgeBased/Snapping/Correspondence.h"
#include "Tracking/SLAM/PointTracking/OrderingHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

using trelvo::math::sign;
using trelvo::tracking::heapSortWithIndices;
using trelvo::tracking::lessOrEqual;

namespace {

// The counterpart of lessOrEqual, which turns the sort to ascending order.
bool greaterOrEqual(float a, float b) { return a >= b; }

TEST(OrderingHelpers, SignIsNeverZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float sub = std::numeric_limits<float>::denorm_min();
    // Negative zero counts as zero and gives 1, because -0 >= 0 holds. NaN fails that comparison
    // and so lands on the -1 side.
    struct Case { float x; float expected; } cases[] = {
        {0.f, 1.f}, {-0.f, 1.f}, {sub, 1.f}, {inf, 1.f}, {3.5f, 1.f},
        {-sub, -1.f}, {-inf, -1.f}, {nan, -1.f}, {-2.f, -1.f},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, sign(c.x)) << c.x;
}

TEST(OrderingHelpers, LessOrEqualIsNonStrictAndFalseOnNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(lessOrEqual(1.f, 2.f));
    EXPECT_FALSE(lessOrEqual(2.f, 1.f));
    EXPECT_TRUE(lessOrEqual(3.f, 3.f));
    EXPECT_TRUE(lessOrEqual(-0.f, 0.f));
    EXPECT_TRUE(lessOrEqual(0.f, -0.f));
    EXPECT_FALSE(lessOrEqual(nan, 1.f));
    EXPECT_FALSE(lessOrEqual(1.f, nan));
    EXPECT_FALSE(lessOrEqual(nan, nan));
}

TEST(OrderingHelpers, HeapSortOrdersEqualKeysAsTheHeapLeavesThem) {
    std::vector<float> keys = {0.5f, 2.f, 2.f, 1.f};
    std::vector<int32_t> idx = {0, 1, 2, 3};
    heapSortWithIndices(keys.data(), idx.data(), 4, lessOrEqual);
    EXPECT_EQ((std::vector<float>{2.f, 2.f, 1.f, 0.5f}), keys);
    // The two equal keys come out as 2 before 1, so the sort is not stable. A change to how ties
    // move through the heap would fail here even though the keys stay sorted.
    EXPECT_EQ((std::vector<int32_t>{2, 1, 3, 0}), idx);

    keys = {1.f, 2.f, 3.f, 4.f, 5.f};
    idx = {0, 1, 2, 3, 4};
    heapSortWithIndices(keys.data(), idx.data(), 5, lessOrEqual);
    EXPECT_EQ((std::vector<float>{5.f, 4.f, 3.f, 2.f, 1.f}), keys);
    EXPECT_EQ((std::vector<int32_t>{4, 3, 2, 1, 0}), idx);
}

TEST(OrderingHelpers, HeapSortLeavesEmptyAndSingleArraysAlone) {
    float key = 7.f;
    int32_t value = 9;
    heapSortWithIndices(&key, &value, 0, lessOrEqual);
    heapSortWithIndices(&key, &value, 1, lessOrEqual);
    EXPECT_EQ(7.f, key);
    EXPECT_EQ(9, value);
}

TEST(OrderingHelpers, HeapSortKeepsPairsTogetherInBothDirections) {
    std::srand(12345);
    for (int n : {2, 3, 17, 100, 257}) {
        std::vector<float> keys(n);
        std::vector<int32_t> idx(n);
        for (int i = 0; i < n; ++i) {
            // Only 50 values are possible, so 257 keys must contain at least 207 repeats.
            keys[i] = float(std::rand() % 50);  // many ties
            idx[i] = i;
        }
        const std::vector<float> original = keys;
        std::vector<float> down = keys;
        std::vector<int32_t> downIdx = idx;
        heapSortWithIndices(down.data(), downIdx.data(), n, lessOrEqual);
        heapSortWithIndices(keys.data(), idx.data(), n, greaterOrEqual);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        // Sorted when read from the back means descending from the front.
        EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
        std::vector<int32_t> seen(idx);
        std::sort(seen.begin(), seen.end());
        // The sorted indices must be 0 to n - 1, which rules out lost or doubled entries. Looking
        // each one up in the original keys shows that key and index moved together.
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(i, seen[i]);
            EXPECT_EQ(original[idx[i]], keys[i]);
            EXPECT_EQ(original[downIdx[i]], down[i]);
        }
    }
}

TEST(Correspondence, DummyCorrespondenceAnswersThroughTheInterface) {
    // The image position comes first, then the model point, the weight and the level.
    trelvo::tracking::DummyCorrespondence d(1.f, 2.f, 3.f, 4.f, 5.f, 0.5f, 2);
    const trelvo::tracking::ICorrespondence& c = d;
    EXPECT_EQ(3.f, c.getX());
    EXPECT_EQ(4.f, c.getY());
    EXPECT_EQ(5.f, c.getZ());
    EXPECT_EQ(1.f, c.getImageX());
    EXPECT_EQ(2.f, c.getImageY());
    EXPECT_EQ(0.5f, c.getWeight());
    EXPECT_EQ(2, c.getLevel());
    // Built from the interface reference, so the copy has to obtain its values through the
    // interface.
    trelvo::tracking::DummyCorrespondence copy(c);
    EXPECT_EQ(2, copy.level);
    EXPECT_EQ(5.f, copy.Z);
}

}  // namespace
