/*
 * Fits a plane to map points, builds rigid transforms from it or from gravity, and applies them.
 * The point matrix feeds estimatePlane; the plane and the centroid then go to
 * planeAlignmentTransform, which overwrites the centroid in t with the translation.
 * gravityAlignmentTransform works on an R and t that are already filled. transformFeatures changes
 * the positions in place, so estimates that refer to the old frame must be made before it.
 */
#include "Tracking/SLAM/Map/MapAlignment.h"

#include <cmath>

#include <trelvo/Rotation.h>

#include "Common/Math/SVD.h"

namespace trelvo {
namespace tracking {

namespace {

Rotation toRotation(const math::FMatrix& R)
{
    const float m[9] = {R(0, 0), R(0, 1), R(0, 2), R(1, 0), R(1, 1), R(1, 2), R(2, 0), R(2, 1), R(2, 2)};
    return Rotation(m);
}

void fromRotation(const Rotation& rotation, math::FMatrix& R)
{
    float m[9];
    rotation.getRotationMatrix(m);
    R.resize(3, 3);
    R.setFromArray(m);
}

Vector3d multiply(const math::FMatrix& R, const Vector3d& p)
{
    return Vector3d(R(0, 0) * p.x + R(0, 1) * p.y + R(0, 2) * p.z, R(1, 0) * p.x + R(1, 1) * p.y + R(1, 2) * p.z,
                    R(2, 0) * p.x + R(2, 1) * p.y + R(2, 2) * p.z);
}

}  // namespace

void buildHomogeneousPointMatrix(const MapFeatures& features, math::FMatrix& points)
{
    points.resize(static_cast<uint32_t>(features.size()), 4);
    uint32_t row = 0;
    for (const auto& entry : features) {
        const Feature3D& f = entry.second;
        points(row, 0) = f.x;
        points(row, 1) = f.y;
        points(row, 2) = f.z;
        points(row, 3) = 1.0f;
        ++row;
    }
}

void computeCentroid(const MapFeatures& features, Vector3d& centroid)
{
    centroid = Vector3d(0.0f, 0.0f, 0.0f);
    // Leaves the zero set above and avoids dividing by a size of zero.
    if (features.empty())
        return;
    for (const auto& entry : features)
        centroid += Vector3d(entry.second.x, entry.second.y, entry.second.z);
    centroid *= 1.0f / static_cast<float>(features.size());
}

bool estimatePlane(const math::FMatrix& points, Vector4d& plane)
{
    if (points.rows < 4 || points.cols != 4)
        return false;
    fitPlaneSVD(points, plane);
    normalizePlaneSign(plane);
    return true;
}

void fitPlaneSVD(const math::FMatrix& points, Vector4d& plane)
{
    const math::SingularValueDecomposition svd(points);
    plane = Vector4d(svd.V(0, 3), svd.V(1, 3), svd.V(2, 3), svd.V(3, 3));
    // Dividing all four components by the length of the normal part describes the same plane, but
    // makes a x + b y + c z + d a distance.
    const float length = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    plane /= length;
}

void normalizePlaneSign(Vector4d& plane)
{
    // (0, 0, 1, -2) and (0, 0, -1, 2) both describe z = 2; the second is kept, so the old origin
    // lies on the side the normal points to.
    if (plane.w < 0.0f)
        plane = -plane;
}

void planeAlignmentTransform(const Vector4d& plane, math::FMatrix& R, Vector3d& t)
{
    const Vector3d n(plane.x, plane.y, plane.z);
    Vector3d y(-n.y, n.x, 0.0f);
    // A normal along z leaves y undefined; any axis in the plane serves.
    if (y.norm() < 1e-12f)
        y = Vector3d(0.0f, 1.0f, 0.0f);
    else
        y.normalize();
    // Rows x, y, n form a right-handed basis, so R does not mirror. For n = (0, 0, -1), y is (0,
    // 1, 0) and x is (-1, 0, 0).
    const Vector3d x = y.cross(n).getNormalized();
    const float rows[9] = {x.x, x.y, x.z, y.x, y.y, y.z, n.x, n.y, n.z};
    R.resize(3, 3);
    R.setFromArray(rows);
    // Needs the finished R while t still holds the centroid: c = (1, 0, 2) with the R of that
    // example gives t = (1, 0, 2).
    t = -multiply(R, t);
}

void gravityAlignmentTransform(const Vector3d& gravity, math::FMatrix& R, Vector3d& t)
{
    // The reading comes in m/s^2; the construction needs a unit vector.
    const float length = gravity.norm();
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    const Vector3d g = gravity / length;
    // This is z cross g, so its length s is the sine of the angle between g and the z axis.
    const Vector3d q(-g.y, g.x, 0.0f);
    const float s = q.norm();
    Rotation G;
    if (s > 1e-8f) {
        // asin stops at 90 degrees, so a g with positive z takes the supplement below. fmin keeps
        // a rounded s above 1 from giving NaN. g = (1, 0, 0) turns 90 degrees about (0, 1, 0) and
        // ends at -z.
        float angle = std::asin(std::fmin(s, 1.0f));
        if (g.z > 0.0f)
            angle = 3.1415927f - angle;
        const Vector3d axis = q / s;
        Rotation A;
        A.setFromAxisAngle(Vector4d(axis.x, axis.y, axis.z, angle));
        Rotation B;
        // A turn about z leaves the z direction reached by A alone; it settles the heading by
        // bringing the tilt axis onto +x.
        B.setFromAxisAngle(Vector4d(0.0f, 0.0f, 1.0f, -std::atan2(axis.y, axis.x)));
        G = B * A;
    } else if (g.z > 0.0f) {
        G.setNoRotation();
    } else {
        G.setFromEulerAngleDegrees(Vector3d(180.0f, 0.0f, 0.0f));
    }
    // The inverse of the old R turns t = -R c back into -c, which G then rotates. This has to
    // happen before R is overwritten.
    t = G.rotatePoint(toRotation(R).inverse().rotatePoint(t));
    fromRotation(G, R);
}

void transformFeatures(const math::FMatrix& R, const Vector3d& t, MapFeatures& features)
{
    for (auto& entry : features) {
        Feature3D& f = entry.second;
        const Vector3d p = multiply(R, Vector3d(f.x, f.y, f.z)) + t;
        f.x = p.x;
        f.y = p.y;
        f.z = p.z;
        // Directions are rotated but not translated.
        const Vector3d d = multiply(R, f.normal);
        const float length = d.norm();
        f.normal = length > 0.0f ? d / length : d;
    }
}

}  // namespace tracking
}  // namespace trelvo
