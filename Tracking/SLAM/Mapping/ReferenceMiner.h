#ifndef TRELVO_TRACKING_SLAM_REFERENCEMINER_H
#define TRELVO_TRACKING_SLAM_REFERENCEMINER_H

// The mapper's reference miner: its settings block (corner detector, patch
// warper and the limits of a mining round) and the descriptor engine it
// describes features with. The mapper builds one with itself.

#include <cmath>
#include <memory>
#include <vector>

#include "Tracking/Features/DescriptorExtractor.h"
#include "Tracking/Features/Fast.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/SLAM/PointTracking/PatchWarper.h"

namespace trelvo {
namespace tracking {

struct ReferenceMinerSettings {
    ReferenceMinerSettings();

    Fast detector;
    // Cosine of the smallest angle between two viewing rays of a new point.
    float minRayCosine;
    PatchWarper warper;
    float patchWidth;
    float patchHeight;
    float minCorrelation;
    // Sine of the smallest parallax.
    float minParallaxSine;
    int32_t maxPointsPerRound;
};

class ReferenceMiner
{
public:
    ReferenceMiner();
    virtual ~ReferenceMiner();

    ReferenceMiner(const ReferenceMiner&) = delete;
    ReferenceMiner& operator=(const ReferenceMiner&) = delete;

    const ReferenceMinerSettings& getSettings() const { return settings; }

private:
    std::unique_ptr<DescriptorExtractor> descriptorExtractor;
    ReferenceMinerSettings settings;
    std::vector<Feature2D> features;
};

}  // namespace tracking
}  // namespace trelvo

#endif
