#ifndef TRELVO_TRACKING_SLAM_SLAMSENSORPARAMETERS_H
#define TRELVO_TRACKING_SLAM_SLAMSENSORPARAMETERS_H

// The scheduling record of a SLAM sensor with several targets: once per
// frame it decides which targets initialise, which are tracked and which
// try to find their map again, within the limits of targets tracked in
// parallel and detections per frame, visiting targets in rotation.

#include <vector>

namespace trelvo {
namespace tracking {

class SLAMTarget;

struct SLAMSensorParameters {
    int maxObjectsToTrackInParallel = 5;
    int maxObjectsToDetectPerFrame = 2;
    // A failing target yields its slot after this many failed attempts.
    int yieldInterval = 1;
    // Frames an idle target with failed attempts waits before it retries.
    int retryDelayFrames = 2;
    unsigned detectionCursor = 0;
    unsigned promotionCursor = 0;
    bool fillFreeSlots = true;
    int nextIdValue = 1;

    // The next coordinate-system id: 1, 2, 3, ...
    int nextId() { return nextIdValue++; }

    static int countTracking(const std::vector<SLAMTarget*>& targets);
    static int countInitializing(const std::vector<SLAMTarget*>& targets);
    static int countRelocalizing(const std::vector<SLAMTarget*>& targets);

    // A located target that is not tracked yet becomes tracked.
    static void startTracking(SLAMTarget& target);
    // Sets every target's mode flags for this frame.
    void schedule(std::vector<SLAMTarget*> targets);
};

}  // namespace tracking
}  // namespace trelvo

#endif
