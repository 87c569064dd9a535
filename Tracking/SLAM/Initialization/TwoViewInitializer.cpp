/*
 * Estimates the pose of a second view from 2D correspondences and triangulates them into a first
 * map in the first camera's coordinates. estimateRelativePose sets R, t and F; markEpipolarInliers
 * then uses F to weight the correspondences, and triangulateInitialMap uses R and t to intersect
 * the rays of those whose weight is above 0. The weight (ratio) in the shared list, which this
 * class does not own, tells one step what the previous one rejected, so the order of the calls
 * matters.
 */
#include "Tracking/SLAM/Initialization/TwoViewInitializer.h"

#include <cmath>
#include <vector>

#include "Common/Math/Ray.h"
#include "Tracking/SLAM/Initialization/FivePointRansac.h"

namespace trelvo {
namespace tracking {

void essentialToFundamental(const MobileCamera& camera, const math::FMatrix& E, math::FMatrix& F)
{
    const float ix = camera.invFx;
    const float iy = camera.invFy;
    // K^-1 = [1/fx 0 -cx/fx; 0 1/fy -cy/fy; 0 0 1].
    const float kinv[9] = {ix, 0.f, -camera.cx * ix, 0.f, iy, -camera.cy * iy, 0.f, 0.f, 1.f};
    // First tmp = K^-T E, then F = tmp K^-1. Reading kinv by column here supplies the transpose.
    float tmp[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            tmp[r * 3 + c] = kinv[0 * 3 + r] * E(0, c) + kinv[1 * 3 + r] * E(1, c) + kinv[2 * 3 + r] * E(2, c);
    F.resize(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            F(r, c) = tmp[r * 3] * kinv[c] + tmp[r * 3 + 1] * kinv[3 + c] + tmp[r * 3 + 2] * kinv[6 + c];
}

TwoViewInitializer::TwoViewInitializer(const MobileCamera& cam, FeatureMatcher* list, float angleThreshold,
                                       int32_t iterationCount, float inlierThreshold)
    : baselineAngleThreshold(angleThreshold),
      ransacThreshold(inlierThreshold),
      ransacIterations(iterationCount),
      camera(cam),
      F(3, 3),
      R(3, 3),
      t(Eigen::Vector3f::Zero()),
      correspondences(list)
{
}

TwoViewInitializer::~TwoViewInitializer() = default;

bool TwoViewInitializer::estimateRelativePose(float baselineLength)
{
    if (!correspondences)
        return false;
    const int32_t n = correspondences->count;
    if (n < 5)
        return false;
    std::vector<float> reference(2 * static_cast<size_t>(n));
    std::vector<float> current(2 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const Match<Feature2D>& match = *correspondences->matches[i];
        // One missing reference or one pixel that cannot be normalised ends the whole estimate,
        // before R, t or F is touched.
        if (!match.reference)
            return false;
        const float ur = match.reference->x;
        const float vr = match.reference->y;
        if (!camera.imageToNormalized(&ur, &vr, &reference[2 * i], &reference[2 * i + 1]) ||
            !camera.imageToNormalized(&match.imageX, &match.imageY, &current[2 * i], &current[2 * i + 1]))
            return false;
    }
    float E[9];
    float rotation[9];
    float translation[3];
    if (!estimateEssentialMatrix(camera.fx, camera.fy, camera.cx, camera.cy, n, reference.data(), current.data(),
                                 ransacThreshold, ransacIterations, E, rotation, translation))
        return false;
    const float norm = std::sqrt(translation[0] * translation[0] + translation[1] * translation[1] +
                                 translation[2] * translation[2]);
    // Two views leave the scale open, so baselineLength sets the scale of the map: a translation
    // of length 0.5 and a requested baseline of 2 give a factor of 4.
    const float scale = baselineLength / norm;
    R.resize(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            R(r, c) = rotation[r * 3 + c];
    t = Eigen::Vector3f(translation[0], translation[1], translation[2]) * scale;
    math::FMatrix essential(3, 3);
    essential.setFromArray(E);
    // E relates normalised coordinates; F is needed because markEpipolarInliers measures in
    // pixels.
    essentialToFundamental(camera, essential, F);
    return true;
}

void TwoViewInitializer::getPose(math::FMatrix& out) const
{
    out.resize(4, 4);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out(r, c) = R(r, c);
        out(r, 3) = t[r];
    }
    out(3, 0) = 0.f;
    out(3, 1) = 0.f;
    out(3, 2) = 0.f;
    out(3, 3) = 1.f;
}

int32_t TwoViewInitializer::markEpipolarInliers()
{
    if (!correspondences)
        return 0;
    int32_t inliers = 0;
    for (int32_t i = 0; i < correspondences->count; ++i) {
        Match<Feature2D>& match = *correspondences->matches[i];
        // The zeros for a missing reference only keep the arithmetic defined; the inlier test
        // below rejects such a match regardless.
        const Eigen::Vector3f pr(match.reference ? match.reference->x : 0.f, match.reference ? match.reference->y : 0.f,
                                 1.f);
        const Eigen::Vector3f pc(match.imageX, match.imageY, 1.f);
        Eigen::Vector3f lc;
        Eigen::Vector3f lr;
        for (int k = 0; k < 3; ++k) {
            // lc = F pr is the epipolar line in the current view, lr = F^T pc the one in the
            // reference view.
            lc[k] = F(k, 0) * pr[0] + F(k, 1) * pr[1] + F(k, 2) * pr[2];
            lr[k] = F(0, k) * pc[0] + F(1, k) * pc[1] + F(2, k) * pc[2];
        }
        // With the line's normal at unit length, the dot product with a pixel is its signed
        // distance in pixels.
        lc /= std::sqrt(lc[0] * lc[0] + lc[1] * lc[1]);
        lr /= std::sqrt(lr[0] * lr[0] + lr[1] * lr[1]);
        const float dc = lc.dot(pc);
        const float dr = lr.dot(pr);
        // The squared distances in both views are summed: distances of 1 and 1.5 give 3.25, which
        // passes a threshold of 4 but not one of 3. A degenerate line yields NaN, which fails the
        // comparison and counts as an outlier.
        const bool inlier = match.reference && dc * dc + dr * dr < ransacThreshold;
        // Overwrites any earlier weight, so a correspondence rejected by the angle test can come
        // back into use here.
        match.ratio = inlier ? 1.f : -1.f;
        inliers += inlier ? 1 : 0;
    }
    return inliers;
}

void TwoViewInitializer::buildRayPairs(const FeatureMatcher& list, const math::FMatrix& pose,
                                       std::vector<RayPair>& out) const
{
    math::FMatrix identity(4, 4);
    identity.setDiagonal(1.0f);
    // Rejected correspondences get a pair too, so that pair i belongs to correspondence i. Pairs
    // are appended, so the caller has to pass an empty vector to keep that match.
    for (int32_t i = 0; i < list.count; ++i) {
        const Match<Feature2D>& m = *list.matches[i];
        // A pixel the camera model rejects keeps a zero direction, which no
        // point lies in front of.
        Vector3d first(0.0f, 0.0f, 0.0f);
        Vector3d second(0.0f, 0.0f, 0.0f);
        if (m.reference)
            camera.pixelToRay(first, m.reference->x, m.reference->y, identity);
        camera.pixelToRay(second, m.imageX, m.imageY, pose);
        out.emplace_back(Eigen::Vector3f(first.x, first.y, first.z), Eigen::Vector3f(second.x, second.y, second.z));
    }
}

int TwoViewInitializer::rejectNarrowAngleRays(FeatureMatcher& list, const std::vector<RayPair>& pairs,
                                              float minAngleDegrees) const
{
    // Converts degrees to radians. The dot product is compared as a cosine, so a smaller value
    // means a wider angle: for a minimum of 2 degrees c is about 0.9994, rays 5 degrees apart
    // (0.9962) stay and rays 1 degree apart (0.9998) go.
    const float c = std::cos(minAngleDegrees / 57.29577f);
    int wide = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(list.count) && i < pairs.size(); ++i) {
        // The weight is left as it is, so an already rejected correspondence with wide rays is
        // counted but stays rejected.
        if (pairs[i].first.dot(pairs[i].second) < c)
            ++wide;
        else
            list.matches[i]->ratio = -1.0f;
    }
    return wide;
}

int TwoViewInitializer::triangulateInitialMap(UniqueFeatureContainer<Feature3D>& map, bool checkAngle)
{
    if (!correspondences)
        return map.size();
    FeatureMatcher& list = *correspondences;
    const Eigen::Vector3f o1 = Eigen::Vector3f::Zero();
    math::FMatrix pose(4, 4);
    pose.setDiagonal(1.0f);
    Eigen::Matrix3f rotation;
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c) {
            pose(r, c) = R(r, c);
            rotation(r, c) = R(r, c);
        }
        pose(r, 3) = t[static_cast<int>(r)];
    }
    // The second camera's centre is where R X + t = 0, hence X = -R^T t.
    const Eigen::Vector3f o2 = -rotation.transpose() * t;

    // buildRayPairs appends, so pairs of an earlier call must go first.
    rays.clear();
    buildRayPairs(list, pose, rays);
    // Has to run before the loop, which skips what it rejects.
    if (checkAngle)
        rejectNarrowAngleRays(list, rays, baselineAngleThreshold);

    for (std::size_t i = 0; i < static_cast<std::size_t>(list.count) && i < rays.size(); ++i) {
        Match<Feature2D>& m = *list.matches[i];
        // The negated form also skips a NaN weight.
        if (!(m.ratio > 0.0f))
            continue;
        const math::Ray3f pair[2] = {math::Ray3f(o1, rays[i].first), math::Ray3f(o2, rays[i].second)};
        Eigen::Vector3f X;
        // The order counts: X is tested against the rays only after the intersection succeeded.
        if (!m.reference || !math::intersectRays(pair, 2, X) || !math::isInFront(pair[0], X) ||
            !math::isInFront(pair[1], X)) {
            m.ratio = -1.0f;
            continue;
        }
        auto it = map.add();
        // A full map leaves the weight above 0, and the loop goes on so that later matches are
        // still checked and marked.
        if (it == map.end())
            continue;
        Feature3D& f = it->second;
        f.resetFrom(*m.reference);
        // The direction from the first camera to the point serves as the normal.
        f.setNormal(Vector3d(rays[i].first.x(), rays[i].first.y(), rays[i].first.z()));
        f.x = X.x();
        f.y = X.y();
        f.z = X.z();
    }
    // The map is not cleared here, so features it held before the call are included.
    return map.size();
}

}  // namespace tracking
}  // namespace trelvo
