#ifndef TRELVO_VECTORS_H
#define TRELVO_VECTORS_H

#include <trelvo/Config.h>

namespace trelvo {

/// 2D float vector.
class TRELVO_API Vector2d {
public:
    float x;
    float y;

    Vector2d();
    Vector2d(float v);
    Vector2d(float x, float y);

    Vector2d operator+(const Vector2d& o) const;
    Vector2d operator-(const Vector2d& o) const;
    Vector2d operator*(float s) const;
    Vector2d cwiseProduct(const Vector2d& o) const;
    Vector2d cwiseQuotient(const Vector2d& o) const;

    Vector2d& operator+=(const Vector2d& o);
    Vector2d& operator-=(const Vector2d& o);
    Vector2d& operator*=(float s);
    Vector2d& operator/=(float s);

    float dot(const Vector2d& o) const;
    float squaredNorm() const;
    float norm() const;
    bool isNull() const;

    bool operator==(const Vector2d& o) const;
    bool operator!=(const Vector2d& o) const;
    bool operator<(const Vector2d& o) const;
};

/// 2D int vector (sizes, resolutions, pixel positions).
class TRELVO_API Vector2di {
public:
    int x;
    int y;

    Vector2di();
    Vector2di(int v);
    Vector2di(int x, int y);

    bool isNull() const;
    bool operator==(const Vector2di& o) const;
    bool operator!=(const Vector2di& o) const;
};

/// 3D float vector; also carries Euler angles (about X in x, Y in y, Z in z).
class TRELVO_API Vector3d {
public:
    float x;
    float y;
    float z;

    Vector3d();
    Vector3d(float v);
    Vector3d(float x, float y, float z);

    void setZero();

    Vector3d operator-() const;
    Vector3d operator+(const Vector3d& o) const;
    Vector3d operator-(const Vector3d& o) const;
    Vector3d operator*(float s) const;
    Vector3d operator/(float s) const;

    Vector3d& operator+=(const Vector3d& o);
    Vector3d& operator-=(const Vector3d& o);
    Vector3d& operator*=(float s);
    Vector3d& operator/=(float s);

    float dot(const Vector3d& o) const;
    Vector3d cross(const Vector3d& o) const;
    float squaredNorm() const;
    float norm() const;
    /// No guard against a zero length: the zero vector gives NaN components.
    Vector3d getNormalized() const;
    void normalize();
    bool isNull() const;

    bool operator<(const Vector3d& o) const;
    bool operator==(const Vector3d& o) const;
};

/// 4D float vector; a quaternion (x, y, z vector part, w scalar) or an
/// axis (x, y, z) with an angle w in radians. Defaults to the identity quaternion.
class TRELVO_API Vector4d {
public:
    float x;
    float y;
    float z;
    float w;

    Vector4d();
    Vector4d(float x, float y, float z, float w);

    void setZero();

    Vector4d operator-() const;
    Vector4d operator+(const Vector4d& o) const;
    Vector4d operator-(const Vector4d& o) const;
    Vector4d operator*(float s) const;
    Vector4d operator/(float s) const;

    Vector4d& operator+=(const Vector4d& o);
    Vector4d& operator-=(const Vector4d& o);
    Vector4d& operator*=(float s);
    Vector4d& operator/=(float s);

    float dot(const Vector4d& o) const;
    float squaredNorm() const;
    float norm() const;
    bool isNull() const;
};

}  // namespace trelvo

#endif
