/*
 * Checks the corner detector on small generated pictures, first with single pixels whose result
 * can be worked out by hand, then against a slow model of the same rules. The model, bruteDetect,
 * runs the segment test at each position, finds scores by bisection and applies the suppression to
 * the resulting map. Most tests go through detectAll, which copies the corners out so that results
 * of several detections can be held side by side. The last test covers redetection, which depends
 * on what the same detector object found before.
 */
#include "Tracking/Features/Fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Images/Image.h"
#include "tests/support/SyntheticTexture.h"

#ifdef TRELVO_TEST_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// A flat picture has no corners at a threshold of 0 or more, since a pixel equal to its circle is
// neither brighter nor darker. Whatever a test finds therefore comes from the pixels it sets.
graphics::Image flatImage(int w, int h, uint8_t value)
{
    graphics::Image image(w, h, common::ECF_GRAY8);
    image.fill(value);
    return image;
}

// Rows are stepped by the stride, not the width. The coordinates are not checked, so callers must
// stay inside the image.
void setPixel(graphics::Image& image, int x, int y, uint8_t v)
{
    image.getData()[static_cast<std::ptrdiff_t>(y) * image.getStride() + x] = v;
}

uint8_t pixel(const graphics::const_Image& image, int x, int y)
{
    return image.getData()[static_cast<std::ptrdiff_t>(y) * image.getStride() + x];
}

std::vector<FastCorner> detectAll(Fast& fast, const graphics::const_Image& image, int threshold,
                                  const graphics::const_Image* mask = nullptr)
{
    // Starting at -1 keeps a call that leaves the count unset from looking like an empty result.
    int32_t count = -1;
    const FastCorner* c = fast.detect(image, threshold, count, mask);
    return std::vector<FastCorner>(c, c + count);
}

// The segment test exactly as worded: 9 or more consecutive circle pixels all
// brighter than c + t, or all darker than c - t.
bool bruteIsCorner(const graphics::const_Image& image, int x, int y, int t)
{
    const int c = pixel(image, x, y);
    for (int sign = -1; sign <= 1; sign += 2)
        for (int start = 0; start < 16; ++start) {
            bool all = true;
            for (int j = 0; j < 9 && all; ++j) {
                // The arc wraps around the circle: start 12 covers positions 12 to 15 and then 0
                // to 4.
                const int k = (start + j) % 16;
                const int v = pixel(image, x + Fast::kCircleDx[k], y + Fast::kCircleDy[k]);
                // The sums are plain ints, so c + t may pass 255 and c - t may fall below 0
                // without wrapping. With t = -1 a pixel equal to the centre counts as brighter, so
                // even flat areas pass.
                all = sign > 0 ? v > c + t : v < c - t;
            }
            if (all)
                return true;
        }
    return false;
}

// The score by literal bisection over thresholds.
int bisectionScore(const graphics::const_Image& image, int x, int y)
{
    // From the first pass on, bmin is a threshold that passes, while bmax is one that fails; 255
    // can't pass because two bytes never differ by more than that. For a 200 spot on 40 the tries
    // are 127, 191, 159, 175, 167, 163, 161 and 160, which leaves 159. A pixel that passes nowhere
    // scores 0.
    int bmin = 0, bmax = 255, b = (bmin + bmax) / 2;
    for (;;) {
        if (bruteIsCorner(image, x, y, b))
            bmin = b;
        else
            bmax = b;
        if (bmin == bmax - 1 || bmin == bmax)
            return bmin;
        b = (bmin + bmax) / 2;
    }
}

struct Scored {
    int x, y, score;
};

// Candidates, scores and survivors by the rules, without the detector.
std::vector<Scored> bruteDetect(const graphics::const_Image& image, int t)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<Scored> cand;
    // The margin of 18 is part of the rules being modelled: a side of 37 leaves position 18 alone,
    // and a side of 36 leaves none.
    for (int y = 18; y < h - 18; ++y)
        for (int x = 18; x < w - 18; ++x)
            if (bruteIsCorner(image, x, y, t))
                cand.push_back({x, y, bisectionScore(image, x, y)});
    std::map<std::pair<int, int>, int> at;
    for (const Scored& s : cand)
        at[{s.y, s.x}] = s.score;
    // Positions that are no candidates count as -1. Scores are at least 0, so such a neighbour
    // can't suppress anything.
    auto score = [&](int x, int y) {
        auto it = at.find({y, x});
        return it == at.end() ? -1 : it->second;
    };
    std::vector<Scored> kept;
    for (const Scored& s : cand) {
        // Earlier neighbours in raster order win ties (>=), later ones must be strictly better
        // (>), so one of two equal neighbours survives. The lookup uses all candidates, not
        // survivors: for scores 10, 20, 30 in a row, 10 is dropped by 20 although 20 is itself
        // dropped by 30.
        bool drop = score(s.x - 1, s.y) >= s.score || score(s.x + 1, s.y) > s.score;
        for (int dx = -1; dx <= 1; ++dx)
            drop = drop || score(s.x + dx, s.y - 1) >= s.score || score(s.x + dx, s.y + 1) > s.score;
        if (!drop)
            kept.push_back(s);
    }
    return kept;
}

graphics::Image randomImage(int w, int h, uint32_t seed)
{
    // The fixed seed and the plain modulo draws give the same picture on each run. The standard
    // distributions may differ between libraries.
    std::mt19937 gen(seed);
    graphics::Image image(w, h, common::ECF_GRAY8);
    // Blocks of random grey with noise, so that corners, ties and plateaus occur.
    const int block = 2 + static_cast<int>(seed % 4);
    // One extra block in each direction covers the remainder: 97 columns in blocks of 3 need index
    // 96 / 3 = 32, and 97 / 3 + 1 gives 33 entries.
    std::vector<uint8_t> blocks(static_cast<std::size_t>((w / block + 1) * (h / block + 1)));
    for (uint8_t& b : blocks)
        b = static_cast<uint8_t>(gen() % 256);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = blocks[static_cast<std::size_t>((y / block) * (w / block + 1) + x / block)];
            // About a third of the pixels get noise from -10 to 10, clamped to a byte below. The
            // others keep the block's grey, which leaves flat patches and equal scores.
            if (gen() % 3 == 0)
                v += static_cast<int>(gen() % 21) - 10;
            setPixel(image, x, y, static_cast<uint8_t>(std::min(255, std::max(0, v))));
        }
    return image;
}

}  // namespace

TEST(FastTest, SearchWindowIsInsideEighteenPixels)
{
    struct Case {
        int w, h, x, y;
        bool found;
    };
    // With a side of 100 the window runs from 18 to 81, so both sides of each edge are tried. The
    // small pictures test the least side that has a position, and a side one too short in either
    // direction.
    const Case cases[] = {
        {100, 100, 18, 50, true},  {100, 100, 17, 50, false}, {100, 100, 81, 50, true},
        {100, 100, 82, 50, false}, {100, 100, 50, 18, true},  {100, 100, 50, 17, false},
        {100, 100, 50, 81, true},  {100, 100, 50, 82, false}, {37, 37, 18, 18, true},
        {36, 60, 18, 30, false},   {60, 36, 30, 18, false},
    };
    Fast fast;
    for (const Case& c : cases) {
        graphics::Image image = flatImage(c.w, c.h, 40);
        setPixel(image, c.x, c.y, 200);
        const std::vector<FastCorner> corners = detectAll(fast, image, 20);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        ASSERT_EQ(corners.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(corners[0].x, c.x);
            EXPECT_EQ(corners[0].y, c.y);
        }
    }
}

TEST(FastTest, SinglePixelPolarityScoreAndCircle)
{
    Fast fast;
    struct Case {
        uint8_t background, spot, polarity;
    };
    for (const Case& c : {Case{40, 200, 0}, Case{200, 40, 1}, Case{0, 255, 0}}) {
        graphics::Image image = flatImage(120, 100, c.background);
        // Pixels around the spot see at most one differing pixel on their circle, far short of
        // nine in a row, so the spot must be the sole corner.
        setPixel(image, 50, 50, c.spot);
        const std::vector<FastCorner> corners = detectAll(fast, image, 20);
        ASSERT_EQ(corners.size(), 1u);
        // Polarity is 0 for a centre brighter than its circle and 1 for a darker one.
        EXPECT_EQ(corners[0].polarity, c.polarity);
        EXPECT_EQ(fast.polarityAt(image, 50, 50), c.polarity);
        // The comparison is strict, so the score is one less than the difference: 200 on 40 passes
        // at 159 and fails at 160.
        EXPECT_EQ(corners[0].score, std::abs(c.spot - c.background) - 1);
        EXPECT_EQ(corners[0].centre, c.spot);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(corners[0].circle[k], c.background);
        // vx and vy are circle values weighted by their offsets; on a flat circle the opposite
        // sides cancel out.
        EXPECT_EQ(corners[0].vx, 0);
        EXPECT_EQ(corners[0].vy, 0);
    }
    // Above the score nothing passes; 254 is the largest score.
    graphics::Image image = flatImage(120, 100, 0);
    setPixel(image, 50, 50, 255);
    // For a 255 spot on 0, the dark test at 254 is 0 < 1 and holds; at 255 it is 0 < 0 and fails.
    EXPECT_EQ(detectAll(fast, image, 254).size(), 1u);
    EXPECT_EQ(detectAll(fast, image, 255).size(), 0u);
    // The score does not depend on the threshold used for detection: at 0 it is still 254.
    EXPECT_EQ(detectAll(fast, image, 0)[0].score, 254);
}

TEST(FastTest, EqualNeighboursLeaveTheLeftOrUpperOne)
{
    Fast fast;
    struct Case {
        int dx, dy;
        uint8_t first, second;
        int survivorX, survivorY;
    };
    // The two pixels touch, so neither lies on the other's circle and both are candidates. Equal
    // pairs keep the first in raster order. A 190 spot on 40 scores 149 against 159 for a 200
    // spot, so there the later one wins.
    const Case cases[] = {
        {1, 0, 200, 200, 50, 50}, {0, 1, 200, 200, 50, 50}, {1, 0, 190, 200, 51, 50},
        {0, 1, 190, 200, 50, 51}, {1, 1, 200, 200, 50, 50}, {-1, 1, 200, 200, 50, 50},
    };
    for (const Case& c : cases) {
        graphics::Image image = flatImage(120, 100, 40);
        setPixel(image, 50, 50, c.first);
        setPixel(image, 50 + c.dx, 50 + c.dy, c.second);
        const std::vector<FastCorner> corners = detectAll(fast, image, 20);
        SCOPED_TRACE(testing::Message() << "second at " << c.dx << "," << c.dy);
        ASSERT_EQ(corners.size(), 1u);
        EXPECT_EQ(corners[0].x, c.survivorX);
        EXPECT_EQ(corners[0].y, c.survivorY);
    }
}

TEST(FastTest, FullCandidateBufferStopsAt11999InRasterOrder)
{
    graphics::Image image = flatImage(640, 480, 30);
    // This sets 111 rows of 151 dots, 16761 in all, well over the limit. A spacing of 4 keeps the
    // dots off each other's circles and out of each other's suppression area, so no candidate is
    // lost that way.
    for (int y = 18; y < 462; y += 4)
        for (int x = 18; x < 622; x += 4)
            setPixel(image, x, y, 220);
    Fast fast;
    const std::vector<FastCorner> corners = detectAll(fast, image, 20);
    ASSERT_EQ(corners.size(), 11999u);
    int i = 0;
    // The limit falls inside a row: 79 full rows make 11929 corners, and 70 more come from the
    // next one.
    for (int y = 18; y < 462 && i < 11999; y += 4)
        for (int x = 18; x < 622 && i < 11999; x += 4, ++i) {
            ASSERT_EQ(corners[i].x, x);
            ASSERT_EQ(corners[i].y, y);
        }
}

TEST(FastTest, MaskSkipsPositionsAndMustMatchTheImageSize)
{
    graphics::Image image = flatImage(120, 100, 40);
    setPixel(image, 30, 30, 200);
    setPixel(image, 70, 60, 200);
    Fast fast;
    graphics::Image zero = flatImage(120, 100, 0);
    // A zero mask byte rules the position out, whatever the threshold.
    EXPECT_EQ(detectAll(fast, image, 20, &zero).size(), 0u);
    EXPECT_EQ(detectAll(fast, image, 0, &zero).size(), 0u);

    graphics::Image half = flatImage(120, 100, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 60; x < 120; ++x)
            setPixel(half, x, y, 255);
    // The mask is nonzero from column 60 on, so the spot at x = 30 is skipped and the one at x =
    // 70 stays.
    std::vector<FastCorner> corners = detectAll(fast, image, 20, &half);
    ASSERT_EQ(corners.size(), 1u);
    EXPECT_EQ(corners[0].x, 70);

    // One column too many gives no corners at all, although this mask would allow every position.
    graphics::Image wrongSize = flatImage(121, 100, 255);
    EXPECT_EQ(detectAll(fast, image, 20, &wrongSize).size(), 0u);
}

TEST(FastTest, RowsAreSteppedByTheStride)
{
    graphics::Image dense = testsupport::makeSyntheticTexture(200, 150, 7);
    const int stride = 256;
    // The padding is filled with a nonzero grey, so stepping by the width of 200 instead of the
    // stride of 256 would pull it into the picture and change the corners.
    std::vector<uint8_t> padded(static_cast<std::size_t>(stride) * 150, 0xAB);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            padded[static_cast<std::size_t>(y) * stride + x] = pixel(dense, x, y);
    graphics::Image view = graphics::Image::view(padded.data(), 200, 150, stride, common::ECF_GRAY8);
    Fast a, b;
    const std::vector<FastCorner> ca = detectAll(a, dense, 15);
    const std::vector<FastCorner> cb = detectAll(b, view, 15);
    ASSERT_EQ(ca.size(), cb.size());
    // Two empty or nearly empty lists would agree without proving anything.
    ASSERT_GT(ca.size(), 10u);
    for (std::size_t i = 0; i < ca.size(); ++i) {
        EXPECT_EQ(ca[i].x, cb[i].x);
        EXPECT_EQ(ca[i].y, cb[i].y);
        EXPECT_EQ(ca[i].score, cb[i].score);
        EXPECT_EQ(ca[i].polarity, cb[i].polarity);
    }
}

TEST(FastTest, EqualsBruteForceSegmentTestOnRandomImages)
{
    Fast fast;
    // Widths go from 97 to 132 in steps of 7, so the searched part of a row goes from 61 to 96
    // pixels and its remainder varies.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // 90 columns: vector blocks and a scalar tail in every row.
        const graphics::Image image = randomImage(90 + static_cast<int>(seed) * 7, 70, seed);
        // The thresholds include both extremes: -1 lets equal pixels pass, so flat areas become
        // candidates with many ties, and 300 lets nothing pass.
        for (int t : {-1, 0, 5, 20, 60, 300}) {
          for (bool wide : {true, false}) {
            // The wide path is used only where a new detector has it on by default. Elsewhere both
            // rounds run with it off.
            fast.useAvx2 = wide && Fast().useAvx2;
            SCOPED_TRACE(testing::Message() << "seed " << seed << " threshold " << t << " wide " << wide);
            const std::vector<Scored> expected = bruteDetect(image, t);
            const std::vector<FastCorner> got = detectAll(fast, image, t);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i].x, expected[i].x);
                ASSERT_EQ(got[i].y, expected[i].y);
                ASSERT_EQ(got[i].score, expected[i].score);
                // With a threshold of -1 a candidate may fail at 0 and still be reported with
                // score 0, hence the lower bound of max(t, 0).
                ASSERT_GE(got[i].score, std::max(t, 0));
                ASSERT_LE(got[i].score, 254);
                int brighter = 0, sx = 0, sy = 0;
                for (int k = 0; k < 16; ++k) {
                    const int v = pixel(image, got[i].x + Fast::kCircleDx[k], got[i].y + Fast::kCircleDy[k]);
                    ASSERT_EQ(got[i].circle[k], v);
                    brighter += v > got[i].centre;
                    sx += Fast::kCircleDx[k] * v;
                    sy += Fast::kCircleDy[k] * v;
                }
                // A brighter arc has at least 9 of the 16 pixels above the centre; a darker one
                // leaves at most 7. Equal pixels are not counted as brighter, so a flat candidate
                // has polarity 0.
                EXPECT_EQ(got[i].polarity, brighter > 8 ? 1 : 0);
                // Integer division truncates towards zero, so -40 / 32 gives -1 rather than -2.
                EXPECT_EQ(got[i].vx, sx / 32);
                EXPECT_EQ(got[i].vy, sy / 32);
            }
          }
        }
    }
}

TEST(FastTest, CornerScoreMatchesBisectionFromAnyStart)
{
    std::mt19937 gen(99);
    FastCorner c{};
    for (int n = 0; n < 3000; ++n) {
        c.centre = static_cast<uint8_t>(gen() % 256);
        // The spread sets how far circle values may lie from the centre, from 1 to 255, so weak
        // and strong corners and circles that pass nowhere all come up.
        const int spread = 1 + static_cast<int>(gen() % 255);
        for (int k = 0; k < 16; ++k)
            c.circle[k] = static_cast<uint8_t>(std::min(255, std::max(0, c.centre + static_cast<int>(gen() % (2 * spread + 1)) - spread)));
        // If no tried threshold passes, the search ends at its start value: from 7 it tries 131,
        // 69, 38, 22, 14, 10 and 8 and returns 7. The expected value must therefore be searched
        // from the same start.
        for (int start : {0, 7}) {
            int bmin = start, bmax = 255, b = (bmin + bmax) / 2;
            for (;;) {
                if (Fast::isCorner(c, b))
                    bmin = b;
                else
                    bmax = b;
                if (bmin == bmax - 1 || bmin == bmax)
                    break;
                b = (bmin + bmax) / 2;
            }
            ASSERT_EQ(Fast::cornerScore(c, start), bmin);
        }
    }
}

TEST(FastTest, RedetectAtAHigherThresholdEqualsANewDetection)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(320, 240, 8);
    graphics::Image mask(320, 240, common::ECF_GRAY8);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            setPixel(mask, x, y, (x / 40 + y / 30) % 2 ? 255 : 0);
    // The casts give both list entries one pointer type. The round with a mask shows that
    // redetection keeps to the mask of the first detection, as redetect takes none.
    for (const graphics::const_Image* m : {static_cast<const graphics::const_Image*>(nullptr),
                                           static_cast<const graphics::const_Image*>(&mask)}) {
        Fast held, fresh;
        int32_t count = 0;
        held.detect(image, 10, count, m);
        // The thresholds never go down. The first equals that of the detection and 15 comes twice,
        // so an unchanged threshold must be accepted as well.
        for (int t : {10, 12, 15, 15, 30, 80, 254, 255}) {
            ASSERT_TRUE(held.canRedetect(t));
            int32_t a = 0;
            const FastCorner* ca = held.redetect(t, a);
            const std::vector<FastCorner> b = detectAll(fresh, image, t, m);
            ASSERT_EQ(static_cast<std::size_t>(a), b.size()) << t;
            for (int32_t i = 0; i < a; ++i) {
                EXPECT_EQ(ca[i].x, b[i].x);
                EXPECT_EQ(ca[i].y, b[i].y);
                EXPECT_EQ(ca[i].score, b[i].score);
                EXPECT_EQ(ca[i].polarity, b[i].polarity);
                EXPECT_EQ(ca[i].vx, b[i].vx);
            }
        }
        // The last redetection was at 255, and a lower threshold is refused from then on, even
        // though the original detection ran at 10.
        EXPECT_FALSE(held.canRedetect(254));
    }
    // Not from a truncated scan, a negative threshold or before any detection.
    Fast fast;
    EXPECT_FALSE(fast.canRedetect(10));
    graphics::Image dots = flatImage(640, 480, 30);
    // These are the 16761 dots of the full-buffer test again, so the scan stops at its limit and
    // the candidates after it are unknown.
    for (int y = 18; y < 462; y += 4)
        for (int x = 18; x < 622; x += 4)
            setPixel(dots, x, y, 220);
    int32_t count = 0;
    fast.detect(dots, 20, count, nullptr);
    EXPECT_FALSE(fast.canRedetect(30));
    fast.detect(image, -3, count, nullptr);
    EXPECT_FALSE(fast.canRedetect(10));
}
