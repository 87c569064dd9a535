// The OpenCL (run on PoCL's CPU device) and NEON (through SIMDe) back-ends
// against the model. The OpenCL program is built once per test process; the
// selection cases run in child processes of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/VqaSelection.h"
#include "tests/vqa/VqaTestImages.h"
#include "vqa/VisionAccChecker.h"
#include "vqa/VisionAccModel.h"
#include "vqa/VisionAccNeon.h"
#include "vqa/VisionAccOcl.h"
#include "vqa/VqaDebug.h"
#include "vqa/VqaOcl.h"
#include "vqa/VqaPicture.h"

using namespace vqa;
using vqatest::TestPicture;

namespace {

// The process's OpenCL back-end on the CPU device, or null without OpenCL.
VisionAccOcl* sharedOcl()
{
    // Built on the first call and kept for the process, so every OpenCL test shares one
    // initialised back-end. A failed init is remembered too: the pointer stays null and later
    // calls do not try again.
    static VisionAccOcl* acc = [] {
        VisionAccOcl* a = new VisionAccOcl(true);
        a->init();
        if (a->ready()) return a;
        delete a;
        // The cast gives both returns the same type; a bare nullptr would make the lambda's return
        // type ambiguous.
        return static_cast<VisionAccOcl*>(nullptr);
    }();
    return acc;
}

// Declares ocl in the scope that uses it. GTEST_SKIP returns from the enclosing function, so this
// has to stand in the test body itself, not in a helper.
#define REQUIRE_OCL()                                                  \
    VisionAccOcl* ocl = sharedOcl();                                   \
    if (!ocl) {                                                        \
        GTEST_SKIP() << "no OpenCL device (pocl-opencl-icd)";          \
    }

// Releases the pyramid on every way out of the scope, including the early return of a failed
// ASSERT. p starts zeroed, before createPyramid() fills it.
struct PyramidScope {
    tPyramid p{};
    ~PyramidScope() { releasePyramid(&p); }
};

// Runs body and returns what it wrote to stdout. The first flush keeps text buffered earlier out
// of the capture, the second pushes the body's own text into it. Calls must not be nested, since
// gtest allows one stdout capture at a time.
std::string captured(const std::function<void()>& body)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// fts keeps its full 512 entries whatever was found; the first n are the result. levels holds one
// image per pyramid level with its rows packed tightly.
struct Extraction {
    std::vector<FtPoint> fts;
    int32_t n = 0;
    std::vector<std::vector<uint8_t>> levels;
};

// One complete extraction: set up the geometry, allocate the pyramid from it, then fill pyramid
// and features. The calls depend on each other in this order.
Extraction extract(IVisionAcc& acc, const tPic& src, int32_t nLevels, double scale, int32_t threshold)
{
    // Four entries cover the largest level count in kScenes. Their sum, 200 + 150 + 100 + 62, is
    // 512, the capacity passed to doFtExtraction().
    const int32_t q[4] = {200, 150, 100, 62};
    Extraction e;
    e.fts.assign(512, FtPoint{});
    PyramidScope py;
    acc.setupPyramid(src.Dx, src.Dy, nLevels, scale, q);
    acc.createPyramid(&py.p);
    e.n = acc.doFtExtraction(e.fts.data(), 512, &py.p, &src, threshold);
    for (int32_t l = 0; l < py.p.nLevels; ++l) {
        const tPic& P = py.p.pLevels[l];
        std::vector<uint8_t> rows;
        // Copies Dx pixels out of each row of S bytes, so padding, which back-ends may fill
        // differently, does not take part in comparisons.
        for (int32_t y = 0; y < P.Dy; ++y) rows.insert(rows.end(), P.Pel + ptrdiff_t(y) * P.S, P.Pel + ptrdiff_t(y) * P.S + P.Dx);
        e.levels.push_back(rows);
    }
    return e;
}

// The counts start at -1 so that a count that was not written can be told from a real zero. nB
// stays -1 when no set B is passed.
struct Matching {
    std::vector<FtMatch> a, b;
    int32_t nA = -1, nB = -1;
};

// One kick and its wait. A null curB means that there is no set B at all, while a pointer to an
// empty vector still asks for B's count. The lists belong to the caller and stay alive until the
// wait returns, as kick and wait both happen here.
Matching match(IVisionAcc& acc, const std::vector<FtPoint>& curA, const std::vector<FtPoint>& refA,
               const std::vector<FtPoint>* curB, const std::vector<FtPoint>* refB, int32_t thD, int32_t cap = 4096)
{
    Matching m;
    m.a.assign(size_t(cap), FtMatch{});
    m.b.assign(size_t(cap), FtMatch{});
    acc.kickFtMatching(m.a.data(), cap, curB ? m.b.data() : nullptr, cap, curA.data(), int32_t(curA.size()),
                       refA.data(), int32_t(refA.size()), curB ? curB->data() : nullptr,
                       curB ? int32_t(curB->size()) : 0, refB ? refB->data() : nullptr,
                       refB ? int32_t(refB->size()) : 0, thD);
    acc.waitFtMatching(&m.nA, curB ? &m.nB : nullptr);
    // Cuts the arrays to the matches reported. The max() turns an unwritten -1 into an empty list;
    // converted to size_t directly it would become a huge size.
    m.a.resize(size_t(std::max(m.nA, 0)));
    m.b.resize(size_t(std::max(m.nB, 0)));
    return m;
}

// Order counts: entry i is compared with entry i. The sizes are tested first because this form of
// std::equal would otherwise read beyond a shorter y.
bool sameMatches(const std::vector<FtMatch>& x, const std::vector<FtMatch>& y)
{
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(), [](const FtMatch& p, const FtMatch& q) {
               return p.r == q.r && p.c == q.c && p.Dmin == q.Dmin;
           });
}

// References and queries with clear partners plus unrelated ones.
void partneredLists(uint32_t seed, size_t nCur, size_t nRef, std::vector<FtPoint>* cur, std::vector<FtPoint>* ref)
{
    std::mt19937 rng(seed);
    *ref = vqatest::randomPoints(nRef, rng);
    *cur = vqatest::randomPoints(nCur, rng);
    // Every even current feature up to the shorter length becomes a near copy of a reference. With
    // nRef = 60, i = 9 takes reference 63 % 60 = 3. When nRef is a multiple of 7 the picks repeat
    // (nRef = 70: i = 0 and i = 10 both take 0), which gives references with two close candidates.
    // An empty list skips the loop, so there is no modulo by zero.
    for (size_t i = 0; i < std::min(nCur, nRef) / 2; ++i) {
        (*cur)[i * 2] = (*ref)[(i * 7) % nRef];
        (*cur)[i * 2].d[rng() % 48] ^= 5;
    }
    // Done after the copying, so a partner also differs from its reference in byte 40 and matches
    // are in general not exact.
    for (FtPoint& p : *ref) p.d[40] = uint8_t(rng());
}

struct Scene {
    int32_t dx, dy, levels;
    double scale;
    uint32_t seed;
    int32_t threshold;
};
// The 333 x 251 scene has odd sides, which a scale of 2.0 does not divide evenly.
const Scene kScenes[] = {{320, 240, 3, 1.5, 11, 2}, {640, 480, 4, 1.5, 12, 4}, {333, 251, 2, 2.0, 13, 1},
                         {640, 480, 3, 2.0, 14, 8}};

}  // namespace

// Runs the same extraction on model and device and demands identical pyramids and feature records,
// in the same order.
TEST(VqaOcl, PyramidsAndFeaturesEqualTheModelsOnEveryScene)
{
    REQUIRE_OCL();
    for (const Scene& s : kScenes) {
        const TestPicture src(s.dx, s.dy, s.seed);
        VisionAccModel model;
        const Extraction want = extract(model, src.pic, s.levels, s.scale, s.threshold);
        const Extraction got = extract(*ocl, src.pic, s.levels, s.scale, s.threshold);
        // Asserted before the comparisons, so that equality below speaks for the device.
        ASSERT_TRUE(ocl->usingDevice());
        // Keeps the test from passing on two empty results.
        ASSERT_GT(want.n, 50) << s.dx;
        EXPECT_EQ(want.n, got.n) << s.dx << "x" << s.dy;
        ASSERT_EQ(want.levels.size(), got.levels.size());
        // Compared inside EXPECT_TRUE, so a difference prints the level number and not two whole
        // images.
        for (size_t l = 0; l < want.levels.size(); ++l) EXPECT_TRUE(want.levels[l] == got.levels[l]) << "level " << l;
        // Both arrays hold 512 records, so want.n records can be read from either even if the
        // counts differ.
        EXPECT_EQ(0, std::memcmp(want.fts.data(), got.fts.data(), sizeof(FtPoint) * size_t(want.n)))
            << s.dx << "x" << s.dy;
    }
}

namespace {

// Extraction and matching on every scene through a checker around dut.
std::string checkedRun(IVisionAcc* dut)
{
    // Created and initialised outside the capture, so the returned text holds only what extraction
    // and matching print.
    VisionAccChecker checker(dut, new VisionAccModel);
    checker.init();
    return captured([&] {
        for (const Scene& s : kScenes) {
            // The offset gives other images than the direct comparison with the model uses.
            const TestPicture src(s.dx, s.dy, s.seed + 100);
            const Extraction e = extract(checker, src.pic, s.levels, s.scale, s.threshold);
            EXPECT_GT(e.n, 50);
            // ref is a shuffled copy of cur, so every reference has an exact partner at an
            // unrelated index. The same lists serve as set A and set B.
            std::vector<FtPoint> cur(e.fts.begin(), e.fts.begin() + e.n), ref = cur;
            std::mt19937 rng(s.seed);
            std::shuffle(ref.begin(), ref.end(), rng);
            const Matching m = match(checker, cur, ref, &cur, &ref, 38520);
            EXPECT_GT(m.nA, 10);
        }
    });
}

}  // namespace

TEST(VqaOcl, UnderTheCheckerExtractionAndMatchingReportNoDifference)
{
    REQUIRE_OCL();
    // A second back-end object shares the process's program.
    const std::string out = checkedRun(new VisionAccOcl(true));
    EXPECT_EQ(std::string::npos, out.find("CHECK ERROR")) << out;
}

TEST(VqaNeon, UnderTheCheckerExtractionAndMatchingReportNoDifference)
{
    const std::string out = checkedRun(new VisionAccNeon);
    EXPECT_EQ(std::string::npos, out.find("CHECK ERROR")) << out;
}

// Compares whole match lists entry by entry, which also fixes their order, for long, tiny and
// truncated lists.
TEST(VqaOcl, MatchesEqualTheModelsInReferenceOrderAndWithinCapacity)
{
    REQUIRE_OCL();
    VisionAccModel model;
    // thD is a fixed-point factor with 65536 as 1.0, so 38520 is about 0.59 and 52000 about 0.79.
    // The capacity of 7 is far below what 60 references can yield and tests the cut-off; 1 x 30
    // and 200 x 1 test lists with a single entry on one side.
    struct Case {
        size_t nCur, nRef;
        int32_t thD, cap;
    } cases[] = {{300, 500, 38520, 4096}, {512, 20000, 52000, 4096}, {40, 60, 65536, 7}, {1, 30, 65536, 100},
                 {200, 1, 38520, 100}};
    for (const Case& c : cases) {
        std::vector<FtPoint> cur, ref, curB, refB;
        partneredLists(uint32_t(c.nCur + c.nRef), c.nCur, c.nRef, &cur, &ref);
        // Set B gets sizes of its own, so mixing up the two sets' counts would show. The + 1 keeps
        // it from being empty: 1 x 30 gives 1 x 11.
        partneredLists(uint32_t(c.nCur * 3), c.nCur / 2 + 1, c.nRef / 3 + 1, &curB, &refB);
        const Matching want = match(model, cur, ref, &curB, &refB, c.thD, c.cap);
        const Matching got = match(*ocl, cur, ref, &curB, &refB, c.thD, c.cap);
        EXPECT_TRUE(sameMatches(want.a, got.a)) << c.nCur << " " << c.nRef << ": " << want.nA << " " << got.nA;
        EXPECT_TRUE(sameMatches(want.b, got.b)) << c.nCur << " " << c.nRef << ": " << want.nB << " " << got.nB;
        EXPECT_LE(got.nA, c.cap);
    }
    EXPECT_TRUE(ocl->usingDevice());
}

// Current features beyond index 511 are left out with a message, and the result equals a model run
// on a list cut to 512.
TEST(VqaOcl, OnlyTheFirst512CurrentFeaturesAreMatched)
{
    REQUIRE_OCL();
    std::mt19937 rng(9);
    std::vector<FtPoint> cur = vqatest::randomPoints(600, rng);
    // Reference i is a copy of current feature 500 + i: the first twelve have
    // their partner among the first 512, the others only beyond.
    std::vector<FtPoint> ref(cur.begin() + 500, cur.end());
    Matching got;
    const std::string log = captured([&] { got = match(*ocl, cur, ref, nullptr, nullptr, 65536); });
    EXPECT_NE(std::string::npos, log.find("600 current features, matching the first 512")) << log;
    // The model is given the shortened list, so both sides see the same candidates.
    const std::vector<FtPoint> first(cur.begin(), cur.begin() + 512);
    VisionAccModel model;
    const Matching want = match(model, first, ref, nullptr, nullptr, 65536);
    EXPECT_TRUE(sameMatches(want.a, got.a));
    // 512 - 500 = 12 references still have their copy in range. The other 88 may still match an
    // unrelated feature at a factor of 1.0, so the count is only bounded from below.
    ASSERT_GE(got.nA, 12);
    // Matches come in reference order, so the twelve exact copies lead the list, each with
    // distance zero. Reference 12 would need current feature 512, the first one left out.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(i, got.a[size_t(i)].r);
        EXPECT_EQ(500 + i, got.a[size_t(i)].c);
        EXPECT_EQ(0u, got.a[size_t(i)].Dmin);
    }
    for (const FtMatch& m : got.a) EXPECT_LT(m.c, 512);
}

// An empty set must neither disturb the other set nor leave its count unwritten.
TEST(VqaOcl, AnEmptySetBLeavesSetAsMatchesAndCountsNoneForB)
{
    REQUIRE_OCL();
    std::vector<FtPoint> cur, ref;
    partneredLists(3, 80, 120, &cur, &ref);
    const std::vector<FtPoint> none;
    VisionAccModel model;
    const Matching want = match(model, cur, ref, nullptr, nullptr, 38520);
    // &none is a non-null pointer to an empty list, so match() asks for B's count and a back-end
    // that skipped it would leave -1.
    const Matching got = match(*ocl, cur, ref, &none, &ref, 38520);
    EXPECT_TRUE(sameMatches(want.a, got.a));
    EXPECT_GT(got.nA, 20);
    // Tells a written zero from the initial -1.
    EXPECT_EQ(0, got.nB);
    // And no set A at all, set B given: A is empty, B is matched.
    const Matching onlyB = match(*ocl, none, ref, &cur, &ref, 38520);
    EXPECT_EQ(0, onlyB.nA);
    // The lists that were set A above are now set B, so B's matches must equal the model's earlier
    // result for A.
    EXPECT_TRUE(sameMatches(want.a, onlyB.b));
}

TEST(VqaBackEnds, EqualBestAndSecondSumsAreRejectedByAnyThresholdUpToOne)
{
    std::mt19937 rng(4);
    std::vector<FtPoint> ref = vqatest::randomPoints(3, rng);
    // Two current features at the same distance from reference 0.
    std::vector<FtPoint> cur{ref[0], ref[0]};
    // Flipping bit 3 changes a byte by exactly 8, up or down. The two copies are altered in
    // different bytes, so they differ from each other yet lie equally far from the reference.
    cur[0].d[1] = uint8_t(cur[0].d[1] ^ 8);
    cur[1].d[2] = uint8_t(cur[1].d[2] ^ 8);
    const int d1 = std::abs(int(cur[0].d[1]) - int(ref[0].d[1])), d2 = std::abs(int(cur[1].d[2]) - int(ref[0].d[2]));
    ASSERT_EQ(d1, d2);
    VisionAccModel model;
    VisionAccNeon neon;
    std::vector<IVisionAcc*> accs{&model, &neon};
    // OpenCL joins in when it is there; without it the test still covers model and NEON.
    if (VisionAccOcl* ocl = sharedOcl()) accs.push_back(ocl);
    for (IVisionAcc* acc : accs)
        for (int32_t thD : {1, 38520, 65535, 65536}) {
            // Only reference 0 is passed, as the others have no prepared pair of candidates.
            const std::vector<FtPoint> one{ref[0]};
            const Matching m = match(*acc, cur, one, nullptr, nullptr, thD);
            EXPECT_EQ(0, m.nA) << thD;
        }
    // At 2.0 the tie passes.
    const std::vector<FtPoint> one{ref[0]};
    EXPECT_EQ(1, match(model, cur, one, nullptr, nullptr, 131072).nA);
}

// Checks the tables that assign positions of a 25 x 25 window to sectors: first some hand-picked
// positions, then every entry of all three tables.
TEST(VqaOcl, TheSectorTablesHold480PositionsIn12SectorsOf40)
{
    // bins[t] lists 40 window positions for each of 12 sectors. off goes the other way for table
    // 0: it gives a position's sector, or 255 outside all sectors.
    int32_t bins[3][480];
    uint8_t off[625];
    ASSERT_TRUE(descriptorLookupTables(bins, off));
    // Row-major index of an offset from -12 to 12. The centre (0, 0) becomes 12 * 25 + 12 = 312.
    auto at = [](int dx, int dy) { return (dy + 12) * 25 + (dx + 12); };
    // Both positions lie at 225 degrees, exactly between the centres of sector 1 (210) and sector
    // 2 (240). The table puts them in different sectors, so the split of this border is fixed
    // here.
    EXPECT_EQ(2, off[at(-3, -3)]);
    EXPECT_EQ(1, off[at(-4, -4)]);
    // Rim of the disc: (-4, -12) has 16 + 144 = 160 and is inside, (-5, -12) has 25 + 144 = 169
    // and is outside.
    EXPECT_EQ(8, at(-4, -12));
    EXPECT_NE(255, off[8]);
    EXPECT_EQ(255, off[at(-5, -12)]);
    EXPECT_EQ(255, off[at(-12, -12)]);
    EXPECT_EQ(255, off[at(0, 0)]);
    // A corner of the central 5 x 5, which is left out.
    EXPECT_EQ(255, off[at(2, -2)]);
    int inside = 0;
    for (int p = 0; p < 625; ++p) inside += off[p] != 255;
    EXPECT_EQ(480, inside);
    // Every table: the disc dx^2 + dy^2 <= 160 without the central 5 x 5,
    // each sector around its centre direction 180 + 10k + 30g.
    const double pi = std::acos(-1.0);
    for (int t = 0; t < 3; ++t) {
        std::vector<int> seen(625, 0);
        for (int g = 0; g < 12; ++g)
            for (int j = 0; j < 40; ++j) {
                const int p = bins[t][g * 40 + j];
                // Positions rise strictly within a sector, so none can appear twice there.
                if (j > 0) {
                    EXPECT_LT(bins[t][g * 40 + j - 1], p);
                }
                ++seen[size_t(p)];
                // Inverse of at(): p = 8 gives dx = 8 - 12 = -4 and dy = 0 - 12 = -12.
                const int dx = p % 25 - 12, dy = p / 25 - 12;
                EXPECT_LE(dx * dx + dy * dy, 160);
                EXPECT_FALSE(std::abs(dx) <= 2 && std::abs(dy) <= 2);
                double dir = std::atan2(double(dy), double(dx)) * 180.0 / pi;
                const double centre = 180.0 + 10.0 * t + 30.0 * g;
                // Wraps the angle difference into -180 to 180. With dir = -170 and centre = 180
                // this is fmod(550, 360) - 180 = 10. The added 900 keeps the argument of fmod
                // positive for every centre used, up to 530.
                double diff = std::fmod(dir - centre + 720.0 + 180.0, 360.0) - 180.0;
                // Sectors are 30 degrees apart, but each must hold exactly 40 positions, so some
                // lie more than 15 degrees from their centre; 20 is the limit. The small addend
                // absorbs rounding.
                EXPECT_LE(std::abs(diff), 20.0 + 1e-9) << "table " << t << " sector " << g << " (" << dx << "," << dy << ")";
                if (t == 0) {
                    EXPECT_EQ(g, off[p]);
                }
            }
        // The loops visit 480 entries, so 480 positions seen exactly once means that no two
        // sectors share one.
        EXPECT_EQ(480, std::count(seen.begin(), seen.end(), 1));
    }
}

// Includes an empty list on either side, while set B keeps a fixed 40 x 70 so that it has work
// even when A has none.
TEST(VqaNeon, MatchingEqualsTheModelsOnEveryList)
{
    VisionAccModel model;
    VisionAccNeon neon;
    struct Case {
        size_t nCur, nRef;
        int32_t thD;
    } cases[] = {{300, 500, 38520}, {512, 3000, 52000}, {0, 50, 38520}, {50, 0, 38520}, {1, 10, 65536}};
    for (const Case& c : cases) {
        std::vector<FtPoint> cur, ref;
        partneredLists(uint32_t(c.nCur * 7 + c.nRef), c.nCur, c.nRef, &cur, &ref);
        std::vector<FtPoint> curB, refB;
        partneredLists(uint32_t(c.nRef), 40, 70, &curB, &refB);
        const Matching want = match(model, cur, ref, &curB, &refB, c.thD);
        const Matching got = match(neon, cur, ref, &curB, &refB, c.thD);
        EXPECT_TRUE(sameMatches(want.a, got.a)) << c.nCur << " " << c.nRef;
        EXPECT_TRUE(sameMatches(want.b, got.b)) << c.nCur << " " << c.nRef;
        // sameMatches() cannot tell an unwritten -1 from zero, because match() turns both into an
        // empty list.
        if (c.nCur == 0) {
            EXPECT_EQ(0, got.nA);
        }
    }
    // Descriptor bytes with every difference up to 255 in every lane.
    std::vector<FtPoint> a(2), b(3);
    // a[0] against b[0] differs by 255 in every byte, the largest value possible. a[1] against
    // b[1] gives 5i - (255 - i), running from -255 to 27, so both signs occur. a[1] against b[2]
    // differs by just 1 throughout.
    for (int i = 0; i < 48; ++i) {
        a[0].d[i] = 255;
        a[1].d[i] = uint8_t(i * 5);
        b[0].d[i] = 0;
        b[1].d[i] = uint8_t(255 - i);
        b[2].d[i] = uint8_t(i * 5 + 1);
    }
    EXPECT_TRUE(sameMatches(match(model, a, b, nullptr, nullptr, 65536).a, match(neon, a, b, nullptr, nullptr, 65536).a));
}

TEST(VqaNeonDeathTest, TwoKicksWaitAndAThirdEndsTheProcess)
{
    // The threadsafe style starts the test binary anew for each death statement instead of going
    // on in a plain fork, in which only the calling thread would exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::mt19937 rng(2);
    std::vector<FtPoint> cur = vqatest::randomPoints(20, rng), ref(cur.rbegin(), cur.rend());
    std::vector<FtMatch> a1(32), a2(32), b(32);
    VisionAccNeon neon;
    // Two kicks are queued before the first wait. Their sizes differ so that the counts show which
    // kick a wait belongs to.
    neon.kickFtMatching(a1.data(), 32, nullptr, 0, cur.data(), 20, ref.data(), 20, nullptr, 0, nullptr, 0, 38520);
    neon.kickFtMatching(a2.data(), 32, b.data(), 32, cur.data(), 10, ref.data(), 20, cur.data(), 20, ref.data(), 5,
                        38520);
    int32_t nA = -1, nB = -1;
    neon.waitFtMatching(&nA, &nB);
    // Waits deliver in kick order. The first kick had no set B, yet nB must be set to 0.
    EXPECT_EQ(20, nA);
    EXPECT_EQ(0, nB);
    neon.waitFtMatching(&nA, &nB);
    // ref is cur reversed, so only references 10 to 19 have their copy among the first ten current
    // features. In set B, references 0 to 4 are copies of current features 19 to 15.
    EXPECT_EQ(10, nA);
    EXPECT_EQ(5, nB);
    // Both kicks have been collected, so a further wait has nothing to return.
    EXPECT_VQA_REPORT(neon.waitFtMatching(&nA, &nB), "no FtMatching kicked");
    EXPECT_VQA_REPORT(
        {
            for (int i = 0; i < 3; ++i)
                neon.kickFtMatching(a1.data(), 32, nullptr, 0, cur.data(), 20, ref.data(), 20, nullptr, 0, nullptr,
                                    0, 38520);
        },
        "m_kickedMatching>LEN\\(m_pMatchesA\\): m_kickedMatching=3, LEN\\(m_pMatchesA\\)=2");
}

namespace {

// A new folder below the test's TMPDIR.
std::string newFolder()
{
    // An empty TMPDIR is treated like an unset one.
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/vqa-root-XXXXXX";
    // mkdtemp() replaces the X's in place and therefore needs the string's own buffer. Exit code 3
    // differs from the expected 0, so a failed set-up cannot pass as a result.
    if (!::mkdtemp(&dir[0])) std::_Exit(3);
    return dir;
}

// Creates each parent in turn: "/a/b" leads to mkdir of "/a", then of "/a/b". Results are ignored,
// since parents that exist already make mkdir fail.
void makeDirs(const std::string& path)
{
    std::string p;
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
}

// Tests that link to this library are skipped where it cannot be read.
const char* const kLoader = "/usr/lib/x86_64-linux-gnu/libOpenCL.so.1";

// Names a back-end by its dynamic type. A checker is described recursively through its two
// members, as in "checker(neon,model)".
std::string describe(IVisionAcc* acc)
{
    if (!acc) return "null";
    if (auto* c = dynamic_cast<VisionAccChecker*>(acc)) return "checker(" + describe(c->m_pDut) + "," + describe(c->m_pRef) + ")";
    if (dynamic_cast<VisionAccOcl*>(acc)) return "ocl";
    if (dynamic_cast<VisionAccNeon*>(acc)) return "neon";
    if (dynamic_cast<VisionAccModel*>(acc)) return "model";
    return "other";
}

// In the child: the Android flavour below a new root holding sdcard/vqa.ini
// (unless ini is null); withOcl false hides every OpenCL library.
void androidSelect(const char* ini, bool withOcl)
{
    // EXPECT_EXIT matches what the child writes to stderr, so reports have to be sent there before
    // anything is printed.
    vqatest::reportsToStderr();
    const std::string root = newFolder();
    if (ini) {
        makeDirs(root + "/sdcard");
        std::FILE* f = std::fopen((root + "/sdcard/vqa.ini").c_str(), "w");
        std::fputs(ini, f);
        std::fclose(f);
    }
    // The ini file, the flavour and the loader settings must all be in place before
    // getVisionAcc(), which chooses according to them.
    setAndroidFlavour(root.c_str());
    ocl::LoaderSettings s;
    s.root = root;
    s.systemNames = withOcl;
    ocl::setLoaderSettings(s);
    std::fprintf(stderr, "result=%s\n", describe(trelvo::vision::getVisionAcc()).c_str());
    std::fflush(stderr);
    // Ends the child without running static destructors or exit handlers, with the code the tests
    // expect. It flushes no streams, hence the fflush above.
    std::_Exit(0);
}

}  // namespace

TEST(VqaBackEndSelectionDeathTest, AndroidRulesWithoutOpenCL)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is searched for within the output, so other lines may come before it unless a
    // "^" forbids that.
    const std::string noLib = "WARN: no [^\n]*/system/vendor/lib/libPVROCL.so, giving up\n";
    // Without an ini file the result is null and nothing else is printed. With one, the first word
    // picks the back-end and " c" puts a checker with the model around it. Only "Auto" ends at the
    // model when OpenCL is missing; "Fast" and "Ocl" give null.
    EXPECT_EXIT(androidSelect(nullptr, false), testing::ExitedWithCode(0), "^result=null\n$");
    EXPECT_EXIT(androidSelect("Fast", false), testing::ExitedWithCode(0), noLib + "result=null\n$");
    EXPECT_EXIT(androidSelect("Auto", false), testing::ExitedWithCode(0), noLib + "D/VQA: Vqa:[0-9]+: created[^\n]*\nresult=model\n$");
    EXPECT_EXIT(androidSelect("Ocl", false), testing::ExitedWithCode(0), noLib + "ERROR: OCL not available\nresult=null\n$");
    EXPECT_EXIT(androidSelect("OclCpu c", false), testing::ExitedWithCode(0), "ERROR: OCL not available\nresult=null\n$");
    EXPECT_EXIT(androidSelect("Neon c", false), testing::ExitedWithCode(0), "result=checker\\(neon,model\\)\n$");
}

TEST(VqaBackEndSelectionDeathTest, AutoTakesOpenCLAndFallsBackFromTheMissingGpu)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!sharedOcl()) GTEST_SKIP() << "no OpenCL device";
    // Expects the GPU to be tried first and refused, so this fits a machine whose only OpenCL
    // device is the CPU one.
    EXPECT_EXIT(androidSelect("Auto", true), testing::ExitedWithCode(0),
                "initializing OCL device: GPU\n[^\n]*WARN: cannot use GPU for OCL, falling back to CPU\n"
                "(.|\n)*DEVICE_NAME = (.|\n)*program built\n(.|\n)*result=ocl\n$");
}

TEST(VqaOclLoaderDeathTest, VendorPathsAndMissingEntryPoints)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (::access(kLoader, R_OK) != 0) GTEST_SKIP() << "no OpenCL loader";
    // Places one library under a vendor name below a fresh root and tries to load it. The system
    // names are switched off, so only the link can be found.
    auto load = [](const char* vendorName, const char* target) {
        vqatest::reportsToStderr();
        const std::string root = newFolder();
        makeDirs(root + "/system/vendor/lib");
        if (::symlink(target, (root + "/system/vendor/lib/" + vendorName).c_str()) != 0) std::_Exit(3);
        ocl::LoaderSettings s;
        s.root = root;
        s.systemNames = false;
        ocl::setLoaderSettings(s);
        const bool ok = ocl::loadLib();
        // The entry point is printed even after a failed load, to show that the table was left
        // empty.
        std::printf("loaded=%d api=%d\n", int(ok), int(ocl::api().GetPlatformIDs != nullptr));
        std::fflush(stdout);
        std::_Exit(0);
    };
    // Only the second vendor name exists here, so the warning about the first must come before the
    // success.
    EXPECT_EXIT(load("libPVROCL.so", kLoader), testing::ExitedWithCode(0),
                "^../VqaOcl:[0-9]+: experimental: loadLib\\(\\) with extended path search\n"
                "../VqaOcl:[0-9]+: \\*\\*\\* WARN: no [^\n]*/system/vendor/lib/libOpenCL.so, trying [^\n]*/system/vendor/lib/libPVROCL.so\n"
                "loaded=1 api=1\n$");
    // A library without the entry points: false, the factory falls back.
    EXPECT_EXIT(load("libOpenCL.so", "/lib/x86_64-linux-gnu/libz.so.1"), testing::ExitedWithCode(0),
                "ERROR: check of \\(g_pclGetPlatformIDs\\) failed!\nloaded=0 api=0\n$");
}

TEST(VqaAndroidLogDeathTest, PrintfModeOnlyWithAndroidPrintfOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Sets or removes the variable before logging is switched on. The final "|" marks the end of
    // the output, so a surplus or missing line break becomes visible.
    auto say = [](const char* value) {
        vqatest::reportsToStderr();
        if (value)
            ::setenv("ANDROID_PRINTF", value, 1);
        else
            ::unsetenv("ANDROID_PRINTF");
        setAndroidLog(true);
        logLine("../VqaOcl", 7, "hello %d", 5);
        logMessage("\n");
        std::printf("|");
        std::fflush(stdout);
        std::_Exit(0);
    };
    // Printf mode passes the lone line break on as an empty line. Otherwise the line gets the
    // "D/VQA: " prefix and the lone break adds nothing. Any value other than "1", such as "yes",
    // counts as not set.
    EXPECT_EXIT(say("1"), testing::ExitedWithCode(0), "^../VqaOcl:7: hello 5\n\n\\|$");
    EXPECT_EXIT(say(nullptr), testing::ExitedWithCode(0), "^D/VQA: ../VqaOcl:7: hello 5\n\\|$");
    EXPECT_EXIT(say("yes"), testing::ExitedWithCode(0), "^D/VQA: ../VqaOcl:7: hello 5\n\\|$");
}

TEST(VqaBackEnds, BackEndsMadeOnSeveralThreadsShareOneSetOfTables)
{
    const TestPicture src(160, 120, 21);
    VisionAccModel reference;
    const Extraction want = extract(reference, src.pic, 2, 1.5, 3);
    // Sized before the threads start, so each can write its own element without a lock and without
    // the vector moving.
    std::vector<Extraction> got(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&got, &src, i] {
            VisionAccNeon acc;
            got[size_t(i)] = extract(acc, src.pic, 2, 1.5, 3);
        });
    // All writers must have finished before got is read.
    for (std::thread& t : threads) t.join();
    for (const Extraction& e : got) {
        ASSERT_EQ(want.n, e.n);
        EXPECT_EQ(0, std::memcmp(want.fts.data(), e.fts.data(), sizeof(FtPoint) * size_t(e.n)));
    }
}

TEST(VqaOclLoaderDeathTest, ProgramFilesEndingInBinAreBinariesOthersSource)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!sharedOcl()) GTEST_SKIP() << "no OpenCL device";
    // Writes text under the given file name and builds it. Both calls below use the same text, so
    // only the name's ending can cause the different outcome.
    auto build = [](const char* name, const char* text) {
        vqatest::reportsToStderr();
        const std::string path = newFolder() + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs(text, f);
        std::fclose(f);
        const bool loaded = ocl::loadLib();
        const bool ok = loaded && ocl::initDevice(path.c_str(), true, 0);
        std::printf("built=%d\n", int(ok));
        std::fflush(stdout);
        std::_Exit(0);
    };
    const char* source = "__kernel void k(__global int* a) { a[get_global_id(0)] = 1; }";
    EXPECT_EXIT(build("prog.cl", source), testing::ExitedWithCode(0), "LOAD SOURCE\n(.|\n)*program built\nbuilt=1\n$");
    // Source text in a ".bin" file is no program binary: refused, no end of the process.
    EXPECT_EXIT(build("prog.bin", source), testing::ExitedWithCode(0),
                "LOAD BINARY\n(.|\n)*ERROR: CreateProgramWithBinary[^\n]*status=-?[0-9]+\n(.|\n)*built=0\n$");
    // A path that cannot be opened is reported and returns false, and the process carries on to
    // print the result.
    EXPECT_EXIT(
        {
            vqatest::reportsToStderr();
            ocl::loadLib();
            std::printf("built=%d\n", int(ocl::initDevice("/nonexistent/prog.cl", true, 0)));
            std::fflush(stdout);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "ERROR: cannot open /nonexistent/prog.cl\nbuilt=0\n$");
}
