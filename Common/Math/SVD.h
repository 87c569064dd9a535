#ifndef TRELVO_COMMON_SVD_H
#define TRELVO_COMMON_SVD_H

#include "Common/Math/Matrix.h"

namespace trelvo {
namespace math {

// Singular value decomposition A = U diag(s) transpose(V) of an m x n matrix,
// singular values in descending order. s has min(m + 1, n) values, U is
// m x min(m, n), V is n x n (its last column spans the null space of a
// homogeneous system). Single precision; rotations use sqrt(a*a + b*b).
class FMatrixSVD {
public:
    int m;
    int n;
    Vector<float> s;
    FMatrix U;
    FMatrix V;

    explicit FMatrixSVD(const FMatrix& a);

    // Square matrix of the size of s with s on its diagonal.
    FMatrix getSigma() const;
};

typedef FMatrixSVD SingularValueDecomposition;

// The same decomposition into plain row-major arrays; rotations use hypot.
class FSVD {
public:
    int sSize;
    int uRows;
    int uCols;
    int vRows;
    int vCols;
    int m;
    int n;
    float* s;
    float* U;
    float* V;

    // a: m x n floats, row by row; it is copied.
    FSVD(const float* a, int m, int n);
    explicit FSVD(const FMatrix& a);
    virtual ~FSVD();

    FSVD(const FSVD&) = delete;
    FSVD& operator=(const FSVD&) = delete;

private:
    void compute(const float* a);
};

// Decomposes the m x n row-major matrix a (overwritten). s receives
// min(m + 1, n) values, u m x min(m, n), v n x n, all row-major. With
// useHypot the rotations use std::hypot, else sqrt(a*a + b*b) in float.
// Returns false when working memory could not be had (outputs zero).
bool decomposeSVD(float* a, int m, int n, float* s, float* u, float* v, bool useHypot);

}  // namespace math
}  // namespace trelvo

#endif
