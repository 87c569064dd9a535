/*
 * Checks the feature stages one by one: corner search, orientation of a 32 x 32 patch, and the
 * descriptor built from it. Synthetic pictures with known symmetry, edges or noise make the
 * expected candidates, angles and histogram sums predictable. The later tests rebuild a combined
 * step from its parts: describeFeature against describePatch plus packDescriptor, and the
 * whole-level corner search against single row passes. Tests that compute an orientation call
 * orientInit first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/VqaSelection.h"
#include "vqa/VqaPicture.h"
#include "vqa/VqaStages.h"

using namespace vqa;

namespace {

// A picture without row padding, S being equal to dx. The member pel must stay declared before p,
// because p takes its pointer from the finished vector. A copy of this struct would still point at
// the pixels of the original.
struct Picture {
    std::vector<uint8_t> pel;
    tPic p;
    Picture(int32_t dx, int32_t dy, uint8_t value = 0) : pel(size_t(dx) * size_t(dy), value), p{pel.data(), dx, dy, dx}
    {
    }
    uint8_t& at(int32_t x, int32_t y) { return pel[size_t(y) * size_t(p.S) + size_t(x)]; }
};

std::vector<CornerCandidate> corners(const Picture& pic, int32_t T, int32_t level = 0)
{
    // The detector gets room for MaxCandidates entries and returns how many it wrote; the vector
    // is then cut to that count.
    std::vector<CornerCandidate> c(MaxCandidates);
    c.resize(size_t(detectCorners(&pic.p, T, level, c.data(), MaxCandidates)));
    return c;
}

// A 32 x 32 patch split at the centre: `value` where inside(x, y), 50 elsewhere.
template <class F>
std::vector<uint8_t> patchOf(F inside)
{
    std::vector<uint8_t> patch(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) patch[size_t(32 * y + x)] = inside(x, y) ? 200 : 50;
    return patch;
}

}  // namespace

TEST(VqaCorners, PictureSizesBelowTheSearchWindowGiveNoCandidates)
{
    Picture noise(40, 40);
    // A multiplicative hash of the index gives noise that is the same in each run.
    for (size_t i = 0; i < noise.pel.size(); ++i) noise.pel[i] = uint8_t((i * 2654435761u) >> 24);
    // Shows that this content does yield corners at full size, so an empty result below comes from
    // the reduced size.
    ASSERT_FALSE(corners(noise, 1).empty());
    struct Case {
        int32_t dx, dy;
        bool any;
    } cases[] = {{40, 5, false}, {7, 40, false}, {40, 6, true}, {8, 40, true}};
    for (const Case& c : cases) {
        // A view of the upper left part of the noise: smaller Dx and Dy, but the row step of the
        // full picture.
        tPic v{noise.p.Pel, c.dx, c.dy, noise.p.S};
        std::vector<CornerCandidate> out(MaxCandidates);
        const int32_t n = detectCorners(&v, 0, 0, out.data(), MaxCandidates);
        EXPECT_EQ(c.any, n > 0) << c.dx << "x" << c.dy;
        for (int32_t i = 0; i < n; ++i) {
            // One row pass for 6 rows: candidates of row 2 only.
            if (c.dy == 6) {
                EXPECT_EQ(2, out[size_t(i)].cy);
            }
            EXPECT_GE(out[size_t(i)].cx, 2);
            // Columns are searched in whole groups of 8, and a candidate keeps 2 pixels away from
            // the edge of that area. A width of 8 allows cx from 2 to 5, while 7 rounds down to 0
            // and leaves nothing.
            EXPECT_LE(out[size_t(i)].cx, (c.dx & ~7) - 3);
        }
    }
}

TEST(VqaCorners, AConstantPictureHasNoCandidatesForAnyThreshold)
{
    Picture flat(64, 64, 123);
    for (int32_t T : {0, 1, 100}) EXPECT_TRUE(corners(flat, T).empty()) << T;
}

TEST(VqaCorners, OnlyTheFirst2048ColumnsAreSearched)
{
    Picture wide(2100, 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 2100; ++x) wide.at(x, y) = uint8_t(((x / 3 + y / 3) % 2) * 200);
    const std::vector<CornerCandidate> c = corners(wide, 1);
    ASSERT_FALSE(c.empty());
    // With the search ending at column 2048, the last possible candidate is 2048 - 3 = 2045. The 3
    // x 3 squares continue up to column 2099, so there are corners beyond the limit that must not
    // show up.
    for (const CornerCandidate& k : c) EXPECT_LE(k.cx, 2045);
}

TEST(VqaCorners, EqualResponsesLeaveTheRightAndLowerOne)
{
    // Multiples of 32 keep every shift exact, so the picture's mirror symmetry
    // about x = 19.5 and y = 19.5 gives four exactly equal responses there.
    Picture pic(40, 40);
    for (int32_t y = 19; y <= 20; ++y)
        for (int32_t x = 19; x <= 20; ++x) pic.at(x, y) = 224;
    std::set<std::pair<int, int>> found;
    for (const CornerCandidate& k : corners(pic, 1, 3)) {
        found.insert({k.cx, k.cy});
        // The level is not used to scale the coordinates here; the value passed in comes back in
        // each candidate.
        EXPECT_EQ(3, k.level);
    }
    // A candidate equals its left and upper neighbours at most but exceeds its
    // right and lower ones.
    EXPECT_EQ(1u, found.count({20, 20}));
    EXPECT_EQ(0u, found.count({19, 19}));
    EXPECT_EQ(0u, found.count({19, 20}));
    EXPECT_EQ(0u, found.count({20, 19}));
}

TEST(VqaCorners, TheCandidateArrayIsNeverOverrun)
{
    Picture noise(1024, 300);
    uint32_t s = 1;
    for (uint8_t& v : noise.pel) v = uint8_t((s = s * 1103515245u + 12345u) >> 24);
    std::vector<CornerCandidate> out(100);
    // The capacity is 100 and so is the result: the search stops at a full array and returns the
    // number stored, not the number it could have found.
    EXPECT_EQ(100, detectCorners(&noise.p, 0, 0, out.data(), 100));
}

TEST(VqaOrientation, AngleSectorsCountTenDegreeStepsFromTheFirstAxis)
{
    // The sector is the angle of (a, b) in steps of ten degrees, rounded to the nearest step with
    // halves going up. (10,1) lies at 5.7 degrees and gives 1, (10,10) at 45 gives 5, and (10,-1)
    // at 354.3 gives 35. The vector (0,0) has no angle and shares sector 5 with the diagonal.
    struct Case {
        int32_t a, b, sector;
    } cases[] = {{0, 0, 5},  {0, 10, 9},   {10, 0, 0},  {10, 10, 5}, {-10, 0, 18},
                 {0, -10, 27}, {10, 1, 1}, {10, 2, 1}, {10, 3, 2}, {-10, 10, 14}, {10, -10, 32}, {10, -1, 35}};
    for (const Case& c : cases) EXPECT_EQ(c.sector, angleSector(c.a, c.b)) << c.a << "," << c.b;
}

TEST(VqaOrientation, FlatRightBrighterAndLowerBrighterPatches)
{
    orientInit();
    struct Case {
        std::vector<uint8_t> patch;
        int32_t orientation;
        bool sxPositive, syPositive;
    } cases[] = {
        {std::vector<uint8_t>(32 * 32, 90), 30, false, false},
        {patchOf([](int x, int) { return x > 14; }), 26, true, false},
        {patchOf([](int, int y) { return y > 14; }), 35, false, true},
    };
    for (const Case& c : cases) {
        // Both gradients start at 1, so a zero result has to be written by orientPatch and cannot
        // be left over.
        int16_t gx = 1, gy = 1;
        EXPECT_EQ(c.orientation, orientPatch(c.patch.data(), &gx, &gy));
        EXPECT_EQ(c.sxPositive, gx > 0);
        EXPECT_EQ(c.syPositive, gy > 0);
        if (!c.sxPositive) {
            EXPECT_EQ(0, gx);
        }
        if (!c.syPositive) {
            EXPECT_EQ(0, gy);
        }
    }
}

TEST(VqaDescriptor, TheSectorTableCoversTheDiscOutsideTheCentreRowByRow)
{
    int32_t n = 0;
    const SectorPixel* t = sectorTable(&n);
    // The disc around (14,14) with squared radius 160 has 505 pixels; without the 5 x 5 centre 480
    // remain.
    ASSERT_EQ(480, n);
    std::set<std::pair<int, int>> expected, seen;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((x - 14) * (x - 14) + (y - 14) * (y - 14) <= 160 && !(x >= 12 && x <= 16 && y >= 12 && y <= 16))
                expected.insert({x, y});
    for (int32_t i = 0; i < n; ++i) {
        seen.insert({t[i].x, t[i].y});
        if (i > 0) {
            // The position strictly increases in row order, which also rules out a pixel being
            // listed twice.
            EXPECT_LT(t[i - 1].y * 32 + t[i - 1].x, t[i].y * 32 + t[i].x);
        }
        // Each pixel carries three sector numbers, one for each slice selection 0 to 2, and a
        // number lies in the range 0 to 11.
        for (int k = 0; k < 3; ++k) EXPECT_LE(t[i].q[k], 11);
    }
    EXPECT_EQ(expected, seen);
    // 74 = 2 * 32 + 10 is the pixel (10,2). Its squared distance is 16 + 144 = 160, just on the
    // edge of the disc.
    EXPECT_EQ(74, t[0].y * 32 + t[0].x);
    // Sector 0 to the left, 3 above, 6 to the right, 9 below.
    auto q0 = [&](int x, int y) {
        for (int32_t i = 0; i < n; ++i)
            if (t[i].x == x && t[i].y == y) return int(t[i].q[0]);
        return -1;
    };
    // These four pixels lie 12 away from the centre along the axes. A quarter turn is 3 of the 12
    // sectors.
    EXPECT_EQ(0, q0(2, 14));
    EXPECT_EQ(3, q0(14, 2));
    EXPECT_EQ(6, q0(26, 14));
    EXPECT_EQ(9, q0(14, 26));
}

TEST(VqaDescriptor, PackingAndTheOrientationToSliceMapping)
{
    uint8_t hist[64] = {40, 0, 0, 0, 1, 2, 3, 4};
    uint8_t out[36];
    // Four histogram bins yield three bytes: first plus fourth, fourth plus second, second plus
    // first. For 40, 0, 0, 0 that is 40, 0, 40. The 64 bins are thus packed into 36 bytes, without
    // the unused last 16.
    packDescriptor(out, hist);
    EXPECT_EQ(40, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(40, out[2]);
    EXPECT_EQ(5, out[3]);  // 1 + 4
    EXPECT_EQ(6, out[4]);  // 4 + 2
    EXPECT_EQ(3, out[5]);  // 2 + 1

    // 480 pixels fall into the histogram whatever the rotation.
    std::vector<uint8_t> patch(32 * 32);
    for (size_t i = 0; i < patch.size(); ++i) patch[i] = uint8_t((i * 40503u) >> 4);
    uint8_t h0[64], h12[64];
    describePatch(h0, patch.data(), 0, 0);
    describePatch(h12, patch.data(), 0, 12);
    // The offset turns the histogram by whole sectors, and 12 of them are a full turn, so offset
    // 12 equals offset 0.
    EXPECT_EQ(0, std::memcmp(h0, h12, 64));
    int total = 0;
    // The 12 sectors have 4 bins each, which makes 48. Each of the 480 table pixels adds one
    // count, so the sum is fixed whatever the patch shows.
    for (int i = 0; i < 48; ++i) total += h0[i];
    EXPECT_EQ(480, total);
    for (int i = 48; i < 64; ++i) EXPECT_EQ(0, h0[i]);

    // Orientation 35 (brighter below) describes with sub-rotation 2, offset 1.
    orientInit();
    std::vector<uint8_t> pic(64 * 64);
    // The bright lower half fixes the orientation, and the small pattern on both sides spreads
    // pixels over several bins.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) pic[size_t(64 * y + x)] = uint8_t(y > 30 ? 200 + (x * 7 + y) % 50 : (x * 13) % 40);
    uint8_t d[36], orient = 0;
    int16_t gx = 0, gy = 0;
    describeFeature(d, &gx, &gy, &orient, &pic[64 * 30 + 30], 64);
    ASSERT_EQ(35, orient);
    std::vector<uint8_t> p32(32 * 32);
    // The feature sits at (30,30) and has to land on the patch centre (14,14), so the patch starts
    // at 30 - 14 = 16 in both directions.
    for (int r = 0; r < 32; ++r) std::memcpy(&p32[size_t(32 * r)], &pic[size_t(64 * (16 + r) + 16)], 32);
    uint8_t h[64], expected[36];
    describePatch(h, p32.data(), 2, 1);
    packDescriptor(expected, h);
    EXPECT_EQ(0, std::memcmp(expected, d, 36));
}

TEST(VqaDescriptorDeathTest, SliceSelectOutsideZeroToTwoIsAFailedCheck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> patch(32 * 32);
    uint8_t h[64];
    // The table holds sector numbers for the selections 0 to 2, so 3 would read past them.
    EXPECT_VQA_REPORT(describePatch(h, patch.data(), 3, 0), "desc:[0-9]+: sliceSelect=3 not in \\[0,2\\]=\\[0,2\\]");
}

TEST(VqaCorners, TheLevelSearchEqualsTheRowPassesBitForBit)
{
    std::mt19937 rng(12);
    struct Size {
        // The sizes cover a width that is no multiple of 8, one beyond 2048 columns, and the
        // smallest height of 6 rows. The full width goes to the row passes as well, so they have
        // to apply the same column limits as the level search.
        int32_t dx, dy;
    } sizes[] = {{64, 48}, {61, 33}, {2100, 14}, {200, 6}, {9, 40}};
    for (const Size& sz : sizes) {
        for (int kind = 0; kind < 2; ++kind) {
            Picture pic(sz.dx, sz.dy);
            for (int32_t y = 0; y < sz.dy; ++y)
                for (int32_t x = 0; x < sz.dx; ++x)
                    pic.at(x, y) = uint8_t(kind ? rng() >> 24 : ((x / 5 + y / 4) % 2) * 180 + (rng() >> 29));
            for (int32_t T : {0, 3, 40}) {
                const std::vector<CornerCandidate> got = corners(pic, T, 2);
                std::vector<CornerCandidate> expected(MaxCandidates);
                uint8_t flags[1024];
                // The flags carry state from one row pass to the next. They are set once per
                // picture and threshold, before the first row; resetting them inside the loop
                // would change which candidates survive.
                std::memset(flags, 255, sizeof(flags));
                int32_t n = 0;
                // A pass looks at the six rows y - 4 to y + 1 and reports candidates for row y -
                // 2. With 6 rows only y = 4 fits, which gives row 2.
                for (int32_t y = 4; y + 1 < sz.dy; ++y) {
                    const uint8_t* rows[6];
                    for (int k = 0; k < 6; ++k) rows[k] = &pic.at(0, y - 4 + k);
                    // Appends behind the candidates found so far and passes only the remaining
                    // room, so the order is row by row as in the level search.
                    n += detectCornersRow(rows, sz.dx, T, uint16_t(y - 2), 2, flags, expected.data() + n,
                                          MaxCandidates - n);
                }
                ASSERT_EQ(size_t(n), got.size()) << sz.dx << "x" << sz.dy << " T " << T;
                EXPECT_EQ(0, std::memcmp(expected.data(), got.data(), got.size() * sizeof(CornerCandidate)));
            }
        }
    }
}
