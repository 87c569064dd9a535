/*
 * Float vectors of two, three and four components and an integer pair, with component-wise
 * arithmetic. The binary operators return new values, while the compound ones change the object
 * and return it for chaining. Lengths build on squaredNorm(), to which norm() adds the square
 * root. Equality and isNull() compare exactly, without a tolerance. Divisors are not tested: under
 * IEEE floats a zero gives infinity or NaN.
 */
#include <trelvo/Vectors.h>

#include <cmath>

namespace trelvo {

// Vector2d

Vector2d::Vector2d() : x(0.0f), y(0.0f) {}
Vector2d::Vector2d(float v) : x(v), y(v) {}
Vector2d::Vector2d(float x_, float y_) : x(x_), y(y_) {}

Vector2d Vector2d::operator+(const Vector2d& o) const { return Vector2d(x + o.x, y + o.y); }
Vector2d Vector2d::operator-(const Vector2d& o) const { return Vector2d(x - o.x, y - o.y); }
Vector2d Vector2d::operator*(float s) const { return Vector2d(x * s, y * s); }
Vector2d Vector2d::cwiseProduct(const Vector2d& o) const { return Vector2d(x * o.x, y * o.y); }
// Divides component by component: (6, 8) by (2, 4) gives (3, 2).
Vector2d Vector2d::cwiseQuotient(const Vector2d& o) const { return Vector2d(x / o.x, y / o.y); }

Vector2d& Vector2d::operator+=(const Vector2d& o) {
    x += o.x;
    y += o.y;
    return *this;
}
Vector2d& Vector2d::operator-=(const Vector2d& o) {
    x -= o.x;
    y -= o.y;
    return *this;
}
Vector2d& Vector2d::operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
}
// s is a copy, so v /= v.x divides both components by the old x: (4, 2) becomes (1, 0.5).
Vector2d& Vector2d::operator/=(float s) {
    x /= s;
    y /= s;
    return *this;
}

float Vector2d::dot(const Vector2d& o) const { return x * o.x + y * o.y; }
// Enough for comparing lengths, and it spares the square root.
float Vector2d::squaredNorm() const { return x * x + y * y; }
float Vector2d::norm() const { return std::sqrt(squaredNorm()); }
// -0.0 counts as zero, a NaN component does not.
bool Vector2d::isNull() const { return x == 0.0f && y == 0.0f; }

bool Vector2d::operator==(const Vector2d& o) const { return x == o.x && y == o.y; }
bool Vector2d::operator!=(const Vector2d& o) const { return !(*this == o); }
// Orders by x, then by y: (1, 5) comes before (2, 0), and (1, 2) before (1, 3). A NaN component
// breaks the strict ordering that std::map and std::sort rely on.
bool Vector2d::operator<(const Vector2d& o) const { return x < o.x || (x == o.x && y < o.y); }

// Vector2di

Vector2di::Vector2di() : x(0), y(0) {}
Vector2di::Vector2di(int v) : x(v), y(v) {}
Vector2di::Vector2di(int x_, int y_) : x(x_), y(y_) {}

bool Vector2di::isNull() const { return x == 0 && y == 0; }
bool Vector2di::operator==(const Vector2di& o) const { return x == o.x && y == o.y; }
bool Vector2di::operator!=(const Vector2di& o) const { return !(*this == o); }

// Vector3d

Vector3d::Vector3d() : x(0.0f), y(0.0f), z(0.0f) {}
Vector3d::Vector3d(float v) : x(v), y(v), z(v) {}
Vector3d::Vector3d(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

void Vector3d::setZero() { x = y = z = 0.0f; }

Vector3d Vector3d::operator-() const { return Vector3d(-x, -y, -z); }
Vector3d Vector3d::operator+(const Vector3d& o) const { return Vector3d(x + o.x, y + o.y, z + o.z); }
Vector3d Vector3d::operator-(const Vector3d& o) const { return Vector3d(x - o.x, y - o.y, z - o.z); }
Vector3d Vector3d::operator*(float s) const { return Vector3d(x * s, y * s, z * s); }
Vector3d Vector3d::operator/(float s) const { return Vector3d(x / s, y / s, z / s); }

Vector3d& Vector3d::operator+=(const Vector3d& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
}
Vector3d& Vector3d::operator-=(const Vector3d& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
}
Vector3d& Vector3d::operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
}
Vector3d& Vector3d::operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
}

float Vector3d::dot(const Vector3d& o) const { return x * o.x + y * o.y + z * o.z; }
Vector3d Vector3d::cross(const Vector3d& o) const {
    // Right-handed: (1, 0, 0) x (0, 1, 0) gives z = 1 * 1 - 0 * 0 = 1, thus (0, 0, 1). Swapping
    // the operands flips the sign.
    return Vector3d(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
}
float Vector3d::squaredNorm() const { return x * x + y * y + z * z; }
float Vector3d::norm() const { return std::sqrt(squaredNorm()); }

Vector3d Vector3d::getNormalized() const {
    // Precondition: a non-zero length. (3, 0, 4) has norm 5 and becomes (0.6, 0, 0.8).
    const float n = norm();
    return Vector3d(x / n, y / n, z / n);
}
void Vector3d::normalize() { *this = getNormalized(); }
bool Vector3d::isNull() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

// The first component that differs decides, with x weighing most. Without NaN it agrees with
// operator==: two vectors are equal exactly when neither is less than the other.
bool Vector3d::operator<(const Vector3d& o) const {
    if (x != o.x) return x < o.x;
    if (y != o.y) return y < o.y;
    return z < o.z;
}
bool Vector3d::operator==(const Vector3d& o) const { return x == o.x && y == o.y && z == o.z; }

// Vector4d

Vector4d::Vector4d() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
Vector4d::Vector4d(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

// Clears w as well, unlike the default constructor, which sets it to 1. Hence isNull() is false
// for a default-constructed Vector4d and true after setZero().
void Vector4d::setZero() { x = y = z = w = 0.0f; }

Vector4d Vector4d::operator-() const { return Vector4d(-x, -y, -z, -w); }
Vector4d Vector4d::operator+(const Vector4d& o) const {
    return Vector4d(x + o.x, y + o.y, z + o.z, w + o.w);
}
Vector4d Vector4d::operator-(const Vector4d& o) const {
    return Vector4d(x - o.x, y - o.y, z - o.z, w - o.w);
}
Vector4d Vector4d::operator*(float s) const { return Vector4d(x * s, y * s, z * s, w * s); }
Vector4d Vector4d::operator/(float s) const { return Vector4d(x / s, y / s, z / s, w / s); }

Vector4d& Vector4d::operator+=(const Vector4d& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    w += o.w;
    return *this;
}
Vector4d& Vector4d::operator-=(const Vector4d& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    w -= o.w;
    return *this;
}
Vector4d& Vector4d::operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
}
Vector4d& Vector4d::operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    w /= s;
    return *this;
}

// w takes part like the other components, here and in the norms: a point stored with w = 1 has a
// squared norm 1 larger than its x, y and z alone give.
float Vector4d::dot(const Vector4d& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
float Vector4d::squaredNorm() const { return x * x + y * y + z * z + w * w; }
float Vector4d::norm() const { return std::sqrt(squaredNorm()); }
bool Vector4d::isNull() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

}  // namespace trelvo
