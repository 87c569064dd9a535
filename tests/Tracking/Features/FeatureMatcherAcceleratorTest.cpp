// The feature matcher with an accelerator selected from vqa.ini: each
// selection runs in a child process of this executable (the disabled test
// FeatureMatcherChild.DISABLED_Run) in a working directory of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Tracking/Features/FeatureMatcher.h"
#include "TrelvoVisionLib/VisionAcc.h"
#include "tests/support/VqaSelection.h"
#include "vqa/VisionAcc.h"
#include "vqa/VisionAccModel.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Matches point into these containers, so a Scene has to outlive the matcher that ran on it.
struct Scene {
    FeatureContainer<Feature2D> reference{3, 1400};
    FeatureContainer<Feature2D> query{3, 1400};
};

// Type-3 features of random bytes. "clear": the queries are the references
// shuffled, with a little noise (one clear partner each, both ways);
// "random": unrelated queries; "many": 600 queries of polarity true.
Scene makeScene(const std::string& kind)
{
    // The fixed seeds let the parent test and its child process build the same scene
    // independently, which is what makes their printed pairs comparable.
    std::mt19937 rng(kind == "clear" ? 51 : 52);
    Scene s;
    const int nRef = kind == "many" ? 700 : 400;
    for (int i = 0; i < nRef; ++i) {
        Feature2D& f = *s.reference.add();
        f.polarity = kind == "many" ? true : (rng() & 1) != 0;
        f.x = float(i);
        for (int k = 0; k < 36; ++k) f.descriptor->data()[k] = uint8_t(rng() >> 24);
    }
    // A shuffled list of reference positions gives each query a different reference. In "many" the
    // 600 queries use the first 600 of 700 positions, so 100 references stay without a partner.
    std::vector<int> order(size_t(s.reference.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::shuffle(order.begin(), order.end(), rng);
    const int nQuery = kind == "many" ? 600 : 400;
    for (int i = 0; i < nQuery; ++i) {
        Feature2D& q = *s.query.add();
        if (kind == "random") {
            q.polarity = (rng() & 1) != 0;
            for (int k = 0; k < 36; ++k) q.descriptor->data()[k] = uint8_t(rng() >> 24);
        } else {
            const Feature2D& r = s.reference[order[size_t(i)]];
            q.polarity = r.polarity;
            q.descriptor->setData(r.descriptor->data());
            // Flipping bit 1 moves one byte by exactly 2, for example 5 to 7 or 7 to 5, so a query
            // stays very close to its reference without being identical.
            q.descriptor->data()[rng() % 36] ^= 2;
        }
        // The x position is unique per query, so it identifies the query in the printed pairs.
        q.x = float(1000 + i);
        q.y = float(i % 17);
        q.level = i % 4;
    }
    return s;
}

// Writes each match as text. The reference index comes from pointer subtraction, so the scene must
// be the one the matcher ran on. Sorting removes the list order, for comparing searches that may
// list the same pairs differently.
std::vector<std::string> pairsOf(const FeatureMatcher& m, const Scene& s, bool sorted)
{
    std::vector<std::string> v;
    for (int k = 0; k < m.count; ++k) {
        const Match<Feature2D>& x = *m.matches[k];
        std::ostringstream out;
        // Reference 12 paired with query 3 reads "12:1003:3:3": x is 1000 + 3, y is 3 % 17 and the
        // level is 3 % 4.
        out << int(x.reference - &s.reference[0]) << ":" << x.imageX << ":" << x.imageY << ":" << x.level;
        v.push_back(out.str());
    }
    if (sorted) std::sort(v.begin(), v.end());
    return v;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v) s += x + ",";
    return s;
}

// The model's own result on the lists the matcher prepared.
std::string modelPairs(const FeatureMatcher& m, const Scene& s)
{
    std::vector<vqa::FtMatch> out(65534);
    std::vector<std::string> v;
    // The index vectors are held by reference, so an entry is usable only while the matcher lives
    // and has not run again.
    struct Class {
        const vqa::FtPoint* ref;
        int32_t nRef;
        const vqa::FtPoint* cur;
        int32_t nCur;
        const std::vector<int32_t>& refIdx;
        const std::vector<int32_t>& curIdx;
    } classes[2] = {{m.referencePointsTrue, m.referenceCountTrue, m.queryPointsTrue, m.queryCountTrue,
                     m.referenceIndicesTrue, m.queryIndicesTrue},
                    {m.referencePointsFalse, m.referenceCountFalse, m.queryPointsFalse, m.queryCountFalse,
                     m.referenceIndicesFalse, m.queryIndicesFalse}};
    // Polarity true comes first and the match limit spans both classes. The order matters because
    // outside the "clear" scene the pairs are compared unsorted.
    for (const Class& c : classes) {
        const int32_t n = vqa::matchLists(c.ref, c.nRef, c.cur, c.nCur, out.data(), 65534, 38520);
        for (int32_t i = 0; i < n && int(v.size()) < FeatureMatcher::MAX_MATCHES; ++i) {
            // The model's indices count within one polarity's list; refIdx and curIdx turn them
            // back into container positions.
            const Feature2D& q = s.query[c.curIdx[out[size_t(i)].c]];
            std::ostringstream o;
            o << c.refIdx[out[size_t(i)].r] << ":" << q.x << ":" << q.y << ":" << q.level;
            v.push_back(o.str());
        }
    }
    return joined(v);
}

}  // namespace

// Asserts nothing itself: it prints "@key=value" lines that the parent tests read and judge. The
// DISABLED_ prefix keeps it out of an ordinary run.
TEST(FeatureMatcherChild, DISABLED_Run)
{
    const std::string kind = vqatest::scenario();
    const Scene s = makeScene(kind);
    FeatureMatcher m;
    m.match(s.reference, s.query);
    bool ratios = true;
    // A ratio of -1 marks a match from the accelerator. With no matches the flag stays true.
    for (int k = 0; k < m.count; ++k) ratios = ratios && m.matches[k]->ratio == -1.0f;
    std::printf("@acc=%d\n@ratios=%d\n@sent=%d\n", vision::activeAccMatching() != nullptr, int(ratios),
                m.queryCountTrue);
    std::printf("@pairs=%s\n", joined(pairsOf(m, s, kind == "clear")).c_str());
    // This has to follow match(), which fills the lists that modelPairs reads.
    std::printf("@model=%s\n", modelPairs(m, s).c_str());
    std::fflush(stdout);
}

TEST(FeatureMatcherAccelerator, PairsWhatTheSoftwarePairsWithTheModelAndTheChecker)
{
    const Scene s = makeScene("clear");
    FeatureMatcher soft;
    soft.matchSoftware(s.reference, s.query);
    // Stops here unless all 400 pairs exist, so the comparisons below cannot succeed on two empty
    // lists.
    ASSERT_EQ(400, soft.count);
    const std::string expected = joined(pairsOf(soft, s, true));
    for (const char* ini : {"model", "model checker"}) {
        const std::string out = vqatest::runChildTest("FeatureMatcherChild.DISABLED_Run", ini, "clear");
        EXPECT_EQ("1", vqatest::childValue(out, "acc")) << ini << "\n" << out.substr(0, 2000);
        EXPECT_EQ("1", vqatest::childValue(out, "ratios"));
        EXPECT_EQ(expected, vqatest::childValue(out, "pairs")) << ini;
        EXPECT_EQ(std::string::npos, out.find("CHECK ERROR"));
    }
    // Without a selection file the matcher stays in software.
    const std::string none = vqatest::runChildTest("FeatureMatcherChild.DISABLED_Run", nullptr, "clear");
    EXPECT_EQ("0", vqatest::childValue(none, "acc"));
    EXPECT_EQ(expected, vqatest::childValue(none, "pairs"));
}

// These scenes are not compared with the software search: "random" has no clear partners and
// "many" exceeds the 512 queries sent. The child instead runs the model on the matcher's own
// lists, and the pairs must agree in order as well.
TEST(FeatureMatcherAccelerator, ElsewhereGivesTheModelsOwnResultAndSends512PerPolarity)
{
    for (const char* kind : {"random", "many"})
        for (const char* ini : {"model", "model checker"}) {
            const std::string out = vqatest::runChildTest("FeatureMatcherChild.DISABLED_Run", ini, kind);
            ASSERT_EQ("1", vqatest::childValue(out, "acc")) << ini;
            EXPECT_EQ(vqatest::childValue(out, "model"), vqatest::childValue(out, "pairs")) << ini << " " << kind;
            if (std::string(kind) == "many") {
                EXPECT_EQ("512", vqatest::childValue(out, "sent"));
                // Two empty strings would also be equal, so at least one pair is required.
                EXPECT_FALSE(vqatest::childValue(out, "pairs").empty());
            }
        }
}
