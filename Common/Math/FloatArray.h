#ifndef TRELVO_COMMON_FLOATARRAY_H
#define TRELVO_COMMON_FLOATARRAY_H

#include <trelvo/Vectors.h>

namespace trelvo {
namespace math {

// Routines on plain float arrays, matrices row-major. Sums run four elements
// per step and strictly left to right. Packed symmetric storage holds the
// lower triangle row by row: (i, j), j <= i, at i (i + 1) / 2 + j.

Vector3d crossVector3d(const Vector3d& a, const Vector3d& b);
void cross3(const float* a, const float* b, float* out);
float dot(const float* a, const float* b, int n);
float norm(const float* a, int n);
// In place; a zero vector gives non-finite values.
void normalize(float* a, int n);

// 0 on success, 1 when a diagonal term is not positive before its root.
int choleskyPacked(const float* a, float* l, int n);
// x for a symmetric positive definite 8x8 A (packed) by Cholesky
// substitution in single precision; 0, or -1 when a pivot is not positive.
int choleskySolve8(float* x, const float* a, const float* b);
// Lower part of l written. A non-positive term makes its diagonal entry 0 and
// a zero diagonal entry zeroes the entries below it.
void choleskyFull(const float* a, int n, float* l);

void scaleArray(int n, int m, const float* in, float factor, float* out);
void multiply3x3Vector(const float* m, const float* v, float* out);
void multiply3x3(const float* a, const float* b, float* out);
void setIdentity(int n, float* out);
// Adjugate over determinant; no test for a zero determinant.
void invert3x3(const float* m, float* out);
float determinant3x3(const float* m);
// out (r x c) = a (r x k) b (k x c).
void multiplyMatrices(const float* a, const float* b, float* out, int r, int k, int c);
// out (4x4) = [Ra Rb, Ra tb + ta; 0 0 0 1] of two 3x4 transforms.
void composeRigid(const float* a, const float* b, float* out);
// r' = transpose(r), t' = -transpose(r) t.
void invertRotationTranslation(const float* r, const Vector3d& t, float* rOut, float* tOut);
// [transpose(R), -transpose(R) t] of a 3x4 transform.
void invertRigid3x4(const float* t, float* out);
// Inverse of (fx, ., cx / ., fy, cy / 0, 0, 1), skew ignored.
void invertIntrinsicMatrix(const float* k, float* out);

// A x = b for a symmetric positive definite n x n A through choleskyFull; a
// zero pivot gives 0 for its component.
void solveLinearSystem(int n, const float* a, const float* b, float* x);
// A x = b with A packed; 0, or -1 (x untouched) when A is not positive definite.
int solveNormalEquations4(float* x, const float* a, const float* b);
int solveNormalEquations6(float* x, const float* a, const float* b);
int solveNormalEquations8(float* x, const float* a, const float* b);

}  // namespace math
}  // namespace trelvo

#endif
