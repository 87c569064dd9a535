/*
 * Provides the matrix used for object, camera, projection and texture transforms, along with the
 * operations that apply it to points, directions, planes and boxes. Products and the general
 * inverse go through SSE2 kernels when VELA_MATRIX_SSE2 is defined and through scalar code
 * otherwise. The set functions for translation, rotation, scale and texture cells write only their
 * own cells, so the matrix must already hold valid values, usually the identity. The build
 * functions fill all 16 cells and can start from an uninitialised matrix.
 */
#ifndef VELA_CORE_CMATRIX4_H
#define VELA_CORE_CMATRIX4_H

#include <cstring>

#include "engine/core/CMatrix4Simd.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/velaMath.h"

namespace vela {
namespace core {

// 4x4 float matrix for column vectors: M[i] is row i % 4, column i / 4, so the
// translation is M[12..14]. A * B applies B first.
class CMatrix4 {
 public:
  enum eConstructor { EM4CONST_NOTHING = 0, EM4CONST_COPY, EM4CONST_IDENTITY, EM4CONST_TRANSPOSED, EM4CONST_INVERSE };

  // Identity unless told otherwise.
  CMatrix4(eConstructor constructor = EM4CONST_IDENTITY) {
    // EM4CONST_NOTHING leaves M uninitialised, which is only for callers that go on to write all
    // 16 cells. The copy, transpose and inverse values have no source matrix here and give the
    // identity.
    if (constructor != EM4CONST_NOTHING) makeIdentity();
  }

  // EM4CONST_INVERSE gives the identity when other has no inverse.
  CMatrix4(const CMatrix4& other, eConstructor constructor) {
    switch (constructor) {
      case EM4CONST_NOTHING:
        break;
      case EM4CONST_IDENTITY:
        makeIdentity();
        break;
      case EM4CONST_COPY:
        *this = other;
        break;
      case EM4CONST_TRANSPOSED:
        other.getTransposed(*this);
        break;
      case EM4CONST_INVERSE:
        // getInverse writes nothing when it fails, so without this fallback M would stay
        // uninitialised.
        if (!other.getInverse(*this)) makeIdentity();
        break;
    }
  }

  CMatrix4(const CMatrix4& other) { std::memcpy(M, other.M, sizeof(M)); }

  CMatrix4& operator=(const CMatrix4& other) {
    if (this != &other) std::memcpy(M, other.M, sizeof(M));
    return *this;
  }

  // Row comes first in the call although storage runs down the columns: (0, 3) is M[12], the X
  // translation.
  f32& operator()(s32 row, s32 col) { return M[col * 4 + row]; }
  const f32& operator()(s32 row, s32 col) const { return M[col * 4 + row]; }
  f32& operator[](u32 index) { return M[index]; }
  const f32& operator[](u32 index) const { return M[index]; }

  const f32* pointer() const { return M; }
  f32* pointer() { return M; }

  // Exact comparison.
  bool operator==(const CMatrix4& other) const {
    for (s32 i = 0; i < 16; ++i)
      if (M[i] != other.M[i]) return false;
    return true;
  }
  bool operator!=(const CMatrix4& other) const { return !(*this == other); }

  bool equals(const CMatrix4& other, const f32 tolerance = ROUNDING_ERROR_f32) const {
    for (s32 i = 0; i < 16; ++i)
      if (!core::equals(M[i], other.M[i], tolerance)) return false;
    return true;
  }

  CMatrix4 operator+(const CMatrix4& other) const {
    CMatrix4 t(EM4CONST_NOTHING);
    for (s32 i = 0; i < 16; ++i) t.M[i] = M[i] + other.M[i];
    return t;
  }
  CMatrix4 operator-(const CMatrix4& other) const {
    CMatrix4 t(EM4CONST_NOTHING);
    for (s32 i = 0; i < 16; ++i) t.M[i] = M[i] - other.M[i];
    return t;
  }
  // Scales all 16 cells, translation and M[15] included, so this is not the same as applying a
  // scale transform.
  CMatrix4 operator*(const f32& scalar) const {
    CMatrix4 t(EM4CONST_NOTHING);
    for (s32 i = 0; i < 16; ++i) t.M[i] = M[i] * scalar;
    return t;
  }
  CMatrix4& operator*=(const f32& scalar) {
    for (s32 i = 0; i < 16; ++i) M[i] *= scalar;
    return *this;
  }

  CMatrix4 operator*(const CMatrix4& m2) const {
    // The product goes into a fresh matrix, which meets the rule that the target is neither
    // operand; A * A is therefore fine.
    CMatrix4 m3(EM4CONST_NOTHING);
    m3.setbyproduct_nocheck(*this, m2);
    return m3;
  }
  CMatrix4& operator*=(const CMatrix4& other) {
#if defined(VELA_MATRIX_SSE2)
    // The kernel reads both operands before it writes.
    matrixsimd::multiply(M, M, other.M);
    return *this;
#else
    const CMatrix4 temp(*this);
    return setbyproduct_nocheck(temp, other);
#endif
  }

  // this = a * b. Neither may be this matrix.
  CMatrix4& setbyproduct_nocheck(const CMatrix4& other_a, const CMatrix4& other_b) {
#if defined(VELA_MATRIX_SSE2)
    matrixsimd::multiply(M, other_a.M, other_b.M);
#else
    const f32* m1 = other_a.M;
    const f32* m2 = other_b.M;
    for (s32 c = 0; c < 4; ++c) {
      for (s32 r = 0; r < 4; ++r) {
        // Cell (r, c) is row r of a times column c of b. If a scales by 2 and b translates X by 5,
        // M[12] is 2 * 5 = 10, because the translation is applied first; with the operands swapped
        // it is 5.
        M[4 * c + r] = m1[r] * m2[4 * c] + m1[4 + r] * m2[4 * c + 1] + m1[8 + r] * m2[4 * c + 2] +
                       m1[12 + r] * m2[4 * c + 3];
      }
    }
#endif
    return *this;
  }
  CMatrix4& setbyproduct(const CMatrix4& other_a, const CMatrix4& other_b) {
    // Makes no aliasing check either, so the rule above holds here too.
    return setbyproduct_nocheck(other_a, other_b);
  }

  CMatrix4& makeIdentity() {
    std::memset(M, 0, sizeof(M));
    M[0] = M[5] = M[10] = M[15] = 1.0f;
    return *this;
  }

  // Diagonal within 0.000001 of 1, everything else within it of 0.
  bool isIdentity() const {
    for (s32 i = 0; i < 16; ++i) {
      // Indices 0, 5, 10 and 15 are the diagonal.
      const f32 want = (i % 5 == 0) ? 1.0f : 0.0f;
      if (!core::equals(M[i], want, ROUNDING_ERROR_f32)) return false;
    }
    return true;
  }

  CMatrix4& setTranslation(const vector3df& translation) {
    M[12] = translation.X;
    M[13] = translation.Y;
    M[14] = translation.Z;
    return *this;
  }
  vector3df getTranslation() const { return vector3df(M[12], M[13], M[14]); }
  // Undoes a pure translation only; with a rotation present the negated offset would also have to
  // be rotated.
  CMatrix4& setInverseTranslation(const vector3df& translation) {
    M[12] = -translation.X;
    M[13] = -translation.Y;
    M[14] = -translation.Z;
    return *this;
  }

  // Writes the 3x3 part only: rotation about X first, then Y, then Z (radians).
  CMatrix4& setRotationRadians(const vector3df& rotation) { return writeRotation(rotation, false); }
  CMatrix4& setRotationDegrees(const vector3df& rotation) { return setRotationRadians(rotation * DEGTORAD); }

  // The transpose of setRotationRadians (the inverse rotation).
  CMatrix4& setInverseRotationRadians(const vector3df& rotation) { return writeRotation(rotation, true); }
  CMatrix4& setInverseRotationDegrees(const vector3df& rotation) {
    return setInverseRotationRadians(rotation * DEGTORAD);
  }

  // Euler angles in degrees, each wrapped into [0, 360); the scale is divided out.
  vector3df getRotationDegrees() const {
    // The scale must come out first, because the angles are read from cells that hold sines and
    // cosines only when the columns have unit length.
    const vector3df scale = getScale();
    const vector3d<f64> invScale(1.0 / scale.X, 1.0 / scale.Y, 1.0 / scale.Z);
    // M[2] holds minus the sine of Y. Rounding can push it slightly past 1 in magnitude, where
    // asin would give NaN, hence the clamp.
    f64 Y = -std::asin(core::clamp(M[2] * invScale.X, -1.0, 1.0));
    const f64 C = std::cos(Y);
    Y *= RADTODEG64;
    f64 rotx, roty, X, Z;
    // M[6], M[10], M[0] and M[1] all carry a factor cos(Y), which is divided out here. Since asin
    // covers only -90 to 90 degrees, the angles can differ from those set while the rotation is
    // the same: (0, 120, 0) reads back as (180, 60, 180).
    if (std::fabs(C) > 1e-8) {
      const f64 invC = core::reciprocal(C);
      rotx = M[10] * invC * invScale.Z;
      roty = M[6] * invC * invScale.Y;
      X = std::atan2(roty, rotx) * RADTODEG64;
      rotx = M[0] * invC * invScale.X;
      roty = M[1] * invC * invScale.X;
      Z = std::atan2(roty, rotx) * RADTODEG64;
    } else {
      // With Y at plus or minus 90 degrees, X and Z turn about the same axis and cannot be told
      // apart, so X is fixed at 0 and Z takes the whole turn.
      X = 0.0;
      rotx = M[5] * invScale.Y;
      roty = -M[4] * invScale.Y;
      Z = std::atan2(roty, rotx) * RADTODEG64;
    }
    // The arc functions give negative angles for half of the circle; a Y of -30 becomes 330.
    if (X < 0.0) X += 360.0;
    if (Y < 0.0) Y += 360.0;
    if (Z < 0.0) Z += 360.0;
    return vector3df(static_cast<f32>(X), static_cast<f32>(Y), static_cast<f32>(Z));
  }

  // Overwrites the diagonal. On a rotated matrix this destroys the rotation instead of scaling it;
  // multiply by a scale matrix there.
  CMatrix4& setScale(const vector3df& scale) {
    M[0] = scale.X;
    M[5] = scale.Y;
    M[10] = scale.Z;
    return *this;
  }
  CMatrix4& setScale(const f32 scale) { return setScale(vector3df(scale, scale, scale)); }

  // The signed diagonal when the 3x3 part has no off-diagonal terms, else the
  // column lengths.
  vector3df getScale() const {
    // Only this branch can report a negative scale. A diagonal of (-2, 1, 1) gives X = -2, but
    // after a quarter turn about Z the column length gives 2.
    if (core::iszero(M[1]) && core::iszero(M[2]) && core::iszero(M[4]) && core::iszero(M[6]) && core::iszero(M[8]) &&
        core::iszero(M[9]))
      return vector3df(M[0], M[5], M[10]);
    return vector3df(std::sqrt(M[0] * M[0] + M[1] * M[1] + M[2] * M[2]),
                     std::sqrt(M[4] * M[4] + M[5] * M[5] + M[6] * M[6]),
                     std::sqrt(M[8] * M[8] + M[9] * M[9] + M[10] * M[10]));
  }

  // Point transform (translation included, no division by w).
  void transformVect(vector3df& vect) const {
    // Results are collected first because each output needs all three original coordinates.
    f32 vector[3];
    vector[0] = vect.X * M[0] + vect.Y * M[4] + vect.Z * M[8] + M[12];
    vector[1] = vect.X * M[1] + vect.Y * M[5] + vect.Z * M[9] + M[13];
    vector[2] = vect.X * M[2] + vect.Y * M[6] + vect.Z * M[10] + M[14];
    vect.X = vector[0];
    vect.Y = vector[1];
    vect.Z = vector[2];
  }
  void transformVect(vector3df& out, const vector3df& in) const {
    // Locals hold the results, so out and in may be the same vector.
    const f32 x = in.X * M[0] + in.Y * M[4] + in.Z * M[8] + M[12];
    const f32 y = in.X * M[1] + in.Y * M[5] + in.Z * M[9] + M[13];
    const f32 z = in.X * M[2] + in.Y * M[6] + in.Z * M[10] + M[14];
    out.X = x;
    out.Y = y;
    out.Z = z;
  }
  // The full product with (in, 1): out gets x, y, z and w.
  void transformVect(f32* out, const vector3df& in) const {
    // out needs room for four floats. With the perspective projection below, M[11] is 1 and M[15]
    // is 0, so out[3] is the input's Z, which the caller divides by.
    out[0] = in.X * M[0] + in.Y * M[4] + in.Z * M[8] + M[12];
    out[1] = in.X * M[1] + in.Y * M[5] + in.Z * M[9] + M[13];
    out[2] = in.X * M[2] + in.Y * M[6] + in.Z * M[10] + M[14];
    out[3] = in.X * M[3] + in.Y * M[7] + in.Z * M[11] + M[15];
  }

  // Direction transform by the 3x3 part.
  void rotateVect(vector3df& vect) const {
    const vector3df tmp = vect;
    vect.X = tmp.X * M[0] + tmp.Y * M[4] + tmp.Z * M[8];
    vect.Y = tmp.X * M[1] + tmp.Y * M[5] + tmp.Z * M[9];
    vect.Z = tmp.X * M[2] + tmp.Y * M[6] + tmp.Z * M[10];
  }
  void rotateVect(vector3df& out, const vector3df& in) const {
    const f32 x = in.X * M[0] + in.Y * M[4] + in.Z * M[8];
    const f32 y = in.X * M[1] + in.Y * M[5] + in.Z * M[9];
    const f32 z = in.X * M[2] + in.Y * M[6] + in.Z * M[10];
    out.X = x;
    out.Y = y;
    out.Z = z;
  }
  // Direction transform by the transposed 3x3 part.
  void inverseRotateVect(vector3df& vect) const {
    // Undoes rotateVect only if the 3x3 part is a pure rotation; with a uniform scale of 2 the
    // round trip returns the vector 4 times as long.
    const vector3df tmp = vect;
    vect.X = tmp.X * M[0] + tmp.Y * M[1] + tmp.Z * M[2];
    vect.Y = tmp.X * M[4] + tmp.Y * M[5] + tmp.Z * M[6];
    vect.Z = tmp.X * M[8] + tmp.Y * M[9] + tmp.Z * M[10];
  }
  void translateVect(vector3df& vect) const {
    vect.X += M[12];
    vect.Y += M[13];
    vect.Z += M[14];
  }
  // To undo transformVect for a rotation plus translation, call this first and inverseRotateVect
  // second.
  void inverseTranslateVect(vector3df& vect) const {
    vect.X -= M[12];
    vect.Y -= M[13];
    vect.Z -= M[14];
  }

  // Plane transform: a member point by the matrix, the normal by the inverse
  // transpose (by the matrix itself when there is no inverse).
  void transformPlane(plane3df& plane) const {
    vector3df member;
    transformVect(member, plane.getMemberPoint());
    vector3df normal = plane.Normal;
    CMatrix4 inv(EM4CONST_NOTHING);
    // A normal does not follow the matrix under uneven scale. Doubling X turns the in-plane
    // direction (1, -1, 0) into (2, -1, 0); the normal (1, 1, 0) must become (0.5, 1, 0), whose
    // dot product with it is 0, while the matrix itself would give (2, 1, 0).
    if (getInverse(inv))
      inv.inverseRotateVect(normal);
    else
      rotateVect(normal);
    // The inverse transpose changes the length under scale, so unit length is restored before the
    // plane is rebuilt.
    normal.normalize();
    plane.setPlane(member, normal);
  }
  void transformPlane(const plane3df& in, plane3df& out) const {
    out = in;
    transformPlane(out);
  }

  // Box of the eight transformed corners, from the box's min and max only.
  void transformBoxEx(aabbox3df& box) const {
    const f32 Amin[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const f32 Amax[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    f32 Bmin[3];
    f32 Bmax[3];
    // Both bounds start at the translation; each input axis then adds its own smallest and largest
    // contribution.
    Bmin[0] = Bmax[0] = M[12];
    Bmin[1] = Bmax[1] = M[13];
    Bmin[2] = Bmax[2] = M[14];
    for (u32 i = 0; i < 3; ++i) {
      for (u32 j = 0; j < 3; ++j) {
        const f32 a = M[j * 4 + i] * Amin[j];
        const f32 b = M[j * 4 + i] * Amax[j];
        // A negative cell swaps which edge gives the minimum. With M[4] = -1 and Y from 1 to 3,
        // the products are -1 and -3, so X gains the range -3 to -1.
        if (a < b) {
          Bmin[i] += a;
          Bmax[i] += b;
        } else {
          Bmin[i] += b;
          Bmax[i] += a;
        }
      }
    }
    box.MinEdge.X = Bmin[0];
    box.MinEdge.Y = Bmin[1];
    box.MinEdge.Z = Bmin[2];
    box.MaxEdge.X = Bmax[0];
    box.MaxEdge.Y = Bmax[1];
    box.MaxEdge.Z = Bmax[2];
  }

  // Transforms both edges and repairs the box (exact only without rotation).
  void transformBox(aabbox3df& box) const {
    // Only two of the eight corners are moved. Turning the square from (-1, -1) to (1, 1) by 45
    // degrees about Z puts both at X = 0, although the true extent is about 1.41 each way; use
    // transformBoxEx when there is rotation. The repair covers mirrored axes, whose edges trade
    // places.
    transformVect(box.MinEdge);
    transformVect(box.MaxEdge);
    box.repair();
  }

  // The adjugate over the determinant; false (out untouched) when the
  // determinant's magnitude is at or below the smallest normal float.
  bool getInverse(CMatrix4& out) const {
#if defined(VELA_MATRIX_SSE2)
    return matrixsimd::inverse(out.M, M, static_cast<f64>(INVERSE_THRESHOLD_f32));
#else
    // Named by row and column, so a01 is M[4]. Doubles keep precision in the products and
    // differences below.
    const f64 a00 = M[0], a01 = M[4], a02 = M[8], a03 = M[12];
    const f64 a10 = M[1], a11 = M[5], a12 = M[9], a13 = M[13];
    const f64 a20 = M[2], a21 = M[6], a22 = M[10], a23 = M[14];
    const f64 a30 = M[3], a31 = M[7], a32 = M[11], a33 = M[15];
    // 2x2 minors of rows 0-1 and of rows 2-3.
    const f64 s0 = a00 * a11 - a10 * a01;
    const f64 s1 = a00 * a12 - a10 * a02;
    const f64 s2 = a00 * a13 - a10 * a03;
    const f64 s3 = a01 * a12 - a11 * a02;
    const f64 s4 = a01 * a13 - a11 * a03;
    const f64 s5 = a02 * a13 - a12 * a03;
    const f64 c5 = a22 * a33 - a32 * a23;
    const f64 c4 = a21 * a33 - a31 * a23;
    const f64 c3 = a21 * a32 - a31 * a22;
    const f64 c2 = a20 * a33 - a30 * a23;
    const f64 c1 = a20 * a32 - a30 * a22;
    const f64 c0 = a20 * a31 - a30 * a21;
    // Expansion along the first two rows: each minor of rows 0-1 is paired with the minor of rows
    // 2-3 that uses the other two columns. For a scale of (2, 3, 4), s0 is 6, c5 is 4 and d is 24.
    const f64 d = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The test is on the absolute determinant, so small scales still invert: a uniform 0.001 has a
    // determinant of about 1e-9.
    if (std::fabs(d) <= static_cast<f64>(INVERSE_THRESHOLD_f32)) return false;
    const f64 inv = 1.0 / d;
    f32 r[16];
    // Each cell is a cofactor times 1/d, stored by column like M. For the scale (2, 3, 4) this one
    // is 3 * 4 / 24 = 0.5.
    r[0] = static_cast<f32>((a11 * c5 - a12 * c4 + a13 * c3) * inv);
    r[4] = static_cast<f32>((-a01 * c5 + a02 * c4 - a03 * c3) * inv);
    r[8] = static_cast<f32>((a31 * s5 - a32 * s4 + a33 * s3) * inv);
    r[12] = static_cast<f32>((-a21 * s5 + a22 * s4 - a23 * s3) * inv);
    r[1] = static_cast<f32>((-a10 * c5 + a12 * c2 - a13 * c1) * inv);
    r[5] = static_cast<f32>((a00 * c5 - a02 * c2 + a03 * c1) * inv);
    r[9] = static_cast<f32>((-a30 * s5 + a32 * s2 - a33 * s1) * inv);
    r[13] = static_cast<f32>((a20 * s5 - a22 * s2 + a23 * s1) * inv);
    r[2] = static_cast<f32>((a10 * c4 - a11 * c2 + a13 * c0) * inv);
    r[6] = static_cast<f32>((-a00 * c4 + a01 * c2 - a03 * c0) * inv);
    r[10] = static_cast<f32>((a30 * s4 - a31 * s2 + a33 * s0) * inv);
    r[14] = static_cast<f32>((-a20 * s4 + a21 * s2 - a23 * s0) * inv);
    r[3] = static_cast<f32>((-a10 * c3 + a11 * c1 - a12 * c0) * inv);
    r[7] = static_cast<f32>((a00 * c3 - a01 * c1 + a02 * c0) * inv);
    r[11] = static_cast<f32>((-a30 * s3 + a31 * s1 - a32 * s0) * inv);
    r[15] = static_cast<f32>((a20 * s3 - a21 * s1 + a22 * s0) * inv);
    // Written last, after all reads, so in this branch out may be this matrix.
    std::memcpy(out.M, r, sizeof(r));
    return true;
#endif
  }

  // Inverts in place; false (unchanged) when there is no inverse.
  bool makeInverse() {
    // Working through a temporary is what leaves this matrix unchanged on failure.
    CMatrix4 temp(EM4CONST_NOTHING);
    if (getInverse(temp)) {
      *this = temp;
      return true;
    }
    return false;
  }

  // Inverse of a rotation plus translation (no scale).
  bool getInversePrimitive(CMatrix4& out) const {
    // out must be a different matrix: cells are copied crosswise, so in place M[1] would be
    // overwritten before out.M[4] takes it.
    out.M[0] = M[0];
    out.M[1] = M[4];
    out.M[2] = M[8];
    out.M[3] = 0;
    out.M[4] = M[1];
    out.M[5] = M[5];
    out.M[6] = M[9];
    out.M[7] = 0;
    out.M[8] = M[2];
    out.M[9] = M[6];
    out.M[10] = M[10];
    out.M[11] = 0;
    // The new translation is the old one turned by the transposed rotation and negated. A quarter
    // turn about Z with translation (5, 0, 0) gives (0, 5, 0).
    out.M[12] = -(M[12] * M[0] + M[13] * M[1] + M[14] * M[2]);
    out.M[13] = -(M[12] * M[4] + M[13] * M[5] + M[14] * M[6]);
    out.M[14] = -(M[12] * M[8] + M[13] * M[9] + M[14] * M[10]);
    out.M[15] = 1;
    return true;
  }

  CMatrix4 getTransposed() const {
    CMatrix4 t(EM4CONST_NOTHING);
    getTransposed(t);
    return t;
  }
  void getTransposed(CMatrix4& o) const {
    // The local buffer lets o be this matrix.
    f32 r[16];
    for (s32 c = 0; c < 4; ++c)
      for (s32 rr = 0; rr < 4; ++rr) r[rr * 4 + c] = M[c * 4 + rr];
    std::memcpy(o.M, r, sizeof(r));
  }

  // Left-handed view looking down +Z from position to target.
  CMatrix4& buildCameraLookAtMatrixLH(const vector3df& position, const vector3df& target, const vector3df& upVector) {
    // position and target must differ, and upVector must not be parallel to the line between them,
    // or an axis has no direction. The camera axes become the rows of the 3x3 part.
    vector3df zaxis = target - position;
    zaxis.normalize();
    vector3df xaxis = upVector.crossProduct(zaxis);
    xaxis.normalize();
    // Needs no normalising: it is the cross product of two perpendicular unit vectors.
    const vector3df yaxis = zaxis.crossProduct(xaxis);
    M[0] = xaxis.X;
    M[1] = yaxis.X;
    M[2] = zaxis.X;
    M[3] = 0;
    M[4] = xaxis.Y;
    M[5] = yaxis.Y;
    M[6] = zaxis.Y;
    M[7] = 0;
    M[8] = xaxis.Z;
    M[9] = yaxis.Z;
    M[10] = zaxis.Z;
    M[11] = 0;
    // These offsets move the camera position to the origin. From (0, 0, -10) looking at the
    // origin, M[14] is 10, so the target lands at depth 10.
    M[12] = -xaxis.dotProduct(position);
    M[13] = -yaxis.dotProduct(position);
    M[14] = -zaxis.dotProduct(position);
    M[15] = 1;
    return *this;
  }

  // Left-handed perspective projection, depth 0 at zNear and 1 at zFar.
  CMatrix4& buildProjectionMatrixPerspectiveFovLH(f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear, f32 zFar) {
    // The field of view is the vertical one: h is the cotangent of half the angle, and the X
    // factor is h divided by the aspect ratio. At 90 degrees and 4:3 these are 1 and 0.75.
    const f64 h = core::reciprocal(std::tan(fieldOfViewRadians * 0.5));
    const f32 w = static_cast<f32>(h / aspectRatio);
    std::memset(M, 0, sizeof(M));
    M[0] = w;
    M[5] = static_cast<f32>(h);
    // zNear and zFar must differ. With 1 and 5, M[10] is 1.25 and M[14] is -1.25; after division
    // by w, Z = 1 gives 0 and Z = 5 gives (6.25 - 1.25) / 5 = 1.
    M[10] = zFar / (zFar - zNear);
    // Copies Z into w, which makes the later division shrink distant points.
    M[11] = 1;
    M[14] = -zNear * zFar / (zFar - zNear);
    return *this;
  }

  // Element-wise blend: this at time 0, b at time 1.
  CMatrix4 interpolate(const CMatrix4& b, f32 time) const {
    CMatrix4 mat(EM4CONST_NOTHING);
    // time is not clamped. Blending cells does not blend rotations: halfway between 0 and 180
    // degrees about Z, M[0] and M[5] are both 0.
    for (u32 i = 0; i < 16; ++i) mat.M[i] = M[i] + (b.M[i] - M[i]) * time;
    return mat;
  }

  void multiplyWith1x4Matrix(f32* matrix) const {
    // Works in place, so the input is copied first. The four floats are a column vector with its
    // own w; a w of 0 leaves the translation out.
    f32 mat[4] = {matrix[0], matrix[1], matrix[2], matrix[3]};
    matrix[0] = M[0] * mat[0] + M[4] * mat[1] + M[8] * mat[2] + M[12] * mat[3];
    matrix[1] = M[1] * mat[0] + M[5] * mat[1] + M[9] * mat[2] + M[13] * mat[3];
    matrix[2] = M[2] * mat[0] + M[6] * mat[1] + M[10] * mat[2] + M[14] * mat[3];
    matrix[3] = M[3] * mat[0] + M[7] * mat[1] + M[11] * mat[2] + M[15] * mat[3];
  }

  // Texture-coordinate helpers (2D transforms in the 3x3 part, translation in M[8], M[9]).
  CMatrix4& buildTextureTransform(f32 rotateRad, const vector2df& rotatecenter, const vector2df& translate,
                                  const vector2df& scale) {
    const f32 c = std::cos(rotateRad);
    const f32 s = std::sin(rotateRad);
    // Both cells that feed U carry scale.X and both that feed V carry scale.Y, so the scale acts
    // after the rotation. With no rotation, a centre of (0, 0), scale (2, 1) and translation
    // (0.25, 0), U = 0.5 becomes 1.25.
    M[0] = c * scale.X;
    M[1] = s * scale.Y;
    M[2] = 0;
    M[3] = 0;
    M[4] = -s * scale.X;
    M[5] = c * scale.Y;
    M[6] = 0;
    M[7] = 0;
    M[8] = c * scale.X * rotatecenter.X + -s * rotatecenter.Y + translate.X;
    M[9] = s * scale.Y * rotatecenter.X + c * rotatecenter.Y + translate.Y;
    M[10] = 1;
    M[11] = 0;
    M[12] = 0;
    M[13] = 0;
    M[14] = 0;
    M[15] = 1;
    return *this;
  }
  CMatrix4& setTextureTranslate(f32 x, f32 y) {
    // Texture coordinates are taken as (u, v, 1), so the third column is their offset; in a 3D
    // transform these same cells belong to the Z axis.
    M[8] = x;
    M[9] = y;
    return *this;
  }
  CMatrix4& setTextureScale(f32 sx, f32 sy) {
    M[0] = sx;
    M[5] = sy;
    return *this;
  }
  CMatrix4& setTextureRotationCenter(f32 rotateRad) {
    const f32 c = std::cos(rotateRad);
    const f32 s = std::sin(rotateRad);
    // Overwrites M[0] and M[5], the cells setTextureScale writes, so the later of the two calls
    // wins.
    M[0] = c;
    M[1] = s;
    M[4] = -s;
    M[5] = c;
    // The offsets keep the texture centre (0.5, 0.5) in place. At 90 degrees they are 1 and 0, so
    // (u, v) maps to (1 - v, u).
    M[8] = 0.5f * (s - c) + 0.5f;
    M[9] = -0.5f * (s + c) + 0.5f;
    return *this;
  }

  CMatrix4& setM(const f32* data) {
    // data must hold 16 floats in the same column-by-column order as M.
    std::memcpy(M, data, 16 * sizeof(f32));
    return *this;
  }

  // Stored column by column, the layout OpenGL accepts without transposing.
  f32 M[16];

 private:
  // The 3x3 part of setRotationRadians, or its transpose.
  CMatrix4& writeRotation(const vector3df& rotation, bool transposed) {
    const f64 cr = std::cos(rotation.X);
    const f64 sr = std::sin(rotation.X);
    const f64 cp = std::cos(rotation.Y);
    const f64 sp = std::sin(rotation.Y);
    const f64 cy = std::cos(rotation.Z);
    const f64 sy = std::sin(rotation.Z);
    // Here "row" selects a group of four consecutive cells, which is a column in this class's
    // convention; transposed swaps the two roles. A quarter turn about Z therefore sets M[1] to 1
    // and M[4] to -1, taking the X axis to Y.
    auto at = [&](int row, int column) -> f32& { return transposed ? M[column * 4 + row] : M[row * 4 + column]; };
    at(0, 0) = static_cast<f32>(cp * cy);
    at(0, 1) = static_cast<f32>(cp * sy);
    at(0, 2) = static_cast<f32>(-sp);
    const f64 srsp = sr * sp;
    const f64 crsp = cr * sp;
    at(1, 0) = static_cast<f32>(srsp * cy - cr * sy);
    at(1, 1) = static_cast<f32>(srsp * sy + cr * cy);
    at(1, 2) = static_cast<f32>(sr * cp);
    at(2, 0) = static_cast<f32>(crsp * cy + sr * sy);
    at(2, 1) = static_cast<f32>(crsp * sy - sr * cy);
    at(2, 2) = static_cast<f32>(cr * cp);
    return *this;
  }
};

typedef CMatrix4 matrix4;

// The identity, for read-only use.
inline const CMatrix4& IdentityMatrix() {
  // Built on the first call and shared by all callers, so the returned reference stays valid and
  // no copy is made.
  static const CMatrix4 identity(CMatrix4::EM4CONST_IDENTITY);
  return identity;
}

}  // namespace core
}  // namespace vela

#endif
