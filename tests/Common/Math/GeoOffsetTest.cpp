/*
 * Checks the flat offset between two latitude and longitude pairs, east and north signed
 * separately, against millimetres: 0.01 degrees of latitude must give 1111951, about 1112 m.
 */
#include "Common/Math/GeoOffset.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

TEST(GeoOffset, EastAndNorthInMillimetres)
{
    struct Case {
        double lat1, lon1, lat2, lon2, east, north, tolerance;
    };
    const Case cases[] = {
        {48, 11, 48, 11.01, 744040, 0, 5},
        {48, 11.01, 48, 11, -744040, 0, 5},
        {48, 11, 48.01, 11, 0, 1111951, 5},
        {48.01, 11, 48, 11, 0, -1111951, 5},
        {10, 20, 10, 20, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Both start at 1, so the case with equal points fails unless the call writes its zeros.
        double east = 1, north = 1;
        geo::getOffsetMeters(c.lat1, c.lon1, c.lat2, c.lon2, east, north);
        EXPECT_NEAR(east, c.east, c.tolerance) << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
        EXPECT_NEAR(north, c.north, c.tolerance) << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
    }
}

}  // namespace
}  // namespace trelvo
