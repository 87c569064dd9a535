// The debug build's corner detector, suppression and row-buffered detector.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "TrelvoVisionLib/FeatureDetector.h"

using namespace trelvo::vision;

namespace {

struct Grey {
    std::vector<uint8_t> pel;
    GreyImage img;
    Grey(int32_t w, int32_t h, uint8_t value, int32_t stride = 0)
        : pel(size_t(stride ? stride : w) * size_t(h), value), img{nullptr, w, h, stride ? stride : w}
    {
        img.data = pel.data();
    }
    uint8_t& at(int32_t x, int32_t y) { return pel[size_t(y) * size_t(img.stride) + size_t(x)]; }
};

struct Found {
    std::vector<Corner> corners;
    std::vector<int32_t> scores;
    int32_t n = -1;
    int rc = -1;
};

Found fast(const Grey& g, int32_t t, int32_t cap = 4096, const Rect* roi = nullptr)
{
    Found f;
    f.corners.resize(size_t(std::max(cap, 1)));
    f.scores.resize(size_t(std::max(cap, 1)));
    f.rc = detectCorners(f.corners.data(), &f.n, cap, 0, &g.img, t, nullptr, 0, nullptr, roi, f.scores.data(),
                         nullptr);
    return f;
}

struct Signed {
    std::vector<Corner> pos = std::vector<Corner>(64), neg = std::vector<Corner>(64);
    std::vector<int32_t> ps = std::vector<int32_t>(64), ns = std::vector<int32_t>(64);
    std::vector<int8_t> pg = std::vector<int8_t>(128), ng = std::vector<int8_t>(128);
    int32_t np = -1, nn = -1;
    int rc = -1;
};

Signed signedCorners(const Grey& g, int32_t t, int32_t method = 0, void* work = nullptr, size_t workSize = 0)
{
    Signed s;
    s.rc = detectSignedCorners(s.pos.data(), &s.np, 64, s.neg.data(), &s.nn, 64, method, &g.img, t, work, workSize,
                               nullptr, nullptr, s.ps.data(), s.ns.data(), s.pg.data(), s.ng.data());
    return s;
}

}  // namespace

TEST(FeatureDetector, ADarkPixelIsAPositiveCornerScoringTheContrastMinusOne)
{
    Grey g(64, 64, 200);
    g.at(32, 30) = 150;  // contrast 50
    Signed s = signedCorners(g, 20);
    ASSERT_EQ(0, s.rc);
    ASSERT_EQ(1, s.np);
    EXPECT_EQ(0, s.nn);
    EXPECT_EQ(32, s.pos[0].x);
    EXPECT_EQ(30, s.pos[0].y);
    EXPECT_EQ(49, s.ps[0]);
    // Inverted: a negative corner, same score.
    for (uint8_t& v : g.pel) v = uint8_t(255 - v);
    s = signedCorners(g, 20);
    EXPECT_EQ(0, s.np);
    ASSERT_EQ(1, s.nn);
    EXPECT_EQ(49, s.ns[0]);
    // Strict comparisons: a threshold equal to the contrast finds nothing.
    EXPECT_EQ(0, signedCorners(g, 50).nn);
    EXPECT_EQ(1, signedCorners(g, 49).nn);
}

TEST(FeatureDetector, CornersLieInColumnsAndRows18ToSizeMinus19)
{
    Grey g(100, 80, 0);
    std::mt19937 rng(1);
    for (uint8_t& v : g.pel) v = uint8_t(rng());
    const Rect whole{0, 0, 100, 80};
    const Found f = fast(g, 5, 8192, &whole);
    ASSERT_EQ(0, f.rc);
    ASSERT_GT(f.n, 100);
    int32_t minX = 1000, maxX = 0, minY = 1000, maxY = 0;
    for (int32_t i = 0; i < f.n; ++i) {
        minX = std::min(minX, f.corners[size_t(i)].x);
        maxX = std::max(maxX, f.corners[size_t(i)].x);
        minY = std::min(minY, f.corners[size_t(i)].y);
        maxY = std::max(maxY, f.corners[size_t(i)].y);
        if (i) {
            const Corner& a = f.corners[size_t(i - 1)], &b = f.corners[size_t(i)];
            EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x < b.x));
        }
        EXPECT_GE(f.scores[size_t(i)], 5);
    }
    EXPECT_EQ(18, minX);
    EXPECT_EQ(100 - 19, maxX);
    EXPECT_EQ(18, minY);
    EXPECT_EQ(80 - 19, maxY);
    // Capacity: all stored when it fits exactly; 7 with the first ones kept.
    EXPECT_EQ(0, fast(g, 5, f.n, &whole).rc);
    const Found few = fast(g, 5, 10, &whole);
    EXPECT_EQ(7, few.rc);
    EXPECT_EQ(f.n, few.n);
    EXPECT_EQ(f.corners[9].x, few.corners[9].x);
    const Found none = fast(g, 5, 0, &whole);
    EXPECT_EQ(7, none.rc);
    EXPECT_EQ(f.n, none.n);
}

TEST(FeatureDetector, NarrowImagesAndBadArgumentsGiveTheirCodes)
{
    for (int32_t w : {30, 29, 10}) {
        Grey g(w, 60, 100);
        Found f = fast(g, 5);
        EXPECT_TRUE(f.rc == 1 || f.rc == 6) << w;
        EXPECT_EQ(-1, f.n) << w;
    }
    Grey g(64, 64, 100);
    Corner c[4];
    int32_t n = -1, m = -1, s[4], s2[4];
    int8_t grad[8];
    std::vector<uint8_t> work(size_t(5) * 64 * 64 * 2);
    EXPECT_EQ(4, detectCorners(nullptr, &n, 4, 0, &g.img, 5, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(2, detectCorners(c, &n, 4, 1, &g.img, 5, work.data(), work.size(), nullptr, nullptr, nullptr, grad));
    EXPECT_EQ(2, detectCorners(c, &n, 4, 1, &g.img, 5, work.data(), work.size(), &g.img, nullptr, nullptr, nullptr));
    EXPECT_EQ(2, detectCorners(c, &n, 4, 3, &g.img, 5, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(7, detectCorners(c, &n, 4, 1, &g.img, 5, work.data(), work.size() - 1, nullptr, nullptr, nullptr,
                               nullptr));
    EXPECT_EQ(-1, n);
    EXPECT_EQ(2, detectSignedCorners(c, &n, 4, c, &m, 4, 0, &g.img, 5, nullptr, 0, nullptr, nullptr, s, nullptr,
                                     nullptr, nullptr));
    EXPECT_EQ(0, detectSignedCorners(c, &n, 4, c, &m, 4, 1, &g.img, 5, work.data(), work.size(), &g.img, nullptr, s,
                                     s2, grad, grad + 4));
    GreyImage bad{g.pel.data(), 64, 64, 63};
    EXPECT_EQ(6, detectCorners(c, &n, 4, 0, &bad, 5, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
}

TEST(FeatureDetector, UniformImagesAndTheScoreMap)
{
    Grey g(64, 48, 90);
    EXPECT_EQ(0, fast(g, 0).n);
    std::vector<uint8_t> work(size_t(5) * 64 * 48 * 2);
    std::vector<Corner> c(4096);
    int32_t n = -1;
    EXPECT_EQ(0, detectCorners(c.data(), &n, 4096, 1, &g.img, 1, work.data(), work.size(), nullptr, nullptr, nullptr,
                               nullptr));
    EXPECT_EQ(0, n);
    // Threshold 0: every scanned pixel (columns and rows 18 to size - 19).
    EXPECT_EQ(0, detectCorners(c.data(), &n, 4096, 1, &g.img, 0, work.data(), work.size(), nullptr, nullptr, nullptr,
                               nullptr));
    EXPECT_EQ((64 - 36) * (48 - 36), n);
    // A bright square's corners score highest on the score map.
    Grey sq(64, 64, 20);
    for (int y = 24; y < 40; ++y)
        for (int x = 24; x < 40; ++x) sq.at(x, y) = 220;
    std::vector<int32_t> scores(4096);
    std::vector<uint8_t> w2(size_t(5) * 64 * 64 * 2);
    ASSERT_EQ(0, detectCorners(c.data(), &n, 4096, 1, &sq.img, 200, w2.data(), w2.size(), nullptr, nullptr,
                               scores.data(), nullptr));
    ASSERT_GT(n, 0);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t dx = std::min(std::abs(c[size_t(i)].x - 24), std::abs(c[size_t(i)].x - 39));
        const int32_t dy = std::min(std::abs(c[size_t(i)].y - 24), std::abs(c[size_t(i)].y - 39));
        EXPECT_LE(std::max(dx, dy), 2) << c[size_t(i)].x << "," << c[size_t(i)].y;
    }
}

TEST(FeatureDetector, TheRingGradientPointsToTheBrighterSide)
{
    uint8_t circle[16];
    const int8_t dx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
    const int8_t dy[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};
    int8_t gr[2];
    for (int k = 0; k < 16; ++k) circle[k] = uint8_t(dx[k] > 0 ? 103 : 100);
    circleGradient(circle, gr);
    EXPECT_GT(gr[0], 0);
    for (int k = 0; k < 16; ++k) circle[k] = uint8_t(dy[k] > 0 ? 103 : 100);
    circleGradient(circle, gr);
    EXPECT_GT(gr[1], 0);
    EXPECT_EQ(0, gr[0]);
    for (int k = 0; k < 16; ++k) circle[k] = uint8_t(dx[k] > 0 ? 255 : 0);
    circleGradient(circle, gr);
    EXPECT_LE(gr[0], 119);
}

TEST(FeatureSuppression, TiesGoToTheFirstCornerInRowOrder)
{
    struct Case {
        std::vector<Corner> c;
        std::vector<int32_t> s;
        std::vector<uint8_t> flags;
    } cases[] = {
        {{{5, 2}, {6, 2}}, {10, 10}, {1, 0}},          // left survives
        {{{5, 2}, {6, 2}}, {10, 11}, {0, 1}},          // the stronger right one
        {{{5, 2}, {5, 3}}, {10, 10}, {1, 0}},          // the upper one
        {{{5, 2}, {6, 3}}, {10, 12}, {0, 1}},          // diagonal below, stronger
        {{{5, 2}, {8, 2}, {7, 3}}, {4, 9, 9}, {1, 1, 0}},
        {{{1, 0}, {2, 1}}, {3, 3}, {1, 0}},            // row 0 has no row above
    };
    for (const Case& k : cases) {
        const int32_t n = int32_t(k.c.size());
        std::vector<uint8_t> flags(k.c.size(), 9);
        std::vector<int32_t> table(16);
        int32_t m = -1;
        ASSERT_EQ(0, flagLocalMaxima(flags.data(), &m, k.c.data(), k.s.data(), table.data(), 64, n));
        EXPECT_EQ(k.flags, flags);
        EXPECT_EQ(std::count(k.flags.begin(), k.flags.end(), 1), m);
        std::vector<Corner> out(k.c.size());
        std::vector<int32_t> outS(k.c.size());
        int32_t no = -1;
        ASSERT_EQ(0, suppressNonMaxima(out.data(), &no, k.c.data(), k.s.data(), table.data(), 64, n, outS.data(),
                                       nullptr, nullptr));
        EXPECT_EQ(m, no);
    }
}

TEST(FeatureSuppression, TheRowTableMustHoldEveryRow)
{
    const std::vector<Corner> c{{5, 3}, {9, 6}};
    const std::vector<int32_t> s{1, 2};
    std::vector<int32_t> table(7);
    uint8_t flags[2];
    int32_t m = -1;
    EXPECT_EQ(0, flagLocalMaxima(flags, &m, c.data(), s.data(), table.data(), 28, 2));
    EXPECT_EQ(7, flagLocalMaxima(flags, &m, c.data(), s.data(), table.data(), 24, 2));
    EXPECT_EQ(0, flagLocalMaxima(flags, &m, c.data(), s.data(), table.data(), 0, 0));
    EXPECT_EQ(0, m);
    EXPECT_EQ(4, flagLocalMaxima(nullptr, &m, c.data(), s.data(), table.data(), 28, 2));
    Corner out[2];
    int8_t g[4];
    EXPECT_EQ(4, suppressNonMaxima(out, &m, c.data(), s.data(), table.data(), 28, 2, nullptr, g, nullptr));
}

TEST(FeatureRows, RowsThreeAndTheLastAreNeverEmitted)
{
    int32_t work[6 * 40];
    Corner c[16];
    int32_t signs[16], n = -1;
    for (int32_t row : {3, 4}) {
        Grey g(40, 40, 200), scores(40, 40, 0);
        g.at(20, row) = 100;
        ASSERT_EQ(0, detectFast9Rows(&n, c, signs, &scores.img, &g.img, 20, 16, 1, work));
        if (row == 3) {
            EXPECT_EQ(0, n);
        } else {
            ASSERT_EQ(1, n);
            EXPECT_EQ(20, c[0].x);
            EXPECT_EQ(4, c[0].y);
            EXPECT_EQ(-1, signs[0]);  // a dark centre in a brighter ring
            EXPECT_EQ(99, scores.at(20, 4));
        }
    }
    Grey g(40, 40, 200), scores(40, 40, 0);
    g.at(20, 20) = 255;
    ASSERT_EQ(0, detectFast9Rows(&n, c, signs, &scores.img, &g.img, 20, 16, 1, work));
    ASSERT_EQ(1, n);
    EXPECT_EQ(1, signs[0]);
    EXPECT_EQ(0, detectFast9Rows(&n, c, signs, &scores.img, &g.img, 20, 0, 1, work));
    EXPECT_EQ(0, n);
    // A stale score image suppresses; without suppression it does not matter.
    Grey stale(40, 40, 250);
    EXPECT_EQ(0, detectFast9Rows(&n, c, signs, &stale.img, &g.img, 20, 16, 1, work));
    EXPECT_EQ(0, n);
    EXPECT_EQ(0, detectFast9Rows(&n, c, signs, &stale.img, &g.img, 20, 16, 0, work));
    EXPECT_EQ(1, n);
}

TEST(FeatureRows, TheRowScoreEqualsTheSegmentTestScoreOfEveryCorner)
{
    Grey g(80, 60, 0);
    std::mt19937 rng(3);
    for (uint8_t& v : g.pel) v = uint8_t(rng() % 64 + ((rng() & 7) == 0 ? 150 : 0));
    int32_t offsets[25];
    initCircleOffsets25(offsets, g.img.stride);
    const Found f = fast(g, 10);
    ASSERT_GT(f.n, 20);
    for (int32_t i = 0; i < f.n; ++i) {
        const uint8_t* p = g.pel.data() + f.corners[size_t(i)].y * 80 + f.corners[size_t(i)].x;
        EXPECT_EQ(f.scores[size_t(i)], fast9CornerScore(p, offsets, 10));
    }
}
