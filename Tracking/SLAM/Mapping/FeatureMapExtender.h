#ifndef TRELVO_TRACKING_SLAM_FEATUREMAPEXTENDER_H
#define TRELVO_TRACKING_SLAM_FEATUREMAPEXTENDER_H

// Grows a 3D feature map along a surface model: the viewing ray of every
// tracked feature without a correspondence (on a level open for growth) is
// intersected with the model, and the nearest hit becomes a new map feature
// with a correspondence in the current frame. Features whose ray misses can
// be kept for the navigation tracker's own growth.

#include <cstdint>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/EdgeBased/Model/SceneModel.h"
#include "Tracking/SLAM/PointTracking/SLAMNavigationTracker.h"

namespace trelvo {

class Frame;

namespace tracking {

// Weight of the correspondences placed on the model.
constexpr float kMeshCorrespondenceWeight = 0.1f;

class FeatureMapExtender
{
public:
    explicit FeatureMapExtender(const IntrusivePointer<scene::IModel>& model);
    virtual ~FeatureMapExtender();

    FeatureMapExtender(const FeatureMapExtender&) = delete;
    FeatureMapExtender& operator=(const FeatureMapExtender&) = delete;

    void setCamera(const MobileCamera& c) { camera = c; }
    // levels: per pyramid level, non-zero where the map may grow. With
    // keepUnhit the features that miss the model become the pending set.
    void extendMap(const TrackedFeatureMap& tracked, const math::FMatrix& pose, const LevelFlags& levels,
                   SLAMNavigationTracker::CorrespondenceSet& correspondences, FeatureMap3D& map, bool keepUnhit);
    // The features of the last call whose rays missed (with keepUnhit).
    const TrackedFeatureMap& getPendingFeatures() const { return pending; }

private:
    MobileCamera camera;
    IntrusivePointer<scene::IModel> model;
    TrackedFeatureMap pending;
};

// Every map feature that projects into the image, as a point (255, 255, 0,
// 125) of the frame's visualisation.
void projectFeaturesToFrame(const FeatureMap3D& map, const MobileCamera& camera, const math::FMatrix& pose,
                            Frame& frame);

}  // namespace tracking
}  // namespace trelvo

#endif
