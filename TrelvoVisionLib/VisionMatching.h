#ifndef TRELVO_VISIONLIB_VISIONMATCHING_H
#define TRELVO_VISIONLIB_VISIONMATCHING_H

// Nearest-neighbour matching of 36-byte descriptors held in FtPoint records
// (bytes 0 to 35 of d), by sum of squared differences with a ratio test.
// With an active accelerator matchDescriptors hands the job to it.

#include <cstdint>

#include "TrelvoVisionLib/VisionFeatureRecords.h"

namespace trelvo {
namespace vision {

// Largest capacity and reference count, and largest query count per class.
const int32_t MAX_MATCH_REFERENCES = 65534;
const int32_t MAX_MATCH_QUERIES = 512;

// Squared differences in nine groups of four bytes; after each of the first
// eight groups the bound itself is returned once the sum exceeds it.
int32_t ssd36Bounded(const uint8_t* first, const uint8_t* second, int32_t bound);

// Nearest of count references to the query. All outputs -1 when fewer than
// two references were compared or best * 30 >= second * 23; otherwise the
// index, its distance and best / second. 4 for a null pointer, else 0.
int findNearestDescriptor(int32_t* bestIndex, int32_t* bestDistance, float* ratio, const uint8_t* query,
                          const FtPoint* references, int32_t count);

struct MatchDescriptorsArgs {
    FtMatch* matchesA;
    int32_t capacityA;
    FtMatch* matchesB;
    int32_t capacityB;
    const FtPoint* queriesA;
    int32_t queryCountA;
    const FtPoint* referencesA;
    int32_t referenceCountA;
    const FtPoint* queriesB;
    int32_t queryCountB;
    const FtPoint* referencesB;
    int32_t referenceCountB;
    float ratioThreshold;
};

// Matches every query of each class against the references of its class
// (a match when ratio < threshold, at most capacity per class; r and c are
// written). 2 when a capacity or reference count exceeds 65534 or a query
// count 512, else 0. With an accelerator the call only starts the job.
int matchDescriptors(MatchDescriptorsArgs args);

// Match counts of the last matchDescriptors call (countB may be null).
int getMatchCounts(int32_t* countA, int32_t* countB);

// The ratio threshold as the accelerator receives it: threshold^2 * 65535.
int32_t acceleratorRatioThreshold(float threshold);

}  // namespace vision
}  // namespace trelvo

#endif
