/*
 * Turns point pairs into a homography and that into the pose of a planar target. Pairs collect in
 * four parallel arrays; estimateHomography fits them and leaves m_Hinv and m_valid, which
 * computePose needs, so it has to run first and again after the pairs change. estimatePlanarPose
 * is a separate path: it works on the caller's points alone, with a linear start, a robust
 * optimiser and a fallback, and ignores the stored pairs.
 */
#include "Tracking/EdgeBased/Pose/HomographyPoseEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Math/FloatArray.h"
#include "Tracking/Features/Homography.h"

namespace trelvo {
namespace tracking {

namespace {

const float SCALE_EPSILON = 1.1920929e-7f;

// Centroid, scale sqrt(2) / mean distance (1 for coincident points) and the
// normalised pairs of the points (xs[i], ys[i]).
void normalizePoints(const std::vector<float>& xs, const std::vector<float>& ys, int32_t n, float* centroid,
                     float& scale, float* T, std::vector<float>& out) {
    // The arrays are longer than the number of pairs in use, so n sets the range and xs.size()
    // must not. n has to be at least 1 because of the divisions.
    float cx = 0.f, cy = 0.f;
    for (int32_t i = 0; i < n; ++i) {
        cx += xs[size_t(i)];
        cy += ys[size_t(i)];
    }
    cx /= float(n);
    cy /= float(n);
    float mean = 0.f;
    for (int32_t i = 0; i < n; ++i) {
        const float dx = xs[size_t(i)] - cx, dy = ys[size_t(i)] - cy;
        mean += std::sqrt(dx * dx + dy * dy);
    }
    mean /= float(n);
    // The corners (0,0), (4,0), (4,4), (0,4) have centroid (2,2) and mean distance 2.828, so s is
    // 0.5 and they become (-1,-1), (1,-1), (1,1), (-1,1). Coincident points would divide by zero
    // without the special case.
    const float s = std::fabs(mean) < SCALE_EPSILON ? 1.f : 1.41421356f / mean;
    out.resize(2 * size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        out[2 * size_t(i)] = (xs[size_t(i)] - cx) * s;
        out[2 * size_t(i) + 1] = (ys[size_t(i)] - cy) * s;
    }
    centroid[0] = cx;
    centroid[1] = cy;
    scale = s;
    const float t[9] = {s, 0.f, -s * cx, 0.f, s, -s * cy, 0.f, 0.f, 1.f};
    std::memcpy(T, t, sizeof(t));
}

bool allFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

HomographyPoseEstimator::HomographyPoseEstimator()
    : m_imageX(INITIAL_CAPACITY), m_imageY(INITIAL_CAPACITY), m_refX(INITIAL_CAPACITY), m_refY(INITIAL_CAPACITY),
      m_count(0), m_capacity(INITIAL_CAPACITY), m_imageCentroid{0.f, 0.f}, m_refCentroid{0.f, 0.f},
      m_imageScale(1.f), m_refScale(1.f), m_refine(true), m_valid(false) {
    // Identity matrices give the getters and transformPoints defined values before the first
    // successful estimate.
    math::setIdentity(3, m_Timg);
    math::setIdentity(3, m_Tref);
    math::setIdentity(3, m_H);
    math::setIdentity(3, m_Hinv);
    std::fill(m_cornerImage, m_cornerImage + 8, 0.f);
    std::fill(m_cornerModel, m_cornerModel + 12, 0.f);
}

void HomographyPoseEstimator::grow() {
    const size_t capacity = size_t(m_capacity) * 2;
    m_imageX.resize(capacity);
    m_imageY.resize(capacity);
    m_refX.resize(capacity);
    m_refY.resize(capacity);
    m_capacity = int32_t(capacity);
}

int32_t HomographyPoseEstimator::addCorrespondence(float imageX, float imageY, float refX, float refY) {
    // The vectors are sized to the capacity and m_count marks the used part, so clear() keeps the
    // storage. The 129th pair finds m_count at 128 and grows the arrays to 256.
    if (m_count >= m_capacity) grow();
    const size_t i = size_t(m_count);
    m_imageX[i] = imageX;
    m_imageY[i] = imageY;
    m_refX[i] = refX;
    m_refY[i] = refY;
    return m_count++;
}

const float* HomographyPoseEstimator::estimateHomography() {
    // Cleared first, so that each early return below reports failure while m_H and m_Hinv keep
    // their last good values.
    m_valid = false;
    if (m_count < 4) return m_H;
    float Timg[9], Tref[9], imageCentroid[2], refCentroid[2], imageScale, refScale;
    normalizePoints(m_imageX, m_imageY, m_count, imageCentroid, imageScale, Timg, m_normImage);
    normalizePoints(m_refX, m_refY, m_count, refCentroid, refScale, Tref, m_normRef);
    // Stored before the solve: after a failed one the scales and centroids describe the failed
    // attempt, while m_H still belongs to an earlier one.
    std::memcpy(m_Timg, Timg, sizeof(Timg));
    std::memcpy(m_Tref, Tref, sizeof(Tref));
    m_imageCentroid[0] = imageCentroid[0];
    m_imageCentroid[1] = imageCentroid[1];
    m_refCentroid[0] = refCentroid[0];
    m_refCentroid[1] = refCentroid[1];
    m_imageScale = imageScale;
    m_refScale = refScale;
    float Hn[9];
    if (!computeHomography(m_normImage.data(), m_normRef.data(), m_count, Hn, 0)) return m_H;
    // H = T_ref^-1 Hn T_img.
    float TrefInv[9], tmp[9], H[9], Hinv[9];
    // Read from right to left, an image point is normalised, mapped to the normalised reference
    // and then taken back to reference units.
    math::invert3x3(Tref, TrefInv);
    math::multiply3x3(TrefInv, Hn, tmp);
    math::multiply3x3(tmp, Timg, H);
    normalizeHomography(H);
    math::invert3x3(H, Hinv);
    // Both matrices are tested before either is stored, so m_H and m_Hinv stay a matching pair.
    if (!allFinite(H, 9) || !allFinite(Hinv, 9)) return m_H;
    std::memcpy(m_H, H, sizeof(H));
    std::memcpy(m_Hinv, Hinv, sizeof(Hinv));
    m_valid = true;
    return m_H;
}

void HomographyPoseEstimator::computePose(MobileCamera& camera, float size, bool referenceIsScaledModel) {
    if (!m_valid) return;
    // Dividing model coordinates by size leads to reference units: with size 2, model x = 2 meets
    // reference x = 1. The translation of the pose therefore comes out in the units of size.
    const float scale[2] = {1.f / size, 1.f / size};
    const float offset[2] = {0.f, 0.f};
    float M[9], pose[16];
    homographyToCameraFrame(m_Hinv, camera, scale, offset, M);
    poseFromHomography(M, pose);
    if (!allFinite(pose, 16)) return;
    if (m_refine && m_count >= 4) {
        bool normalized = true;
        for (int k = 0; k < 4; ++k) {
            const size_t i = size_t(k);
            float u, v;
            if (referenceIsScaledModel) {
                m_cornerModel[3 * k] = size * m_refX[i];
                m_cornerModel[3 * k + 1] = size * m_refY[i];
                u = m_imageX[i];
                v = m_imageY[i];
            } else {
                m_cornerModel[3 * k] = m_imageX[i];
                m_cornerModel[3 * k + 1] = m_imageY[i];
                u = m_refX[i];
                v = m_refY[i];
            }
            m_cornerModel[3 * k + 2] = 0.f;
            // The call stands before the && so that it runs for each corner even after one has
            // failed. A single failure skips the refinement for all four, and the closed-form pose
            // is used.
            normalized = camera.imageToNormalized(&u, &v, &m_cornerImage[2 * k], &m_cornerImage[2 * k + 1]) &&
                         normalized;
        }
        if (normalized) {
            float refined[16];
            // Refinement works on a copy, so a non-finite outcome falls back to the closed-form
            // pose.
            std::memcpy(refined, pose, sizeof(pose));
            m_refiner.init(m_cornerImage, m_cornerModel, 4);
            m_refiner.refine(refined, 50, 1e-6f);
            if (allFinite(refined, 16)) std::memcpy(pose, refined, sizeof(pose));
        }
    }
    camera.setPose(pose);
}

void HomographyPoseEstimator::transformPoints(int32_t n, const float* xs, const float* ys, float* outXs,
                                              float* outYs) const {
    for (int32_t i = 0; i < n; ++i) applyHomography(xs[i], ys[i], &outXs[i], &outYs[i], m_Hinv);
}

void HomographyPoseEstimator::estimatePlanarPose(const float* imagePoints, const float* modelPoints, int32_t n,
                                                 float* pose, uint32_t maxIterations) {
    if (n < 4) return;
    // All steps work on copies; the caller's pose is written once, at the end.
    float work[16];
    std::memcpy(work, pose, sizeof(work));
    m_initializer.setPoints(imagePoints, modelPoints, n);
    if (!m_initializer.estimate(work)) return;
    // The linear estimate is kept as the fallback for both refinements below.
    float start[16];
    std::memcpy(start, work, sizeof(work));
    m_optimizer.setCorrespondences2D3D(imagePoints, modelPoints, uint32_t(n));
    // The result can be ignored: when optimize gives up it leaves work at the linear estimate.
    m_optimizer.optimize(work, maxIterations, 1e-6f);
    if (!allFinite(work, 16)) return;
    // Images of a small, far target barely tell its tilt: the optimiser can
    // step through the camera plane onto the mirror image behind the camera,
    // which projects the same. The start lies in front; refine it there.
    if (!(work[11] < 0.f)) {
        std::memcpy(work, start, sizeof(start));
        m_refiner.init(imagePoints, modelPoints, uint32_t(n));
        m_refiner.refine(work, maxIterations, 1e-6f);
        // When the second refinement is non-finite or does not end at negative z either, the
        // linear estimate is the answer.
        if (!allFinite(work, 16) || !(work[11] < 0.f)) std::memcpy(work, start, sizeof(start));
    }
    std::memcpy(pose, work, sizeof(work));
}

}  // namespace tracking
}  // namespace trelvo
