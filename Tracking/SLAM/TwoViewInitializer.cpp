/*
 * Builds the first 3D points from matches between two views whose relative pose is already in R
 * and t. triangulateInitialMap() turns the matches into ray pairs, optionally rejects pairs with
 * too small an angle, and adds a point where the two rays meet in front of both views. Matches,
 * rays and weights are tied together by index, and a weight of -1 carries a rejection from one
 * step to the next.
 */
#include "Tracking/SLAM/TwoViewInitializer.h"

#include <cmath>

#include "Common/Math/Ray.h"

namespace trelvo {
namespace tracking {

TwoViewInitializer::TwoViewInitializer(const MobileCamera& cam, std::vector<TwoViewMatch>* matchList,
                                       float minAngleDegrees, float parameter, int count)
    : minTriangulationAngle(minAngleDegrees), solverParameter(parameter), solverCount(count), camera(cam),
      solverMatrix(3, 3), R(3, 3), t(Eigen::Vector3f::Zero()), matches(matchList)
{
}

TwoViewInitializer::~TwoViewInitializer() = default;

void TwoViewInitializer::buildRayPairs(const std::vector<TwoViewMatch>& list, const math::FMatrix& pose,
                                       std::vector<RayPair>& out) const
{
    math::FMatrix identity(4, 4);
    identity.setDiagonal(1.0f);
    for (const TwoViewMatch& m : list) {
        // A pixel the camera model rejects keeps a zero direction, which no
        // point lies in front of.
        Vector3d first(0.0f, 0.0f, 0.0f);
        Vector3d second(0.0f, 0.0f, 0.0f);
        if (m.feature)
            camera.pixelToRay(first, m.feature->x, m.feature->y, identity);
        camera.pixelToRay(second, m.x, m.y, pose);
        // Appended even for a match without a feature, since callers pair ray i with match i.
        out.emplace_back(Eigen::Vector3f(first.x, first.y, first.z), Eigen::Vector3f(second.x, second.y, second.z));
    }
}

int TwoViewInitializer::rejectNarrowAngleRays(std::vector<TwoViewMatch>& list, const std::vector<RayPair>& pairs,
                                              float minAngleDegrees) const
{
    // The dot product is compared as a cosine, which expects unit directions. For a minimum of 2
    // degrees c is about 0.99939: rays 1 degree apart (0.99985) are rejected, rays 5 degrees apart
    // (0.99619) count as wide.
    const float c = std::cos(minAngleDegrees / 57.29577f);
    int wide = 0;
    for (std::size_t i = 0; i < list.size() && i < pairs.size(); ++i) {
        if (pairs[i].first.dot(pairs[i].second) < c)
            ++wide;
        else
            list[i].weight = -1.0f;
    }
    return wide;
}

int TwoViewInitializer::triangulateInitialMap(UniqueFeatureContainer<Feature3D>& map, bool checkAngle)
{
    if (!matches)
        return map.size();
    std::vector<TwoViewMatch>& list = *matches;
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
    // Centre of the second camera, the solution of R X + t = 0. With R the identity and t = (-1,
    // 0, 0) it is (1, 0, 0).
    const Eigen::Vector3f o2 = -rotation.transpose() * t;

    rays.clear();
    buildRayPairs(list, pose, rays);
    if (checkAngle)
        rejectNarrowAngleRays(list, rays, minTriangulationAngle);

    for (std::size_t i = 0; i < list.size() && i < rays.size(); ++i) {
        TwoViewMatch& m = list[i];
        // Written as a negated comparison so that a NaN weight is skipped as well.
        if (!(m.weight > 0.0f))
            continue;
        const math::Ray3f pair[2] = {math::Ray3f(o1, rays[i].first), math::Ray3f(o2, rays[i].second)};
        Eigen::Vector3f X;
        if (!m.feature || !math::intersectRays(pair, 2, X) || !math::isInFront(pair[0], X) ||
            !math::isInFront(pair[1], X)) {
            m.weight = -1.0f;
            continue;
        }
        auto it = map.add();
        // No slot was handed out; the match keeps its weight.
        if (it == map.end())
            continue;
        Feature3D& f = it->second;
        f.resetFrom(*m.feature);
        // The normal is the viewing direction from the first camera.
        f.setNormal(Vector3d(rays[i].first.x(), rays[i].first.y(), rays[i].first.z()));
        f.x = X.x();
        f.y = X.y();
        f.z = X.z();
    }
    return map.size();
}

}  // namespace tracking
}  // namespace trelvo
