#ifndef TRELVO_COMMON_GEOOFFSET_H
#define TRELVO_COMMON_GEOOFFSET_H

namespace trelvo {
namespace geo {

// East and north offsets of (latitude2, longitude2) from (latitude1,
// longitude1), degrees in, millimetres out: great-circle distances along the
// first point's latitude and longitude, negative towards west and south.
void getOffsetMeters(double latitude1, double longitude1, double latitude2, double longitude2, double& east,
                     double& north);

}  // namespace geo
}  // namespace trelvo

#endif
