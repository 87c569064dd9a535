#ifndef TRELVO_TRACKING_GEOOFFSET_H
#define TRELVO_TRACKING_GEOOFFSET_H

// Metric offsets between geographic positions.

namespace trelvo {
namespace geo {

// Signed east and north distances (millimetres) of (latitude1, longitude1)
// from (latitude0, longitude0), all in degrees: east along latitude0, north
// along longitude0, haversine on a sphere of radius 6371009 m.
void getOffsetMillimeters(double latitude0, double longitude0, double latitude1, double longitude1, double& east,
                          double& north);

}  // namespace geo
}  // namespace trelvo

#endif
