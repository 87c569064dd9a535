/*
 * Drives the checker, which hands each call to a device under test and to a reference and prints
 * the differences. Most tests wrap two models, one of them made faulty on purpose, then compare
 * the captured stdout with the exact report and check that the caller still receives the device's
 * results. Misuse such as null back-ends or too many kicks is tested in death tests. The rest
 * covers the experimental back-end's pyramid and the text forms of features and matches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/VqaSelection.h"
#include "tests/vqa/VqaTestImages.h"
#include "vqa/VisionAccChecker.h"
#include "vqa/VisionAccExp.h"
#include "vqa/VisionAccModel.h"
#include "vqa/VqaPicture.h"

using namespace vqa;
using vqatest::TestPicture;

namespace {

// Ties the pyramid's release to the scope, so tests that return early still give it back.
struct PyramidScope {
    tPyramid p{};
    ~PyramidScope() { releasePyramid(&p); }
};

// A model that loses its last feature or alters some of them.
class FaultyModel : public VisionAccModel {
public:
    // Faults are off by default and set through the test's own pointer after construction; with
    // none set, the class behaves like the plain model.
    int32_t drop = 0;
    int32_t alter = 0;
    bool reverseMatches = false;
    FtMatch* lastA = nullptr;
    int32_t kickFtExtraction(FtPoint* pFts, int32_t maxFts, tPyramid* pPyramid, const tPic* pSrc,
                             int32_t threshold) override
    {
        const int32_t n = VisionAccModel::kickFtExtraction(pFts, maxFts, pPyramid, pSrc, threshold);
        // Alters every second record: alter = 7 touches 0, 2, 4 and so on up to 12. The cast is
        // needed because the addition yields an int.
        for (int32_t i = 0; i < alter && i < n; ++i) pFts[2 * i].c = int16_t(pFts[2 * i].c + 1);
        // The inherited count is lowered as well as the return value, so a later wait reports the
        // same number. The dropped record itself stays in the array.
        nExtracted = n - drop;
        return nExtracted;
    }
    void kickFtMatching(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB, int32_t maxMatchesB,
                        const FtPoint* pCurFtsA, int32_t nCurFtsA, const FtPoint* pRefFtsA, int32_t nRefFtsA,
                        const FtPoint* pCurFtsB, int32_t nCurFtsB, const FtPoint* pRefFtsB, int32_t nRefFtsB,
                        int32_t thD) override
    {
        // Slot of this kick, read before the base call moves the counter on.
        const int32_t k = m_kickedMatching;
        VisionAccModel::kickFtMatching(pMatchesA, maxMatchesA, pMatchesB, maxMatchesB, pCurFtsA, nCurFtsA, pRefFtsA,
                                       nRefFtsA, pCurFtsB, nCurFtsB, pRefFtsB, nRefFtsB, thD);
        // The model has its matches ready when the kick returns, so they can be turned round here,
        // before any wait.
        if (reverseMatches) std::reverse(pMatchesA, pMatchesA + nMatchesA[k]);
    }
};

std::string runCaptured(const std::function<void()>& body)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Counts occurrences, overlapping ones included, because the search resumes one character after
// each hit.
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

struct Extraction {
    std::vector<FtPoint> fts;
    int32_t n;
    std::string output;
};

// The three entries of q add up to 300, the default capacity. Set-up and pyramid creation run
// inside the capture too, so an empty output covers all three calls.
Extraction extract(IVisionAcc& acc, const tPic& src, int32_t maxFts = 300)
{
    Extraction e{std::vector<FtPoint>(size_t(maxFts)), 0, {}};
    const int32_t q[3] = {150, 100, 50};
    PyramidScope py;
    e.output = runCaptured([&] {
        acc.setupPyramid(src.Dx, src.Dy, 3, 1.5, q);
        acc.createPyramid(&py.p);
        e.n = acc.doFtExtraction(e.fts.data(), maxFts, &py.p, &src, 2);
    });
    return e;
}

}  // namespace

// Two equal back-ends must give no output at all, and the results must match those of a model used
// without a checker.
TEST(VqaChecker, AroundTwoModelsReportsNothingAndReturnsTheModelsResults)
{
    const TestPicture src(320, 240, 31);
    VisionAccModel single;
    const Extraction plain = extract(single, src.pic);
    VisionAccChecker checker(new VisionAccModel, new VisionAccModel);
    const Extraction checked = extract(checker, src.pic);
    EXPECT_EQ("", checked.output);
    // The scene fills the capacity exactly, so the comparison below covers the whole array.
    ASSERT_EQ(300, plain.n);
    ASSERT_EQ(plain.n, checked.n);
    EXPECT_EQ(0, std::memcmp(plain.fts.data(), checked.fts.data(), sizeof(FtPoint) * 300));

    std::mt19937 rng(5);
    std::vector<FtPoint> cur = vqatest::randomPoints(30, rng), ref = vqatest::randomPoints(40, rng);
    // References 0 to 29 are the current features in reverse; 30 to 39 stay random and have no
    // partner.
    for (int i = 0; i < 30; ++i) ref[size_t(i)] = cur[size_t(29 - i)];
    std::vector<FtMatch> a(64), b(64), a2(64);
    int32_t nA = 0, nB = 0, pA = 0;
    const std::string out = runCaptured([&] {
        checker.kickFtMatching(a.data(), 64, b.data(), 64, cur.data(), 30, ref.data(), 40, cur.data(), 30,
                               ref.data(), 20, 38520);
        checker.waitFtMatching(&nA, &nB);
    });
    single.kickFtMatching(a2.data(), 64, nullptr, 0, cur.data(), 30, ref.data(), 40, nullptr, 0, nullptr, 0, 38520);
    single.waitFtMatching(&pA, nullptr);
    EXPECT_EQ("", out);
    EXPECT_EQ(pA, nA);
    // The ten random references might still find a match, so only the lower bound is certain. Set
    // B uses the first 20 references, all of which have partners, hence exactly 20.
    EXPECT_GE(nA, 30);
    EXPECT_EQ(20, nB);
    EXPECT_EQ(0, std::memcmp(a.data(), a2.data(), sizeof(FtMatch) * size_t(nA)));
}

// A wrong count gives one line and no listing of records. Equal counts with different records give
// one heading and at most five pairs.
TEST(VqaChecker, ReportsOneLineForAMissingFeatureAndListsFiveOfSevenUnequalPairs)
{
    const TestPicture src(320, 240, 32);
    {
        FaultyModel* dut = new FaultyModel;
        dut->drop = 1;
        VisionAccChecker checker(dut, new VisionAccModel);
        const Extraction e = extract(checker, src.pic);
        EXPECT_EQ(299, e.n);  // the device's count
        EXPECT_EQ(1, countOf(e.output, ">>>>>>>> CHECK ERROR")) << e.output;
        EXPECT_NE(std::string::npos, e.output.find("../VisionAccChecker:"));
        EXPECT_NE(std::string::npos, e.output.find(">>>>>>>> CHECK ERROR FtExtraction n: dut 299, ref 300\n"));
        // With unequal counts no pairs are printed.
        EXPECT_EQ(0, countOf(e.output, "dut: "));
        // The kick hands out the device's count too.
        PyramidScope py;
        std::vector<FtPoint> fts(300);
        const std::string out = runCaptured([&] {
            // No new setupPyramid() is needed, as the checker still has the geometry from
            // extract().
            checker.createPyramid(&py.p);
            EXPECT_EQ(299, checker.kickFtExtraction(fts.data(), 300, &py.p, &src.pic, 2));
            EXPECT_EQ(299, checker.waitFtExtraction());
        });
        EXPECT_EQ(1, countOf(out, "CHECK ERROR FtExtraction n: dut 299, ref 300"));
    }
    {
        FaultyModel* dut = new FaultyModel;
        dut->alter = 7;
        VisionAccChecker checker(dut, new VisionAccModel);
        const Extraction e = extract(checker, src.pic);
        EXPECT_EQ(300, e.n);
        EXPECT_EQ(1, countOf(e.output, ">>>>>>>> CHECK ERROR FtExtraction results\n")) << e.output;
        EXPECT_EQ(5, countOf(e.output, " dut: "));
        // Seven pairs differ, at 0, 2, 4, 6, 8, 10 and 12. The list stops after five, so 8 is the
        // last index shown and 10 must be absent.
        EXPECT_EQ(5, countOf(e.output, "     ref: "));
        EXPECT_NE(std::string::npos, e.output.find("  0: dut: xy "));
        EXPECT_NE(std::string::npos, e.output.find("  8: dut: xy "));
        EXPECT_EQ(std::string::npos, e.output.find(" 10: dut: "));
        // The fault is applied to the records after extraction, so the pyramids stay equal.
        EXPECT_EQ(std::string::npos, e.output.find("Pyramid"));
    }
}

TEST(VqaChecker, MatchesInAnotherOrderAreNoDifferenceAndTheCallersArrayKeepsItsOrder)
{
    std::mt19937 rng(6);
    std::vector<FtPoint> cur = vqatest::randomPoints(20, rng);
    std::vector<FtPoint> ref(cur.rbegin(), cur.rend());
    FaultyModel* dut = new FaultyModel;
    dut->reverseMatches = true;
    VisionAccChecker checker(dut, new VisionAccModel);
    std::vector<FtMatch> a(32);
    // A non-zero start value shows that the wait writes B's count even without a B list.
    int32_t nA = 0, nB = 7;
    const std::string out = runCaptured([&] {
        checker.kickFtMatching(a.data(), 32, nullptr, 0, cur.data(), 20, ref.data(), 20, nullptr, 0, nullptr, 0,
                               38520);
        checker.waitFtMatching(&nA, &nB);
    });
    EXPECT_EQ("", out);
    ASSERT_EQ(20, nA);
    EXPECT_EQ(0, nB);  // no B list: nothing on either side
    // The model lists references in rising order and the device reverses them, so entry 0 has r =
    // 19. Any sorting for the comparison must leave this array as the device wrote it.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(19 - i, a[size_t(i)].r);
}

// Once the device claims a match too many, once one entry has another distance.
TEST(VqaChecker, ReportsUnequalMatchCountsAndEntries)
{
    std::mt19937 rng(7);
    std::vector<FtPoint> cur = vqatest::randomPoints(10, rng);
    std::vector<FtPoint> ref = cur;
    // Falsifies results at the wait, just before the checker gets to compare them.
    struct Dut : VisionAccModel {
        bool extra = false;
        void waitFtMatching(int32_t* a, int32_t* b) override
        {
            // Fetched before the base wait, after which slot 0 need not belong to this kick any
            // more.
            FtMatch* list = m_pMatchesA[0];
            VisionAccModel::waitFtMatching(a, b);
            if (extra) {
                ++*a;
            } else {
                // cur and ref are identical, so match 3 pairs 3 with 3 at distance 0. Only its
                // Dmin is changed, which is what the report below shows.
                list[3].Dmin = 255;
            }
        }
    };
    for (bool extra : {false, true}) {
        Dut* dut = new Dut;
        dut->extra = extra;
        VisionAccChecker checker(dut, new VisionAccModel);
        std::vector<FtMatch> a(32);
        int32_t nA = 0;
        const std::string out = runCaptured([&] {
            checker.kickFtMatching(a.data(), 32, nullptr, 0, cur.data(), 10, ref.data(), 10, nullptr, 0, nullptr, 0,
                                   38520);
            checker.waitFtMatching(&nA, nullptr);
        });
        if (extra) {
            EXPECT_EQ(11, nA);
            // B's counts appear as zero although the caller passed no pointer for them.
            EXPECT_NE(std::string::npos, out.find(">>>>>>>> CHECK ERROR FtMatching n: duta 11 refa 10, dutb 0 refb 0\n"))
                << out;
        } else {
            EXPECT_EQ(10, nA);
            EXPECT_NE(std::string::npos, out.find(">>>>>>>> CHECK ERROR FtMatching result A 3\n"
                                                  "duta: r  3 c  3 Dmin 0xff\n"
                                                  "refa: r  3 c  3 Dmin 0x0\n"))
                << out;
            // The nine untouched entries must cause no further report.
            EXPECT_EQ(1, countOf(out, "CHECK ERROR"));
        }
    }
}

TEST(VqaChecker, ReportsPyramidDifferencesOfTheExperimentalBackEnd)
{
    const TestPicture src(320, 240, 33);
    VisionAccChecker checker(new VisionAccExp, new VisionAccModel);
    const Extraction e = extract(checker, src.pic);
    // One report for each of the three levels, as this back-end filters before scaling and the
    // model's levels come out different.
    EXPECT_EQ(3, countOf(e.output, ">>>>>>>> CHECK ERROR Pyramid ")) << e.output;
    EXPECT_NE(std::string::npos, e.output.find(">>>>>>>> CHECK ERROR Pyramid 0, SAD/pel="));
}

TEST(VqaCheckerDeathTest, OrderChecksAndTheUnimplementedSearch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_VQA_REPORT(VisionAccChecker(nullptr, new VisionAccModel), "assertion of \\(m_pDut\\) failed!");
    EXPECT_VQA_REPORT(VisionAccChecker(new VisionAccModel, nullptr), "assertion of \\(m_pRef\\) failed!");
    VisionAccChecker checker(new VisionAccModel, new VisionAccModel);
    EXPECT_VQA_REPORT(checker.searchPatches(nullptr, 0, nullptr, nullptr, nullptr, 0), "VisionAccChecker:[0-9]+: not yet");
    // Waiting without a kick is reported by the checker.
    EXPECT_VQA_REPORT(checker.waitFtMatching(nullptr, nullptr), "m_kickedMatching<=0: m_kickedMatching=0, 0=0");
    std::vector<FtMatch> out(4);
    std::vector<FtPoint> pts(4);
    // There is room for two open kicks; the third raises the counter to 3 and is reported.
    EXPECT_VQA_REPORT(
        for (int i = 0; i < 3; ++i) checker.kickFtMatching(out.data(), 4, nullptr, 0, pts.data(), 4, pts.data(), 4,
                                                           nullptr, 0, nullptr, 0, 38520),
        "m_kickedMatching>LEN\\(m_pRefMatchesA\\): m_kickedMatching=3, LEN\\(m_pRefMatchesA\\)=2");
}

// Rebuilds both levels by hand from the picture functions and expects the same bytes from the
// back-end.
TEST(VqaExp, FiltersEachLevelBeforeScalingIt)
{
    const TestPicture src(200, 150, 34);
    VisionAccExp exp;
    const int32_t q[2] = {10, 10};
    exp.setupPyramid(200, 150, 2, 1.5, q);
    PyramidScope py;
    exp.createPyramid(&py.p);
    exp.doPyramid(&py.p, &src.pic);
    const int8_t k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    tPic t0, l0, t1, l1;
    picAllocAligned4(&t0, 200, 150);
    picAllocAligned4(&l0, 200, 150);
    filter3x3(&src.pic, &t0, k);
    // Steps are in 1/256 pixel: 200 * 256 / 199 gives 257, just over one pixel horizontally, and
    // 256 is exactly one vertically.
    scalePic(&l0, &t0, 200 * 256 / 199, 256);
    picAllocAligned4(&t1, 200, 150);
    picAllocAligned4(&l1, 134, 101);
    // Level 1 starts from the finished level 0, not from the source, so an error in level 0 would
    // carry over. The step of 384 is 1.5 * 256.
    filter3x3(&l0, &t1, k);
    scalePic(&l1, &t1, 384, 384);
    // Compares full strides, padding included, so both pictures need the same row length.
    EXPECT_EQ(0, std::memcmp(l0.Pel, py.p.pLevels[0].Pel, size_t(l0.S) * 150));
    ASSERT_EQ(134, py.p.pLevels[1].Dx);
    EXPECT_EQ(0, std::memcmp(l1.Pel, py.p.pLevels[1].Pel, size_t(l1.S) * 101));
    for (tPic* p : {&t0, &l0, &t1, &l1}) picFree(p);
}

TEST(VqaExpDeathTest, RefusesSourcesLargerThanItsWorkPicture)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One pixel wider than the limit of 2048. The pyramid is set up for a smaller picture, so it
    // is the source passed to doPyramid() that is refused.
    const TestPicture src(2049, 40, 35);
    VisionAccExp exp;
    const int32_t q[1] = {10};
    exp.setupPyramid(640, 40, 1, 1.5, q);
    PyramidScope py;
    exp.createPyramid(&py.p);
    EXPECT_VQA_REPORT(exp.doPyramid(&py.p, &src.pic), "T.Dx=2049 not in \\[0,m_picTmp.Dx\\]=\\[0,2048\\]");
}

TEST(VqaRecordText, PrintFormsOfFeaturesAndMatches)
{
    FtPoint f{};
    f.x = 12;
    f.y = 7;
    f.l = 1;
    f.c = 345;
    f.s = 42;
    // Gives 00, 11, 22 up to ff for the first 16 bytes, the only ones printed before the dots.
    for (int i = 0; i < 64; ++i) f.d[i] = uint8_t(i * 17);
    // Zero-filled, with the last byte withheld from the stream, so the text is terminated however
    // much is written.
    char buf[256] = {0};
    std::FILE* out = fmemopen(buf, sizeof(buf) - 1, "w");
    f.print(out);
    const FtMatch m{3, 17, 255};
    m.print(out);
    // Closing flushes the stream into buf, so it has to come before the comparison.
    std::fclose(out);
    // The feature text ends in "..." without a line break, so the match follows on the same line.
    EXPECT_STREQ("xy  12   7 l 1 c  345 s 42 d 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff ...r  3 c 17 Dmin 0xff\n",
                 buf);
}

TEST(VqaRecordText, ScanReadsSixtyFourHexBytesAndLeavesTheRecordOnBadInput)
{
    std::string text = "\n d ";
    // Mixes one-digit and two-digit numbers: i = 0 to 3 give f, 1a, a and 1f.
    for (int i = 0; i < 64; ++i) text += (i % 2 ? "1" : "") + std::string(i % 3 ? "a" : "f") + " ";
    FtPoint f{};
    f.x = 5;
    std::FILE* in = fmemopen(&text[0], text.size(), "r");
    f.scan(in);
    std::fclose(in);
    EXPECT_EQ(0xf, f.d[0]);
    EXPECT_EQ(0x1a, f.d[1]);
    EXPECT_EQ(0xa, f.d[2]);
    EXPECT_EQ(0x1f, f.d[3]);
    // Scanning sets only d; the other fields keep their values.
    EXPECT_EQ(5, f.x);

    struct Case {
        std::string input, error;
    } bad[] = {{"", "ERROR: check of (fscanf(in,\" d \")==0) failed!"},
               {"d 01 02 zz", "ERROR: check of (fscanf(in,\"%x \",&d[i])==1) failed!"},
               {"d 01 02", "ERROR: check of (fscanf(in,\"%x \",&d[i])==1) failed!"}};
    for (Case& c : bad) {
        FtPoint g{};
        // A pattern that none of the inputs contains. "d 01 02" has two good bytes before it ends,
        // so a scan that stored bytes as it read them would be noticed.
        std::memset(g.d, 0x5A, sizeof(g.d));
        testing::internal::CaptureStderr();
        // fmemopen() may refuse a size of zero, so the empty input comes from an empty temporary
        // file.
        std::FILE* s = c.input.empty() ? std::tmpfile() : fmemopen(&c.input[0], c.input.size(), "r");
        g.scan(s);
        std::fclose(s);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find(c.error)) << c.input << ": " << err;
        for (int i = 0; i < 64; ++i) ASSERT_EQ(0x5A, g.d[i]) << c.input;
    }
}

TEST(VqaRecordTextDeathTest, MatchScanIsNotAvailable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FtMatch m{};
    EXPECT_VQA_REPORT(m.scan(stdin), "not yet");
}
