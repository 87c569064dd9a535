/*
 * Compares the matching kernels with an exhaustive search. For each descriptor of the second list
 * a kernel looks for the nearest and next nearest in the first list and keeps the pair only if
 * best * a < next * b, with constants that depend on the distance. Random clustered data exercises
 * the general case through bruteForce, while small hand-made lists pin ties, single candidates and
 * the exact limits of the ratio test. The last test checks which kernel the entry points choose
 * for each type.
 */
#include "Tracking/Features/DescriptorMatching.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "Tracking/Features/DescriptorDistance.h"

using namespace trelvo::tracking;

namespace {

using Owned = std::vector<std::unique_ptr<Descriptor>>;

// The list only borrows the descriptors, so the owning vector must outlive it.
DescriptorList listOf(const Owned& owned)
{
    DescriptorList l;
    for (const auto& d : owned) l.push_back(d.get());
    return l;
}

// Random descriptors in clusters of near-copies, so that best and second-best
// are often close or equal and partial sums often pass the second-best.
Owned clustered(int type, int count, std::mt19937& rng, const std::vector<std::vector<uint8_t>>& bases)
{
    Owned out;
    std::uniform_int_distribution<int> pick(0, int(bases.size()) - 1), delta(-3, 3), byte(0, 255), coin(0, 3);
    const int len = descriptorLength(type);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Descriptor> d(createDescriptor(type));
        const std::vector<uint8_t>& base = bases[size_t(pick(rng))];
        for (int k = 0; k < len; ++k) {
            // About one byte in four moves by up to 3, and for type 4 about one in four also has a
            // bit flipped.
            int v = base[size_t(k)];
            if (coin(rng) == 0) v += delta(rng);
            if (coin(rng) == 0 && type == 4) v ^= 1 << (k % 8);
            // Clamping keeps near-copies near: without it 254 + 3 would wrap to 1 and add a large
            // difference.
            d->data()[k] = uint8_t(std::min(255, std::max(0, v)));
        }
        // Copies of the same base at indices 5, 22, 39 and so on give exact ties, and distance 0
        // between the lists. The base holds 64 bytes, enough for any type.
        if (i % 17 == 5) {  // an exact duplicate of a base
            d->setData(base.data());
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<std::vector<uint8_t>> randomBases(int n, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::vector<uint8_t>> b(size_t(n), std::vector<uint8_t>(64));
    for (auto& v : b)
        for (auto& x : v) x = uint8_t(byte(rng));
    return b;
}

// The reference distances share one signature so that KernelCase can hold any of them; the triplet
// and Hamming versions ignore the length and use 36 and 64 bytes.
int32_t fullSad(const uint8_t* a, const uint8_t* b, int n)
{
    int32_t s = 0;
    for (int k = 0; k < n; ++k) s += std::abs(int(a[k]) - int(b[k]));
    return s;
}
int32_t fullSsd(const uint8_t* a, const uint8_t* b, int n)
{
    int32_t s = 0;
    for (int k = 0; k < n; ++k) s += (int(a[k]) - int(b[k])) * (int(a[k]) - int(b[k]));
    return s;
}
int32_t fullTriplets(const uint8_t* a, const uint8_t* b, int)
{
    int32_t s = 0;
    for (int t = 0; t < 36; t += 3) {
        const int e0 = a[t] - b[t], e1 = a[t + 1] - b[t + 1], e2 = a[t + 2] - b[t + 2];
        s += e0 * e0 + e1 * e1 + e2 * e2 + (e0 + e1 + e2) * (e0 + e1 + e2);
    }
    return s;
}
int32_t fullHamming(const uint8_t* a, const uint8_t* b, int)
{
    int32_t s = 0;
    for (int k = 0; k < 64; ++k) s += __builtin_popcount(unsigned(a[k] ^ b[k]));
    return s;
}

// Exhaustive reference: full distances, then the kernels' selection rule.
DescriptorMatches bruteForce(const DescriptorList& first, const DescriptorList& second,
                             int32_t (*distance)(const uint8_t*, const uint8_t*, int), int bytes, int64_t a,
                             int64_t b)
{
    DescriptorMatches out;
    for (size_t j = 0; j < second.size(); ++j) {
        // INT32_MAX stands for no candidate yet. If next still has that value at the end, there
        // was no second candidate to compare with and the pair is dropped.
        int32_t best = INT32_MAX, next = INT32_MAX, index = -1;
        for (size_t i = 0; i < first.size(); ++i) {
            const int32_t d = distance(second[j]->data(), first[i]->data(), bytes);
            // The comparison is strict, so among equal distances the lowest index stays best and
            // the later one becomes next.
            if (d < best) {
                next = best;
                best = d;
                index = int32_t(i);
            } else if (d < next) {
                next = d;
            }
        }
        // The 64-bit constants widen the products, and the strict test rejects two zero distances
        // because 0 < 0 is false. Results come out in order of j with at most one per j, the order
        // expectSame relies on.
        if (index != -1 && next != INT32_MAX && best * a < next * b)
            out.push_back({index, int32_t(j), float(best) / float(next)});
    }
    return out;
}

// The constants a and b state the largest allowed ratio as b / a: 76 / 89 is about 0.854 for
// absolute, 23 / 30 about 0.767 for squared and 25 / 30 about 0.833 for Hamming distances.
struct KernelCase {
    const char* name;
    MatchingKernel kernel;
    int type;
    int bytes;
    int32_t (*distance)(const uint8_t*, const uint8_t*, int);
    int64_t a, b;
};

// Both Hamming kernels face the same reference, so they must also agree with each other.
const KernelCase kKernels[] = {
    {"sad36", matchBySad36, 3, 36, fullSad, 89, 76},          {"ssd36", matchBySsd36, 3, 36, fullSsd, 30, 23},
    {"dist36A", matchByDistance36A, 2, 36, fullTriplets, 30, 23}, {"ssd48", matchBySsd48, 1, 48, fullSsd, 30, 23},
    {"sad48", matchBySad48, 1, 48, fullSad, 89, 76},          {"ham512", matchByHamming512, 4, 64, fullHamming, 30, 25},
    {"ham512portable", matchByHamming512Portable, 4, 64, fullHamming, 30, 25},
};

// The size check must be fatal, since the loop indexes both lists. Ratios are compared exactly, so
// a kernel has to divide the two distances as floats just as bruteForce does.
void expectSame(const DescriptorMatches& expected, const DescriptorMatches& actual, const char* name)
{
    ASSERT_EQ(expected.size(), actual.size()) << name;
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(expected[k].firstIndex, actual[k].firstIndex) << name << " " << k;
        EXPECT_EQ(expected[k].secondIndex, actual[k].secondIndex) << name << " " << k;
        EXPECT_EQ(expected[k].ratio, actual[k].ratio) << name << " " << k;
    }
}

TEST(DescriptorDistance, PinnedValues)
{
    uint8_t a[64] = {}, b[64] = {};
    a[0] = 100;
    a[35] = 100;
    EXPECT_EQ(10000, descriptorDistance(a, b, 5000, DM_SSD, 3));   // stops after the first group
    EXPECT_EQ(20000, descriptorDistance(a, b, 30000, DM_SSD, 3));  // full sum
    EXPECT_EQ(200, descriptorDistance(a, b, 0, DM_SAD, 3));
    EXPECT_EQ(200, descriptorDistance(a, b, 0, DM_SAD, 1));
    EXPECT_EQ(10000, descriptorDistance(a, b, 10, DM_SSD, 1));
    EXPECT_EQ(20000, descriptorDistance(a, b, INT32_MAX, DM_SSD, 1));

    uint8_t c[64], d[64];
    for (int k = 0; k < 64; ++k) {
        c[k] = uint8_t(k * 37 + 11);
        // The complement differs in each of the 64 * 8 = 512 bits, the largest possible distance.
        d[k] = uint8_t(~c[k]);
    }
    EXPECT_EQ(512, descriptorDistance(c, d, 0, DM_HAMMING, 4));
    EXPECT_EQ(512, hammingDistance512(c, d));
    EXPECT_EQ(0, hammingDistance512(c, c));

    const uint8_t t1[3] = {1, 1, 1}, t0[3] = {0, 0, 0};
    EXPECT_EQ(12, tripletDistance(t1, t0));
    uint8_t e[36] = {}, z[36] = {};
    e[0] = e[1] = e[2] = 1;
    EXPECT_EQ(12, descriptorDistance(e, z, INT32_MAX, DM_SSD, 2));
    // Type 2 stops after the first triplet that passes the bound.
    e[3] = 10;
    e[30] = 10;
    EXPECT_EQ(12 + 200, descriptorDistance(e, z, 100, DM_SSD, 2));
    EXPECT_EQ(12 + 400, descriptorDistance(e, z, 1000, DM_SSD, 2));

    // These cover unknown methods, types on either side of 1 to 4, and known values that do not go
    // together.
    struct Invalid {
        int method, type;
    } invalid[] = {{DM_SSD, 4}, {5, 3}, {DM_NONE, 3}, {DM_AUTO, 1}, {DM_HAMMING, 1}, {DM_HAMMING, 2},
                   {DM_HAMMING, 3}, {DM_SAD, 4}, {DM_SSD, 0}, {DM_SSD, 5}};
    for (const Invalid& c2 : invalid)
        EXPECT_EQ(-1, descriptorDistance(c, d, 0, c2.method, c2.type)) << c2.method << " " << c2.type;
}

TEST(DescriptorMatching, KernelsEqualTheExhaustiveReference)
{
    std::mt19937 rng(17);
    for (const KernelCase& k : kKernels) {
        for (int round = 0; round < 4; ++round) {
            // The first round draws from 40 bases so that clear winners exist. With only 6 bases
            // many candidates are near-copies of each other and the ratio test rejects more often.
            const auto bases = randomBases(round == 0 ? 40 : 6, rng);
            // Lengths 90 to 93 give each remainder modulo 4.
            const Owned first = clustered(k.type, 90 + round, rng, bases);
            const Owned second = clustered(k.type, 70, rng, bases);
            DescriptorMatches actual;
            k.kernel(actual, listOf(first), listOf(second));
            const DescriptorMatches expected = bruteForce(listOf(first), listOf(second), k.distance, k.bytes, k.a, k.b);
            expectSame(expected, actual, k.name);
            // Guards against two empty results passing as equal.
            if (round == 0) {
                EXPECT_FALSE(expected.empty()) << k.name;
            }
        }
    }
}

TEST(DescriptorMatching, SingleCandidatesAndTiesNeverMatch)
{
    for (const KernelCase& k : kKernels) {
        Owned first, second;
        // The expected results depend on new descriptors being zero, since only a few bytes are
        // set here.
        for (int i = 0; i < 3; ++i) first.emplace_back(createDescriptor(k.type));
        second.emplace_back(createDescriptor(k.type));
        first[1]->data()[0] = 200;
        first[2]->data()[0] = 200;  // first[1] and first[2] tie
        second[0]->data()[0] = 200;
        DescriptorMatches r;
        const DescriptorList all = listOf(first);
        k.kernel(r, all, listOf(second));
        EXPECT_TRUE(r.empty()) << k.name << " tie";
        // The lone candidate is an exact copy, yet without a second distance there is no ratio to
        // test.
        k.kernel(r, DescriptorList{all[1]}, listOf(second));
        EXPECT_TRUE(r.empty()) << k.name << " single";
        // With the tie broken the exact copy matches at ratio 0.
        first[2]->data()[1] = 120;
        first[2]->data()[5] = 130;
        k.kernel(r, all, listOf(second));
        ASSERT_EQ(1u, r.size()) << k.name;
        EXPECT_EQ(1, r[0].firstIndex);
        EXPECT_EQ(0, r[0].secondIndex);
        EXPECT_EQ(0.f, r[0].ratio);
        // The result still holds the match from the call before, so this also shows that the
        // kernel clears it.
        k.kernel(r, DescriptorList{}, listOf(second));
        EXPECT_TRUE(r.empty());
    }
}

TEST(DescriptorMatching, RatioConstantsAtTheirBoundary)
{
    // Squared distances 23 vs 30 (23 * 30 = 30 * 23) reject, 22 vs 30 accept;
    // absolute 76 vs 89 reject, 75 accept; Hamming 25 vs 30 reject, 24 accept.
    struct Case {
        MatchingKernel kernel;
        int type;
        // Byte k of the best and of the second candidate.
        std::vector<uint8_t> best, second;
        bool accepted;
    };
    auto bytes = [](std::initializer_list<int> v) {
        std::vector<uint8_t> out;
        for (int x : v) out.push_back(uint8_t(x));
        return out;
    };
    // The query stays zero, so the listed bytes are themselves the differences. For Hamming, three
    // bytes of 255 make 24 bits; adding 1 gives 25 and adding 63 gives 30, and 25 * 30 = 30 * 25
    // is not strictly less.
    const Case cases[] = {
        // SSD 23 = 9 + 9 + 4 + 1; 30 = 25 + 4 + 1; 22 = 9 + 9 + 4.
        {matchBySsd36, 3, bytes({3, 3, 2, 1}), bytes({5, 2, 1}), false},
        {matchBySsd36, 3, bytes({3, 3, 2}), bytes({5, 2, 1}), true},
        {matchBySsd48, 1, bytes({3, 3, 2, 1}), bytes({5, 2, 1}), false},
        {matchBySsd48, 1, bytes({3, 3, 2}), bytes({5, 2, 1}), true},
        {matchBySad36, 3, bytes({76}), bytes({89}), false},
        {matchBySad36, 3, bytes({75}), bytes({89}), true},
        {matchBySad48, 1, bytes({76}), bytes({89}), false},
        {matchBySad48, 1, bytes({75}), bytes({89}), true},
        {matchByHamming512, 4, bytes({255, 255, 255, 1}), bytes({255, 255, 255, 63}), false},
        {matchByHamming512, 4, bytes({255, 255, 255}), bytes({255, 255, 255, 63}), true},
    };
    for (const Case& c : cases) {
        Owned first, second;
        first.emplace_back(createDescriptor(c.type));
        first.emplace_back(createDescriptor(c.type));
        second.emplace_back(createDescriptor(c.type));
        for (size_t k = 0; k < c.best.size(); ++k) first[0]->data()[k] = c.best[k];
        for (size_t k = 0; k < c.second.size(); ++k) first[1]->data()[k] = c.second[k];
        DescriptorMatches r;
        c.kernel(r, listOf(first), listOf(second));
        EXPECT_EQ(c.accepted, r.size() == 1) << c.type << " " << int(c.best[0]);
    }
    // Triplet distances: two (1, 1, 1) triplets (24) against three (36).
    Owned first, second;
    for (int i = 0; i < 2; ++i) first.emplace_back(createDescriptor(2));
    second.emplace_back(createDescriptor(2));
    for (int k = 0; k < 6; ++k) first[0]->data()[k] = 1;  // 24
    // 24 * 30 = 720 lies below 36 * 23 = 828, so the pair is accepted.
    for (int k = 0; k < 9; ++k) first[1]->data()[k] = 1;  // 36: 24 * 30 < 36 * 23
    DescriptorMatches r;
    matchByDistance36A(r, listOf(first), listOf(second));
    ASSERT_EQ(1u, r.size());
    EXPECT_FLOAT_EQ(24.f / 36.f, r[0].ratio);
}

TEST(DescriptorMatching, EntryPointsSelectTheKernelByType)
{
    std::mt19937 rng(3);
    for (int type : {1, 2, 3, 4}) {
        const auto bases = randomBases(30, rng);
        const Owned first = clustered(type, 50, rng, bases);
        const Owned second = clustered(type, 40, rng, bases);
        DescriptorMatches sad, ham, expected;
        matchDescriptorsSad(sad, listOf(first), listOf(second));
        matchDescriptorsHamming(ham, listOf(first), listOf(second));
        // Types 2 and 3 share the 36-byte absolute kernel. For type 4 expected stays empty, as no
        // absolute distance exists for it.
        if (type == 1) matchBySad48(expected, listOf(first), listOf(second));
        if (type == 2 || type == 3) matchBySad36(expected, listOf(first), listOf(second));
        expectSame(expected, sad, "sad");
        if (type != 4) {
            EXPECT_FALSE(sad.empty()) << type;
        }
        if (type == 4) {
            EXPECT_TRUE(sad.empty());
            matchByHamming512(expected, listOf(first), listOf(second));
            EXPECT_FALSE(expected.empty());
        } else {
            // For types 1 to 3 the Hamming entry point must return nothing, so the matches left
            // from the absolute check are cleared first.
            expected.clear();
        }
        expectSame(expected, ham, "hamming");
        // An empty second list clears the result.
        matchDescriptorsSad(sad, listOf(first), DescriptorList{});
        matchDescriptorsHamming(ham, listOf(first), DescriptorList{});
        EXPECT_TRUE(sad.empty());
        EXPECT_TRUE(ham.empty());
    }
    // A method and type without a kernel give a null pointer, which a caller has to test before
    // the call.
    EXPECT_EQ(nullptr, matchingKernelFor(DM_SAD, 2));
    EXPECT_EQ(nullptr, matchingKernelFor(DM_HAMMING, 3));
    EXPECT_EQ(nullptr, matchingKernelFor(DM_NONE, 3));
    EXPECT_EQ(&matchByDistance36A, matchingKernelFor(DM_SSD, 2));
}

}  // namespace
