#ifndef TRELVO_TRACKING_SLAM_SLAMTARGETTRACKER_H
#define TRELVO_TRACKING_SLAM_SLAMTARGETTRACKER_H

// The settings from which a SLAM target creates its map-point tracker and
// that tracker's locator. A target holds the defaults first and its own
// values second, copies the second record over the first when it is built
// and creates its tracker from the first.

#include <cstdint>
#include <memory>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/SLAM/PointTracking/Multi3dPointTracker.h"
#include "Tracking/SLAM/PointTracking/MultiPointLocator.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"

namespace trelvo {
namespace tracking {

struct PointTrackingSettings {
    int32_t minLocated = -1;
    float minLocatedRatio = -1.f;
    int32_t maxPoints = -1;
    MobileCamera camera;
    const SharedObservationGraph* graph = nullptr;
    float motionState[6] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    float motionAlpha = 0.5f;
    float motionDecay = 0.8f;
    float scaleFactor = 1.5f;
    int32_t levels = 4;
    // Carried with the record; tracker creation does not read it.
    float reserved = -1.f;
    int32_t searchRadius = -1;
    int32_t minCoarsePoints = -1;
    int32_t refinementIterations = -1;
    float minCorrelation = 1.f;

    // The values a SLAM map target tracks with.
    static PointTrackingSettings forSlamTarget();
};

class SLAMTargetTracker
{
public:
    SLAMTargetTracker();

    // The target's own values (second record) become the creation settings.
    void applyTargetSettings() { settings = targetSettings; }
    void setCamera(const MobileCamera& camera);
    void setGraph(const SharedObservationGraph* graph);

    // A tracker (with its locator) from the first record.
    std::unique_ptr<Multi3dPointTracker> createPointTracker();

    PointTrackingSettings settings;
    MultiPointLocator::Settings locatorSettings;
    PointTrackingSettings targetSettings;
};

}  // namespace tracking
}  // namespace trelvo

#endif
