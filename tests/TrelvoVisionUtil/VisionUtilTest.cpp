// The debug variant's vision utilities, feature sets and detection driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TrelvoVisionUtil/MV_Util.h"
#include "TrelvoVisionUtil/PyramidFeatureSet.h"

using namespace trelvo;
using namespace trelvo::visionutil;

TEST(VisionUtil, FixedTypeImagesPadRowsTo16Bytes)
{
    // The stride is the row's byte count rounded up to a multiple of 16: 10 gives 16, 16 stays and
    // 17 gives 32.
    for (auto [w, stride] : {std::pair<int, int>{10, 16}, {16, 16}, {17, 32}}) {
        GreyImage g{};
        ASSERT_EQ(0, createGreyImage(&g, w, 5));
        EXPECT_EQ(stride, g.stride) << w;
        // Release also clears the data pointer, so a released image can be told from a live one.
        releaseGreyImage(&g);
        EXPECT_EQ(nullptr, g.data);
    }
    ImageType13 t{};
    ASSERT_EQ(0, createImageType13(&t, 5, 2));
    EXPECT_EQ(32, t.stride);
    releaseImageType13(&t);
    GreyImage bad{};
    EXPECT_EQ(2, createGreyImage(&bad, 0, 5));
    EXPECT_EQ(nullptr, bad.data);
    EXPECT_EQ(2, createGreyImage(nullptr, 4, 4));
}

TEST(VisionUtil, LinesCrossesAndStatistics)
{
    // Five visible pixels in rows of 8 bytes, with a fourth row after the three of the image,
    // leave spare bytes inside the buffer where stray writes can be seen.
    std::vector<uint8_t> pel(8 * 4, 0);
    GreyImage g{};
    ASSERT_EQ(0, wrapGreyImage(&g, pel.data(), 5, 3, 8));
    // A line whose two ends coincide draws nothing, not even a dot.
    drawLine(&g, 2, 2, 2, 2, 9);
    EXPECT_EQ(0, std::count(pel.begin(), pel.end(), 9));
    // Both ends are drawn, and y steps up halfway, between x = 1 and x = 2.
    drawLine(&g, 0, 0, 3, 1, 9);
    std::string set;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            if (getPixel8(&g, x, y)) set += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    EXPECT_EQ("(0,0)(1,0)(2,1)(3,1)", set);
    fillImage(&g, 0);
    drawLine(&g, -3, 1, 10, 1, 4);  // only the inside pixels
    for (int x = 0; x < 5; ++x) EXPECT_EQ(4, getPixel8(&g, x, 1));
    // Without clipping, x = -3 on row 1 would land at offset 8 - 3 = 5, which is this byte.
    EXPECT_EQ(0, pel[5]);  // padding untouched
    fillImage(&g, 0);
    // A cross of size 0 leaves just its centre pixel.
    drawCross(&g, 2, 1, 0, 7);
    EXPECT_EQ(1, std::count(pel.begin(), pel.end(), 7));
    fillImage(&g, 6);
    // Starting at -1 makes an output that is never written fail the checks below.
    float mean = -1, sum = -1;
    meanAndSquaredDeviation(&mean, &sum, &g);
    EXPECT_EQ(6.f, mean);
    EXPECT_EQ(0.f, sum);
    EXPECT_EQ(4, wrapGreyImage(&g, nullptr, 5, 3, 8));
    // A stride of 4 is less than the width of 5, so rows would overlap.
    EXPECT_EQ(6, wrapGreyImage(&g, pel.data(), 5, 3, 4));
    const float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float out[9];
    multiply3x3(out, a, id);
    EXPECT_TRUE(std::equal(out, out + 9, a));
}

TEST(VisionUtil, PyramidSizesAndAFailedValidationClearsTheRecord)
{
    Pyramid p{};
    ASSERT_EQ(0, createPyramid(&p, 640, 480, 3, 2.f, 2, 0, nullptr, nullptr, 0));
    ASSERT_EQ(3, p.levelCount);
    EXPECT_EQ(320, p.levels[1].width);
    EXPECT_EQ(240, p.levels[1].height);
    EXPECT_EQ(160, p.levels[2].width);
    EXPECT_EQ(120, p.levels[2].height);
    destroyPyramid(&p, false);
    EXPECT_EQ(nullptr, p.levels);
    // Method 2 needs the scale 2.0.
    EXPECT_EQ(2, createPyramid(&p, 640, 480, 3, 1.5f, 2, 0, nullptr, nullptr, 0));
    // The failed call must leave an empty record, so the caller has nothing to destroy.
    EXPECT_EQ(nullptr, p.levels);
    EXPECT_EQ(0, p.levelCount);
    EXPECT_EQ(4, createPyramid(nullptr, 640, 480, 3, 2.f, 2, 0, nullptr, nullptr, 0));
}

TEST(PyramidFeatureSet, CapacitiesHalvePerLevelAndGrowByTheReserveRule)
{
    PyramidFeatureSet s(0, 3, 1000, 0.5f, 2.f);
    EXPECT_EQ(1000, s.capacity(0));
    EXPECT_EQ(500, s.capacity(1));
    EXPECT_EQ(250, s.capacity(2));
    // Asking for 500 of 1000 changes nothing, but asking for 600 doubles the level to 2000
    // although 600 would fit. Level 1 keeps its capacity.
    s.reserve(500, 0);
    EXPECT_EQ(1000, s.capacity(0));
    s.reserve(600, 0);
    EXPECT_EQ(2000, s.capacity(0));
    EXPECT_EQ(500, s.capacity(1));
    // Appends without a score source leave zero scores.
    const int32_t pos[4] = {1, 2, 3, 4};
    const int32_t sc[2] = {9, 8};
    // append takes seven parallel arrays, null where there is no source. In these tests slot 0
    // holds flags, slot 1 positions as x, y pairs, slot 4 descriptors and slot 5 scores.
    const void* withScores[7] = {nullptr, pos, nullptr, nullptr, nullptr, sc, nullptr};
    s.append(2, 1, withScores);
    const void* without[7] = {nullptr, pos, nullptr, nullptr, nullptr, nullptr, nullptr};
    s.append(2, 1, without);
    ASSERT_EQ(4, s.size(1));
    EXPECT_EQ(9, s.scores(1)[0]);
    EXPECT_EQ(0, s.scores(1)[2]);
    EXPECT_EQ(0, s.scores(1)[3]);
    // Compaction keeps the flagged entries in order.
    PyramidFeatureSet c(0, 1, 8, 0.5f, 2.f);
    const int32_t p3[6] = {10, 11, 20, 21, 30, 31};
    const uint8_t f3[3] = {1, 0, 1};
    const void* src[7] = {f3, p3, nullptr, nullptr, nullptr, nullptr, nullptr};
    c.append(3, 0, src);
    ASSERT_EQ(0, c.compactLevel(0));
    ASSERT_EQ(2, c.size(0));
    EXPECT_EQ(10, c.positions(0)[0].x);
    EXPECT_EQ(30, c.positions(0)[1].x);
    // The set has one level, so level 5 is refused with 2.
    EXPECT_EQ(2, c.compactLevel(5));
}

namespace {

// Builds a checkerboard of 5 x 4 pixel cells, 0 or 120, plus noise of 0 to 59, so values stay
// below 180 and the cells supply corners. The returned image borrows the storage of pel, which
// must outlive it and must not be resized while the image is in use. The same seed gives the same
// picture.
GreyImage noise(std::vector<uint8_t>& pel, int32_t w, int32_t h, uint32_t seed)
{
    pel.resize(size_t(w) * size_t(h));
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pel[size_t(y * w + x)] = uint8_t(((x / 5 + y / 4) % 2) * 120 + rng() % 60);
    return GreyImage{pel.data(), w, h, w};
}

}  // namespace

TEST(PyramidFeatureSet, DetectionGrowsTheLevelAndKeepsEveryCorner)
{
    std::vector<uint8_t> pel;
    const GreyImage img = noise(pel, 120, 90, 5);
    // Room for 8 corners is fewer than the picture yields, so detectFeatures has to grow the
    // level.
    PyramidFeatureSet P(0, 1, 8, 0.5f, 2.f), N(0, 1, 8, 0.5f, 2.f);
    ASSERT_EQ(0, detectFeatures(&P, &N, &img, 0, 20, 0, nullptr, false, nullptr, 0, nullptr));
    std::vector<vision::Corner> a(4096), b(4096);
    int32_t na = 0, nb = 0;
    // Running the detector directly with room for 4096 corners gives the counts that the growing
    // path must reach without losing any.
    ASSERT_EQ(0, vision::detectSignedCorners(a.data(), &na, 4096, b.data(), &nb, 4096, 0, &img, 20, nullptr, 0,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_GT(na, 8);
    EXPECT_EQ(na, P.size(0));
    EXPECT_EQ(nb, N.size(0));
    EXPECT_GE(P.capacity(0), na);
    for (int32_t i = 0; i < na; ++i) EXPECT_EQ(a[size_t(i)].x, P.positions(0)[i].x);
    // With suppression: touching corners thin out.
    std::vector<int32_t> table(1024);
    // The table size is passed in bytes: 1024 entries of 4 bytes.
    ASSERT_EQ(0, detectFeatures(&P, &N, &img, 0, 20, 0, nullptr, true, table.data(), 4096, nullptr));
    // P held na corners before this call, so a smaller size also shows that detection replaces the
    // old contents and does not append.
    EXPECT_LT(P.size(0), na);
    EXPECT_GT(P.size(0), 0);
    // 359 bytes is one less than four for each of the 90 image rows.
    EXPECT_EQ(7, detectFeatures(&P, &N, &img, 0, 20, 0, nullptr, true, table.data(), 4 * 90 - 1, nullptr));
    // A work buffer too small for the score map: 7 after two passes, empty.
    std::vector<uint8_t> small(100);
    EXPECT_EQ(7, detectFeatures(&P, &N, &img, 1, 20, 0, nullptr, false, small.data(), small.size(), nullptr));
    EXPECT_EQ(0, P.size(0));
}

TEST(PyramidFeatureSet, PyramidRegionsMatchingAndTheSamplingTable)
{
    std::vector<uint8_t> pel;
    const GreyImage img = noise(pel, 640, 480, 6);
    Pyramid p{};
    ASSERT_EQ(0, createPyramid(&p, 640, 480, 2, 2.f, 2, 0, &img, nullptr, 0));
    PyramidFeatureSet P(0, 2, 64, 0.5f, 2.f), N(0, 2, 64, 0.5f, 2.f);
    // The region is given as edges in level 0 pixels and shrinks with the level: at level 1 it
    // spans x 20 to 300 and y 20 to 220. Corners also keep 3 pixels from its border, so x runs
    // from 23 to 296.
    const vision::Rect region{40, 40, 600, 440};
    ASSERT_EQ(0, detectFeaturesPyramid(&P, &N, &p, 0, 25, &region, true, pel.data(), pel.size(), nullptr));
    ASSERT_GT(P.size(1), 0);
    for (int32_t i = 0; i < P.size(1); ++i) {
        EXPECT_GE(P.positions(1)[i].x, 20 + 3);
        EXPECT_LT(P.positions(1)[i].x, 300 - 3);
        EXPECT_GE(P.positions(1)[i].y, 20 + 3);
        EXPECT_LT(P.positions(1)[i].y, 220 - 3);
    }
    ASSERT_EQ(0, computeOrientations(&P));
    ASSERT_EQ(0, computeDescriptorsPyramid(&P, &p));
    std::vector<int32_t> m(size_t(P.size(0))), d(m.size());
    std::vector<float> r(m.size());
    int32_t count = -1;
    // The set is matched against itself, so an entry that finds a match must find itself, with
    // both measures 0. Entries without a match hold -1 and are left out of count.
    ASSERT_EQ(0, matchLevel(m.data(), &count, &P, &P, 0, d.data(), r.data()));
    int32_t self = 0;
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i] >= 0) {
            EXPECT_EQ(int32_t(i), m[i]);
            EXPECT_EQ(0, d[i]);
            EXPECT_EQ(0.f, r[i]);
            ++self;
        }
    EXPECT_EQ(self, count);
    EXPECT_GT(self, int32_t(m.size()) / 2);
    // A single entry in B: no second-best candidate, no match.
    PyramidFeatureSet one(0, 2, 4, 0.5f, 2.f);
    one.appendLevelFrom(P, 1);
    PyramidFeatureSet single(0, 2, 4, 0.5f, 2.f);
    const void* src[7] = {nullptr, P.positions(0), nullptr, nullptr, P.descriptors(0), nullptr, nullptr};
    single.append(1, 0, src);
    // The two measure outputs are optional and may be null.
    ASSERT_EQ(0, matchLevel(m.data(), &count, &P, &single, 0, nullptr, nullptr));
    EXPECT_EQ(0, count);
    EXPECT_EQ(-1, m[0]);
    destroyPyramid(&p, true);

    std::vector<int32_t> table(1024);
    int32_t size = 0;
    ASSERT_EQ(0, getSamplingPattern(table.data(), &size));
    EXPECT_EQ(31, size);
    const std::vector<int32_t> first{-2, 5, -1, -6, 5, -2, 0, -2, -5, -1, 2, -3};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), table.begin()));
    // The search covers all 1024 entries; those left at their initial 0 cannot change a range of
    // -9 to 12.
    EXPECT_EQ(-9, *std::min_element(table.begin(), table.end()));
    EXPECT_EQ(12, *std::max_element(table.begin(), table.end()));
    EXPECT_EQ(4, getSamplingPattern(nullptr, &size));
    // The argument packs two signed bytes, x low and y high, and a bin spans 10 degrees.
    EXPECT_EQ(0, orientationBin(uint16_t(uint8_t(5))));          // (5, 0): 0 degrees
    EXPECT_EQ(9, orientationBin(uint16_t(uint8_t(5) << 8)));     // (0, 5): 90 degrees
    // The cast turns -5 into 251, so the sign does not spill over: 251 x 256 = 64256 still fits 16
    // bits.
    EXPECT_EQ(27, orientationBin(uint16_t(uint8_t(-5) << 8)));   // (0, -5): 270 degrees
}
