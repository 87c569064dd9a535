// The vision library's image memory and descriptor matching with an
// accelerator selected: each selection runs in a child process of this
// executable (the disabled test VqaChild.DISABLED_Run), in a working
// directory of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TrelvoVisionLib/VisionAcc.h"
#include "TrelvoVisionLib/VisionConvert.h"
#include "TrelvoVisionLib/VisionImage.h"
#include "TrelvoVisionLib/VisionMatching.h"
#include "TrelvoVisionLib/VisionScale.h"
#include "tests/support/VqaSelection.h"
#include "tests/vqa/VqaTestImages.h"
#include "vqa/VisionAcc.h"
#include "vqa/VisionAccModel.h"

using namespace trelvo::vision;

namespace {

// Folds bytes into one 64-bit value by XOR and multiplication, so the order of the add calls
// matters as much as their values. The result is compared between runs of one executable and not
// with a stored constant, so a step added to the workload needs no new expected value.
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void add(int32_t v) { add(&v, sizeof(v)); }
    // Hashes only the first bytesPerRow bytes of a row, so padding up to the stride has no
    // influence: a gray row of 641 pixels adds 641 bytes whatever its stride. A null data pointer
    // adds nothing.
    void rows(const uint8_t* data, int32_t bytesPerRow, int32_t rows, int32_t stride)
    {
        for (int32_t r = 0; data && r < rows; ++r) add(data + ptrdiff_t(r) * stride, size_t(bytesPerRow));
    }
};

// Padding is filled too, so the number of draws depends on the stride, and another stride in the
// first image would also shift the bytes of the second. The row count is a parameter because NV12
// keeps its half-height chroma rows after the luma rows: 480 + 240 = 720.
void fillRandom(Image& img, std::mt19937& rng, int32_t rows)
{
    if (!img.data) return;
    for (int32_t i = 0; i < img.stride * rows; ++i) img.data[i] = uint8_t(rng() >> 24);
}

// Image memory through createImage and allocBuffer under the 4.106-4.108
// routines: result codes, record fields and every output pixel.
std::string memoryWorkload()
{
    std::mt19937 rng(77);
    Hash h;
    Image rgb{}, gray{}, nv12{}, small{}, sub{};
    h.add(createImage(&rgb, 641, 480, PF_RGB24, 5, 6));
    h.add(createImage(&gray, 641, 480, PF_GRAY8, 0, 0));
    h.add(createImage(&nv12, 640, 480, PF_NV12, 0, 0));
    h.add(createImage(&small, 427, 320, PF_GRAY8, 0, 0));
    h.add(createImage(&sub, 320, 240, PF_GRAY8, 0, 0));
    // An NV12 image of odd height. Its result code and whether data stayed null both enter the
    // hash, so the outcome has to be the same with and without an accelerator.
    Image bad{};
    h.add(createImage(&bad, 640, 481, PF_NV12, 0, 0));
    h.add(bad.data == nullptr ? 1 : 0);
    // The stride is hashed as well, so accelerator memory has to lay out rows exactly as software
    // memory does.
    for (const Image* i : {&rgb, &gray, &nv12, &small, &sub}) {
        h.add(i->width);
        h.add(i->height);
        h.add(i->stride);
        h.add(i->format);
        h.add(i->aux1);
        h.add(i->aux2);
    }
    fillRandom(rgb, rng, 480);
    fillRandom(nv12, rng, 720);
    h.add(convertImage(&gray, &rgb));
    h.rows(gray.data, 641, 480, gray.stride);
    Image rgba{};
    h.add(createImage(&rgba, 640, 480, PF_RGBA32, 0, 0));
    h.add(convertImage(&rgba, &nv12));
    h.rows(rgba.data, 640 * 4, 480, rgba.stride);
    // Views on pixels that gray and small own; they are valid until freeImage at the end.
    ImageU8 g{gray.data, 641, 480, gray.stride}, s{small.data, 427, 320, small.stride};
    void* scratch = nullptr;
    h.add(allocBuffer(&scratch, size_t(2) * size_t(gray.stride) * 480));
    h.add(scaleImage(&s, &g, 1.5f, SM_BLUR_TWO_THIRDS, scratch, size_t(2) * size_t(gray.stride) * 480));
    h.rows(small.data, 427, 320, small.stride);
    freeBuffer(&scratch);
    h.add(scratch == nullptr ? 1 : 0);
    h.add(subsampleImage(&sub, &gray, 2, true));
    h.rows(sub.data, 320, 240, sub.stride);
    Image levels[3]{};
    ImageU8 lv[3];
    // Each size is the previous one divided by 1.5 and rounded to the nearest integer: 641 / 1.5 =
    // 427.3 gives 427, 427 / 1.5 = 284.7 gives 285, 320 / 1.5 = 213.3 gives 213.
    const int32_t w[3] = {641, 427, 285}, hh[3] = {480, 320, 213};
    for (int l = 0; l < 3; ++l) {
        h.add(createImage(&levels[l], w[l], hh[l], PF_GRAY8, 0, 0));
        lv[l] = ImageU8{levels[l].data, w[l], hh[l], levels[l].stride};
    }
    Pyramid py{lv, 3, 1.5f, SM_TWO_THIRDS};
    h.add(buildImagePyramid(&py, &g, nullptr, 0));
    for (int l = 0; l < 3; ++l) h.rows(lv[l].data, w[l], hh[l], lv[l].stride);
    for (Image* i : {&rgb, &gray, &nv12, &small, &sub, &rgba, &levels[0], &levels[1], &levels[2]}) freeImage(i);
    char text[32];
    // Zero padding makes the text 16 digits long for any hash, which the parent test relies on.
    std::snprintf(text, sizeof(text), "%016" PRIx64, h.h);
    return text;
}

// Queries (q) and references (r) of the two feature classes A and B, which are matched separately.
struct Lists {
    std::vector<FtPoint> qA, rA, qB, rB;
};

// References of random bytes; the queries are the same, shuffled, with a
// little noise: every feature on either side has one clear partner.
Lists clearPartners(uint32_t seed)
{
    std::mt19937 rng(seed);
    Lists l;
    l.rA = vqatest::randomPoints(300, rng);
    l.rB = vqatest::randomPoints(200, rng);
    // Both classes draw from the same generator, A first, so swapping them would change the data.
    // The tuple holds pointers because the loop appends to the query lists.
    for (auto [q, r, n] : {std::make_tuple(&l.qA, &l.rA, 300), std::make_tuple(&l.qB, &l.rB, 200)}) {
        std::vector<int> idx(r->size());
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
        std::shuffle(idx.begin(), idx.end(), rng);
        for (int i = 0; i < n; ++i) {
            FtPoint p = (*r)[size_t(idx[size_t(i)])];
            // XOR with 3 moves a byte by 1 or 3 (4 becomes 7, 5 becomes 6). The index stays below
            // 36, in the part of the descriptor that both distances read.
            p.d[rng() % 36] ^= 3;
            q->push_back(p);
        }
    }
    return l;
}

Lists randomLists(uint32_t seed)
{
    std::mt19937 rng(seed);
    Lists l;
    l.qA = vqatest::randomPoints(120, rng);
    l.rA = vqatest::randomPoints(400, rng);
    l.qB = vqatest::randomPoints(60, rng);
    l.rB = vqatest::randomPoints(90, rng);
    // Bytes 36 to 47 take part in the accelerator's distance.
    for (FtPoint& p : l.rA) p.d[40] = uint8_t(rng());
    return l;
}

// A query nearer to reference 0 by absolute and to reference 1 by squared
// differences; no class B lists.
Lists metricDifference()
{
    std::mt19937 rng(3);
    Lists l;
    l.qA = vqatest::randomPoints(2, rng);
    for (int i = 0; i < 36; ++i) l.qA[0].d[i] = uint8_t(100 + i);
    // Query 1 is 100 below query 0 in each of these bytes. Even reference 2, the most altered copy
    // of query 0, is then nearer to query 0 (60 * 36 = 2160) than to query 1 (160 * 36 = 5760).
    for (int i = 0; i < 36; ++i) l.qA[1].d[i] = uint8_t(i);
    l.rA = {l.qA[0], l.qA[0], l.qA[0]};
    l.rA[0].d[5] = uint8_t(l.rA[0].d[5] + 30);                      // SAD 30, SSD 900
    for (int i = 10; i < 16; ++i) l.rA[1].d[i] = uint8_t(l.rA[1].d[i] + 8);  // SAD 48, SSD 384
    for (int i = 0; i < 36; ++i) l.rA[2].d[i] = uint8_t(l.rA[2].d[i] + 60);
    return l;
}

// Parent and child each rebuild the lists from the name and a fixed seed, so only the name has to
// be passed on. A name other than "clear" or "random" gives the metric lists.
Lists listsFor(const std::string& name)
{
    if (name == "clear") return clearPartners(41);
    if (name == "random") return randomLists(42);
    return metricDifference();
}

// Writes each match as reference:query with a closing comma, so the number of commas is the number
// of matches. A count of zero or less gives an empty string.
std::string pairs(const FtMatch* m, int32_t n, bool sorted)
{
    std::vector<std::pair<int, int>> v;
    for (int32_t i = 0; i < n; ++i) v.push_back({m[i].r, m[i].c});
    if (sorted) std::sort(v.begin(), v.end());
    std::ostringstream out;
    for (auto& p : v) out << p.first << ":" << p.second << ",";
    return out.str();
}

struct MatchResult {
    std::string a, b;
    int code;
};

MatchResult runMatch(const Lists& l, bool sorted)
{
    std::vector<FtMatch> a(65534), b(65534);
    MatchDescriptorsArgs args{a.data(),        65534,          b.data(),        65534,
                              l.qA.data(),     int32_t(l.qA.size()), l.rA.data(), int32_t(l.rA.size()),
                              l.qB.data(),     int32_t(l.qB.size()), l.rB.data(), int32_t(l.rB.size()),
                              0.76666665f};
    MatchResult r{"", "", matchDescriptors(args)};
    // A count that is never set stays at -1, which pairs turns into an empty string.
    int32_t nA = -1, nB = -1;
    getMatchCounts(&nA, &nB);
    r.a = pairs(a.data(), nA, sorted);
    r.b = pairs(b.data(), nB, sorted);
    return r;
}

std::string describe(vqa::IVisionAcc* acc)
{
    return acc ? (dynamic_cast<vqa::VisionAccModel*>(acc) ? "model" : "other") : "null";
}

}  // namespace

// Answers on stdout in lines of the form @key=value, which the parent tests read with childValue.
// The scenario "memory" adds the hash; "match:" and a list name add the result code and the pairs.
TEST(VqaChild, DISABLED_Run)
{
    const std::string s = vqatest::scenario();
    std::printf("@acc=%s\n", describe(getVisionAcc()).c_str());
    std::printf("@accmem=%d\n", activeAccMemory() != nullptr);
    if (s == "memory") std::printf("@hash=%s\n", memoryWorkload().c_str());
    if (s.rfind("match:", 0) == 0) {
        // Clear pairs are sorted because they are compared with the software's, which may come in
        // another order. The other lists keep their order, since it is checked against matchLists.
        const MatchResult r = runMatch(listsFor(s.substr(6)), s.substr(6) == "clear");
        std::printf("@code=%d\n@A=%s\n@B=%s\n", r.code, r.a.c_str(), r.b.c_str());
    }
    std::fflush(stdout);
}

TEST(VqaLibraryPaths, ImageMemoryThroughTheAcceleratorLeavesTheRoutinesByteIdentical)
{
    const std::string soft = vqatest::runChildTest("VqaChild.DISABLED_Run", nullptr, "memory");
    ASSERT_EQ("null", vqatest::childValue(soft, "acc")) << soft;
    EXPECT_EQ("0", vqatest::childValue(soft, "accmem"));
    const std::string expected = vqatest::childValue(soft, "hash");
    // Without this length check, a hash missing from both outputs could compare as equal.
    ASSERT_EQ(16u, expected.size()) << soft;
    for (const char* ini : {"model", "model checker"}) {
        const std::string out = vqatest::runChildTest("VqaChild.DISABLED_Run", ini, "memory");
        EXPECT_EQ("1", vqatest::childValue(out, "accmem")) << ini << "\n" << out;
        EXPECT_EQ(expected, vqatest::childValue(out, "hash")) << ini;
        EXPECT_EQ(std::string::npos, out.find("CHECK ERROR")) << out;
    }
}

TEST(VqaLibraryPaths, MatchingPairsWhatTheSoftwarePairsWhenEachHasOneClearPartner)
{
    // The software result comes from this process, the accelerated ones from children that build
    // the same lists from seed 41.
    const MatchResult soft = runMatch(clearPartners(41), true);
    ASSERT_EQ(std::string::npos, soft.a.find("x"));
    EXPECT_EQ(300, std::count(soft.a.begin(), soft.a.end(), ','));
    EXPECT_EQ(200, std::count(soft.b.begin(), soft.b.end(), ','));
    for (const char* ini : {"model", "Model checker"}) {
        const std::string out = vqatest::runChildTest("VqaChild.DISABLED_Run", ini, "match:clear");
        EXPECT_EQ("0", vqatest::childValue(out, "code")) << out;
        EXPECT_EQ(soft.a, vqatest::childValue(out, "A")) << ini;
        EXPECT_EQ(soft.b, vqatest::childValue(out, "B")) << ini;
        EXPECT_EQ(std::string::npos, out.find("CHECK ERROR")) << out;
    }
}

TEST(VqaLibraryPaths, ElsewhereMatchingGivesTheModelsOwnResult)
{
    for (const char* lists : {"random", "metric"}) {
        const Lists l = listsFor(lists);
        std::vector<FtMatch> a(65534), b(65534);
        const int32_t thD = acceleratorRatioThreshold(0.76666665f);
        // The threshold is the squared ratio in units of 1/65536: 0.76666665 squared times 65536
        // is 38520.6, cut to 38520.
        ASSERT_EQ(38520, thD);
        // The references come first and the queries second, because the model looks for a partner
        // for each reference.
        const int32_t nA = vqa::matchLists(l.rA.data(), int32_t(l.rA.size()), l.qA.data(), int32_t(l.qA.size()),
                                           a.data(), 65534, thD);
        const int32_t nB = vqa::matchLists(l.rB.data(), int32_t(l.rB.size()), l.qB.data(), int32_t(l.qB.size()),
                                           b.data(), 65534, thD);
        for (const char* ini : {"model", "model checker"}) {
            const std::string out = vqatest::runChildTest("VqaChild.DISABLED_Run", ini, std::string("match:") + lists);
            EXPECT_EQ(pairs(a.data(), nA, false), vqatest::childValue(out, "A")) << ini << " " << lists;
            EXPECT_EQ(pairs(b.data(), nB, false), vqatest::childValue(out, "B")) << ini << " " << lists;
        }
    }
    // By design the accelerator pairs each reference with its nearest query by
    // absolute differences over 48 bytes; the software pairs each query with
    // its nearest reference by squared differences over 36: query 0 goes to
    // reference 1 there, while the model finds query 0 for every reference.
    const MatchResult soft = runMatch(metricDifference(), false);
    // Query 1 gets no pair: its squared distances to references 0 and 1 are nearly equal, 366900
    // and 369984, so neither stands out.
    EXPECT_EQ("1:0,", soft.a);
    const std::string out = vqatest::runChildTest("VqaChild.DISABLED_Run", "model", "match:metric");
    EXPECT_EQ("0:0,1:0,2:0,", vqatest::childValue(out, "A"));
    const MatchResult softRandom = runMatch(randomLists(42), false);
    const std::string accRandom = vqatest::runChildTest("VqaChild.DISABLED_Run", "model", "match:random");
    // Shows that the child did not simply fall back to the software, which would also make the
    // pairs agree.
    EXPECT_NE(softRandom.a, vqatest::childValue(accRandom, "A"));
    EXPECT_EQ("", vqatest::childValue(out, "B"));
}
