#ifndef TRELVO_TRACKING_FEATURES_FEATUREMATCH_H
#define TRELVO_TRACKING_FEATURES_FEATUREMATCH_H

// One match between a camera feature and a reference feature, usable by the
// pose code as a correspondence: the reference feature's (x, y, 0) is the
// model point, the camera feature's position the image point, the ratio the
// weight and the camera feature's level the identifier.

#include <cstdint>

#include "Tracking/EdgeBased/Snapping/Correspondence.h"
#include "Tracking/Features/Feature.h"

namespace trelvo {
namespace tracking {

template <class F>
class Match : public ICorrespondence {
public:
    Match() : reference(nullptr), ratio(0.f), imageX(0.f), imageY(0.f), level(0) {}

    float getX() const override { return reference->x; }
    float getY() const override { return reference->y; }
    float getZ() const override { return 0.f; }
    float getImageX() const override { return imageX; }
    float getImageY() const override { return imageY; }
    float getWeight() const override { return ratio; }
    int32_t getLevel() const override { return level; }

    // Not owned; valid while the reference container is unchanged.
    const F* reference;
    // Best / second-best distance (lower is better); -1 from the accelerator.
    float ratio;
    float imageX;
    float imageY;
    int32_t level;
};

}  // namespace tracking
}  // namespace trelvo

#endif
