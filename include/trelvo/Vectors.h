#ifndef TRELVO_VECTORS_H
#define TRELVO_VECTORS_H

#include <trelvo/Config.h>

namespace trelvo {

/// 2D float vector.
class TRELVO_API Vector2d {
public:
    float x;  ///< The x component.
    float y;  ///< The y component.

    Vector2d();
    /// Every component v.
    Vector2d(float v);
    /// The components given.
    Vector2d(float x, float y);

    /// @{
    /// Component-wise sum and difference, and the product with a scalar.
    Vector2d operator+(const Vector2d& o) const;
    Vector2d operator-(const Vector2d& o) const;
    Vector2d operator*(float s) const;
    /// @}
    /// Component-wise product.
    Vector2d cwiseProduct(const Vector2d& o) const;
    /// Component-wise quotient.
    Vector2d cwiseQuotient(const Vector2d& o) const;

    /// @{
    /// The same operations in place (the division by a scalar too).
    Vector2d& operator+=(const Vector2d& o);
    Vector2d& operator-=(const Vector2d& o);
    Vector2d& operator*=(float s);
    Vector2d& operator/=(float s);
    /// @}

    /// Dot product.
    float dot(const Vector2d& o) const;
    /// Squared length.
    float squaredNorm() const;
    /// Length.
    float norm() const;
    /// Whether every component is 0.
    bool isNull() const;

    /// @{
    /// Exact comparison of the components; the order compares x, then y.
    bool operator==(const Vector2d& o) const;
    bool operator!=(const Vector2d& o) const;
    bool operator<(const Vector2d& o) const;
    /// @}
};

/// 2D int vector (sizes, resolutions, pixel positions).
class TRELVO_API Vector2di {
public:
    int x;  ///< The x component.
    int y;  ///< The y component.

    Vector2di();
    /// Every component v.
    Vector2di(int v);
    /// The components given.
    Vector2di(int x, int y);

    /// Whether every component is 0.
    bool isNull() const;
    /// @{
    /// Comparison of the components.
    bool operator==(const Vector2di& o) const;
    bool operator!=(const Vector2di& o) const;
    /// @}
};

/// 3D float vector; also carries Euler angles (about X in x, Y in y, Z in z).
class TRELVO_API Vector3d {
public:
    float x;  ///< The x component.
    float y;  ///< The y component.
    float z;  ///< The z component.

    Vector3d();
    /// Every component v.
    Vector3d(float v);
    /// The components given.
    Vector3d(float x, float y, float z);

    /// Sets every component to 0.
    void setZero();

    /// @{
    /// Negation, component-wise sum and difference, product and quotient with a scalar.
    Vector3d operator-() const;
    Vector3d operator+(const Vector3d& o) const;
    Vector3d operator-(const Vector3d& o) const;
    Vector3d operator*(float s) const;
    Vector3d operator/(float s) const;
    /// @}

    /// @{
    /// The same operations in place (the division by a scalar too).
    Vector3d& operator+=(const Vector3d& o);
    Vector3d& operator-=(const Vector3d& o);
    Vector3d& operator*=(float s);
    Vector3d& operator/=(float s);
    /// @}

    /// Dot product.
    float dot(const Vector3d& o) const;
    /// Cross product (right-handed).
    Vector3d cross(const Vector3d& o) const;
    /// Squared length.
    float squaredNorm() const;
    /// Length.
    float norm() const;
    /// No guard against a zero length: the zero vector gives NaN components.
    Vector3d getNormalized() const;
    /// Scales the vector to length 1 (no guard against a zero length).
    void normalize();
    /// Whether every component is 0.
    bool isNull() const;

    /// @{
    /// The order compares x, then y, then z; equality is exact.
    bool operator<(const Vector3d& o) const;
    bool operator==(const Vector3d& o) const;
    /// @}
};

/// 4D float vector; a quaternion (x, y, z vector part, w scalar) or an
/// axis (x, y, z) with an angle w in radians. Defaults to the identity quaternion.
class TRELVO_API Vector4d {
public:
    float x;  ///< The x component.
    float y;  ///< The y component.
    float z;  ///< The z component.
    float w;  ///< The w component.

    Vector4d();
    /// The components given.
    Vector4d(float x, float y, float z, float w);

    /// Sets every component to 0.
    void setZero();

    /// @{
    /// Negation, component-wise sum and difference, product and quotient with a scalar.
    Vector4d operator-() const;
    Vector4d operator+(const Vector4d& o) const;
    Vector4d operator-(const Vector4d& o) const;
    Vector4d operator*(float s) const;
    Vector4d operator/(float s) const;
    /// @}

    /// @{
    /// The same operations in place (the division by a scalar too).
    Vector4d& operator+=(const Vector4d& o);
    Vector4d& operator-=(const Vector4d& o);
    Vector4d& operator*=(float s);
    Vector4d& operator/=(float s);
    /// @}

    /// Dot product.
    float dot(const Vector4d& o) const;
    /// Squared length.
    float squaredNorm() const;
    /// Length.
    float norm() const;
    /// Whether every component is 0.
    bool isNull() const;
};

}  // namespace trelvo

#endif
