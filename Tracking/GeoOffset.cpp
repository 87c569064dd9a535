/*
 * Gives the offset between two geographic points as signed east and north distances in millimetres
 * on a sphere, by applying the haversine formula to one axis at a time.
 */
#include "Tracking/GeoOffset.h"

#include <cmath>

namespace trelvo {
namespace geo {

namespace {

const double EARTH_RADIUS_METRES = 6371009.0;
const double DEGREES_TO_RADIANS = 3.14159265358979323846 / 180.0;

double haversineMetres(double latitude0, double longitude0, double latitude1, double longitude1)
{
    const double dLatitude = (latitude1 - latitude0) * DEGREES_TO_RADIANS;
    const double dLongitude = (longitude1 - longitude0) * DEGREES_TO_RADIANS;
    const double sinLatitude = std::sin(dLatitude / 2.0);
    const double sinLongitude = std::sin(dLongitude / 2.0);
    double a = sinLatitude * sinLatitude + std::cos(latitude0 * DEGREES_TO_RADIANS) *
                                               std::cos(latitude1 * DEGREES_TO_RADIANS) * sinLongitude *
                                               sinLongitude;
    // Rounding may push a past 1 for antipodal points.
    if (a > 1.0)
        a = 1.0;
    // Twice the atan2 is the central angle in radians; antipodal points give pi, a distance of
    // about 20015 km.
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * EARTH_RADIUS_METRES;
}

}  // namespace

void getOffsetMillimeters(double latitude0, double longitude0, double latitude1, double longitude1, double& east,
                          double& north)
{
    // Both points get latitude0, so only the longitude counts. The distance has no sign; the
    // comparison below adds it. At latitude 60, 0.001 degrees of longitude is about 55600 mm,
    // while 0.001 degrees of latitude is about 111195 mm.
    east = haversineMetres(latitude0, longitude0, latitude0, longitude1) * 1000.0;
    if (longitude0 > longitude1)
        east = -east;
    north = haversineMetres(latitude0, longitude0, latitude1, longitude0) * 1000.0;
    if (latitude0 > latitude1)
        north = -north;
}

}  // namespace geo
}  // namespace trelvo
