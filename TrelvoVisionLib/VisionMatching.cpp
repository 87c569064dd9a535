/*
 * Finds the closest reference for a descriptor by sum of squared differences and keeps it just
 * when the runner-up is clearly worse. matchDescriptors treats two separate classes of queries,
 * either by handing the job to an active accelerator or by looping here and counting matches in
 * two file-level counters. getMatchCounts then reads those counters or waits for the accelerator,
 * so it belongs after matchDescriptors and under the same accelerator state. The counters are
 * unguarded, so software runs on several threads would mix their counts.
 */
#include "TrelvoVisionLib/VisionMatching.h"

#include <climits>
#include <cstring>

#include "TrelvoVisionLib/VisionAcc.h"
#include "TrelvoVisionLib/VisionDescriptorDistance.h"

namespace trelvo {
namespace vision {

namespace {

// Counters of the last software matching.
int32_t g_countA = 0;
int32_t g_countB = 0;

// The query's 36 bytes, zero-padded to three aligned chunks.
struct alignas(16) Padded36 {
    uint8_t bytes[48];
    explicit Padded36(const uint8_t* d)
    {
        std::memcpy(bytes, d, 36);
        std::memset(bytes + 36, 0, 12);
    }
};

void matchClass(FtMatch* matches, int32_t capacity, const FtPoint* queries, int32_t queryCount,
                const FtPoint* references, int32_t referenceCount, float threshold, int32_t& counter)
{
    for (int32_t i = 0; i < queryCount; ++i) {
        int32_t best = -1, distance = -1;
        float ratio = -1.f;
        findNearestDescriptor(&best, &distance, &ratio, queries[i].d, references, referenceCount);
        // A full or missing output list drops further matches without an error, and a missing
        // reference list leaves best at -1. As the search itself accepts ratios below 23/30, about
        // 0.767, a larger threshold lets through no more.
        if (best == -1 || !(threshold > ratio) || counter >= capacity || !matches) continue;
        // The casts lose nothing, because matchDescriptors limits the counts to 65534 references
        // and 512 queries.
        matches[counter].r = static_cast<uint16_t>(best);
        matches[counter].c = static_cast<uint16_t>(i);
        ++counter;
    }
}

}  // namespace

// The largest sum, 36 * 255^2 = 2340900, fits easily in 32 bits. With a bound of 500 and a running
// sum of 620 after two groups the result is 500, which the caller's strict comparison discards.
int32_t ssd36Bounded(const uint8_t* first, const uint8_t* second, int32_t bound)
{
    int32_t sum = 0;
    for (int g = 0; g < 9; ++g) {
        for (int k = 0; k < 4; ++k) {
            const int32_t d = int32_t(first[4 * g + k]) - int32_t(second[4 * g + k]);
            sum += d * d;
        }
        if (g < 8 && sum > bound) return bound;
    }
    return sum;
}

int findNearestDescriptor(int32_t* bestIndex, int32_t* bestDistance, float* ratio, const uint8_t* query,
                          const FtPoint* references, int32_t count)
{
    if (!bestIndex || !bestDistance || !query || !references) return 4;
    *bestIndex = -1;
    *bestDistance = -1;
    if (ratio) *ratio = -1.f;
    int32_t best = INT32_MAX, second = INT32_MAX, index = -1;
#if defined(__SSE2__)
    // Whole sums: a candidate whose sum exceeds the second-best never changes
    // the outcome, so this selects exactly what the bounded sum selects.
    const Padded36 q(query);
    alignas(16) uint8_t r[48];
    // The last 12 bytes stay zero for all candidates and cancel against the query's padding.
    std::memset(r, 0, sizeof(r));
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(r, references[i].d, 36);
        const int32_t d = dist::horizontalSum(_mm_add_epi32(
            _mm_add_epi32(dist::ssdChunkVector(q.bytes, r), dist::ssdChunkVector(q.bytes + 16, r + 16)),
            dist::ssdChunkVector(q.bytes + 32, r + 32)));
        // The strict comparisons keep the earliest reference on equal distances; a later equal one
        // can become the second-best.
        if (d < second) {
            if (d < best) {
                second = best;
                best = d;
                index = i;
            } else {
                second = d;
            }
        }
    }
#else
    for (int32_t i = 0; i < count; ++i) {
        const int32_t d = ssd36Bounded(query, references[i].d, second);
        if (d < second) {
            if (d < best) {
                second = best;
                best = d;
                index = i;
            } else {
                second = d;
            }
        }
    }
#endif
    // Best 700 with second 1000 passes, 21000 against 23000; best 800 gives 24000 and is refused.
    // Two exact hits are refused as well, 0 >= 0, which also keeps the division below away from
    // zero.
    if (index == -1 || second == INT32_MAX || int64_t(best) * 30 >= int64_t(second) * 23) return 0;
    *bestIndex = index;
    *bestDistance = best;
    if (ratio) *ratio = float(best) / float(second);
    return 0;
}

int32_t acceleratorRatioThreshold(float threshold)
{
    // A threshold of 0.8 gives 0.64 * 65535 = 41942.4 and is sent as 41942.
    return static_cast<int32_t>(double(threshold) * double(threshold) * 65535.0);
}

int matchDescriptors(MatchDescriptorsArgs a)
{
    if (a.capacityA > MAX_MATCH_REFERENCES || a.capacityB > MAX_MATCH_REFERENCES ||
        a.referenceCountA > MAX_MATCH_REFERENCES || a.referenceCountB > MAX_MATCH_REFERENCES ||
        a.queryCountA > MAX_MATCH_QUERIES || a.queryCountB > MAX_MATCH_QUERIES)
        return 2;
    if (const AccMatching* acc = activeAccMatching()) {
        // A class without its lists finds nothing, as on the software path;
        // the accelerator never sees a missing list it would have to read.
        const bool hasA = a.queriesA && a.referencesA, hasB = a.queriesB && a.referencesB;
        acc->kickFtMatching(a.matchesA, a.capacityA, hasB ? a.matchesB : nullptr, a.capacityB, a.queriesA,
                            hasA ? a.queryCountA : 0, a.referencesA, hasA ? a.referenceCountA : 0, a.queriesB,
                            a.queryCountB, a.referencesB, a.referenceCountB,
                            acceleratorRatioThreshold(a.ratioThreshold));
        return 0;
    }
    // Both counters restart here, so a class without queries reports 0; a call refused with code 2
    // leaves the earlier counts standing.
    g_countA = 0;
    g_countB = 0;
    if (a.queriesA)
        matchClass(a.matchesA, a.capacityA, a.queriesA, a.queryCountA, a.referencesA, a.referenceCountA,
                   a.ratioThreshold, g_countA);
    if (a.queriesB)
        matchClass(a.matchesB, a.capacityB, a.queriesB, a.queryCountB, a.referencesB, a.referenceCountB,
                   a.ratioThreshold, g_countB);
    return 0;
}

int getMatchCounts(int32_t* countA, int32_t* countB)
{
    if (const AccMatching* acc = activeAccMatching()) {
        acc->waitFtMatching(countA, countB);
        return 0;
    }
    if (countA) *countA = g_countA;
    if (countB) *countB = g_countB;
    return 0;
}

}  // namespace vision
}  // namespace trelvo
