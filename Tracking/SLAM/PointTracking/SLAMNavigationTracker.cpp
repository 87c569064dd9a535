/*
 * Matches the features tracked in a frame to a map of 3D points, derives the camera pose from the
 * matches and enlarges the map with that pose. Detection builds the correspondence set from
 * nothing, while tracking and updating refresh the set left by the previous call, so that set is
 * the state carried from frame to frame. Map extension relies on the set and pose being current:
 * it collects viewing rays of unmatched features over several calls until a point can be placed.
 * The free functions at the end supply the ray and plane geometry. The camera has to be set before
 * any of this, as every projection and ray goes through a copy of it.
 */
#include "Tracking/SLAM/PointTracking/SLAMNavigationTracker.h"

#include <cmath>
#include <cstring>

#include <Eigen/Dense>

#include "Common/Math/Ray.h"

namespace trelvo {
namespace tracking {

namespace {

const float kDegrees = 0.017453292f;

// (1.5^l)^2 for levels 0 to 3; deeper levels use the last one.
float squaredLevelScale(int32_t level)
{
    static const float scales[4] = {1.0f, 2.25f, 5.0625f, 11.390625f};
    // Clamped at both ends, so a negative level reads the first entry instead of memory before the
    // table.
    return scales[level < 0 ? 0 : (level > 3 ? 3 : level)];
}

bool project(const MobileCamera& camera, const math::FMatrix& pose, float X, float Y, float Z, float& u, float& v)
{
    return camera.projectWithPose(&u, &v, &X, &Y, &Z, pose.data);
}

}  // namespace

bool TriangulationCandidate::addFirstRay(const Eigen::Vector3f& centre, const Eigen::Vector3f& direction)
{
    if (count >= 3)
        return false;
    centres[count] = centre;
    directions[count] = direction;
    ++count;
    return true;
}

bool TriangulationCandidate::addRay(const Eigen::Vector3f& centre, const Eigen::Vector3f& direction, float maxCosine)
{
    if (count >= 3)
        return false;
    for (int i = 0; i < count; ++i) {
        // Both directions have unit length, so the dot product is the cosine of their angle, and a
        // larger cosine means a smaller angle. Testing against every held ray keeps all pairs
        // apart, not just neighbouring ones.
        if (directions[i].dot(direction) > maxCosine)
            return false;
    }
    return addFirstRay(centre, direction);
}

// Three rays share the requested angle, so each pair needs only a third of it: 15 degrees asks for
// 5 between any two, a cosine of about 0.9962. The level cosines allow a ray error of 0.1 degrees
// at level 0, growing by 1.5 per level to 0.15, 0.225 and 0.3375.
FeatureTriangulator::FeatureTriangulator(int32_t type, float minTriangulationAngle)
    : minRayCosine(std::cos(minTriangulationAngle / 3.0f * kDegrees)), descriptorType(type)
{
    float scale = 1.0f;
    for (int l = 0; l < 4; ++l) {
        levelCosine[l] = std::cos(0.1f * scale * kDegrees);
        scale *= 1.5f;
    }
}

SLAMNavigationTracker::SLAMNavigationTracker(int32_t descriptorType, float angle, float threshold)
    : projectionMatcher(threshold), triangulator(descriptorType, angle),
      map(new FeatureMap3D(descriptorType, 2000)), extensionRatio(kDefaultExtensionRatio), inlierThreshold(threshold),
      minTriangulationAngle(angle)
{
    // The threshold is compared with squared pixel distances, whereas the estimator takes a sigma,
    // hence the root: a threshold of 16 gives 4.
    poseEstimator.init(kHypotheses, std::sqrt(threshold));
}

SLAMNavigationTracker::~SLAMNavigationTracker() { correspondences.clear(); }

// The estimator, triangulator and matcher hold their own copies, which must change together or
// rays and projections would disagree. The pose optimizer needs none, since it is handed the
// camera with each correspondence.
void SLAMNavigationTracker::setCamera(const MobileCamera& c)
{
    poseEstimator.setCamera(c);
    triangulator.setCamera(c);
    camera = c;
    // Assigns only the camera base of the matcher and leaves the rest of its state as it was.
    static_cast<MobileCamera&>(projectionMatcher) = c;
}

void SLAMNavigationTracker::setDepthPoints(const std::map<TrackedFeatureID, Eigen::Vector3f>& points)
{
    triangulator.setDepthPoints(points);
}

// The map itself and the depth points are kept; only what refers to the old map contents or to
// unfinished rays goes.
void SLAMNavigationTracker::resetTracking()
{
    correspondences.clear();
    triangulator.candidates.clear();
}

// Works on a copy of the pose, so the caller's matrix is unchanged whenever this answers false.
// Points that do not project under the starting pose are left out of the optimization but stay in
// the correspondence set.
bool SLAMNavigationTracker::refinePose(math::FMatrix& pose)
{
    if (correspondences.size() < 4)
        return false;
    poseOptimizer.clearCorrespondences();
    for (const TrackedCorrespondence& c : correspondences) {
        float u, v;
        if (project(camera, pose, c.getX(), c.getY(), c.getZ(), u, v))
            poseOptimizer.addNormalizedCorrespondence(c, camera);
    }
    float work[16];
    std::memcpy(work, pose.data, sizeof(work));
    // Centring adapts the translation in the working copy to the shifted points, so it must follow
    // the adding of correspondences, and restoreTranslation must undo it before the pose is used.
    poseOptimizer.centerCorrespondences(work);
    if (!poseOptimizer.optimize(work, kRefineIterations, kRefineBound))
        return false;
    poseOptimizer.restoreTranslation(work);
    for (float w : work) {
        if (!std::isfinite(w))
            return false;
    }
    std::memcpy(pose.data, work, sizeof(work));
    return true;
}

// Drops points that do not project or land too far from their feature. With a threshold of 16, t
// is 19.2; at level 1 the limit is 2.25 * 19.2 = 43.2, about 6.6 pixels.
void SLAMNavigationTracker::removeOutliers(const math::FMatrix& pose)
{
    const float t = 1.2f * inlierThreshold;
    correspondences.eraseIf([&](const TrackedCorrespondence& c) {
        float u, v;
        if (!project(camera, pose, c.getX(), c.getY(), c.getZ(), u, v))
            return true;
        const float du = u - c.getImageX();
        const float dv = v - c.getImageY();
        return du * du + dv * dv > squaredLevelScale(c.getLevel()) * t;
    });
}

void SLAMNavigationTracker::addProjectedMatches(const TrackedFeatureMap& tracked, const math::FMatrix& pose)
{
    std::vector<TrackedFeatureID> keys;
    // The pointers and keys run in parallel, and the query below is copied in the same order, so
    // one image index from the matcher addresses both.
    const std::vector<const Feature2D*> untracked = correspondences.collectUntrackedFeatures(tracked, keys);
    if (untracked.empty() || map->empty())
        return;
    std::vector<Feature2D> query;
    query.reserve(untracked.size());
    for (const Feature2D* f : untracked)
        query.push_back(*f);
    std::vector<GridMatch> found;
    projectionMatcher.match(found, query, *map, pose, kProjectionBound);
    // Map features are found by address; their ids come from the map.
    std::map<const Feature3D*, MapFeatureID> idOf;
    // The reverse index is built once per call, which saves a scan of the map for every match, and
    // not at all when there are no matches.
    if (!found.empty()) {
        for (const auto& entry : *map)
            idOf.emplace(&entry.second, entry.first);
    }
    for (const GridMatch& m : found) {
        auto id = idOf.find(m.feature);
        if (id == idOf.end())
            continue;
        const size_t i = static_cast<size_t>(m.imageIndex);
        correspondences.addCorrespondence(*untracked[i], keys[i], *m.feature, id->second,
                                          kProjectedCorrespondenceWeight);
    }
}

// Writes the pose only once the score passes; otherwise it empties the set and answers 0. Outliers
// go before refinement here, because descriptor matches may be wrong and would pull the optimizer
// away. If refinement fails, the robust pose and its inliers are still the result.
int SLAMNavigationTracker::detect(const TrackedFeatureMap& tracked, math::FMatrix& pose)
{
    correspondences.clear();
    correspondences.match(tracked, *map);
    poseEstimator.clear();
    for (const TrackedCorrespondence& c : correspondences)
        poseEstimator.addCorrespondence(c);
    float estimate[16];
    std::memcpy(estimate, pose.data, sizeof(estimate));
    const float score = correspondences.size() >= 3 ? poseEstimator.estimatePose(estimate) : 0.0f;
    poseEstimator.clear();
    // Written as a negated comparison so that a NaN score is rejected too.
    if (!(score >= kMinDetectionScore)) {
        correspondences.clear();
        return 0;
    }
    std::memcpy(pose.data, estimate, sizeof(estimate));
    removeOutliers(pose);
    if (refinePose(pose))
        addProjectedMatches(tracked, pose);
    return correspondences.size();
}

// Refines before removing outliers, the reverse of detection: the incoming pose may lag behind the
// camera motion, and judging by it would discard good correspondences. When refinement fails,
// nothing is removed or added, and the count is that of the refreshed set.
int SLAMNavigationTracker::track(const TrackedFeatureMap& tracked, math::FMatrix& pose)
{
    correspondences.refresh(tracked, *map);
    if (refinePose(pose)) {
        removeOutliers(pose);
        addProjectedMatches(tracked, pose);
    }
    return correspondences.size();
}

// The pose is only read here, so it must already fit the current frame for the outlier test to be
// meaningful.
int SLAMNavigationTracker::update(const TrackedFeatureMap& tracked, math::FMatrix& pose)
{
    correspondences.refresh(tracked, *map);
    removeOutliers(pose);
    addProjectedMatches(tracked, pose);
    return correspondences.size();
}

LevelRatios SLAMNavigationTracker::computeMatchedRatios(const TrackedFeatureMap& tracked) const
{
    int counted[4] = {0, 0, 0, 0};
    int matched[4] = {0, 0, 0, 0};
    for (const auto& entry : tracked) {
        const int32_t l = entry.second.level;
        if (l >= 0 && l < 4)
            ++counted[l];
    }
    for (const TrackedCorrespondence& c : correspondences) {
        auto it = tracked.find(c.getTrackedPointID());
        if (it == tracked.end())
            continue;
        const int32_t l = it->second.level;
        if (l >= 0 && l < 4)
            ++matched[l];
    }
    LevelRatios ratios = {0.0f, 0.0f, 0.0f, 0.0f};
    // A level without features gets 0 instead of a division by zero. With 50 features and 12
    // matched the ratio is 0.24, which is below the default extension ratio of 0.3.
    for (int l = 0; l < 4; ++l)
        ratios[static_cast<size_t>(l)] = counted[l] > 0 ? static_cast<float>(matched[l]) / counted[l] : 0.0f;
    return ratios;
}

TrackedFeatureIDs SLAMNavigationTracker::getCorrespondenceFeatureIds() const
{
    TrackedFeatureIDs ids;
    for (const TrackedCorrespondence& c : correspondences)
        ids.insert(c.getTrackedPointID());
    return ids;
}

// Runs in two passes over shared candidates: the first opens new ones, the second adds this
// frame's ray to each and turns finished ones into map points. The ratios are taken once at the
// start, so points added during the call do not close a level halfway.
void SLAMNavigationTracker::extendMap(const TrackedFeatureMap& tracked, const math::FMatrix& pose)
{
    const LevelRatios ratios = computeMatchedRatios(tracked);
    bool open[4];
    for (int l = 0; l < 4; ++l)
        open[l] = ratios[static_cast<size_t>(l)] < extensionRatio;

    // Observation step: new candidates for untracked features on open levels.
    std::vector<TrackedFeatureID> keys;
    const std::vector<const Feature2D*> untracked = correspondences.collectUntrackedFeatures(tracked, keys);
    std::map<TrackedFeatureID, TriangulationCandidate>& candidates = triangulator.candidates;
    for (size_t i = 0; i < untracked.size(); ++i) {
        const Feature2D& f = *untracked[i];
        if (f.level < 0 || f.level > 3 || !open[f.level] || candidates.count(keys[i]))
            continue;
        Eigen::Vector3f centre, direction;
        if (!viewingRay(camera, f.x, f.y, pose, centre, direction))
            continue;
        auto inserted = candidates.emplace(keys[i], TriangulationCandidate(f));
        TriangulationCandidate& c = inserted.first->second;
        // The direction of the first view is kept as the normal and reaches the map with the
        // feature.
        c.feature.setNormal(Vector3d(direction.x(), direction.y(), direction.z()));
        c.addFirstRay(centre, direction);
    }

    // Triangulation step.
    for (auto it = candidates.begin(); it != candidates.end();) {
        auto trackedFeature = tracked.find(it->first);
        // Without its tracked feature a candidate can gain no further rays, so it is discarded.
        if (trackedFeature == tracked.end()) {
            it = candidates.erase(it);
            continue;
        }
        TriangulationCandidate& c = it->second;
        const Feature2D& f = trackedFeature->second;
        Eigen::Vector3f centre, direction;
        if (viewingRay(camera, f.x, f.y, pose, centre, direction))
            c.addRay(centre, direction, triangulator.minRayCosine);

        bool done = false;
        bool addPoint = false;
        Eigen::Vector3f point;
        if (c.count == 3) {
            math::Ray3f rays[3];
            for (int k = 0; k < 3; ++k)
                rays[k] = math::Ray3f(c.centres[k], c.directions[k]);
            if (math::intersectRays(rays, 3, point)) {
                float meanCosine = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    const Eigen::Vector3f towards = point - c.centres[k];
                    const float length = towards.norm();
                    // A point that coincides with a camera centre has no direction; it counts as
                    // 0, which also avoids dividing by zero.
                    meanCosine += length > 0.0f ? c.directions[k].dot(towards) / length : 0.0f;
                }
                meanCosine /= 3.0f;
                const int32_t l = c.feature.level < 0 ? 0 : (c.feature.level > 3 ? 3 : c.feature.level);
                addPoint = meanCosine > triangulator.levelCosine[l];
                // Set whether or not the point passes the angle test, so a rejected candidate is
                // erased and its feature can start again with fresh rays.
                done = true;
            }
        } else {
            // With fewer than three rays a depth point can stand in for triangulation. The
            // capacity test leaves the candidate waiting while the map is full.
            auto depth = triangulator.depthPoints.find(it->first);
            if (depth != triangulator.depthPoints.end() && map->size() < map->capacity) {
                point = depth->second;
                addPoint = true;
                done = true;
            }
        }
        if (addPoint) {
            FeatureMap3D::iterator added = map->add();
            if (added != map->end()) {
                Feature3D& m = added->second;
                // The copy has to come before the coordinates, as it overwrites the whole feature,
                // position included.
                m = c.feature;
                m.x = point.x();
                m.y = point.y();
                m.z = point.z();
                correspondences.addCorrespondence(f, it->first, m, added->first, kProjectedCorrespondenceWeight);
            }
        }
        // Erasing comes last because the candidate and its id are used up to here; erase hands
        // back the next iterator, which keeps the loop valid.
        it = done ? candidates.erase(it) : std::next(it);
    }
}

// Only the rotation part is applied, since gravity is a direction. Nothing is normalised, so the
// threshold is a cosine only for unit vectors; 0.9 then allows about 26 degrees.
bool checkGravityConsistency(const math::FMatrix& pose, const Vector3d& measured, const Vector3d& g, float threshold)
{
    if (measured.x * measured.x + measured.y * measured.y + measured.z * measured.z <= 1e-8f)
        return true;
    const float rx = pose(0, 0) * g.x + pose(0, 1) * g.y + pose(0, 2) * g.z;
    const float ry = pose(1, 0) * g.x + pose(1, 1) * g.y + pose(1, 2) * g.z;
    const float rz = pose(2, 0) * g.x + pose(2, 1) * g.y + pose(2, 2) * g.z;
    return rx * measured.x + ry * measured.y + rz * measured.z >= threshold;
}

bool viewingRay(const MobileCamera& camera, float u, float v, const math::FMatrix& pose, Eigen::Vector3f& centre,
                Eigen::Vector3f& direction)
{
    Vector3d d;
    if (!camera.pixelToRay(d, u, v, pose))
        return false;
    direction = Eigen::Vector3f(d.x, d.y, d.z);
    const float n = direction.norm();
    if (!(n > 0.0f))
        return false;
    direction /= n;
    // Inverts the rigid pose as minus the transposed rotation times the translation. With no
    // rotation and translation (0, 0, 5) the centre is (0, 0, -5).
    for (int i = 0; i < 3; ++i)
        centre[i] = -(pose(0, i) * pose(0, 3) + pose(1, i) * pose(1, 3) + pose(2, i) * pose(2, 3));
    return true;
}

bool pixelToPlane(const MobileCamera& camera, float u, float v, const math::FMatrix& pose, Eigen::Vector3f& point)
{
    Eigen::Vector3f centre, direction;
    if (!viewingRay(camera, u, v, pose, centre, direction))
        return false;
    // Solves centre.z + s * direction.z = 0: a centre at z = -5 looking along (0, 0, 1) gives s =
    // 5. A ray parallel to the plane divides by zero, and the finite test below turns that into
    // false.
    const float s = -centre.z() / direction.z();
    point = centre + s * direction;
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

bool isOnPlaneRectangle(const MobileCamera& camera, float u, float v, const math::FMatrix& pose,
                        const float* rectangle)
{
    Eigen::Vector3f p;
    if (!pixelToPlane(camera, u, v, pose, p))
        return false;
    // The borders belong to the rectangle: with 0, 0, 2, 1 the point (2, 1) is still inside.
    return rectangle[0] <= p.x() && p.x() <= rectangle[0] + rectangle[2] && rectangle[1] <= p.y() &&
           p.y() <= rectangle[1] + rectangle[3];
}

void addPlaneCorrespondences(const MobileCamera& camera, const TrackedFeatureMap& tracked, const math::FMatrix& pose,
                             const LevelFlags& levels, SLAMNavigationTracker::CorrespondenceSet& correspondences,
                             FeatureMap3D& map)
{
    std::vector<TrackedFeatureID> keys;
    const std::vector<const Feature2D*> untracked = correspondences.collectUntrackedFeatures(tracked, keys);
    for (size_t i = 0; i < untracked.size(); ++i) {
        const Feature2D& f = *untracked[i];
        if (f.level < 0 || f.level > 3 || !levels[static_cast<size_t>(f.level)])
            continue;
        Eigen::Vector3f centre, direction, p;
        // The ray is computed here as well because the normal below needs the camera centre, which
        // pixelToPlane does not hand out.
        if (!viewingRay(camera, f.x, f.y, pose, centre, direction) || !pixelToPlane(camera, f.x, f.y, pose, p))
            continue;
        FeatureMap3D::iterator added = map.add();
        // Ends the whole loop when the map takes no more features; those added so far stay.
        if (added == map.end())
            return;
        Feature3D& m = added->second;
        m.resetFrom(f);
        m.x = p.x();
        m.y = p.y();
        // Set to exactly zero, since the computed intersection can be off by rounding.
        m.z = 0.0f;
        // Points from the camera towards the feature, the same sense as the normals set in
        // extendMap.
        const Eigen::Vector3f n = (p - centre).normalized();
        m.setNormal(Vector3d(n.x(), n.y(), n.z()));
        correspondences.addCorrespondence(f, keys[i], m, added->first, kProjectedCorrespondenceWeight);
    }
}

}  // namespace tracking
}  // namespace trelvo
