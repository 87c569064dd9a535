/*
 * Translates option names of edge snapping to numbers and back. Names are compared in lower case
 * against fixed tables; in three of them the position is the number itself, while the debug modes
 * store a flag value. An unknown name or number is reported and replaced by a default or an empty
 * string, so the return value alone does not tell a caller that a name was wrong.
 */
#include "Tracking/EdgeBased/Snapping/SnappingOptions.h"

#include <cstdio>

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"

namespace trelvo {
namespace tracking {

namespace {

// The position is the returned value, so entries must keep their order, stay lower case and agree
// in number with the range check in optimizationMethodToString().
const char* const OPTIMIZATION[] = {"p2p",         "p2p_bdir",        "p23dl_arho",    "p23dl_arho_oacos",
                                    "p23dl_sdxdy", "p23dl_sdxdy_2dl", "p23dl_arho_2d", "p23dl_arho_bdir"};
const char* const WEIGHTING[] = {"beaton_tukey", "no_weighting", "huber", "cauchy"};
const char* const MATCHING[] = {"point_magnitude_based", "point_angle_based", "point_magnitude_angle_based"};
struct DebugName {
    const char* name;
    int32_t flags;
};
// The values are bit sums, 7 = 1 + 2 + 4 and 49 = 1 + 16 + 32 for example, and each mode except
// off includes the value 1.
const DebugName DEBUG_RENDERING[] = {{"off", 0},     {"model", 1},   {"normals_and_matches", 7}, {"normals", 11},
                                     {"points", 17}, {"points_tested", 49}, {"bounding_boxes", 65}};

template <size_t N>
int32_t find(const char* const (&names)[N], const std::string& lower) {
    for (size_t i = 0; i < N; ++i)
        if (lower == names[i]) return int32_t(i);
    // -1 marks no match; the callers turn it into their default.
    return -1;
}

void toStandardError(const std::string& text) {
    std::fputs(text.c_str(), stderr);
}

}  // namespace

int32_t stringToOptimizationMethod(const std::string& name) {
    const int32_t i = find(OPTIMIZATION, common::toLower(name));
    if (i >= 0) return i;
    toStandardError("Optimization method '" + name + "' unknown. Default to KX_EBS_OPT_P2P.\n");
    return 0;
}

std::string optimizationMethodToString(int32_t index) {
    if (index >= 0 && index < 8) return OPTIMIZATION[index];
    toStandardError("Optimization method '" + std::to_string(index) + "' unknown.\n");
    return "";
}

int32_t stringToWeightingMethod(const std::string& name) {
    const int32_t i = find(WEIGHTING, common::toLower(name));
    if (i >= 0) return i;
    toStandardError("Weighting method '" + name + "' unknown. Default to KX_EBS_BEATON_TUKEY.\n");
    return 0;
}

std::string weightingMethodToString(int32_t index) {
    if (index >= 0 && index < 4) return WEIGHTING[index];
    toStandardError("Weighting method '" + std::to_string(index) + "' unknown.\n");
    return "";
}

int32_t stringToMatchingMethod(const std::string& name) {
    const std::string lower = common::toLower(name);
    // The name default gives 0, the first method, whereas an unknown name falls back to 1.
    if (lower == "default") return 0;
    const int32_t i = find(MATCHING, lower);
    if (i >= 0) return i;
    logError("Matching method '%s' unknown. Default to ESM_POINT_BASED_ANGLE_BASED_CORRESPONDENCES.\n", name.c_str());
    return 1;
}

std::string matchingMethodToString(int32_t index) {
    if (index >= 0 && index < 3) return MATCHING[index];
    logError("Matching method '%i' unknown.\n", index);
    return "";
}

int32_t stringToDebugRendering(const std::string& name) {
    const std::string lower = common::toLower(name);
    for (const DebugName& entry : DEBUG_RENDERING)
        if (lower == entry.name) return entry.flags;
    logError("Debug rendering mode '%s' unknown. Default to KX_DEBUG_RENDERING_OFF.", name.c_str());
    return 0;
}

std::string debugRenderingToString(int32_t flags) {
    // Only exact flag values have a name: 17 gives points, but a combination such as 3 gives an
    // empty string.
    for (const DebugName& entry : DEBUG_RENDERING)
        if (flags == entry.flags) return entry.name;
    logError("Debug rendering mode '%i' unknown.", flags);
    return "";
}

}  // namespace tracking
}  // namespace trelvo
