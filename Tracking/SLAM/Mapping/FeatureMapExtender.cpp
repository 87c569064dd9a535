/*
 * Turns untracked 2D features into 3D map features by casting their viewing rays onto the model
 * surface, and draws a 3D map back into a frame. extendMap filters the features by level, then
 * adds a map feature at the nearest hit or, on request, keeps the missed one as pending. The rays
 * are built from the stored camera copy, so setCamera has to come first.
 */
#include "Tracking/SLAM/Mapping/FeatureMapExtender.h"

#include <Eigen/Core>

#include "Common/Types/Frame.h"
#include "Tracking/EdgeBased/Visibility/RayIntersection.h"

namespace trelvo {
namespace tracking {

FeatureMapExtender::FeatureMapExtender(const IntrusivePointer<scene::IModel>& m) : model(m) {}

FeatureMapExtender::~FeatureMapExtender() { pending.clear(); }

void FeatureMapExtender::extendMap(const TrackedFeatureMap& tracked, const math::FMatrix& pose,
                                   const LevelFlags& levels, SLAMNavigationTracker::CorrespondenceSet& correspondences,
                                   FeatureMap3D& map, bool keepUnhit)
{
    std::vector<TrackedFeatureID> keys;
    const std::vector<const Feature2D*> untracked = correspondences.collectUntrackedFeatures(tracked, keys);
    // Cleared before the surface check, so a call without an intersectable model does not leave
    // the previous call's features pending.
    pending.clear();
    scene::IIntersectable* surface = model ? scene::getAsIntersectable(model) : nullptr;
    if (!surface)
        return;
    for (size_t i = 0; i < untracked.size(); ++i) {
        const Feature2D& f = *untracked[i];
        // The range test guards the lookup: with three entries in levels, a feature on level 3 is
        // skipped like one on a closed level.
        if (f.level < 0 || f.level >= static_cast<int32_t>(levels.size()) || !levels[static_cast<size_t>(f.level)])
            continue;
        Eigen::Vector3f centre, direction;
        if (!viewingRay(camera, f.x, f.y, pose, centre, direction))
            continue;
        scene::IntersectWithRay ray(centre, direction, 0);
        surface->intersect(ray);
        if (ray.hitCount > 0) {
            const Eigen::Vector3f X = centre + ray.nearestDistance * direction;
            FeatureMap3D::iterator added = map.add();
            // A feature that gets no map entry has no correspondence and does not become pending
            // either.
            if (added == map.end())
                continue;
            Feature3D& m = added->second;
            m.resetFrom(f);
            m.x = X.x();
            m.y = X.y();
            m.z = X.z();
            correspondences.addCorrespondence(f, keys[i], m, added->first, kMeshCorrespondenceWeight);
        } else if (keepUnhit) {
            pending.emplace(keys[i], f);
        }
    }
}

void projectFeaturesToFrame(const FeatureMap3D& map, const MobileCamera& camera, const math::FMatrix& pose,
                            Frame& frame)
{
    const ICameraModel* model = camera.getCameraModel();
    for (const auto& entry : map) {
        const Feature3D& f = entry.second;
        float u, v;
        // u and v are uninitialised until the projection succeeds, so its result is tested before
        // they are read.
        if (!camera.projectWithPose(&u, &v, &f.x, &f.y, &f.z, pose.data))
            continue;
        if (!model->isInImage(Eigen::Vector2f(u, v)))
            continue;
        frame.getVisualization().addPoint(u, v, 255.0f, 255.0f, 0.0f, 125.0f);
    }
}

}  // namespace tracking
}  // namespace trelvo
