#ifndef TRELVO_ROTATION_H
#define TRELVO_ROTATION_H

#include <trelvo/Config.h>
#include <trelvo/Vectors.h>

namespace trelvo {

/// A 3x3 rotation matrix stored row by row (element (r, c) at 3*r + c), acting
/// on column vectors. No operation renormalises it.
class TRELVO_API Rotation {
public:
    float m[9];

    Rotation();
    Rotation(const Rotation& o);
    Rotation(const float* rowMajor9);
    /// Euler angles in radians about X, Y and Z.
    Rotation(float angleX, float angleY, float angleZ);
    Rotation(const Vector3d& eulerRadians);
    Rotation(const Vector4d& quaternion);

    const Rotation& operator=(const Rotation& o);

    float& operator()(int row, int column);
    const float& operator()(int row, int column) const;

    void setNoRotation();

    void setFromRotationMatrix(const float* rowMajor9);
    void getRotationMatrix(float* rowMajor9) const;
    void getRotationMatrix4x4(float* m16) const;
    void setFromModelviewMatrix(const float* m16);

    void setFromQuaternion(const Vector4d& q);
    Vector4d getQuaternion() const;

    void setFromAxisAngle(const Vector4d& axisAngle);
    Vector4d getAxisAngle() const;

    void setFromEulerAngleRadians(const Vector3d& angles);
    Vector3d getEulerAngleRadians() const;
    void setFromEulerAngleDegrees(const Vector3d& angles);
    Vector3d getEulerAngleDegrees() const;

    Vector3d rotatePoint(const Vector3d& p) const;
    Rotation operator*(const Rotation& o) const;
    Rotation inverse() const;

    float getAngleToRotation(const Rotation& o) const;
    bool isEqual(const Rotation& o) const;
    Rotation interpolateRotation(const Rotation& o, float t) const;
};

}  // namespace trelvo

#endif
