/*
 * Exercises patch search, image warping and small matrix helpers on generated pictures. The search
 * tests give searchPatch a template, a start position and a window sum, then check the position,
 * sum and SAD it writes back, in one test against a plain spiral walk written here. The warp tests
 * compare destination pixels with a fixed-point bilinear formula fed by the inverse matrix, and
 * row spans with worked tables. In these tests 0 means success, 1 a matrix or set of axes that
 * cannot be handled, 2 an argument out of range and 4 a null pointer.
 */
#include "TrelvoVisionLib/VisionCpu.h"
#include "TrelvoVisionLib/VisionPatch.h"

#include "VisionTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

using namespace trelvo::vision;
using visiontest::Gray;

namespace {

// The window covers columns cx - 4 to cx + 3 and rows cy - h/2 to cy + h/2 - 1, so it reaches one
// pixel further to the left and top than to the right and bottom. At cx = 4 it starts in column 0.
int windowSumAt(const Gray& im, int cx, int cy, int h = 8)
{
    int s = 0;
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < 8; ++k)
            s += im.at(cx - 4 + k, cy - h / 2 + r);
    return s;
}

// c is the brightness offset taken off each difference: a picture that is 10 brighter than the
// template throughout gives SAD 0 with c = 10.
int sadAt(const Gray& im, const Gray& t, int cx, int cy, int c)
{
    int s = 0;
    for (int r = 0; r < t.image.height; ++r)
        for (int k = 0; k < 8; ++k)
            s += std::abs(im.at(cx - 4 + k, cy - t.image.height / 2 + r) - t.at(k, r) - c);
    return s;
}

// The template comes out darker than the picture by delta. Values are cut to 8 bits, so pixel -
// delta has to stay within 0 to 255 for the offset to be the same everywhere.
Gray templateAt(const Gray& im, int cx, int cy, int delta = 0)
{
    Gray t(8, 8);
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
            t.at(k, r) = static_cast<uint8_t>(im.at(cx - 4 + k, cy - 4 + r) - delta);
    return t;
}

// Adds the whole buffer, so it is the template's sum only as long as the rows carry no padding.
int sumOf(const Gray& t)
{
    int s = 0;
    for (uint8_t b : t.bytes)
        s += b;
    return s;
}

TEST(VisionSearchPatch, FindsTheTemplateOnEveryRingPosition)
{
    Gray im(48, 48);
    im.randomise(21);
    const int cx = 20, cy = 22;
    const struct {
        int dx, dy, radius, delta;
    } cases[] = {
        {0, 1, 1, 0},  {-1, -1, 1, 0}, {1, 1, 1, 0},  {1, 2, 2, 0},   {-2, 2, 2, 0},  {-2, -1, 2, 0},
        {2, -2, 2, 0}, {2, 2, 2, 0},   {0, 0, 3, 0},  {-3, 3, 3, 0},  {3, -3, 3, 0},  {-5, -5, 5, 0},
        {5, 5, 5, 0},  {4, -5, 5, 0},  {0, 1, 1, 10}, {2, -1, 2, -7},
    };
    for (const auto& c : cases) {
        // Grey values are squeezed into 20 to 220, so the deltas 10 and -7 give template values
        // between 10 and 227 and none wraps around.
        Gray bright(im.image.width, im.image.height);
        for (size_t i = 0; i < im.bytes.size(); ++i)
            bright.bytes[i] = static_cast<uint8_t>(20 + im.bytes[i] * 200 / 255);
        const Gray t = templateAt(bright, cx + c.dx, cy + c.dy, c.delta);
        int x = cx, y = cy;
        // The window sum fed in is the target's: the offset is exactly delta.
        int sum = windowSumAt(bright, cx + c.dx, cy + c.dy);
        int sad = -1;
        // sumOf(t) lies 64 * delta below the sum passed in, and dividing the gap by the 64 pixels
        // gives delta back. With that offset the target window has no difference left.
        ASSERT_EQ(searchPatch(&bright.image, &t.image, sumOf(t), c.radius, &x, &y, &sum, &sad), 0);
        EXPECT_EQ(x, cx + c.dx) << c.dx << "," << c.dy;
        EXPECT_EQ(y, cy + c.dy) << c.dx << "," << c.dy;
        EXPECT_EQ(sad, 0);
        EXPECT_EQ(sum, windowSumAt(bright, x, y));
    }
}

TEST(VisionSearchPatch, InitialWindowOnlyWhenNoRoom)
{
    Gray im(32, 24);
    im.randomise(4);
    const Gray t = templateAt(im, 10, 10);
    // The first case has radius 0. The others start at the last allowed position on one side,
    // where not even one ring fits: x = 27 in a picture 32 wide leaves 32 - 4 - 27 - 1 = 0 steps
    // to the right, and x = 4 leaves 4 - 4 = 0 to the left.
    const struct {
        int x, y, radius;
    } cases[] = {{12, 12, 0}, {4, 12, 3}, {27, 12, 3}, {12, 4, 3}, {12, 19, 3}};
    for (const auto& c : cases) {
        int x = c.x, y = c.y, sum = sumOf(t), sad = -1;
        ASSERT_EQ(searchPatch(&im.image, &t.image, sumOf(t), c.radius, &x, &y, &sum, &sad), 0);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(sum, windowSumAt(im, c.x, c.y));
        EXPECT_EQ(sad, sadAt(im, t, c.x, c.y, 0));
    }
}

TEST(VisionSearchPatch, DifferenceSumMatchesTheScalarRuleForAnyOffset)
{
    Gray im(40, 40);
    im.randomise(8);
    Gray t(8, 8);
    t.randomise(9);
    const int patchSum = sumOf(t);
    // Window sums fed in give offsets from small through the 16-bit limits
    // (the offset is the 16-bit truncation of their difference per pixel).
    const int sums[] = {patchSum, patchSum + 640, patchSum - 5000, 0, 2097152 + patchSum, 2097088 + patchSum,
                        4194304 + patchSum, 3000000};
    for (int sumIn : sums) {
        // patchSum + 640 gives 10, and patchSum - 5000 gives -78 because the division truncates
        // towards zero. 2097152 + patchSum gives 32768, which wraps to -32768; 4194304 + patchSum
        // gives 65536, which wraps to 0.
        const int offset = static_cast<int16_t>((sumIn - patchSum) / 64);
        int expected = 0;
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k) {
                int d = im.at(16 + k, 16 + r) - t.at(k, r) - offset;
                // Differences saturate at 16 bits: with offset -32768 a pixel difference of 5
                // becomes 32773 and counts as 32767. The absolute value is taken in int
                // afterwards, so -32768 counts as 32768.
                d = d < -32768 ? -32768 : (d > 32767 ? 32767 : d);
                expected += std::abs(d);
            }
        int x = 20, y = 20, sum = sumIn, sad = -1;
        ASSERT_EQ(searchPatch(&im.image, &t.image, patchSum, 0, &x, &y, &sum, &sad), 0);
        EXPECT_EQ(sad, expected) << sumIn;
    }
}

TEST(VisionSearchPatch, TiesKeepTheEarlierSpiralPosition)
{
    // I(x, y) = f(x + y) with period 4: the windows at offsets (-1, -1) and
    // (1, 1) are identical; (-1, -1) comes first in ring 1.
    const uint8_t f[4] = {0, 100, 30, 200};
    Gray im(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            im.at(x, y) = f[(x + y) % 4];
    const int cx = 20, cy = 20;
    // The template is cut at (1, 1), yet (-1, -1) has to be reported: ring 1 reaches it fourth and
    // (1, 1) eighth. An 8 x 8 window holds each of the four grey values 16 times, so all window
    // sums are equal and no position is skipped because of its sum.
    const Gray t = templateAt(im, cx + 1, cy + 1);
    for (int radius : {1, 2, 4}) {
        int x = cx, y = cy, sum = sumOf(t), sad = -1;
        ASSERT_EQ(searchPatch(&im.image, &t.image, sumOf(t), radius, &x, &y, &sum, &sad), 0);
        EXPECT_EQ(x, cx - 1);
        EXPECT_EQ(y, cy - 1);
        EXPECT_EQ(sad, 0);
    }
}

// The search square walked position by position in the spiral order of the
// rule, the window sum of each position taken afresh: a position whose sum
// differs from the one fed in by more than the best SAD is skipped, else the
// first smallest SAD wins.
void referenceSearch(const Gray& im, const Gray& t, int radius, int& x, int& y, int& sum, int& sad)
{
    const int th = t.image.height;
    // The offset comes from the sum passed in and stays the same for the whole walk; it is not
    // worked out anew for each position.
    const int c = static_cast<int16_t>((sum - sumOf(t)) / (8 * th));
    // Limits the walk to rings that lie wholly inside the picture. From x = 6 a radius of 5
    // shrinks to 2, because x - 4 = 2.
    int reach = std::min(radius, im.image.width - 4 - x - 1);
    reach = std::min(reach, x - 4);
    reach = std::min(reach, im.image.height - th / 2 - y - 1);
    reach = std::min(reach, y - th / 2);
    std::vector<std::pair<int, int>> order = {{0, 0}};
    int px = 0, py = 0;
    auto walk = [&](int steps, int sx, int sy) {
        for (int i = 0; i < steps; ++i)
            order.push_back({px += sx, py += sy});
    };
    // Ring r steps down from the corner (r-1, r-1) where the last ring ended, then goes left to
    // (-r, r), up to (-r, -r), right to (r, -r) and down to (r, r). That makes 1 + (2r - 1) + 3 *
    // 2r = 8r positions. The order decides which of several equal SADs wins.
    for (int ring = 1; ring <= reach; ++ring) {
        walk(1, 0, 1);
        walk(2 * ring - 1, -1, 0);
        walk(2 * ring, 0, -1);
        walk(2 * ring, 1, 0);
        walk(2 * ring, 0, 1);
    }
    int bestX = x, bestY = y, bestSad = -1;
    for (const auto& o : order) {
        // This skip can change the result, so it belongs to the rule and is not just a shortcut.
        // If sum is patchSum + 63, the offset truncates to 0; a window equal to the template would
        // have SAD 0, but its sum is 63 away and it is passed over once the best SAD is below 63.
        // The start position is measured in any case, as bestSad is still -1.
        if (bestSad >= 0 && std::abs(windowSumAt(im, x + o.first, y + o.second, th) - sum) > bestSad)
            continue;
        const int d = sadAt(im, t, x + o.first, y + o.second, c);
        if (bestSad < 0 || d < bestSad) {
            bestSad = d;
            bestX = x + o.first;
            bestY = y + o.second;
        }
    }
    x = bestX;
    y = bestY;
    // The caller gets the sum of the window found, not the one it passed in.
    sum = windowSumAt(im, bestX, bestY, th);
    sad = bestSad;
}

TEST(VisionSearchPatch, AgreesWithTheFullSpiralWalk)
{
    // Pictures of few grey values make many equal differences; centres near
    // the borders shrink the radius; window sums fed in give offsets.
    std::mt19937 gen(99);
    for (int trial = 0; trial < 400; ++trial) {
        Gray im(40, 36);
        // Gives 2 to 6 grey levels; three levels, for instance, are 0, 127 and 254.
        const int levels = 2 + trial % 5;
        for (auto& b : im.bytes)
            b = static_cast<uint8_t>((gen() % levels) * (255 / (levels - 1)));
        // Each seventh trial uses a template 6 rows high, so the offset is divided by 48 pixels
        // instead of 64.
        const int th = trial % 7 == 0 ? 6 : 8;
        Gray t(8, th);
        // Keeps the centre where the whole window fits and searchPatch accepts it: x from 4 to 35,
        // y from 4 to 31 for height 8 or 3 to 32 for height 6.
        const int tx = 4 + static_cast<int>(gen() % 32), ty = th / 2 + static_cast<int>(gen() % (36 - th));
        for (int r = 0; r < th; ++r)
            for (int k = 0; k < 8; ++k)
                t.at(k, r) = gen() % 8 == 0 ? static_cast<uint8_t>(gen()) : im.at(tx - 4 + k, ty - th / 2 + r);
        const int radius = static_cast<int>(gen() % 6);
        const int x0 = 4 + static_cast<int>(gen() % 32), y0 = th / 2 + static_cast<int>(gen() % (36 - th));
        // Moves the sum by up to 2000 either way, an offset of up to 31 per pixel for 64 pixels,
        // mostly with a remainder that brings the skip rule into play. The floor of 0 is needed
        // because a negative sum is refused.
        const int sumIn = std::max(0, sumOf(t) + static_cast<int>(gen() % 4001) - 2000);
        int x = x0, y = y0, sum = sumIn, sad = -1;
        ASSERT_EQ(searchPatch(&im.image, &t.image, sumOf(t), radius, &x, &y, &sum, &sad), 0);
        int rx = x0, ry = y0, rsum = sumIn, rsad = -1;
        referenceSearch(im, t, radius, rx, ry, rsum, rsad);
        EXPECT_EQ(x, rx) << trial;
        EXPECT_EQ(y, ry) << trial;
        EXPECT_EQ(sum, rsum) << trial;
        EXPECT_EQ(sad, rsad) << trial;
    }
}

TEST(VisionSearchPatch, RejectedArgumentsLeaveOutputsAlone)
{
    Gray im(32, 32);
    im.randomise(8);
    Gray t = templateAt(im, 16, 16);
    Gray narrow(7, 8);
    Gray smallImage(7, 30);
    // These three headers do not describe the 32 x 32 buffer they point to, and the huge ones
    // claim far more pixels than it holds. They must be refused before any pixel is read.
    ImageU8 negative{im.bytes.data(), -1, 32, 32};
    ImageU8 hugeImage{im.bytes.data(), 8, 1048577, 8};
    ImageU8 hugeTemplate{im.bytes.data(), 8, 1048577, 8};
    // With an 8 x 8 template in a 32 x 32 picture the valid centres run from 4 to 27, so 3 and 28
    // lie just outside and the last case sits on the edge. The largest radius is 5.
    const struct {
        const char* what;
        const ImageU8* image;
        const ImageU8* patch;
        int patchSum, radius, x, y, sum;
        int expected;
    } cases[] = {
        {"negative width", &negative, &t.image, 0, 1, 16, 16, 0, 2},
        {"image narrower than template", &smallImage.image, &t.image, 0, 1, 4, 16, 0, 2},
        {"template not 8 wide", &im.image, &narrow.image, 0, 1, 16, 16, 0, 2},
        {"area above 8388608", &hugeImage, &hugeTemplate, 0, 0, 4, 524289, 0, 2},
        {"x - w/2 negative", &im.image, &t.image, 0, 1, 3, 16, 0, 2},
        {"x at width - w/2", &im.image, &t.image, 0, 1, 28, 16, 0, 2},
        {"y - h/2 negative", &im.image, &t.image, 0, 1, 16, 3, 0, 2},
        {"y at height - h/2", &im.image, &t.image, 0, 1, 16, 28, 0, 2},
        {"radius 6", &im.image, &t.image, 0, 6, 16, 16, 0, 2},
        {"negative radius", &im.image, &t.image, 0, -1, 16, 16, 0, 2},
        {"negative template sum", &im.image, &t.image, -1, 1, 16, 16, 0, 2},
        {"negative window sum", &im.image, &t.image, 0, 1, 16, 16, -1, 2},
        {"last valid position", &im.image, &t.image, 0, 1, 27, 27, 0, 0},
    };
    for (const auto& c : cases) {
        // 12345 is a marker: finding it unchanged shows that a refused call did not write the SAD.
        int x = c.x, y = c.y, sum = c.sum, sad = 12345;
        EXPECT_EQ(searchPatch(c.image, c.patch, c.patchSum, c.radius, &x, &y, &sum, &sad), c.expected) << c.what;
        if (c.expected != 0) {
            EXPECT_EQ(x, c.x) << c.what;
            EXPECT_EQ(y, c.y) << c.what;
            EXPECT_EQ(sum, c.sum) << c.what;
            EXPECT_EQ(sad, 12345) << c.what;
        }
    }
    int x = 16, y = 16, sum = 0, sad = 0;
    EXPECT_EQ(searchPatch(nullptr, &t.image, 0, 1, &x, &y, &sum, &sad), 4);
    EXPECT_EQ(searchPatch(&im.image, &t.image, 0, 1, nullptr, &y, &sum, &sad), 4);
}

TEST(VisionSearchPatch, LargestTemplateArea)
{
    // 8 x 1048576 = 8388608 pixels is still accepted.
    std::vector<uint8_t> image(static_cast<size_t>(9) * 1048577, 3);
    std::vector<uint8_t> patch(static_cast<size_t>(8) * 1048576, 1);
    ImageU8 im{image.data(), 9, 1048577, 9};
    ImageU8 t{patch.data(), 8, 1048576, 8};
    // In a picture 9 wide, x = 4 leaves 9 - 4 - 4 - 1 = 0 steps to the right, so only the start
    // window is measured in spite of radius 5. The sum 3 * 8388608 = 25165824 still fits in an
    // int.
    int x = 4, y = 524288, sum = 3 * 8388608, sad = 0;
    ASSERT_EQ(searchPatch(&im, &t, 8388608, 5, &x, &y, &sum, &sad), 0);
    EXPECT_EQ(sum, 3 * 8388608);
    EXPECT_EQ(sad, 0);  // offset (3 - 1) compensates the brightness
}

// The resampling formula, written out for checking.
int bilinear(const Gray& s, float xs, float ys)
{
    // Coordinates are cut to 1/1024 of a pixel: 2.5 becomes 2560, which is pixel 2 with fraction
    // 512. For -0.5 the shift gives pixel -1, outside, whereas a value between -1/1024 and 0
    // truncates to 0 and counts as inside.
    const int X = static_cast<int>(1024.0f * xs), Y = static_cast<int>(1024.0f * ys);
    const int ix = X >> 10, fx = X & 1023, iy = Y >> 10, fy = Y & 1023;
    const int w = s.image.width, h = s.image.height;
    if (ix >= 0 && ix + 1 < w && iy >= 0 && iy + 1 < h) {
        const int p00 = s.at(ix, iy), p01 = s.at(ix + 1, iy), p10 = s.at(ix, iy + 1), p11 = s.at(ix + 1, iy + 1);
        // With p00 = 10, p01 = 20, p10 = 30, p11 = 60 and both fractions 512, the sum is 5120 +
        // 10240 + 20 * 256 = 20480; shifted by 10 that is 20, and the result 30 is the mean of the
        // four.
        return (p00 + ((fx * (p01 - p00) + fy * (p10 - p00) + ((p11 - p01) - (p10 - p00)) * ((fx * fy) >> 10)) >> 10)) & 255;
    }
    // The last column has no right neighbour, so only the vertical fraction counts, and the corner
    // pixel is returned as it is. The last row is handled likewise below with the horizontal
    // fraction. -1 means outside the source and cannot be mistaken for a grey value.
    if (ix + 1 == w) {
        if (iy >= 0 && iy + 1 < h)
            return (s.at(ix, iy) + ((fy * (s.at(ix, iy + 1) - s.at(ix, iy))) >> 10)) & 255;
        if (iy + 1 == h)
            return s.at(ix, iy);
        return -1;
    }
    if (iy + 1 == h && ix >= 0 && ix < w - 1)
        return (s.at(ix, iy) + ((fx * (s.at(ix + 1, iy) - s.at(ix, iy))) >> 10)) & 255;
    return -1;
}

TEST(VisionWarp, IdentityCopiesTheSource)
{
    Gray src(37, 21, 40);
    src.randomise(2);
    // The strides differ, 40 in the source and 37 here, so a copy that ignored them would shift
    // the rows.
    Gray dst(37, 21, 37, 0xEE);
    std::vector<RowSpan> spans(21);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(warpPatch(&dst.image, &src.image, spans.data(), identity, nullptr, nullptr, true), 0);
    for (int y = 0; y < 21; ++y) {
        EXPECT_EQ(spans[y].begin, 0);
        EXPECT_EQ(spans[y].end, 37);
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(dst.at(x, y), src.at(x, y)) << x << "," << y;
    }
}

TEST(VisionWarp, AffineMapsMatchTheFormula)
{
    Gray src(50, 40);
    src.randomise(6);
    const struct {
        const char* what;
        float m[9];
    } cases[] = {
        {"half-pixel shift", {1, 0, 0.5f, 0, 1, 0.25f, 0, 0, 1}},
        {"rotation and scale", {0.8f, -0.3f, 12.0f, 0.3f, 0.8f, -4.0f, 0, 0, 1}},
        {"shrink", {0.5f, 0, 3.0f, 0, 0.5f, 2.0f, 0, 0, 1}},
        {"enlarge past the border", {1.7f, 0.1f, -9.0f, -0.2f, 1.6f, 1.0f, 0, 0, 1}},
    };
    for (bool extensions : {true, false})
    for (const auto& c : cases) {
        // The same cases run with CPU extensions allowed and not allowed, and both have to give
        // exactly the bytes of the formula. The setting is global, so it is switched back on after
        // the loops.
        allowCpuExtensions(extensions);
        Gray dst(45, 33, 48, 0xEE);
        std::vector<RowSpan> spans(33);
        ASSERT_EQ(warpPatch(&dst.image, &src.image, spans.data(), c.m, nullptr, nullptr, true), 0) << c.what;
        // The matrix maps source to destination. To find the source point of a destination pixel
        // its inverse is needed.
        float inv[9];
        ASSERT_EQ(invertMatrix3(inv, c.m), 0);
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 45; ++x) {
                const bool inSpan = x >= spans[y].begin && x < spans[y].end;
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                const int want = inSpan ? bilinear(src, inv[0] * fx + inv[1] * fy + inv[2], inv[3] * fx + inv[4] * fy + inv[5]) : -1;
                // Pixels outside the span, and those inside it whose source point falls outside
                // the picture, keep the 0xEE fill.
                ASSERT_EQ(dst.at(x, y), want < 0 ? 0xEE : want) << c.what << " at " << x << "," << y;
            }
    }
    allowCpuExtensions(true);
}

TEST(VisionWarp, RowSpans)
{
    // The corners (x0, y0) and (x1, y1) both belong to the source block, while spans end one past
    // the last pixel. In the scaled rectangle x = 0 to 3 maps to 2x + 1 = 1 to 7, hence {1, 8},
    // and y maps to 2y + 3 = 3 to 9, hence rows 3 to 9.
    const struct {
        const char* what;
        float m[9];
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> rows;  // per destination row 0..11
    } cases[] = {
        {"scaled rectangle", {2, 0, 1, 0, 2, 3, 0, 0, 1}, 0, 0, 3, 3,
         {{0, 0}, {0, 0}, {0, 0}, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {0, 0}, {0, 0}}},
        {"diamond", {1, -1, 5, 1, 1, 0, 0, 0, 1}, 0, 0, 4, 4,
         {{5, 6}, {4, 7}, {3, 8}, {2, 9}, {1, 10}, {2, 9}, {3, 8}, {4, 7}, {5, 6}, {0, 0}, {0, 0}, {0, 0}}},
        {"clipped left and below", {1, 0, -3, 0, 1, 9, 0, 0, 1}, 0, 0, 6, 6,
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 4}, {0, 4}, {0, 4}}},
        {"wholly right", {1, 0, 20, 0, 1, 0, 0, 0, 1}, 0, 0, 3, 3, std::vector<std::pair<int, int>>(12, {0, 0})},
        {"wholly above", {1, 0, 0, 0, 1, -10, 0, 0, 1}, 0, 0, 3, 3, std::vector<std::pair<int, int>>(12, {0, 0})},
        {"single point", {1, 0, 2, 0, 1, 2, 0, 0, 1}, 3, 3, 3, 3,
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {5, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        // Filled with -7 to show that rows without pixels are written too, as {0, 0}, and not left
        // as they were.
        std::vector<RowSpan> spans(12, RowSpan{-7, -7});
        computeWarpSpans(spans.data(), 10, 12, c.m, c.x0, c.y0, c.x1, c.y1);
        for (int y = 0; y < 12; ++y) {
            EXPECT_EQ(spans[y].begin, c.rows[y].first) << c.what << " row " << y;
            EXPECT_EQ(spans[y].end, c.rows[y].second) << c.what << " row " << y;
        }
    }
}

TEST(VisionWarp, SourceLimitsAndFailures)
{
    Gray src(20, 20);
    src.randomise(1);
    Gray dst(20, 20, 20, 0xEE);
    std::vector<RowSpan> spans(20, RowSpan{3, 9});
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The second row is twice the first, so the determinant is 0 and there is no inverse.
    const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    // Without limits the last argument decides: false makes the call fail with 2, while the same
    // call with true succeeds in the identity test.
    EXPECT_EQ(warpPatch(&dst.image, &src.image, spans.data(), identity, nullptr, nullptr, false), 2);
    EXPECT_EQ(warpPatch(&dst.image, &src.image, spans.data(), singular, nullptr, nullptr, true), 1);
    // The spans still hold their initial {3, 9}: a matrix that cannot be inverted is noticed
    // before spans or pixels are written.
    EXPECT_EQ(spans[0].begin, 3);
    for (uint8_t b : dst.bytes)
        ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(warpPatch(&dst.image, &src.image, nullptr, identity, nullptr, nullptr, true), 4);
    // Limits are clamped to the source; only the limited block is written.
    const int32_t topLeft[2] = {-5, 4};
    const int32_t bottomRight[2] = {7, 100};
    // The limits become columns 0 to 7 and rows 4 to 19, with the bottom right corner included.
    // Under the identity matrix the block written is the same as the block read.
    ASSERT_EQ(warpPatch(&dst.image, &src.image, spans.data(), identity, topLeft, bottomRight, true), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(dst.at(x, y), (y >= 4 && x <= 7) ? src.at(x, y) : 0xEE) << x << "," << y;
}

TEST(VisionMatrix, Invert)
{
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float out[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(invertMatrix3(out, identity), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], identity[i]);
    const float diagonal[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
    ASSERT_EQ(invertMatrix3(out, diagonal), 0);
    const float diagInv[9] = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], diagInv[i]);
    // The determinant is 0.00001, not zero, but small enough to count as singular. The output must
    // then stay untouched.
    const float tiny[9] = {0.00001f, 0, 0, 0, 1, 0, 0, 0, 1};
    float keep[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(invertMatrix3(keep, tiny), 1);
    for (float v : keep)
        EXPECT_EQ(v, 7.0f);
    // The determinant is -4 + 3 + 3 = 2. The entries off the diagonal are needed here, because a
    // transposed inverse would still pass with the diagonal matrices above.
    const float general[9] = {2, 1, 3, 0.5f, -1, 4, 1, 0, 2};
    ASSERT_EQ(invertMatrix3(out, general), 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float v = 0;
            for (int k = 0; k < 3; ++k)
                v += general[r * 3 + k] * out[k * 3 + c];
            EXPECT_NEAR(v, r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
        }
    // The inverse may be written over its own input.
    float inPlace[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
    ASSERT_EQ(invertMatrix3(inPlace, inPlace), 0);
    EXPECT_EQ(inPlace[4], 0.25f);
}

TEST(VisionMatrix, OrthonormalizeAxes)
{
    {
        // Already orthonormal, so the axes must come back exactly as they went in.
        float a[3] = {0, 1, 0}, b[3] = {0, 0, 1}, c[3] = {1, 0, 0};
        EXPECT_EQ(orthonormalizeAxes(a, b, c), 0);
        EXPECT_EQ(a[1], 1.0f);
        EXPECT_EQ(b[2], 1.0f);
        EXPECT_EQ(c[0], 1.0f);
        EXPECT_EQ(a[0], 0.0f);
    }
    {
        // a and b are 45 degrees apart while c is at right angles to both, so only a and b may
        // change. The bound on the squared product allows a remaining dot product of just under
        // 0.001.
        float a[3] = {1, 0, 0}, b[3] = {1, 1, 0}, c[3] = {0, 0, 1};
        EXPECT_EQ(orthonormalizeAxes(a, b, c), 0);
        EXPECT_EQ(c[0], 0.0f);
        EXPECT_EQ(c[1], 0.0f);
        EXPECT_EQ(c[2], 1.0f);
        const float ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        EXPECT_LT(ab * ab, 1e-6f);
        EXPECT_NEAR(a[0] * a[0] + a[1] * a[1], 1.0f, 1e-3f);
    }
    {
        // Parallel axes cannot be repaired.
        float a[3] = {1, 0, 0}, b[3] = {1, 0, 0}, c[3] = {1, 0, 0};
        EXPECT_EQ(orthonormalizeAxes(a, b, c), 1);
    }
    {
        // Orthogonal but too short or too long: converged only once every axis has unit length.
        struct Case {
            float length;
        } cases[] = {{0.5f}, {0.9f}, {1.2f}, {3.0f}};
        for (const Case& k : cases) {
            float a[3] = {k.length, 0, 0}, b[3] = {0, k.length, 0}, c[3] = {0, 0, k.length};
            EXPECT_EQ(orthonormalizeAxes(a, b, c), 0) << k.length;
            // Compares squared lengths, which start between 0.25 for length 0.5 and 9 for length
            // 3. The checks after the loop make sure that no axis was flipped or turned on the
            // way.
            for (const float* p : {a, b, c})
                EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-3f) << k.length;
            EXPECT_NEAR(a[0], 1.0f, 1e-3f);
            EXPECT_NEAR(b[1], 1.0f, 1e-3f);
            EXPECT_NEAR(c[2], 1.0f, 1e-3f);
        }
    }
    {
        // Zero axes never pass.
        float a[3] = {0, 0, 0}, b[3] = {0, 0, 0}, c[3] = {0, 0, 0};
        EXPECT_EQ(orthonormalizeAxes(a, b, c), 1);
        // A single zero axis is enough to fail, even when the other two are already perfect.
        float d[3] = {1, 0, 0}, e[3] = {0, 1, 0}, f[3] = {0, 0, 0};
        EXPECT_EQ(orthonormalizeAxes(d, e, f), 1);
    }
    float v[3] = {1, 0, 0};
    EXPECT_EQ(orthonormalizeAxes(nullptr, v, v), 4);
    EXPECT_EQ(orthonormalizeAxes(v, v, nullptr), 4);
}

}  // namespace
