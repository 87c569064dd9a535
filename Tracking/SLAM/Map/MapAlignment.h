#ifndef TRELVO_TRACKING_SLAM_MAPALIGNMENT_H
#define TRELVO_TRACKING_SLAM_MAPALIGNMENT_H

// Moving a first map into an application-friendly frame: the origin at the
// centroid of its points, z along the normal of their dominant plane or
// against gravity. A rigid transform is a row-major 3 x 3 rotation R and a
// translation t; a point p maps to R p + t. Callers apply the same transform
// [R t; 0 0 0 1] to their keyframe poses.

#include <trelvo/Vectors.h>

#include "Common/Math/Matrix.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"

namespace trelvo {
namespace tracking {

using MapFeatures = UniqueFeatureContainer<Feature3D>;

// N x 4 rows (x, y, z, 1) in container order.
void buildHomogeneousPointMatrix(const MapFeatures& features, math::FMatrix& points);

// Mean position; zero for an empty container.
void computeCentroid(const MapFeatures& features, Vector3d& centroid);

// Least-squares plane (a, b, c, d), a x + b y + c z + d = 0 with a unit normal
// and d >= 0. False for fewer than four rows or not four columns.
bool estimatePlane(const math::FMatrix& points, Vector4d& plane);
// The right singular vector of the smallest singular value, scaled to a unit
// normal.
void fitPlaneSVD(const math::FMatrix& points, Vector4d& plane);
// Negates the plane when d < 0.
void normalizePlaneSign(Vector4d& plane);

// t holds the centroid c on entry. R turns the plane's normal into +z,
// t = -R c puts the centroid at the origin.
void planeAlignmentTransform(const Vector4d& plane, math::FMatrix& R, Vector3d& t);

// Replaces R by a rotation that takes the gravity reading g (any length) to
// -z, keeping the origin where t put it. A zero g changes nothing.
void gravityAlignmentTransform(const Vector3d& g, math::FMatrix& R, Vector3d& t);

// Positions become R p + t, viewing directions R d normalised (a zero
// direction stays zero).
void transformFeatures(const math::FMatrix& R, const Vector3d& t, MapFeatures& features);

}  // namespace tracking
}  // namespace trelvo

#endif
