#ifndef TRELVO_TRACKING_SLAM_SLAMNAVIGATIONTRACKER_H
#define TRELVO_TRACKING_SLAM_SLAMNAVIGATIONTRACKER_H

// Finds and follows one target, a map of described 3D point features, in the
// features a MultiTargetTracker follows. Detection matches descriptors
// against the whole map and estimates the pose robustly; tracking keeps last
// frame's 2D-3D correspondences through the ids of the tracked features,
// refines the pose and re-finds more correspondences near the projected map.
// The map grows from features seen under a wide enough angle, from depth
// points, or (planar targets) on the plane z = 0.
//
// Poses are row-major 4 x 4 world -> camera matrices of the SDK's camera
// frame. Not synchronised: one thread at a time.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/EdgeBased/Pose/PoseOptimizer.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/SLAM/PointTracking/MultiTargetTracker.h"
#include "Tracking/SLAM/PointTracking/ProjectiveGridMatcher.h"
#include "Tracking/SLAM/PointTracking/RansacPoseEstimator.h"
#include "Tracking/SLAM/PointTracking/TrackedCorrespondence.h"

namespace trelvo {
namespace tracking {

using FeatureMap3D = UniqueFeatureContainer<Feature3D>;
using MapFeatureID = FeatureMap3D::Key;
using LevelFlags = std::array<uint8_t, 4>;
using LevelRatios = std::array<float, 4>;

// Weight of correspondences that do not come from descriptor matching.
constexpr float kProjectedCorrespondenceWeight = 0.123456f;

// A tracked feature waiting for enough viewing rays to be triangulated.
struct TriangulationCandidate {
    explicit TriangulationCandidate(const Feature2D& f) : feature(f) {}
    Feature3D feature;
    Eigen::Vector3f centres[3];
    Eigen::Vector3f directions[3];
    int count = 0;

    bool addFirstRay(const Eigen::Vector3f& centre, const Eigen::Vector3f& direction);
    // Refused with three rays held or when the direction is within the angle
    // of cosine maxCosine of one held.
    bool addRay(const Eigen::Vector3f& centre, const Eigen::Vector3f& direction, float maxCosine);
};

class FeatureTriangulator
{
public:
    FeatureTriangulator(int32_t descriptorType, float minTriangulationAngle);

    void setCamera(const MobileCamera& c) { camera = c; }
    void setDepthPoints(const std::map<TrackedFeatureID, Eigen::Vector3f>& points) { depthPoints = points; }

    float levelCosine[4];
    MobileCamera camera;
    std::map<TrackedFeatureID, TriangulationCandidate> candidates;
    float minRayCosine;
    std::map<TrackedFeatureID, Eigen::Vector3f> depthPoints;
    int32_t descriptorType;
};

class SLAMNavigationTracker
{
public:
    // The 2D-3D correspondences of the current frame.
    class CorrespondenceSet
    {
    public:
        using List = std::vector<TrackedCorrespondence>;

        CorrespondenceSet();
        ~CorrespondenceSet();

        int size() const { return static_cast<int>(list.size()); }
        bool empty() const { return list.empty(); }
        const TrackedCorrespondence& at(int i) const { return list[static_cast<size_t>(i)]; }
        List::const_iterator begin() const { return list.begin(); }
        List::const_iterator end() const { return list.end(); }
        const List& items() const { return list; }
        List& mutableItems() { return list; }
        void clear() { list.clear(); }

        void addCorrespondence(const Feature2D& feature, const TrackedFeatureID& featureId, const Feature3D& mapFeature,
                               const MapFeatureID& mapFeatureId, float weight);
        // Drops correspondences whose tracked or map feature is gone and takes
        // the current positions of both into the others (order kept).
        void refresh(const TrackedFeatureMap& tracked, const FeatureMap3D& map);
        // Tracked features (in id order) without a correspondence; their ids
        // go to keys.
        std::vector<const Feature2D*> collectUntrackedFeatures(const TrackedFeatureMap& tracked,
                                                               std::vector<TrackedFeatureID>& keys) const;
        // Nearest-neighbour descriptor matching of the tracked features
        // against the map, per polarity; weights are best / second-best
        // distance ratios. Only the best match of each tracked and each map
        // feature stays.
        void match(const TrackedFeatureMap& tracked, const FeatureMap3D& map);
        // Erases the correspondences the predicate selects (order kept).
        template <class Predicate>
        void eraseIf(Predicate p);

    private:
        List list;
    };

    static constexpr int32_t kHypotheses = 400;
    static constexpr float kMinDetectionScore = 8.0f;
    static constexpr int32_t kRefineIterations = 20;
    static constexpr float kRefineBound = 1e-6f;
    static constexpr int32_t kProjectionBound = 1500;
    static constexpr float kDefaultExtensionRatio = 0.3f;

    SLAMNavigationTracker(int32_t descriptorType, float minTriangulationAngle, float inlierThreshold);
    virtual ~SLAMNavigationTracker();

    SLAMNavigationTracker(const SLAMNavigationTracker&) = delete;
    SLAMNavigationTracker& operator=(const SLAMNavigationTracker&) = delete;

    FeatureMap3D& getFeatureContainer() { return *map; }
    const FeatureMap3D& getFeatureContainer() const { return *map; }
    void setCamera(const MobileCamera& camera);
    const MobileCamera& getCamera() const { return camera; }
    CorrespondenceSet& getCorrespondences() { return correspondences; }
    const CorrespondenceSet& getCorrespondences() const { return correspondences; }
    void setDepthPoints(const std::map<TrackedFeatureID, Eigen::Vector3f>& points);
    // Forgets the current frame's correspondences and the pending
    // triangulations (for a map that was replaced).
    void resetTracking();

    // Each answers the number of correspondences.
    int detect(const TrackedFeatureMap& tracked, math::FMatrix& pose);
    int track(const TrackedFeatureMap& tracked, math::FMatrix& pose);
    // Tracking without pose refinement.
    int update(const TrackedFeatureMap& tracked, math::FMatrix& pose);

    void extendMap(const TrackedFeatureMap& tracked, const math::FMatrix& pose);
    LevelRatios computeMatchedRatios(const TrackedFeatureMap& tracked) const;
    TrackedFeatureIDs getCorrespondenceFeatureIds() const;

    float getInlierThreshold() const { return inlierThreshold; }
    float getMinTriangulationAngle() const { return minTriangulationAngle; }
    float getExtensionRatio() const { return extensionRatio; }
    const FeatureTriangulator& getTriangulator() const { return triangulator; }

    // The steps of detect and track.
    bool refinePose(math::FMatrix& pose);
    void removeOutliers(const math::FMatrix& pose);
    void addProjectedMatches(const TrackedFeatureMap& tracked, const math::FMatrix& pose);

private:
    ProjectiveGridMatcher projectionMatcher;
    FeatureTriangulator triangulator;
    MobileCamera camera;
    CorrespondenceSet correspondences;
    std::unique_ptr<FeatureMap3D> map;
    optimization::PoseOptimizer poseOptimizer;
    RansacPoseEstimator poseEstimator;
    float extensionRatio;
    float inlierThreshold;
    float minTriangulationAngle;
};

template <class Predicate>
void SLAMNavigationTracker::CorrespondenceSet::eraseIf(Predicate p)
{
    List kept;
    kept.reserve(list.size());
    for (const TrackedCorrespondence& c : list) {
        if (!p(c))
            kept.push_back(c);
    }
    list.swap(kept);
}

// True without a measurement (squared length at most 1e-8); otherwise the
// target's gravity turned by the pose must meet the measured one with a dot
// product of at least threshold.
bool checkGravityConsistency(const math::FMatrix& pose, const Vector3d& measured, const Vector3d& targetGravity,
                             float threshold);
// Camera centre (target coordinates) and unit viewing ray of a pixel.
bool viewingRay(const MobileCamera& camera, float u, float v, const math::FMatrix& pose, Eigen::Vector3f& centre,
                Eigen::Vector3f& direction);
// Where the pixel's viewing ray meets the plane z = 0.
bool pixelToPlane(const MobileCamera& camera, float u, float v, const math::FMatrix& pose, Eigen::Vector3f& point);
// rectangle: x, y, width, height on the plane.
bool isOnPlaneRectangle(const MobileCamera& camera, float u, float v, const math::FMatrix& pose,
                        const float* rectangle);
// Puts the tracked features without a correspondence whose level is flagged
// on the plane z = 0, each a new map feature with its correspondence.
void addPlaneCorrespondences(const MobileCamera& camera, const TrackedFeatureMap& tracked, const math::FMatrix& pose,
                             const LevelFlags& levels, SLAMNavigationTracker::CorrespondenceSet& correspondences,
                             FeatureMap3D& map);

}  // namespace tracking
}  // namespace trelvo

#endif
