#ifndef TRELVO_TRACKING_FEATURES_FEATUREMATCHER_H
#define TRELVO_TRACKING_FEATURES_FEATUREMATCHER_H

// Matches camera (query) features against reference features within each
// polarity, into a preallocated pool of 1000 matches. Through the vision
// accelerator when one is active, through the list-matching kernels
// otherwise. One thread at a time.

#include <cstdint>
#include <vector>

#include "Tracking/Features/DescriptorMatching.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureMatch.h"
#include "TrelvoVisionLib/VisionFeatureRecords.h"

namespace trelvo {
namespace tracking {

class FeatureMatcher {
public:
    static constexpr int32_t MAX_MATCHES = 1000;
    // Per polarity on the accelerator path.
    static constexpr int32_t MAX_ACC_QUERIES = 512;
    static constexpr int32_t MAX_ACC_REFERENCES = 65534;

    FeatureMatcher();
    ~FeatureMatcher();
    FeatureMatcher(const FeatureMatcher&) = delete;
    FeatureMatcher& operator=(const FeatureMatcher&) = delete;

    // Drops the matches held (the pool stays).
    void clear() { count = 0; }
    // false when 1000 matches are held.
    bool addMatch(const Feature2D& query, const Feature2D* reference, float ratio);

    // Appends the matches of query against reference, polarity true first.
    // The method is chosen from the reference descriptor type (4 Hamming, 1 to
    // 3 squared distances); the argument is not used. Returns count.
    int32_t match(const FeatureContainer<Feature2D>& reference, const FeatureContainer<Feature2D>& query,
                  int32_t method = DM_AUTO);

    // The two paths, for callers that must pick one.
    int32_t matchSoftware(const FeatureContainer<Feature2D>& reference, const FeatureContainer<Feature2D>& query);
    // Falls back to the software path when a work buffer is missing.
    int32_t matchAccelerated(const FeatureContainer<Feature2D>& reference,
                             const FeatureContainer<Feature2D>& query);

    // All six accelerator work buffers were allocated.
    bool hasWorkBuffers() const;

    int32_t count;
    Match<Feature2D>* matches[MAX_MATCHES];
    Match<Feature2D>* pool;

    // Per matching call: descriptors and feature indices by polarity.
    DescriptorList queryDescriptorsTrue;
    std::vector<int32_t> queryIndicesTrue;
    DescriptorList queryDescriptorsFalse;
    std::vector<int32_t> queryIndicesFalse;
    DescriptorList referenceDescriptorsTrue;
    std::vector<int32_t> referenceIndicesTrue;
    DescriptorList referenceDescriptorsFalse;
    std::vector<int32_t> referenceIndicesFalse;

    // Accelerator work buffers.
    vision::FtPoint* referencePointsTrue;
    vision::FtPoint* referencePointsFalse;
    vision::FtPoint* queryPointsTrue;
    vision::FtPoint* queryPointsFalse;
    vision::FtMatch* accMatchesA;
    vision::FtMatch* accMatchesB;
    int32_t referenceCountTrue;
    int32_t referenceCountFalse;
    int32_t queryCountTrue;
    int32_t queryCountFalse;

private:
    void appendKernelMatches(const DescriptorMatches& results, const FeatureContainer<Feature2D>& reference,
                             const FeatureContainer<Feature2D>& query, const std::vector<int32_t>& queryIndices,
                             const std::vector<int32_t>& referenceIndices);
    DescriptorMatches m_results;
};

// Keeps, of the matches that share one query feature (the same level and
// image position), only the best-ranked (lowest weight; the first of equal
// weights); the survivors keep their order.
void keepBestMatchPerQueryFeature(std::vector<ICorrespondence*>& matches);

}  // namespace tracking
}  // namespace trelvo

#endif
