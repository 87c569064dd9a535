#ifndef TRELVO_TRACKING_EDGEBASED_SNAPPINGOPTIONS_H
#define TRELVO_TRACKING_EDGEBASED_SNAPPINGOPTIONS_H

// Names of the edge-snapping options (optimisation, weighting and matching
// methods, debug rendering) and their indices. Names are lower-cased first.

#include <cstdint>
#include <string>

namespace trelvo {
namespace tracking {

// Debug rendering bits.
enum : int32_t {
    KX_DEBUG_DRAW_MODEL = 1,
    KX_DEBUG_DRAW_SEARCH_LINES = 2,
    KX_DEBUG_DRAW_CANDIDATES = 4,
    KX_DEBUG_DRAW_EMPTY_SEARCH_LINES = 8,
    KX_DEBUG_DRAW_CONTROL_POINTS = 16,
    KX_DEBUG_DRAW_TESTED_STATES = 32,
    KX_DEBUG_DRAW_OCTREE_BOXES = 64,
};

int32_t stringToOptimizationMethod(const std::string& name);
std::string optimizationMethodToString(int32_t index);
int32_t stringToWeightingMethod(const std::string& name);
std::string weightingMethodToString(int32_t index);
int32_t stringToMatchingMethod(const std::string& name);
std::string matchingMethodToString(int32_t index);
int32_t stringToDebugRendering(const std::string& name);
std::string debugRenderingToString(int32_t flags);

}  // namespace tracking
}  // namespace trelvo

#endif
