/*
 * Checks the software model of the accelerator directly, without the vision library in between.
 * The tests follow the order of use: setupPyramid fixes level sizes and quotas, createPyramid
 * allocates the levels, and doPyramid or doFtExtraction then works on a source picture. Matching
 * and patch search take feature lists and need no pyramid. Work can also be split into a kick and
 * a later wait, and the death tests check the reports given when these calls come in the wrong
 * order or a size is out of range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/VqaSelection.h"
#include "tests/vqa/VqaTestImages.h"
#include "vqa/VisionAccModel.h"
#include "vqa/VqaPicture.h"

using namespace vqa;
using vqatest::TestPicture;

namespace {

// Releases the levels at the end of the scope, also when a failed ASSERT leaves the test early.
// The pyramid starts zeroed and is filled by createPyramid.
struct PyramidScope {
    tPyramid p{};
    ~PyramidScope() { releasePyramid(&p); }
};

// The scaled distance of a SAD value, as the matching kernel forms it.
uint32_t Q(uint32_t v) { return uint32_t((uint64_t(v * v * 16u) * 65535u) >> 19); }

}  // namespace

TEST(VqaModel, SetupPyramidReturnsTheQuotaSumUpTo512)
{
    VisionAccModel m;
    // With four levels the quotas add up to 200 + 150 + 100 + 62 = 512, exactly the limit. The
    // second call reaches the limits of eight levels and 512 features together.
    const int32_t q[8] = {200, 150, 100, 62, 0, 0, 0, 0};
    EXPECT_EQ(512, m.setupPyramid(640, 480, 4, 1.5, q));
    const int32_t eight[8] = {64, 64, 64, 64, 64, 64, 64, 64};
    EXPECT_EQ(512, m.setupPyramid(640, 480, 8, 1.5, eight));
}

TEST(VqaModelDeathTest, SetupPyramidRefusesNineLevelsAndQuotasOf513)
{
    // In this style gtest runs the test again from its top in a new process for a death statement,
    // so the set-up before the statement is repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VisionAccModel m;
    // The quotas add up to just 9, so the level count is the one limit exceeded here.
    const int32_t nine[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_VQA_REPORT(m.setupPyramid(640, 480, 9, 1.5, nine),
                      "VisionAccBase:[0-9]+: nLevels>MaxLevels: nLevels=9, MaxLevels=8");
    const int32_t q[2] = {500, 13};
    EXPECT_VQA_REPORT(m.setupPyramid(640, 480, 2, 1.5, q), "m>MaxFts: m=513, MaxFts=512");
}

TEST(VqaModel, CreatePyramidDividesByTheScalePlusOne)
{
    VisionAccModel m;
    const int32_t q[4] = {100, 100, 100, 100};
    m.setupPyramid(640, 480, 4, 1.5, q);
    PyramidScope py;
    m.createPyramid(&py.p);
    ASSERT_EQ(4, py.p.nLevels);
    EXPECT_FLOAT_EQ(1.5f, py.p.scale);
    // Each level comes from the one before it, as the whole part of size / 1.5, plus 1: 640 gives
    // 426 + 1 = 427, then 284 + 1 = 285, then 190 + 1 = 191. The 1 is added even when the division
    // is exact, as for 480, which gives 321.
    const int32_t w[4] = {640, 427, 285, 191}, h[4] = {480, 321, 215, 144};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(w[l], py.p.pLevels[l].Dx) << l;
        EXPECT_EQ(h[l], py.p.pLevels[l].Dy) << l;
        // The stride is the width rounded up to a multiple of 4: 427 becomes 428, and 640 stays.
        EXPECT_EQ((w[l] + 3) & ~3, py.p.pLevels[l].S) << l;
    }
}

TEST(VqaModel, ExtractionKeepsTheQuotasAndTheLimitOf512)
{
    const TestPicture src(640, 480, 7);
    // The caller's limit is used up in level order: with quotas of 80 and 80 and a limit of 100,
    // level 0 keeps its 80 and level 1 gets the remaining 20. A limit of 0 gives no features.
    struct Case {
        int32_t q0, q1, maxFts, expected0, expected1;
    } cases[] = {{300, 212, 1000, 300, 212}, {80, 80, 100, 80, 20}, {80, 80, 0, 0, 0}};
    for (const Case& c : cases) {
        VisionAccModel m;
        const int32_t q[2] = {c.q0, c.q1};
        m.setupPyramid(640, 480, 2, 1.5, q);
        PyramidScope py;
        m.createPyramid(&py.p);
        std::vector<FtPoint> fts(1000);
        const int32_t n = m.doFtExtraction(fts.data(), c.maxFts, &py.p, &src.pic, 1);
        ASSERT_EQ(c.expected0 + c.expected1, n);
        int32_t perLevel[2] = {0, 0};
        for (int32_t i = 0; i < n; ++i) {
            const FtPoint& f = fts[size_t(i)];
            ++perLevel[f.l];
            EXPECT_EQ(42, f.s);
            EXPECT_LE(f.orient, 35);
            const tPic& P = py.p.pLevels[f.l];
            EXPECT_GE(f.x, 16);
            // Features keep 16 pixels away from each edge of their own level. At a width of 640, x
            // runs from 16 to 623.
            EXPECT_LE(f.x, P.Dx - 17);
            EXPECT_GE(f.y, 16);
            EXPECT_LE(f.y, P.Dy - 17);
            // Level order, then higher responses first, ties by column then row.
            if (i > 0 && fts[size_t(i - 1)].l == f.l) {
                const FtPoint& e = fts[size_t(i - 1)];
                // The comparison is strict, so the same position reported twice in a level would
                // fail as well.
                EXPECT_TRUE(e.c > f.c || (e.c == f.c && (e.x < f.x || (e.x == f.x && e.y < f.y)))) << i;
            }
        }
        EXPECT_EQ(c.expected0, perLevel[0]);
        EXPECT_EQ(c.expected1, perLevel[1]);
    }
}

TEST(VqaModel, ExtractionIsDeterministicAndLeavesTheDescriptorTailAlone)
{
    const TestPicture src(320, 240, 11);
    const int32_t q[3] = {200, 100, 50};
    std::vector<FtPoint> a(400), b(400);
    // The marker bytes show which part of the descriptor is written: the first 36 bytes must be
    // equal in both runs, and the marker must survive from byte 36 on.
    for (FtPoint& f : b) std::memset(f.d, 0xAB, sizeof(f.d));
    for (std::vector<FtPoint>* out : {&a, &b}) {
        VisionAccModel m;
        m.setupPyramid(320, 240, 3, 1.5, q);
        PyramidScope py;
        m.createPyramid(&py.p);
        ASSERT_EQ(350, m.doFtExtraction(out->data(), 400, &py.p, &src.pic, 2));
    }
    for (size_t i = 0; i < 350; ++i) {
        EXPECT_EQ(0, std::memcmp(a[i].d, b[i].d, 36));
        EXPECT_EQ(0xAB, b[i].d[36]);
        EXPECT_EQ(0xAB, b[i].d[63]);
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].c, b[i].c);
    }
}

TEST(VqaModel, AFlatPictureGivesNoFeaturesEvenAtThresholdZero)
{
    // Each pixel has the same value, so there is no corner to find. A threshold of 0 must not let
    // a response of 0 through.
    std::vector<uint8_t> pel(200 * 200, 100);
    tPic src{pel.data(), 200, 200, 200};
    VisionAccModel m;
    const int32_t q[2] = {50, 50};
    m.setupPyramid(200, 200, 2, 1.5, q);
    PyramidScope py;
    m.createPyramid(&py.p);
    std::vector<FtPoint> fts(100);
    EXPECT_EQ(0, m.doFtExtraction(fts.data(), 100, &py.p, &src, 0));
}

TEST(VqaModelDeathTest, OrderAndSizeChecksOfPyramidAndExtraction)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TestPicture src(64, 64, 3);
    VisionAccModel m;
    const int32_t q[1] = {10};
    m.setupPyramid(64, 64, 1, 1.5, q);
    PyramidScope py;
    m.createPyramid(&py.p);
    EXPECT_VQA_REPORT(m.waitPyramid(), "m_kickedPyramid!=1: m_kickedPyramid=0, 1=1");
    // The first kick is accepted; the second is reported because no wait came between them.
    EXPECT_VQA_REPORT((m.kickPyramid(&py.p, &src.pic), m.kickPyramid(&py.p, &src.pic)),
                      "m_kickedPyramid!=0: m_kickedPyramid=1, 0=0");
    EXPECT_VQA_REPORT(m.waitFtExtraction(), "m_kickedExtraction!=1: m_kickedExtraction=0, 1=1");
    std::vector<FtPoint> fts(10);
    EXPECT_VQA_REPORT((m.kickFtExtraction(fts.data(), 10, &py.p, &src.pic, 1),
                       m.kickFtExtraction(fts.data(), 10, &py.p, &src.pic, 1)),
                      "m_kickedExtraction!=0: m_kickedExtraction=1, 0=0");
    // A level of 16 x 16 pixels is too small to search.
    VisionAccModel small;
    // The search starts at column 16, while a level 16 pixels wide ends at column 15, hence the
    // reported range.
    small.setupPyramid(16, 40, 1, 1.5, q);
    PyramidScope sp;
    small.createPyramid(&sp.p);
    EXPECT_VQA_REPORT(small.doFtExtraction(fts.data(), 10, &sp.p, &src.pic, 1), "16=16 not in \\[0,.*Dx-1\\]=\\[0,15\\]");
    // A level-0 width of 1 would divide by zero.
    VisionAccModel narrow;
    narrow.setupPyramid(1, 40, 1, 1.5, q);
    PyramidScope np;
    narrow.createPyramid(&np.p);
    EXPECT_VQA_REPORT(narrow.doPyramid(&np.p, &src.pic), "pLevels\\[0\\].Dx=1 not in \\[2,8192\\]=\\[2,8192\\]");
}

TEST(VqaModel, PyramidLevelZeroScalesOnlyTheWidthDivisorDown)
{
    const TestPicture src(640, 480, 5);
    VisionAccModel m;
    const int32_t q[2] = {1, 1};
    m.setupPyramid(640, 480, 2, 1.5, q);
    PyramidScope py;
    m.createPyramid(&py.p);
    m.doPyramid(&py.p, &src.pic);
    // xStep = 640 * 256 / 639 = 256, yStep = 256: level 0 copies 639 x 479 pixels.
    const tPic& l0 = py.p.pLevels[0];
    // Compares a sparse grid of pixels, with steps that are not divisors of the picture size. The
    // last row and column are left out, as they are not written and must still be 0.
    for (int32_t y = 0; y < 479; y += 37)
        for (int32_t x = 0; x < 639; x += 41) ASSERT_EQ(src.pel[size_t(y * 640 + x)], l0.Pel[y * l0.S + x]);
    EXPECT_EQ(0, l0.Pel[479 * l0.S + 5]);
    EXPECT_EQ(0, l0.Pel[5 * l0.S + 639]);
    // Level 1 from level 0 at step 384.
    tPic expected;
    picAllocAligned4(&expected, 427, 321);
    // The step is the source size * 256 divided by the level size less 1: 640 * 256 / 426 and 480
    // * 256 / 320 both give 384.
    scalePic(&expected, &l0, 384, 384);
    // The comparison runs over the full stride, so padding and unwritten edge pixels must agree
    // too.
    EXPECT_EQ(0, std::memcmp(expected.Pel, py.p.pLevels[1].Pel, size_t(expected.S) * 321));
    picFree(&expected);
}

TEST(VqaModel, MatchListsUsesSadOver48BytesAndTheScaledRatioTest)
{
    std::mt19937 rng(9);
    std::vector<FtPoint> cur = vqatest::randomPoints(2, rng), ref = vqatest::randomPoints(3, rng);
    // Reference 0 is current 1 plus 10 in byte 40 (bytes 36 to 47 count).
    ref[0] = cur[1];
    ref[0].d[40] = 10;
    std::vector<FtMatch> out(8);
    const int32_t thD = 38520;
    const int32_t n = matchLists(ref.data(), 3, cur.data(), 2, out.data(), 8, thD);
    ASSERT_GE(n, 1);
    EXPECT_EQ(0, out[0].r);
    EXPECT_EQ(1, out[0].c);
    // Byte 40 of current 1 is 0, so the sum of differences is 10. A distance over 36 bytes would
    // give 0 here.
    EXPECT_EQ(Q(10), out[0].Dmin);
    // A single current feature: the second-best is "none" (2^32 - 1).
    const int32_t single = matchLists(ref.data(), 3, cur.data() + 1, 1, out.data(), 8, thD);
    // With no second-best the limit is about 2.5 billion, while the largest scaled distance over
    // 48 bytes is about 300 million. So each of the three references passes, however poor its
    // match.
    const uint64_t limit = (uint64_t(UINT32_MAX) * uint64_t(thD)) >> 16;
    int32_t expected = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t sad = 0;
        for (int k = 0; k < 48; ++k) sad += uint32_t(std::abs(int(ref[size_t(i)].d[k]) - int(cur[1].d[k])));
        if (Q(sad) < limit) ++expected;
    }
    EXPECT_EQ(expected, single);
    EXPECT_EQ(3, single);
    // Capacity limits; empty lists.
    EXPECT_EQ(1, matchLists(ref.data(), 3, cur.data() + 1, 1, out.data(), 1, thD));
    EXPECT_EQ(0, matchLists(ref.data(), 3, cur.data(), 2, out.data(), 0, thD));
    EXPECT_EQ(0, matchLists(ref.data(), 0, cur.data(), 2, out.data(), 8, thD));
    EXPECT_EQ(0, matchLists(ref.data(), 3, cur.data(), 0, out.data(), 8, thD));
}

TEST(VqaModel, MatchingQueueHoldsTwoAndReturnsThemOldestFirst)
{
    std::mt19937 rng(10);
    std::vector<FtPoint> cur = vqatest::randomPoints(20, rng);
    // The references are exact copies of current features 0 to 4 and 5 to 11. Reference i of list
    // B must therefore pair with current feature i + 5 at distance 0.
    std::vector<FtPoint> refA(cur.begin(), cur.begin() + 5), refB(cur.begin() + 5, cur.begin() + 12);
    VisionAccModel m;
    std::vector<FtMatch> a1(50), b1(50), a2(50);
    m.kickFtMatching(a1.data(), 50, b1.data(), 50, cur.data(), 20, refA.data(), 5, cur.data(), 20, refB.data(), 7,
                     38520);
    // Kicked before the first wait, so two jobs are queued. The different counts, 5 and 7 against
    // 7 alone, tell which job a wait returns. Class B is left out by passing null lists.
    m.kickFtMatching(a2.data(), 50, nullptr, 0, cur.data(), 20, refB.data(), 7, nullptr, 0, nullptr, 0, 38520);
    int32_t nA = -1, nB = -1;
    m.waitFtMatching(&nA, &nB);
    EXPECT_EQ(5, nA);
    EXPECT_EQ(7, nB);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(i, b1[size_t(i)].r);
        EXPECT_EQ(i + 5, b1[size_t(i)].c);
        EXPECT_EQ(0u, b1[size_t(i)].Dmin);
    }
    nB = 99;
    // A caller that has no class B may pass null for its count.
    m.waitFtMatching(&nA, nullptr);
    EXPECT_EQ(7, nA);
    EXPECT_EQ(99, nB);
}

TEST(VqaModelDeathTest, MatchingOrderChecks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VisionAccModel m;
    std::vector<FtMatch> out(4);
    std::vector<FtPoint> pts(4);
    EXPECT_VQA_REPORT(m.waitFtMatching(nullptr, nullptr), "no FtMatching kicked");
    // Two jobs fit in the queue. The third kick is reported with a count of 3, so the counter is
    // raised before it is checked.
    EXPECT_VQA_REPORT(
        for (int i = 0; i < 3; ++i) m.kickFtMatching(out.data(), 4, nullptr, 0, pts.data(), 4, pts.data(), 4,
                                                     nullptr, 0, nullptr, 0, 38520),
        "m_kickedMatching>LEN\\(m_pMatchesA\\): m_kickedMatching=3, LEN\\(m_pMatchesA\\)=2");
    // Class B has an output and references here but no current features. It has to be given
    // completely or, as in the queue test, left out.
    EXPECT_VQA_REPORT(m.kickFtMatching(out.data(), 4, out.data(), 4, pts.data(), 4, pts.data(), 4, nullptr, 0,
                                       pts.data(), 4, 38520),
                      "assertion of \\(pCurFtsB\\) failed!");
}

TEST(VqaModel, SearchPatchesFindsTheShiftAndStopsAtTheEdges)
{
    const TestPicture ref(100, 80, 21);
    TestPicture search(100, 80, 22);
    // The search picture is the reference moved by (+3, -2).
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            // The pixel at reference (40, 40) lands at (43, 38) in the search picture. Only sx
            // below 0 and sy above 79 can leave the reference, so the other two bounds need no
            // test; such pixels become 0.
            const int32_t sx = x - 3, sy = y + 2;
            search.pel[size_t(y * 100 + x)] = sx >= 0 && sy < 80 ? ref.pel[size_t(sy * 100 + sx)] : 0;
        }
    VisionAccModel m;
    std::vector<FtPoint> fts(4);
    const int16_t xs[4] = {40, 60, 5, 50}, ys[4] = {40, 30, 40, 40};
    for (int i = 0; i < 4; ++i) {
        fts[size_t(i)].x = xs[i];
        fts[size_t(i)].y = ys[i];
    }
    std::vector<PatchMatch> out(4);
    // The third feature is 5 pixels from the left edge: processing stops there.
    EXPECT_EQ(2, m.searchPatches(out.data(), 4, &ref.pic, &search.pic, fts.data(), 4));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(3, out[size_t(i)].dx1);
        EXPECT_EQ(-2, out[size_t(i)].dy1);
        EXPECT_EQ(0, out[size_t(i)].sad1);
        EXPECT_GT(out[size_t(i)].sad2, 0);
        // Offsets count from the corner of the search window, with 8 meaning no movement from the
        // prediction, so they run from 0 to 16.
        EXPECT_LE(out[size_t(i)].x2, 16);
    }
    EXPECT_EQ(1, m.searchPatches(out.data(), 1, &ref.pic, &search.pic, fts.data(), 4));
    EXPECT_EQ(0, m.searchPatches(out.data(), 4, &ref.pic, &search.pic, fts.data(), 0));

    // A grid predicting the shift; a cell of (25, 3) counts as no prediction.
    std::vector<Displacement> grid(10 * 10, Displacement{3, -2});
    // Cells cover 10 x 10 pixels, so the feature at (40, 40) reads cell 44 and the one at (60, 30)
    // cell 36. Had 25 been used as a prediction, the window would span shifts of 17 to 33 and miss
    // the true shift of 3.
    grid[size_t((40 / 10) * 10 + 40 / 10)] = Displacement{25, 3};
    m.setDisplacements(grid.data(), 10, 10);
    ASSERT_EQ(2, m.searchPatches(out.data(), 2, &ref.pic, &search.pic, fts.data(), 2));
    EXPECT_EQ(3, out[0].dx1);  // from (0, 0): best offset 11, 6
    EXPECT_EQ(3, out[1].dx1);  // from (3, -2): best offset 8, 8
    EXPECT_EQ(-2, out[1].dy1);
    // Removes the grid, so the searches below start from (0, 0) again.
    m.setDisplacements(nullptr, 0, 0);

    // A template that would leave the reference picture stops the search.
    fts[0].x = 97;
    EXPECT_EQ(0, m.searchPatches(out.data(), 4, &ref.pic, &search.pic, fts.data(), 4));
    // A window that would leave the search picture on the right stops it too.
    fts[0].x = 90;
    EXPECT_EQ(0, m.searchPatches(out.data(), 4, &ref.pic, &search.pic, fts.data(), 4));
}
