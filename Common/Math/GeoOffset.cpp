/*
 * Splits the displacement between two coordinates into signed east and north parts, measuring from
 * the first point along one axis at a time.
 */
#include "Common/Math/GeoOffset.h"

#include <trelvo/TrelvoTypes.h>

namespace trelvo {
namespace geo {

void getOffsetMeters(double latitude1, double longitude1, double latitude2, double longitude2, double& east,
                     double& north)
{
    const LLACoordinate origin(latitude1, longitude1, 0, 0);
    east = origin.distanceTo(LLACoordinate(latitude1, longitude2, 0, 0));
    // The measured length is negated when the second point has the smaller longitude.
    if (longitude1 > longitude2)
        east = -east;
    north = origin.distanceTo(LLACoordinate(latitude2, longitude1, 0, 0));
    if (latitude1 > latitude2)
        north = -north;
    east *= 1000.0;
    north *= 1000.0;
}

}  // namespace geo
}  // namespace trelvo
