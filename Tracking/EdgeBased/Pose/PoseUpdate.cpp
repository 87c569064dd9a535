/*
 * Provides the rigid-transform arithmetic for row-major poses: a six-value update becomes a
 * matrix, which multiplyPoses chains with a pose and invertRigidPose turns around. Nothing is
 * normalised here, so rounding errors in a rotation carry over into later products.
 */
#include "Tracking/EdgeBased/Pose/PoseUpdate.h"

#include <cmath>

namespace trelvo {
namespace tracking {

void PoseUpdate::toMatrix(float* m) const {
    const float* t = values;
    const float* w = values + 3;
    const float theta = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float V[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Below this angle R and V stay identity, which makes the update a pure translation and avoids
    // dividing by zero.
    if (theta >= 0.0001f) {
        const float k[3] = {w[0] / theta, w[1] / theta, w[2] / theta};
        const float K[9] = {0, -k[2], k[1], k[2], 0, -k[0], -k[1], k[0], 0};
        float K2[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                K2[3 * r + c] = K[3 * r] * K[c] + K[3 * r + 1] * K[3 + c] + K[3 * r + 2] * K[6 + c];
        const float s = std::sin(theta), c = std::cos(theta);
        const float a = (1.f - c) / theta, b = 1.f - s / theta;
        for (int i = 0; i < 9; ++i) {
            R[i] += s * K[i] + (1.f - c) * K2[i];
            V[i] += a * K[i] + b * K2[i];
        }
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[4 * r + c] = R[3 * r + c];
        m[4 * r + 3] = V[3 * r] * t[0] + V[3 * r + 1] * t[1] + V[3 * r + 2] * t[2];
    }
    m[12] = m[13] = m[14] = 0.f;
    m[15] = 1.f;
}

math::FMatrix PoseUpdate::toMatrix() const {
    math::FMatrix out(4, 4);
    toMatrix(out.data);
    return out;
}

void multiplyPoses(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] + a[4 * r + 3] * b[12 + c];
}

// out must not overlap the input, whose entries are still read after the first ones have been
// written.
void invertRigidPose(const float* p, float* out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[4 * r + c] = p[4 * c + r];
    // The rows of out already hold the transposed rotation, so this is -R^T t. With no rotation, t
    // = (1, 2, 3) gives (-1, -2, -3).
    for (int r = 0; r < 3; ++r)
        out[4 * r + 3] = -(out[4 * r] * p[3] + out[4 * r + 1] * p[7] + out[4 * r + 2] * p[11]);
    out[12] = out[13] = out[14] = 0.f;
    out[15] = 1.f;
}

}  // namespace tracking
}  // namespace trelvo
