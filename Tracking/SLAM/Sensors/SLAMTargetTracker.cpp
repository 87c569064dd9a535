/*
 * Turns a settings record into a point tracker with its motion model and locator. Two records are
 * kept: creation reads the first, and applyTargetSettings overwrites it with the second, so that
 * has to happen before a tracker is created with the target's values.
 */
#include "Tracking/SLAM/Sensors/SLAMTargetTracker.h"

namespace trelvo {
namespace tracking {

PointTrackingSettings PointTrackingSettings::forSlamTarget()
{
    PointTrackingSettings s;
    s.minLocated = 30;
    s.minLocatedRatio = 0.1f;
    s.maxPoints = 500;
    s.reserved = 40.f;
    s.searchRadius = 5;
    s.minCoarsePoints = 50;
    s.refinementIterations = 10;
    s.minCorrelation = 0.75f;
    return s;
}

SLAMTargetTracker::SLAMTargetTracker() : targetSettings(PointTrackingSettings::forSlamTarget()) {}

void SLAMTargetTracker::setCamera(const MobileCamera& camera)
{
    settings.camera = camera;
    targetSettings.camera = camera;
}

// Stored in both records, because a graph set in the first alone would be lost when the second is
// copied over it.
void SLAMTargetTracker::setGraph(const SharedObservationGraph* graph)
{
    settings.graph = graph;
    targetSettings.graph = graph;
}

std::unique_ptr<Multi3dPointTracker> SLAMTargetTracker::createPointTracker()
{
    std::unique_ptr<Multi3dPointTracker> tracker(new Multi3dPointTracker());
    tracker->setGraph(settings.graph);
    tracker->minLocated = settings.minLocated;
    tracker->minLocatedRatio = settings.minLocatedRatio;

    std::unique_ptr<PointTrackerMotionState> motion(new PointTrackerMotionState());
    for (int i = 0; i < 6; ++i)
        motion->motion[i] = settings.motionState[i];
    motion->decay = settings.motionDecay;
    motion->alpha = settings.motionAlpha;
    tracker->setMotionModel(std::move(motion));

    locatorSettings.searchRadius = settings.searchRadius;
    locatorSettings.minCoarsePoints = settings.minCoarsePoints;
    locatorSettings.refinementIterations = settings.refinementIterations;
    locatorSettings.minCorrelation = settings.minCorrelation;
    locatorSettings.scaleFactor = settings.scaleFactor;
    locatorSettings.numLevels = settings.levels;
    locatorSettings.maxPoints = settings.maxPoints;
    locatorSettings.graph = settings.graph;
    // A borrowed pointer into settings.camera, needed only while the locator is created. It is
    // cleared right after, so the kept record does not point to a model that a later camera change
    // may replace.
    locatorSettings.cameraModel = settings.camera.getCameraModel();
    tracker->setLocator(createMultiPointLocator(locatorSettings));
    locatorSettings.cameraModel = nullptr;

    tracker->setCamera(settings.camera);
    return tracker;
}

}  // namespace tracking
}  // namespace trelvo
