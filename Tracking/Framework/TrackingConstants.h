#ifndef TRELVO_TRACKING_TRACKINGCONSTANTS_H
#define TRELVO_TRACKING_TRACKINGCONSTANTS_H

// Read-only constants shared by the tracking code. Each source file that
// includes this header holds its own copy, built during static initialisation.

#include <trelvo/Vectors.h>

#include <cmath>
#include <string>

namespace trelvo {
namespace tracking {

// Pyramid level k is level 0 reduced by 1.5^k; levels 0 to 7.

// Takes level-k positions to level 0. Entries are exact powers of 1.5.
static const float PYRAMID_LEVEL_SCALE[8] = {
    1.0f,
    1.5f,
    static_cast<float>(std::pow(1.5, 2)),
    static_cast<float>(std::pow(1.5, 3)),
    static_cast<float>(std::pow(1.5, 4)),
    static_cast<float>(std::pow(1.5, 5)),
    static_cast<float>(std::pow(1.5, 6)),
    static_cast<float>(std::pow(1.5, 7)),
};

// Takes level-0 positions to level k: powers of the float nearest to 2/3,
// taken in double precision (not the float reciprocals of the scale table).
static const float PYRAMID_LEVEL_INVERSE_SCALE[8] = {
    1.0f,
    2.0f / 3.0f,
    static_cast<float>(std::pow(static_cast<double>(2.0f / 3.0f), 2)),
    static_cast<float>(std::pow(static_cast<double>(2.0f / 3.0f), 3)),
    static_cast<float>(std::pow(static_cast<double>(2.0f / 3.0f), 4)),
    static_cast<float>(std::pow(static_cast<double>(2.0f / 3.0f), 5)),
    static_cast<float>(std::pow(static_cast<double>(2.0f / 3.0f), 6)),
    static_cast<float>(std::pow(static_cast<double>(2.0f / 3.0f), 7)),
};

// Squared distances and variances of level k: squares of the scale entries.
static const float PYRAMID_LEVEL_SQUARED_SCALE[8] = {
    PYRAMID_LEVEL_SCALE[0] * PYRAMID_LEVEL_SCALE[0],
    PYRAMID_LEVEL_SCALE[1] * PYRAMID_LEVEL_SCALE[1],
    PYRAMID_LEVEL_SCALE[2] * PYRAMID_LEVEL_SCALE[2],
    PYRAMID_LEVEL_SCALE[3] * PYRAMID_LEVEL_SCALE[3],
    PYRAMID_LEVEL_SCALE[4] * PYRAMID_LEVEL_SCALE[4],
    PYRAMID_LEVEL_SCALE[5] * PYRAMID_LEVEL_SCALE[5],
    PYRAMID_LEVEL_SCALE[6] * PYRAMID_LEVEL_SCALE[6],
    PYRAMID_LEVEL_SCALE[7] * PYRAMID_LEVEL_SCALE[7],
};

// A sensor command containing this prefix saves a map; the rest is the destination.
static const std::string SAVE_MAP_COMMAND_PREFIX = "saveMap:";

static const Vector3d UNIT_Z(0.0f, 0.0f, 1.0f);

// Identifier of a marker entry without a reference image.
static const std::string DEFAULT_STRING_ID = "DEFAULT_STRING_ID";

}  // namespace tracking
}  // namespace trelvo

#endif
