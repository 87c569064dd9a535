/*
 * Compares descriptorDistance with sums written out by hand, for each supported pair of method and
 * descriptor type, and expects -1 for pairs without a distance. The third argument is a bound that
 * matters to the squared distances: once a checked partial sum passes it, that partial sum is
 * returned. The first test therefore passes INT_MAX where it wants full squared sums, and the
 * second uses small bounds to pin where the checks happen.
 */
#include "Tracking/Features/DescriptorDistance.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

using namespace trelvo::tracking;

namespace {

std::vector<uint8_t> randomBytes(std::mt19937& rng, int n) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (auto& b : v) b = uint8_t(rng() & 0xFF);
    return v;
}

TEST(DescriptorDistance, FullDistancesPerMethodAndType) {
    std::mt19937 rng(5);
    // 64 bytes fit the longest type; shorter types read only a prefix.
    const auto a = randomBytes(rng, 64), b = randomBytes(rng, 64);
    int ssd48 = 0, ssd36 = 0, sad = 0, triplets = 0, bits = 0;
    for (int i = 0; i < 48; ++i) ssd48 += (a[i] - b[i]) * (a[i] - b[i]);
    for (int i = 0; i < 36; ++i) {
        ssd36 += (a[i] - b[i]) * (a[i] - b[i]);
        sad += std::abs(a[i] - b[i]);
    }
    for (int t = 0; t < 12; ++t) {
        const int e0 = a[3 * t] - b[3 * t], e1 = a[3 * t + 1] - b[3 * t + 1], e2 = a[3 * t + 2] - b[3 * t + 2];
        // The squared sum of the three differences is added to their squares, so differences of
        // equal sign cost more than opposite ones.
        triplets += e0 * e0 + e1 * e1 + e2 * e2 + (e0 + e1 + e2) * (e0 + e1 + e2);
    }
    for (int i = 0; i < 64; ++i) bits += __builtin_popcount(unsigned(a[i] ^ b[i]));
    EXPECT_EQ(ssd48, descriptorDistance(a.data(), b.data(), INT_MAX, DM_SSD, 1));
    EXPECT_EQ(triplets, descriptorDistance(a.data(), b.data(), INT_MAX, DM_SSD, 2));
    EXPECT_EQ(ssd36, descriptorDistance(a.data(), b.data(), INT_MAX, DM_SSD, 3));
    // The bound 0 has no effect on absolute distances, and type 1 sums only the first 36 of its 48
    // bytes.
    for (int type : {1, 2, 3}) EXPECT_EQ(sad, descriptorDistance(a.data(), b.data(), 0, DM_SAD, type));
    EXPECT_EQ(bits, descriptorDistance(a.data(), b.data(), 0, DM_HAMMING, 4));
    EXPECT_EQ(bits, hammingDistance512(a.data(), b.data()));
    EXPECT_EQ(0, descriptorDistance(a.data(), a.data(), 0, DM_SSD, 3));
    // Pairs without a distance.
    EXPECT_EQ(-1, descriptorDistance(a.data(), b.data(), INT_MAX, DM_SSD, 4));
    EXPECT_EQ(-1, descriptorDistance(a.data(), b.data(), INT_MAX, DM_SAD, 4));
    for (int type : {1, 2, 3}) EXPECT_EQ(-1, descriptorDistance(a.data(), b.data(), INT_MAX, DM_HAMMING, type));
    EXPECT_EQ(-1, descriptorDistance(a.data(), b.data(), INT_MAX, DM_NONE, 3));
    EXPECT_EQ(-1, descriptorDistance(a.data(), b.data(), INT_MAX, DM_AUTO, 3));
}

TEST(DescriptorDistance, EarlyStopReturnsTheRunningSum) {
    std::vector<uint8_t> a(48, 0), b(48, 0);
    b[0] = 10;  // first group: 100
    b[40] = 10;
    // With bound 50 the sum 100 stops the loop before byte 40 is read; with 150 it goes on and
    // reaches 200.
    EXPECT_EQ(100, descriptorDistance(a.data(), b.data(), 50, DM_SSD, 1));
    EXPECT_EQ(200, descriptorDistance(a.data(), b.data(), 150, DM_SSD, 1));
    // Type 3: no check after the ninth group.
    std::vector<uint8_t> c(36, 0), d(36, 0);
    d[33] = 10;
    EXPECT_EQ(100, descriptorDistance(c.data(), d.data(), 0, DM_SSD, 3));
    // The 1 in the first group already passes the bound 0, so the 100 at byte 33 is not added.
    d[0] = 1;
    EXPECT_EQ(1, descriptorDistance(c.data(), d.data(), 0, DM_SSD, 3));
    // Type 2: after each triplet; (1, 1, 1) gives 3 + 9.
    std::vector<uint8_t> e(36, 0), f(36, 0);
    f[0] = f[1] = f[2] = 1;
    // The last triplet (0, 0, 2) adds 4 + 4, reached only under the larger bound.
    f[35] = 2;
    EXPECT_EQ(12, descriptorDistance(e.data(), f.data(), 5, DM_SSD, 2));
    EXPECT_EQ(12 + 4 + 4, descriptorDistance(e.data(), f.data(), 100, DM_SSD, 2));
}

}  // namespace
