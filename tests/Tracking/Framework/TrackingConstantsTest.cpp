/*
 * Guards the pyramid scale tables, the command prefix and the unit vector against accidental
 * changes. The floats are compared exactly, not within a tolerance, since recomputed values can
 * differ in the last bit.
 */
#include "Tracking/Framework/TrackingConstants.h"

#include <gtest/gtest.h>

#include <string>

namespace tr = trelvo::tracking;

namespace {

TEST(TrackingConstants, PyramidTablesHoldTheExactSinglePrecisionValues)
{
    const float scale[8] = {1.0f, 1.5f, 2.25f, 3.375f, 5.0625f, 7.59375f, 11.390625f, 17.0859375f};
    // Powers of 1.5 and their squares fit a float exactly up to this level, but the inverses are
    // rounded. For level 2 the float nearest to 1 / 2.25 is about 0.444444448, while the table
    // holds 0.444444478.
    const float inverse[8] = {1.0f,         0.666666687f,  0.444444478f,  0.296296328f,
                              0.197530881f, 0.131687269f, 0.0877915099f, 0.0585276745f};
    const float squared[8] = {1.0f,         2.25f,         5.0625f,           11.390625f,
                              25.62890625f, 57.6650390625f, 129.746337890625f, 291.92926025390625f};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(scale[k], tr::PYRAMID_LEVEL_SCALE[k]) << k;
        EXPECT_EQ(inverse[k], tr::PYRAMID_LEVEL_INVERSE_SCALE[k]) << k;
        EXPECT_EQ(squared[k], tr::PYRAMID_LEVEL_SQUARED_SCALE[k]) << k;
    }
    // Not the float reciprocal of the scale entry.
    EXPECT_NE(1.0f / tr::PYRAMID_LEVEL_SCALE[2], tr::PYRAMID_LEVEL_INVERSE_SCALE[2]);
}

TEST(TrackingConstants, TextsAndVector)
{
    // The colon belongs to the prefix, so the map path starts at index 8 and "saveMap /tmp/map"
    // does not match.
    EXPECT_EQ(8u, tr::SAVE_MAP_COMMAND_PREFIX.size());
    EXPECT_EQ(std::string::npos, std::string("saveMap /tmp/map").find(tr::SAVE_MAP_COMMAND_PREFIX));
    EXPECT_EQ(0u, std::string("saveMap:/tmp/map").find(tr::SAVE_MAP_COMMAND_PREFIX));
    EXPECT_EQ("DEFAULT_STRING_ID", tr::DEFAULT_STRING_ID);
    EXPECT_EQ(0.0f, tr::UNIT_Z.x);
    EXPECT_EQ(0.0f, tr::UNIT_Z.y);
    EXPECT_EQ(1.0f, tr::UNIT_Z.z);
}

}  // namespace
