#ifndef TRELVO_COMMON_CORRESPONDENCE2D3D_H
#define TRELVO_COMMON_CORRESPONDENCE2D3D_H

// An image point matched to a world point, and 3-vector conversions to and
// from Eigen.

#include <trelvo/Vectors.h>

#include <Eigen/Core>

namespace trelvo {

struct Correspondence2D3D {
    Vector2d imagePoint;
    Vector3d worldPoint;

    Correspondence2D3D() : imagePoint(0, 0), worldPoint(0, 0, 0) {}
    Correspondence2D3D(float u, float v, float X, float Y, float Z) : imagePoint(u, v), worldPoint(X, Y, Z) {}
    Correspondence2D3D(const Vector2d& image, const Vector3d& world) : imagePoint(image), worldPoint(world) {}
};

inline Eigen::Vector3f toEigenVector3(const Vector3d& v)
{
    return Eigen::Vector3f(v.x, v.y, v.z);
}

inline Vector3d fromEigenVector3(const Eigen::Vector3f& v)
{
    return Vector3d(v.x(), v.y(), v.z());
}

}  // namespace trelvo

#endif
