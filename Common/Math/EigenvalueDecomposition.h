#ifndef TRELVO_TRACKING_FACE_EIGENVALUEDECOMPOSITION_H
#define TRELVO_TRACKING_FACE_EIGENVALUEDECOMPOSITION_H

// Eigenvalues and eigenvectors of a small general real matrix in single
// precision: orthogonal reduction to Hessenberg form, shifted double QR steps
// to real Schur form, then back-substitution and back-transformation. A V = V D
// with D block diagonal; a complex pair occupies two adjacent columns of V
// (real part, then imaginary part). Eigenvalues stay where they split off.
//
// The iteration always ends: an exactly zero subdiagonal element splits, and
// an eigenvalue that has not split off after 31 QR steps (the last one with
// the second exceptional shift) ends the iteration, giving NaN for it and
// every eigenvalue not yet found, and NaN eigenvectors.

#include <cstdint>

namespace trelvo {
namespace math {

class FEigenvalueDecomposition {
public:
    static const int32_t MAX_STEPS_PER_EIGENVALUE = 30;

    // matrix: n x n floats, row-major, only read; n >= 1.
    FEigenvalueDecomposition(const float* matrix, int32_t n);
    ~FEigenvalueDecomposition();

    FEigenvalueDecomposition(const FEigenvalueDecomposition&) = delete;
    FEigenvalueDecomposition& operator=(const FEigenvalueDecomposition&) = delete;

    // V, n x n row-major; column j is the eigenvector of eigenvalue j.
    const float* getEigenvectors() const { return eigenvectors; }
    const float* getRealParts() const { return realParts; }
    const float* getImagParts() const { return imagParts; }
    int32_t getOrder() const { return order; }
    // false when the iteration had to give up (see above).
    bool hasConverged() const { return converged; }

    // (xr + i xi) / (yr + i yi) into divisionReal, divisionImag (Smith).
    void complexDivide(float xr, float xi, float yr, float yi);

    int32_t order;
    float* realParts;
    float* imagParts;
    float* eigenvectors;
    float* hessenberg;
    float* householder;
    float divisionReal;
    float divisionImag;

private:
    void reduceToHessenberg();
    void reduceToRealSchur();
    bool converged;
};

}  // namespace math
}  // namespace trelvo

#endif
