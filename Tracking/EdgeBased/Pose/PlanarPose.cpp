/*
 * Recovers a rigid pose from a plane homography, whose columns are the first two rotation columns
 * and the translation up to a common scale. poseFromHomography takes a matrix already in the
 * camera frame, as homographyToCameraFrame builds it, while PlanarPoseInitializer fits its own
 * from normalised points. Both choose a scale and sign and end in decompose.
 */
#include "Tracking/EdgeBased/Pose/PlanarPose.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Math/FloatArray.h"
#include "Common/Camera/MobileCamera.h"
#include "Tracking/Features/Homography.h"

namespace trelvo {
namespace tracking {

namespace {

const float HALF_SQRT2 = 0.70710677f;

float columnNorm(const float* M, int c) {
    return std::sqrt(M[c] * M[c] + M[3 + c] * M[3 + c] + M[6 + c] * M[6 + c]);
}

// pose = [r1 r2 r3 | t] of the columns of M scaled by lambda.
void decompose(const float* M, float lambda, float* pose) {
    float r1[3], r2[3], r3[3], t[3];
    for (int i = 0; i < 3; ++i) {
        r1[i] = lambda * M[3 * i];
        r2[i] = lambda * M[3 * i + 1];
        t[i] = lambda * M[3 * i + 2];
    }
    // Only the rotation columns are corrected; t keeps the plain scaling by lambda.
    orthonormalizeRotationColumns(r1, r2, r3);
    for (int i = 0; i < 3; ++i) {
        pose[4 * i] = r1[i];
        pose[4 * i + 1] = r2[i];
        pose[4 * i + 2] = r3[i];
        pose[4 * i + 3] = t[i];
    }
    pose[12] = pose[13] = pose[14] = 0.f;
    pose[15] = 1.f;
}

}  // namespace

void homographyToCameraFrame(const float* G, const MobileCamera& camera, const float* scale, const float* offset,
                             float* M) {
    const float Kinv[9] = {camera.invFx, 0.f, -camera.cx * camera.invFx, 0.f, camera.invFy,
                           -camera.cy * camera.invFy, 0.f, 0.f, 1.f};
    const float S[9] = {scale[0], 0.f, offset[0], 0.f, scale[1], offset[1], 0.f, 0.f, 1.f};
    float KG[9];
    math::multiply3x3(Kinv, G, KG);
    math::multiply3x3(KG, S, M);
}

void poseFromHomography(const float* M, float* pose) {
    // The geometric mean shares out unequal column lengths: norms 2 and 8 give lambda 0.25 and
    // scaled lengths 0.5 and 2. A zero column makes the pose non-finite, which the caller has to
    // test.
    float lambda = 1.f / std::sqrt(columnNorm(M, 0) * columnNorm(M, 1));
    // M[8] becomes the z translation, so lambda takes the opposite sign: 0.5 with lambda -0.25
    // gives -0.125.
    if (M[8] > 0.f) lambda = -lambda;
    decompose(M, lambda, pose);
}

void orthonormalizeRotationColumns(float* r1, float* r2, float* r3) {
    // p is the bisector of the two columns and q lies in their plane at right angles to it.
    // Placing the results 45 degrees to either side of p spreads the error evenly: unit columns 80
    // degrees apart each turn by 5. Parallel columns make q zero and the result non-finite.
    float p[3] = {r1[0] + r2[0], r1[1] + r2[1], r1[2] + r2[2]};
    float c[3], q[3];
    math::cross3(r1, r2, c);
    math::cross3(p, c, q);
    const float np = math::norm(p, 3), nq = math::norm(q, 3);
    for (int i = 0; i < 3; ++i) {
        const float a = p[i] / np, b = q[i] / nq;
        r1[i] = (a + b) * HALF_SQRT2;
        r2[i] = (a - b) * HALF_SQRT2;
    }
    math::cross3(r1, r2, r3);
}

}  // namespace tracking

namespace optimization {

void PlanarPoseInitializer::setPoints(const float* imagePoints, const float* modelPoints, int32_t n) {
    m_imagePoints = imagePoints;
    m_modelPoints = modelPoints;
    m_count = n;
}

bool PlanarPoseInitializer::estimate(float* pose) {
    if (m_count < 4 || !m_imagePoints || !m_modelPoints) return false;
    std::vector<float> modelXY(2 * size_t(m_count));
    for (int32_t i = 0; i < m_count; ++i) {
        modelXY[2 * size_t(i)] = m_modelPoints[3 * i];
        modelXY[2 * size_t(i) + 1] = m_modelPoints[3 * i + 1];
    }
    float H[9], G[9];
    if (!tracking::computeHomography(m_imagePoints, modelXY.data(), m_count, H, 0)) return false;
    tracking::normalizeHomography(H);
    // H leads from image to model; the decomposition needs the model-to-image direction.
    math::invert3x3(H, G);
    // The sign is fixed here, without a look at G[8]; a positive G[8] gives a negative z
    // translation.
    const float lambda = -1.f / std::sqrt(tracking::columnNorm(G, 0) * tracking::columnNorm(G, 1));
    float result[16];
    tracking::decompose(G, lambda, result);
    for (float v : result)
        if (!std::isfinite(v)) return false;
    std::memcpy(pose, result, sizeof(result));
    return true;
}

}  // namespace optimization
}  // namespace trelvo
