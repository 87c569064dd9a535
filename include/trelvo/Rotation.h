#ifndef TRELVO_ROTATION_H
#define TRELVO_ROTATION_H

#include <trelvo/Config.h>
#include <trelvo/Vectors.h>

namespace trelvo {

/// A 3x3 rotation matrix stored row by row (element (r, c) at 3*r + c), acting
/// on column vectors. No operation renormalises it.
class TRELVO_API Rotation {
public:
    float m[9];  ///< the matrix, row-major

    Rotation();
    /// Copies the rotation.
    Rotation(const Rotation& o);
    /// From nine numbers, row-major.
    Rotation(const float* rowMajor9);
    /// Euler angles in radians about X, Y and Z.
    Rotation(float angleX, float angleY, float angleZ);
    /// From Euler angles in radians (about X in x, Y in y, Z in z).
    Rotation(const Vector3d& eulerRadians);
    /// From a quaternion (x, y, z, w).
    Rotation(const Vector4d& quaternion);

    /// Copies the rotation.
    const Rotation& operator=(const Rotation& o);

    /// The element at row and column (0 to 2).
    float& operator()(int row, int column);
    /// The element at row and column (0 to 2).
    const float& operator()(int row, int column) const;

    /// Makes it the identity.
    void setNoRotation();

    /// Copies nine floats, row by row.
    void setFromRotationMatrix(const float* rowMajor9);
    /// Writes the nine floats row by row into the caller's array.
    void getRotationMatrix(float* rowMajor9) const;
    /// Writes a 4x4 matrix row by row (rotation in the upper 3x3, no translation) into the caller's array of
    /// 16.
    void getRotationMatrix4x4(float* m16) const;
    /// Takes the upper 3x3 of a 4x4 matrix stored row by row (16 floats).
    void setFromModelviewMatrix(const float* m16);

    /// From a unit quaternion (x, y, z, w).
    void setFromQuaternion(const Vector4d& q);
    /// The unit quaternion (x, y, z, w) of the rotation.
    Vector4d getQuaternion() const;

    /// From a unit axis (x, y, z) and an angle w in radians, counter-clockwise about the axis.
    void setFromAxisAngle(const Vector4d& axisAngle);
    /// The unit axis (x, y, z) and angle w in radians.
    Vector4d getAxisAngle() const;

    /// From angles in radians about X, then Y, then Z (R = Rz Ry Rx).
    void setFromEulerAngleRadians(const Vector3d& angles);
    /// The angles in radians about X, Y and Z (R = Rz Ry Rx).
    Vector3d getEulerAngleRadians() const;
    /// As setFromEulerAngleRadians with degrees.
    void setFromEulerAngleDegrees(const Vector3d& angles);
    /// As getEulerAngleRadians in degrees.
    Vector3d getEulerAngleDegrees() const;

    /// The point rotated: R p.
    Vector3d rotatePoint(const Vector3d& p) const;
    /// The product: this rotation after o.
    Rotation operator*(const Rotation& o) const;
    /// The inverse rotation (the transpose).
    Rotation inverse() const;

    /// The angle in radians of the rotation between this one and o, 0 to pi.
    float getAngleToRotation(const Rotation& o) const;
    /// Whether o is within 0.011 radians (about 0.6 degrees) of this rotation.
    bool isEqual(const Rotation& o) const;
    /// The rotation t of the way from this one (t = 0) to o (t = 1), interpolated between their quaternions
    /// along the shorter way.
    Rotation interpolateRotation(const Rotation& o, float t) const;
};

}  // namespace trelvo

#endif
