#ifndef TRELVO_TRACKING_FEATURES_FEATUREKEYPOINT_H
#define TRELVO_TRACKING_FEATURES_FEATUREKEYPOINT_H

#include <cstdint>

namespace trelvo {
namespace tracking {

// One detected corner on its way to a feature: position (full-resolution
// pixels, or level pixels once split by level), orientation bin, level and
// FAST polarity.
struct FeatureKeypoint {
    float x;
    float y;
    uint8_t orientation;
    int32_t level;
    uint8_t polarity;
};

}  // namespace tracking
}  // namespace trelvo

#endif
