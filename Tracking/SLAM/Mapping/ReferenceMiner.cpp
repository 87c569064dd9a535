/*
 * Gives the reference miner its default limits and its descriptor engine.
 */
#include "Tracking/SLAM/Mapping/ReferenceMiner.h"

namespace trelvo {
namespace tracking {

// Angles are in radians: 0.0872664675 is 5 degrees, 0.004363323 is 0.25 degrees.
ReferenceMinerSettings::ReferenceMinerSettings()
    : minRayCosine(static_cast<float>(std::cos(0.0872664675))), patchWidth(8.f), patchHeight(8.f),
      minCorrelation(0.9f), minParallaxSine(static_cast<float>(std::sin(0.004363323))), maxPointsPerRound(50)
{
}

ReferenceMiner::ReferenceMiner() : descriptorExtractor(createDescriptorExtractor(3)) {}

ReferenceMiner::~ReferenceMiner() { features.clear(); }

}  // namespace tracking
}  // namespace trelvo
