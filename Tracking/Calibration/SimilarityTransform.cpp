/*
 * Fits b = s R a + t to n point pairs by least squares: it centres both sets, takes the singular
 * value decomposition of their covariance and derives rotation, scale and translation in that
 * order. Points are packed as x, y, z triples, and the outputs are written only on success.
 */
#include "Tracking/Calibration/SimilarityTransform.h"

#include "Common/Math/FloatArray.h"
#include "Common/Math/SVD.h"

namespace trelvo {
namespace tracking {

int estimateSimilarityTransform(int n, const float* a, const float* b, float* rotation, float* translation,
                                float* scale, bool withScale)
{
    if (n < 3 || !a || !b || !rotation || !translation || !scale)
        return -1;
    float ma[3] = {0, 0, 0}, mb[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            ma[k] += a[3 * i + k];
            mb[k] += b[3 * i + k];
        }
    for (int k = 0; k < 3; ++k) {
        ma[k] /= static_cast<float>(n);
        mb[k] /= static_cast<float>(n);
    }
    float variance = 0.f;
    float cov[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const float da[3] = {a[3 * i] - ma[0], a[3 * i + 1] - ma[1], a[3 * i + 2] - ma[2]};
        const float db[3] = {b[3 * i] - mb[0], b[3 * i + 1] - mb[1], b[3 * i + 2] - mb[2]};
        variance += da[0] * da[0] + da[1] * da[1] + da[2] * da[2];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                cov[3 * r + c] += db[r] * da[c];
    }
    const float norm = 1.f / static_cast<float>(n - 1);
    variance *= norm;
    for (float& v : cov)
        v *= norm;
    // Source points that all coincide have zero variance, which would be the divisor of the scale.
    if (withScale && !(variance > 0.f))
        return -2;

    const math::FSVD svd(cov, 3, 3);
    int rank = 0;
    for (int i = 0; i < 3; ++i)
        rank += svd.s[i] > 1e-7f ? 1 : 0;
    // h is -1 where the best orthogonal matrix would be a reflection; flipping the last axis then
    // yields a proper rotation.
    float h = 1.f;
    if (rank == 3)
        h = math::determinant3x3(cov) < 0.f ? -1.f : 1.f;
    else if (rank == 2)
        h = math::determinant3x3(svd.U) * math::determinant3x3(svd.V);
    // R = U diag(1, 1, h) V^T.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[3 * r + c] = svd.U[3 * r + 0] * svd.V[3 * c + 0] + svd.U[3 * r + 1] * svd.V[3 * c + 1] +
                                  h * svd.U[3 * r + 2] * svd.V[3 * c + 2];
    // If b is exactly 2 a, the singular values sum to twice the variance and the scale is 2.
    const float c = withScale ? (svd.s[0] + svd.s[1] + h * svd.s[2]) / variance : 1.f;
    *scale = c;
    // Chosen so that the centroid of a lands on the centroid of b.
    for (int r = 0; r < 3; ++r)
        translation[r] = mb[r] - c * (rotation[3 * r] * ma[0] + rotation[3 * r + 1] * ma[1] + rotation[3 * r + 2] * ma[2]);
    return 0;
}

}  // namespace tracking
}  // namespace trelvo
