/*
 * Checks the feature matcher's software path against an exhaustive search, its accelerator path
 * through a fake, and the reduction of a match list to one match per query feature. Descriptors
 * come from generators with fixed seeds, so the inputs repeat from run to run. The exhaustive
 * search lists its results in the order the matcher must produce, which allows a comparison slot
 * by slot. The fake keeps its results and counters in static members and is installed globally for
 * the lifetime of a scope object. Matches accumulate over calls to match(), so a matcher that is
 * used again is cleared first unless appending is the point of the test.
 */
#include "Tracking/Features/FeatureMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "Common/System/Logging.h"
#include "TrelvoVisionLib/VisionAcc.h"
#include "TrelvoVisionLib/VisionMatching.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Features in clusters of near-copies with random polarity and position.
FeatureContainer<Feature2D> makeFeatures(int type, int n, std::mt19937& rng,
                                         const std::vector<std::vector<uint8_t>>& bases, int onlyPolarity = -1)
{
    FeatureContainer<Feature2D> c(type, n);
    std::uniform_int_distribution<int> pick(0, int(bases.size()) - 1), delta(-3, 3), coin(0, 2), level(0, 3);
    std::uniform_real_distribution<float> pos(0.f, 600.f);
    const int len = descriptorLength(type);
    for (int i = 0; i < n; ++i) {
        Feature2D& f = *c.add();
        f.x = pos(rng);
        f.y = pos(rng);
        f.level = level(rng);
        // A value of 1 forces polarity true and 0 forces false. A negative value draws from 0, 1
        // and 2, so about a third of the features become true.
        f.polarity = onlyPolarity >= 0 ? onlyPolarity == 1 : coin(rng) == 0;
        const auto& base = bases[size_t(pick(rng))];
        for (int k = 0; k < len; ++k) {
            int v = base[size_t(k)];
            // About a third of the bytes are redrawn with a shift of up to 3. Features from one
            // base therefore lie close together, and a reference with several such neighbours
            // tends to fail the ratio test.
            if (coin(rng) == 0) v += delta(rng);
            // Clamping comes before the narrowing cast: 254 + 3 becomes 255, where the cast alone
            // would wrap 257 to 1.
            f.descriptor->data()[k] = uint8_t(std::min(255, std::max(0, v)));
        }
    }
    return c;
}

// Every base has 64 bytes, the number that fullDistance compares for type 4; shorter descriptors
// use the front part.
std::vector<std::vector<uint8_t>> bases(int n, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::vector<uint8_t>> b(size_t(n), std::vector<uint8_t>(64));
    for (auto& v : b)
        for (auto& x : v) x = uint8_t(byte(rng));
    return b;
}

// Recomputes the distance without any early exit, as the reference for the matcher. Type 4 counts
// differing bits, and types other than 2 and 4 sum squared byte differences.
int32_t fullDistance(int type, const uint8_t* a, const uint8_t* b)
{
    int32_t s = 0;
    if (type == 4) {
        for (int k = 0; k < 64; ++k) s += __builtin_popcount(unsigned(a[k] ^ b[k]));
    } else if (type == 2) {
        // Type 2 works on triples and adds the square of their summed error, so errors of equal
        // sign cost more. Errors 1, 2, -1 give 1 + 4 + 1 + 2 * 2 = 10, while 1, -1, 0 give only 2.
        for (int t = 0; t < 36; t += 3) {
            const int e0 = a[t] - b[t], e1 = a[t + 1] - b[t + 1], e2 = a[t + 2] - b[t + 2];
            s += e0 * e0 + e1 * e1 + e2 * e2 + (e0 + e1 + e2) * (e0 + e1 + e2);
        }
    } else {
        for (int k = 0; k < descriptorLength(type); ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
    }
    return s;
}

// The pointers lead into the containers passed to bruteForce, which must stay alive and unchanged
// while the results are used.
struct Expected {
    const Feature2D* reference;
    const Feature2D* query;
    float ratio;
};

// Every reference feature searches the nearest query feature of its polarity.
std::vector<Expected> bruteForce(const FeatureContainer<Feature2D>& ref, const FeatureContainer<Feature2D>& query)
{
    std::vector<Expected> out;
    const int type = ref.descriptorType;
    // All matches of polarity true precede those of polarity false, each group in reference order;
    // the slot by slot comparison depends on this.
    for (bool polarity : {true, false}) {
        for (const Feature2D& r : ref) {
            if (r.polarity != polarity) continue;
            int32_t best = INT32_MAX, next = INT32_MAX;
            const Feature2D* bestQ = nullptr;
            for (const Feature2D& q : query) {
                if (q.polarity != polarity) continue;
                const int32_t d = fullDistance(type, r.descriptor->data(), q.descriptor->data());
                // The strict comparison keeps the first of equally near queries. The second one
                // then becomes the runner-up: with distances 40 and 40 the ratio test compares
                // 1200 with 920 and rejects the pair.
                if (d < best) {
                    next = best;
                    best = d;
                    bestQ = &q;
                } else if (d < next) {
                    next = d;
                }
            }
            const int64_t a = 30, b = type == 4 ? 25 : 23;
            // The ratio test uses integers, with limits 25/30 for type 4 and 23/30 otherwise.
            // Against a runner-up of 100, a best of 76 passes (2280 < 2300) and 77 fails (2310).
            // The 64-bit factors keep the products from overflowing. A reference with fewer than
            // two queries of its polarity gets no match, because next is still INT32_MAX.
            if (bestQ && next != INT32_MAX && best * a < next * b)
                out.push_back({&r, bestQ, float(best) / float(next)});
        }
    }
    return out;
}

TEST(FeatureMatcher, NewMatchesAndThePoolLimit)
{
    const Match<Feature2D> fresh;
    EXPECT_EQ(nullptr, fresh.reference);
    EXPECT_EQ(0.f, fresh.ratio);
    EXPECT_EQ(0.f, fresh.imageX);
    EXPECT_EQ(0, fresh.level);

    FeatureMatcher m;
    EXPECT_TRUE(m.hasWorkBuffers());
    EXPECT_EQ(0, m.count);
    Feature2D q(3), r(3);
    q.x = 5;
    q.y = 6;
    q.level = 2;
    r.x = 7;
    r.y = 8;
    for (int i = 0; i < FeatureMatcher::MAX_MATCHES; ++i) ASSERT_TRUE(m.addMatch(q, &r, 0.5f));
    // A full pool refuses the match even though its ratio is better than those stored, and the
    // count stays at the limit.
    EXPECT_FALSE(m.addMatch(q, &r, 0.1f));
    EXPECT_EQ(1000, m.count);
    // The correspondence takes its position from the reference feature, its image position and
    // level from the query feature, and its weight from the ratio.
    const ICorrespondence& c = *m.matches[999];
    EXPECT_EQ(7.f, c.getX());
    EXPECT_EQ(8.f, c.getY());
    EXPECT_EQ(0.f, c.getZ());
    EXPECT_EQ(5.f, c.getImageX());
    EXPECT_EQ(6.f, c.getImageY());
    EXPECT_EQ(0.5f, c.getWeight());
    EXPECT_EQ(2, c.getLevel());
    m.clear();
    EXPECT_EQ(0, m.count);
    EXPECT_EQ(&m.pool[0], m.matches[0]);
}

TEST(FeatureMatcher, SoftwarePathEqualsTheExhaustiveSearchWithinEachPolarity)
{
    std::mt19937 rng(21);
    FeatureMatcher m;
    for (int type : {1, 2, 3, 4}) {
        const auto b = bases(120, rng);
        const FeatureContainer<Feature2D> ref = makeFeatures(type, 300, rng, b);
        const FeatureContainer<Feature2D> query = makeFeatures(type, 250, rng, b);
        m.clear();
        m.match(ref, query, DM_SAD);  // the method argument is not used
        const std::vector<Expected> expected = bruteForce(ref, query);
        ASSERT_EQ(int(expected.size()), m.count) << type;
        // A minimum number of matches keeps the comparison from becoming trivial if the generated
        // features stop producing pairs.
        EXPECT_GT(m.count, 30) << type;
        for (int k = 0; k < m.count; ++k) {
            const Match<Feature2D>& got = *m.matches[k];
            EXPECT_EQ(expected[size_t(k)].reference, got.reference) << type << " " << k;
            // The query is identified through its copied position and level, while the reference
            // is compared by address.
            EXPECT_EQ(expected[size_t(k)].query->x, got.imageX);
            EXPECT_EQ(expected[size_t(k)].query->y, got.imageY);
            EXPECT_EQ(expected[size_t(k)].query->level, got.level);
            // Exact float equality holds only if the matcher divides the same two integer
            // distances as bruteForce does.
            EXPECT_EQ(expected[size_t(k)].ratio, got.ratio);
            EXPECT_EQ(got.reference->polarity, expected[size_t(k)].query->polarity);
        }
    }
}

TEST(FeatureMatcher, AppendsUpToThePoolAndIgnoresUnknownTypes)
{
    std::mt19937 rng(22);
    const auto b = bases(2000, rng);
    // Distinct clusters: nearly every reference feature finds its twin.
    FeatureContainer<Feature2D> ref(3, 1400), query(3, 1400);
    for (int i = 0; i < 700; ++i) {
        for (auto* c : {&ref, &query}) {
            Feature2D& f = *c->add();
            f.polarity = i % 2 == 0;
            // Both features get the same bytes, so the best distance is 0 and any nonzero
            // runner-up passes the ratio test.
            f.descriptor->setData(b[size_t(i)].data());
        }
    }
    FeatureMatcher m;
    m.match(ref, query);
    const int first = m.count;
    EXPECT_EQ(700, first);
    m.match(ref, query);
    // The first call fills 700 slots, so only 300 of the second call's matches still fit.
    EXPECT_EQ(1000, m.count);  // both calls, up to the pool
    // Slot 700 is the first one of the second call and repeats the pair of slot 0.
    EXPECT_EQ(m.matches[700]->reference, m.matches[0]->reference);

    const int saved = getLogLevel();
    // The level is changed only while features of the unknown type 5 are created, and restored
    // before the matcher runs.
    setGlobalLogLevel(3);
    FeatureContainer<Feature2D> odd(5, 10);
    for (int i = 0; i < 10; ++i) odd.add();
    setGlobalLogLevel(saved);
    m.clear();
    m.match(odd, query);
    EXPECT_EQ(0, m.count);
}

// A stand-in accelerator: the vision library's own nearest search per class,
// plus one out-of-range entry per class that the matcher must skip.
struct FakeAcc {
    static int32_t lastQueryCountA, lastQueryCountB, na, nb, kicks;
    // Does both searches at once and stores the two result counts, which wait() hands over later.
    // The first group of lists carries polarity true and the second polarity false.
    static void kick(vision::FtMatch* ma, int32_t maxA, vision::FtMatch* mb, int32_t maxB, const vision::FtPoint* ca,
                     int32_t nca, const vision::FtPoint* ra, int32_t nra, const vision::FtPoint* cb, int32_t ncb,
                     const vision::FtPoint* rb, int32_t nrb, int32_t)
    {
        ++kicks;
        lastQueryCountA = nca;
        lastQueryCountB = ncb;
        na = run(ma, maxA, ca, nca, ra, nra);
        nb = run(mb, maxB, cb, ncb, rb, nrb);
    }
    static int32_t run(vision::FtMatch* m, int32_t cap, const vision::FtPoint* c, int32_t nc,
                       const vision::FtPoint* r, int32_t nr)
    {
        int32_t n = 0;
        // The reference index nr is one past the end of the list. The entry is written before the
        // capacity is looked at, so cap must be at least 1.
        m[n++] = vision::FtMatch{uint16_t(nr), 0, 0};
        for (int32_t i = 0; i < nc && n < cap; ++i) {
            int32_t best, dist;
            float ratio;
            // Here each query searches the references, the opposite direction to bruteForce. The
            // two agree when every feature has one clear partner.
            vision::findNearestDescriptor(&best, &dist, &ratio, c[i].d, r, nr);
            if (best >= 0 && ratio < 0.76666665f) m[n++] = vision::FtMatch{uint16_t(best), uint16_t(i), uint32_t(dist)};
        }
        return n;
    }
    static void wait(int32_t* a, int32_t* b)
    {
        *a = na;
        // The second count is optional, so a caller interested in one class may pass null.
        if (b) *b = nb;
    }
};
int32_t FakeAcc::lastQueryCountA = 0, FakeAcc::lastQueryCountB = 0, FakeAcc::na = 0, FakeAcc::nb = 0,
        FakeAcc::kicks = 0;
const vision::AccMatching kFakeAcc = {FakeAcc::kick, FakeAcc::wait};

// Installs the fake for one block and removes it even when an ASSERT leaves the test early. The
// destructor sets null, not the previous table, so scopes must not be nested.
struct AcceleratorScope {
    AcceleratorScope() { vision::setAccMatching(&kFakeAcc); }
    ~AcceleratorScope() { vision::setAccMatching(nullptr); }
};

TEST(FeatureMatcher, AcceleratorPathSendsAtMost512QueriesPerPolarityAndSkipsBadIndices)
{
    std::mt19937 rng(23);
    const auto b = bases(3000, rng);
    // 600 queries of polarity true: exact twins of the first 600 references.
    FeatureContainer<Feature2D> ref(3, 700), query(3, 700);
    for (int i = 0; i < 600; ++i) {
        Feature2D& r = *ref.add();
        r.polarity = true;
        r.descriptor->setData(b[size_t(i)].data());
        Feature2D& q = *query.add();
        q = r;
        // Position and level are set after the assignment, which would otherwise overwrite them.
        // The x value records which query this is.
        q.x = float(i);
        q.level = i % 4;
    }
    AcceleratorScope acc;
    FeatureMatcher m;
    FakeAcc::kicks = 0;
    m.match(ref, query);
    // A single kick covers both polarities, even though the second query list is empty.
    EXPECT_EQ(1, FakeAcc::kicks);
    EXPECT_EQ(512, FakeAcc::lastQueryCountA);
    EXPECT_EQ(0, FakeAcc::lastQueryCountB);
    // The fake returns 513 entries for the first class, 512 twins and the bad one, and a single
    // bad one for the empty class. A count of 512 shows that both bad entries were skipped.
    EXPECT_EQ(512, m.count);
    for (int k = 0; k < m.count; ++k) {
        EXPECT_EQ(-1.f, m.matches[k]->ratio);
        EXPECT_EQ(float(k), m.matches[k]->imageX);
        EXPECT_EQ(k % 4, m.matches[k]->level);
        EXPECT_EQ(&ref[k], m.matches[k]->reference);
    }
}

TEST(FeatureMatcher, AcceleratorPathPairsWhatTheSoftwarePathPairs)
{
    std::mt19937 rng(24);
    const auto b = bases(400, rng);
    // Distinct twins: one clear partner each, so both definitions agree.
    FeatureContainer<Feature2D> ref(3, 400), query(3, 400);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int i = 0; i < 200; ++i) {
        Feature2D& r = *ref.add();
        r.polarity = coin(rng) == 1;
        r.descriptor->setData(b[size_t(i)].data());
        r.x = float(i);
    }
    // The queries are added in reverse, so position in the list cannot stand in for a real match;
    // y names the twin's reference index.
    for (int i = 199; i >= 0; --i) {
        Feature2D& q = *query.add();
        q = ref[i];
        q.y = float(i);
    }
    FeatureMatcher soft;
    // This has to run before the scope object below exists, or it would take the accelerator path
    // too.
    soft.match(ref, query);
    std::vector<std::pair<const Feature2D*, float>> expected;
    // The ratio is left out of the comparison because accelerator matches carry -1 instead.
    for (int k = 0; k < soft.count; ++k) expected.push_back({soft.matches[k]->reference, soft.matches[k]->imageY});
    EXPECT_EQ(200u, expected.size());

    AcceleratorScope acc;
    FeatureMatcher hw;
    hw.match(ref, query);
    std::vector<std::pair<const Feature2D*, float>> got;
    for (int k = 0; k < hw.count; ++k) got.push_back({hw.matches[k]->reference, hw.matches[k]->imageY});
    // The software path lists pairs by polarity and reference, the fake by polarity and query, so
    // both lists are sorted before comparing.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(expected, got);

    // A missing work buffer: the software path runs, nothing is written there.
    vision::FtPoint* saved = hw.queryPointsFalse;
    hw.queryPointsFalse = nullptr;
    FakeAcc::kicks = 0;
    hw.clear();
    hw.match(ref, query);
    // The pointer is restored before the ASSERT, which could otherwise leave the test with the
    // matcher's buffer still null.
    hw.queryPointsFalse = saved;
    EXPECT_EQ(0, FakeAcc::kicks);
    ASSERT_EQ(soft.count, hw.count);
    for (int k = 0; k < hw.count; ++k) {
        EXPECT_EQ(soft.matches[k]->reference, hw.matches[k]->reference);
        // Equal ratios also confirm the path taken, since the accelerator would have stored -1.
        EXPECT_EQ(soft.matches[k]->ratio, hw.matches[k]->ratio);
    }
}

// Several reference features matched to one camera feature count as one
// match, its best; a feature at the same position on another level is
// another observation.
TEST(FeatureMatcher, OneMatchPerQueryFeatureKeepsTheBestInOrder)
{
    // image x, image y, reference x, y, z, weight, level
    std::vector<DummyCorrespondence> pairs = {
        {10, 20, 1, 1, 0, 0.5f, 0},  // 0: beaten by 3
        {30, 40, 2, 2, 0, 0.4f, 0},  // 1: alone
        {10, 20, 3, 3, 0, 0.6f, 1},  // 2: same position, other level
        {10, 20, 4, 4, 0, 0.2f, 0},  // 3: best at (10, 20) level 0
        {50, 60, 5, 5, 0, 0.3f, 0},  // 4: first of two equal weights
        {50, 60, 6, 6, 0, 0.3f, 0},  // 5
        {10, 20, 7, 7, 0, 0.7f, 0},  // 6
    };
    // The list points into the vector above, which must not grow while the list is in use.
    std::vector<ICorrespondence*> list;
    for (auto& p : pairs)
        list.push_back(&p);
    keepBestMatchPerQueryFeature(list);
    std::vector<float> kept;
    for (const ICorrespondence* c : list)
        kept.push_back(c->getX());
    // A lower weight is better, so 0.2 beats 0.5 and 0.7 at (10, 20) on level 0. Of the two equal
    // weights the earlier stays, and the survivors keep their original order.
    EXPECT_EQ(kept, (std::vector<float>{2, 3, 4, 5}));
    std::vector<ICorrespondence*> none;
    keepBestMatchPerQueryFeature(none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
