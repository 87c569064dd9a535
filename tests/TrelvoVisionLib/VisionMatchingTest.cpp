/*
 * Checks descriptor matching against hand-computed distances and against an exhaustive search
 * written here. Random descriptors, or slightly altered copies of a few bases, serve as queries
 * and references, so some queries have one clear neighbour and others several close ones.
 * matchDescriptors runs a job for two classes, A and B, and getMatchCounts, called after it, tells
 * how many matches the job left, so the order of the two matters. The last test puts a recording
 * accelerator in place through a global setting and removes it again.
 */
#include "TrelvoVisionLib/VisionMatching.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "TrelvoVisionLib/VisionAcc.h"

using namespace trelvo::vision;

namespace {

// Bytes not listed stay 0, so against an all-zero query the SSD is the sum of the squares of the
// listed bytes: {3, 3, 2} gives 9 + 9 + 4 = 22. The list must not be longer than d.
FtPoint pointWith(std::initializer_list<int> bytes)
{
    FtPoint p;
    std::memset(&p, 0, sizeof(p));
    int k = 0;
    for (int b : bytes) p.d[k++] = uint8_t(b);
    return p;
}

// Only the first 36 bytes count, although the generators fill more. The largest sum, 36 * 255 *
// 255 = 2340900, fits in 32 bits.
int32_t fullSsd36(const uint8_t* a, const uint8_t* b)
{
    int32_t s = 0;
    for (int k = 0; k < 36; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
    return s;
}

// Exhaustive nearest search with the same selection rule.
void bruteNearest(const uint8_t* q, const std::vector<FtPoint>& refs, int32_t& index, int32_t& distance, float& ratio)
{
    // INT32_MAX stands for "none yet". No real SSD reaches it, so if next still holds it at the
    // end there were fewer than two candidates.
    int32_t best = INT32_MAX, next = INT32_MAX;
    index = -1;
    for (size_t i = 0; i < refs.size(); ++i) {
        const int32_t d = fullSsd36(q, refs[i].d);
        // The strict comparison keeps the lowest index among equal distances. A later equal
        // distance becomes the runner-up instead, and unless a closer point follows, the query
        // ends up unmatched.
        if (d < best) {
            next = best;
            best = d;
            index = int32_t(i);
        } else if (d < next) {
            next = d;
        }
    }
    // Tests best / next < 23 / 30 in whole numbers, so nothing is rounded at the limit: 23 against
    // 30 gives 690 >= 690 and is rejected, 22 against 30 gives 660 and passes. Two zero distances
    // fail here as well, which keeps a zero divisor out of the division below.
    if (index == -1 || next == INT32_MAX || int64_t(best) * 30 >= int64_t(next) * 23) {
        index = distance = -1;
        ratio = -1.f;
        return;
    }
    distance = best;
    ratio = float(best) / float(next);
}

// About a third of the first 64 bytes move by at most 4, so two points of one base differ by at
// most 8 per byte, or 36 * 64 = 2304 in SSD. bases must not be empty, since the index is drawn
// from 0 to size - 1.
std::vector<FtPoint> clusteredPoints(int n, std::mt19937& rng, const std::vector<FtPoint>& bases)
{
    std::uniform_int_distribution<int> pick(0, int(bases.size()) - 1), delta(-4, 4), coin(0, 2);
    std::vector<FtPoint> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[size_t(i)] = bases[size_t(pick(rng))];
        for (int k = 0; k < 64; ++k)
            if (coin(rng) == 0) out[size_t(i)].d[k] = uint8_t(std::min(255, std::max(0, out[size_t(i)].d[k] + delta(rng))));
    }
    return out;
}

std::vector<FtPoint> randomPoints(int n, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<FtPoint> out(static_cast<size_t>(n));
    for (auto& p : out) {
        std::memset(&p, 0, sizeof(p));
        for (auto& b : p.d) b = uint8_t(byte(rng));
    }
    return out;
}

TEST(VisionMatching, BoundedSsdAndNearestDescriptorPinnedValues)
{
    uint8_t a[36] = {}, b[36] = {};
    a[0] = 100;
    a[35] = 100;
    // a[0] adds 10000 in the first group, which is past 5000 but below 15000; a[35] adds as much
    // again in the last group.
    EXPECT_EQ(5000, ssd36Bounded(a, b, 5000));  // stopped: the bound itself
    EXPECT_EQ(20000, ssd36Bounded(a, b, 30000));
    EXPECT_EQ(20000, ssd36Bounded(a, b, 15000));  // the last group never stops

    const uint8_t q[36] = {};
    int32_t index = 7, distance = 7;
    float ratio = 7.f;
    // SSD 23 = 9+9+4+1 and 30 = 25+4+1: 23 * 30 >= 30 * 23 rejects.
    std::vector<FtPoint> refs = {pointWith({5, 2, 1}), pointWith({3, 3, 2, 1})};
    EXPECT_EQ(0, findNearestDescriptor(&index, &distance, &ratio, q, refs.data(), 2));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(-1, distance);
    EXPECT_EQ(-1.f, ratio);
    refs[1] = pointWith({3, 3, 2});  // 22
    EXPECT_EQ(0, findNearestDescriptor(&index, &distance, &ratio, q, refs.data(), 2));
    EXPECT_EQ(1, index);
    EXPECT_EQ(22, distance);
    EXPECT_FLOAT_EQ(22.f / 30.f, ratio);
    // One candidate or two equal ones: no match.
    EXPECT_EQ(0, findNearestDescriptor(&index, &distance, &ratio, q, refs.data() + 1, 1));
    EXPECT_EQ(-1, index);
    refs[0] = refs[1];
    EXPECT_EQ(0, findNearestDescriptor(&index, &distance, &ratio, q, refs.data(), 2));
    EXPECT_EQ(-1, index);

    EXPECT_EQ(4, findNearestDescriptor(nullptr, &distance, &ratio, q, refs.data(), 2));
    EXPECT_EQ(4, findNearestDescriptor(&index, nullptr, &ratio, q, refs.data(), 2));
    EXPECT_EQ(4, findNearestDescriptor(&index, &distance, &ratio, nullptr, refs.data(), 2));
    EXPECT_EQ(4, findNearestDescriptor(&index, &distance, &ratio, q, nullptr, 2));
}

TEST(VisionMatching, NearestDescriptorEqualsTheExhaustiveSearch)
{
    std::mt19937 rng(5);
    // Round 0 spreads 300 references over 50 bases, about six each. The later rounds crowd them
    // onto 5 bases, about sixty each, where the runner-up tends to be close and more queries are
    // rejected, so a minimum of matches is asked for in round 0 alone.
    for (int round = 0; round < 3; ++round) {
        const std::vector<FtPoint> bases = randomPoints(round == 0 ? 50 : 5, rng);
        const std::vector<FtPoint> refs = clusteredPoints(300, rng, bases);
        const std::vector<FtPoint> queries = clusteredPoints(100, rng, bases);
        int found = 0;
        for (const FtPoint& q : queries) {
            int32_t ei, ed, ai, ad;
            float er, ar;
            bruteNearest(q.d, refs, ei, ed, er);
            // ai, ad and ar start uninitialised, so a failed call has to end the test before they
            // are read.
            ASSERT_EQ(0, findNearestDescriptor(&ai, &ad, &ar, q.d, refs.data(), int32_t(refs.size())));
            EXPECT_EQ(ei, ai);
            EXPECT_EQ(ed, ad);
            EXPECT_EQ(er, ar);
            found += ai >= 0;
        }
        if (round == 0) {
            EXPECT_GT(found, 20);
        }
    }
}

// The result points into the vectors, so they must outlive the job and must not be resized before
// it. The match capacities are the sizes of ma and mb, and the ratio is 23/30 as a float.
MatchDescriptorsArgs argsFor(std::vector<FtMatch>& ma, std::vector<FtMatch>& mb, const std::vector<FtPoint>& qa,
                             const std::vector<FtPoint>& ra, const std::vector<FtPoint>& qb,
                             const std::vector<FtPoint>& rb)
{
    return MatchDescriptorsArgs{ma.data(), int32_t(ma.size()), mb.data(), int32_t(mb.size()),
                                qa.data(), int32_t(qa.size()), ra.data(), int32_t(ra.size()),
                                qb.data(), int32_t(qb.size()), rb.data(), int32_t(rb.size()),
                                0.76666665f};
}

TEST(VisionMatching, MatchDescriptorsEqualsPerQueryNearestSearch)
{
    std::mt19937 rng(8);
    const std::vector<FtPoint> bases = randomPoints(80, rng);
    const std::vector<FtPoint> ra = clusteredPoints(400, rng, bases), rb = clusteredPoints(250, rng, bases);
    // 512 queries is the largest count accepted. With room for 1000 matches per class, nothing is
    // cut off in this test.
    const std::vector<FtPoint> qa = clusteredPoints(512, rng, bases), qb = clusteredPoints(200, rng, bases);
    std::vector<FtMatch> ma(1000), mb(1000);
    for (float threshold : {0.76666665f, 0.5f}) {
        MatchDescriptorsArgs args = argsFor(ma, mb, qa, ra, qb, rb);
        args.ratioThreshold = threshold;
        ASSERT_EQ(0, matchDescriptors(args));
        int32_t na = -1, nb = -1;
        ASSERT_EQ(0, getMatchCounts(&na, &nb));
        for (int cls = 0; cls < 2; ++cls) {
            const auto& q = cls ? qb : qa;
            const auto& r = cls ? rb : ra;
            const auto& m = cls ? mb : ma;
            int32_t count = 0;
            for (size_t i = 0; i < q.size(); ++i) {
                int32_t index, distance;
                float ratio;
                bruteNearest(q[i].d, r, index, distance, ratio);
                // bruteNearest has already applied the 23/30 limit, so the threshold 0.5 can only
                // narrow the result. A ratio equal to the threshold is dropped.
                if (index < 0 || !(threshold > ratio)) continue;
                // Checked before the read, because entries from the reported count onwards do not
                // belong to this job. Matches stand packed in query order, c being the query index
                // and r the reference index.
                ASSERT_LT(count, cls ? nb : na);
                EXPECT_EQ(index, m[size_t(count)].r);
                EXPECT_EQ(int(i), m[size_t(count)].c);
                ++count;
            }
            EXPECT_EQ(count, cls ? nb : na);
            EXPECT_GT(count, 10);
        }
    }
    // Count B is optional.
    int32_t na = -1;
    // No new job ran since the counts were last read, so this also shows that reading does not
    // clear them.
    EXPECT_EQ(0, getMatchCounts(&na, nullptr));
    EXPECT_GT(na, 0);
}

TEST(VisionMatching, LimitsAndCapacity)
{
    std::mt19937 rng(9);
    const std::vector<FtPoint> refs = randomPoints(10, rng);
    std::vector<FtPoint> queries(refs.begin(), refs.begin() + 5);  // five exact copies: five good matches
    std::vector<FtMatch> ma(3), mb(3);
    std::vector<FtPoint> none;
    // Five queries match but ma has room for three, so the count stops at 3 and the earliest
    // queries are kept. Class B has no queries, which is allowed and gives 0.
    MatchDescriptorsArgs args = argsFor(ma, mb, queries, refs, none, refs);
    ASSERT_EQ(0, matchDescriptors(args));
    int32_t na = -1, nb = -1;
    getMatchCounts(&na, &nb);
    EXPECT_EQ(3, na);
    EXPECT_EQ(0, nb);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(k, ma[size_t(k)].r);
        EXPECT_EQ(k, ma[size_t(k)].c);
    }

    // Out-of-range arguments: 2, the counters unchanged.
    std::vector<FtPoint> tooMany(513);
    struct Case {
        const char* name;
        void (*mutate)(MatchDescriptorsArgs&);
    } cases[] = {
        {"queries A 513", [](MatchDescriptorsArgs& a) { a.queryCountA = 513; }},
        {"queries B 513", [](MatchDescriptorsArgs& a) { a.queryCountB = 513; }},
        {"references A 65535", [](MatchDescriptorsArgs& a) { a.referenceCountA = 65535; }},
        {"references B 65535", [](MatchDescriptorsArgs& a) { a.referenceCountB = 65535; }},
        {"capacity A 65535", [](MatchDescriptorsArgs& a) { a.capacityA = 65535; }},
        {"capacity B 65535", [](MatchDescriptorsArgs& a) { a.capacityB = 65535; }},
    };
    for (const Case& c : cases) {
        MatchDescriptorsArgs bad = argsFor(ma, mb, tooMany, refs, none, refs);
        // argsFor set this count to 513, which would be refused by itself. At 0, the value changed
        // by the case is the only one out of range.
        bad.queryCountA = 0;
        c.mutate(bad);
        EXPECT_EQ(2, matchDescriptors(bad)) << c.name;
        getMatchCounts(&na, &nb);
        EXPECT_EQ(3, na) << c.name;
    }
    args.queryCountA = 512;
    std::vector<FtPoint> full(512, refs[0]);
    // The pointer has to change along with the count, since 512 would run past the end of the five
    // original queries.
    args.queriesA = full.data();
    EXPECT_EQ(0, matchDescriptors(args));
    EXPECT_EQ(38520, acceleratorRatioThreshold(0.76666665f));
}

// A stand-in accelerator that records what it is handed.
struct FakeAccelerator {
    // Static, because the accelerator table is filled with plain functions that have no object
    // behind them. kicked gets a ratioThreshold of 0 as a filler; the ratio arrives as the integer
    // th and is kept in thD.
    static MatchDescriptorsArgs kicked;
    static int32_t thD;
    static int waits;
    static void kick(FtMatch* ma, int32_t maxA, FtMatch* mb, int32_t maxB, const FtPoint* ca, int32_t nca,
                     const FtPoint* ra, int32_t nra, const FtPoint* cb, int32_t ncb, const FtPoint* rb, int32_t nrb,
                     int32_t th)
    {
        kicked = MatchDescriptorsArgs{ma, maxA, mb, maxB, ca, nca, ra, nra, cb, ncb, rb, nrb, 0.f};
        thD = th;
        if (ma && maxA > 0) ma[0] = FtMatch{4, 2, 99};
    }
    static void wait(int32_t* na, int32_t* nb)
    {
        ++waits;
        // The counts are fixed whatever the job was, so the 1 and 0 seen by the test must have
        // come from here.
        if (na) *na = 1;
        if (nb) *nb = 0;
    }
};
MatchDescriptorsArgs FakeAccelerator::kicked;
int32_t FakeAccelerator::thD = 0;
int FakeAccelerator::waits = 0;

TEST(VisionMatching, ActiveAcceleratorTakesTheJob)
{
    static const AccMatching fake = {FakeAccelerator::kick, FakeAccelerator::wait};
    std::mt19937 rng(10);
    const std::vector<FtPoint> refs = randomPoints(20, rng), queries = randomPoints(7, rng);
    std::vector<FtMatch> ma(5), mb(5);
    // The setting is global and would stay in force for later tests. Only EXPECT checks stand
    // between here and the reset, so the reset is reached even if one of them fails.
    setAccMatching(&fake);
    MatchDescriptorsArgs args = argsFor(ma, mb, queries, refs, queries, refs);
    EXPECT_EQ(0, matchDescriptors(args));
    int32_t na = -1, nb = -1;
    EXPECT_EQ(0, getMatchCounts(&na, &nb));
    // Limits still hold before the accelerator is asked.
    args.queryCountB = 600;
    EXPECT_EQ(2, matchDescriptors(args));
    setAccMatching(nullptr);
    EXPECT_EQ(38520, FakeAccelerator::thD);
    EXPECT_EQ(ma.data(), FakeAccelerator::kicked.matchesA);
    EXPECT_EQ(7, FakeAccelerator::kicked.queryCountA);
    EXPECT_EQ(20, FakeAccelerator::kicked.referenceCountB);
    EXPECT_EQ(1, FakeAccelerator::waits);
    EXPECT_EQ(1, na);
    EXPECT_EQ(0, nb);
    EXPECT_EQ(4, ma[0].r);
}

}  // namespace
