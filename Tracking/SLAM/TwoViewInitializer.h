#ifndef TRELVO_TRACKING_SLAM_TWOVIEWINITIALIZER_H
#define TRELVO_TRACKING_SLAM_TWOVIEWINITIALIZER_H

// The first map from two views: once the relative pose of the second view is
// known, every match becomes a point where its two viewing rays meet. The
// first camera is the world frame; the second view's pose (R, t) maps world
// points into its camera. The two-view solver that fills R and t lives with
// the SLAM initialisation.

#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"

namespace trelvo {
namespace tracking {

// One feature matched between the two views.
struct TwoViewMatch {
    // First-view feature (image position x, y); not owned.
    const Feature2D* feature;
    // Above 0: used; -1: rejected.
    float weight;
    // Second-view image position.
    float x;
    float y;
};

class TwoViewInitializer
{
public:
    // Viewing directions from the first and the second view, both in the
    // first camera's coordinates.
    using RayPair = std::pair<Eigen::Vector3f, Eigen::Vector3f>;

    TwoViewInitializer(const MobileCamera& camera, std::vector<TwoViewMatch>* matches, float minAngleDegrees,
                       float solverParameter, int solverCount);
    ~TwoViewInitializer();

    TwoViewInitializer(const TwoViewInitializer&) = delete;
    TwoViewInitializer& operator=(const TwoViewInitializer&) = delete;

    // One pair per match, appended in match order; pose: row-major 4 x 4 of
    // the second view.
    void buildRayPairs(const std::vector<TwoViewMatch>& matches, const math::FMatrix& pose,
                       std::vector<RayPair>& rays) const;
    // Matches whose rays meet at less than the angle get weight -1. Returns
    // the number of pairs wide enough.
    int rejectNarrowAngleRays(std::vector<TwoViewMatch>& matches, const std::vector<RayPair>& rays,
                              float minAngleDegrees) const;
    // Adds a feature per used match whose rays meet in front of both views
    // (the others get weight -1), in match order; a full container takes no
    // more. Returns the container's feature count.
    int triangulateInitialMap(UniqueFeatureContainer<Feature3D>& map, bool checkAngle);

    float minTriangulationAngle;
    // Settings of the two-view solver.
    float solverParameter;
    int solverCount;
    std::vector<RayPair> rays;
    MobileCamera camera;
    // Solver results: its first matrix, and R, t of the second view.
    math::FMatrix solverMatrix;
    math::FMatrix R;
    Eigen::Vector3f t;
    std::vector<TwoViewMatch>* matches;
};

}  // namespace tracking
}  // namespace trelvo

#endif
