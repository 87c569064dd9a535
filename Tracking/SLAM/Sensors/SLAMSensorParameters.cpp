/*
 * Shares a sensor's limited tracking and detection slots among its targets by setting three mode
 * flags on each: initializing, tracking and relocalizing. The scheduling step works in a fixed
 * order: lost targets change mode, located ones are promoted, failing ones give up their slot, and
 * only then are free slots handed out. The counts come from the flags themselves, so a change is
 * felt by the next check. Two cursors outlive the call and let the next frame go on where this one
 * stopped.
 */
#include "Tracking/SLAM/Sensors/SLAMSensorParameters.h"

#include "Common/System/Logging.h"
#include "Tracking/SLAM/Sensors/SLAMTarget.h"

namespace trelvo {
namespace tracking {

namespace {

// n > 0 and a multiple of the interval (an interval below 1 counts as 1).
bool isYieldPoint(int n, int interval)
{
    // Zero is excluded because 0 % interval is 0, which would make a target yield before it has
    // failed at all. With an interval of 3, the counts 3 and 6 yield and 4 does not. Testing
    // interval <= 1 first also keeps a zero out of the division.
    return n > 0 && (interval <= 1 || n % interval == 0);
}

void startInitializing(SLAMTarget& target)
{
    target.initializing = true;
    target.idleFrames = 0;
}

void startRelocalizing(SLAMTarget& target)
{
    target.relocalizing = true;
    target.idleFrames = 0;
}

}  // namespace

int SLAMSensorParameters::countTracking(const std::vector<SLAMTarget*>& targets)
{
    int n = 0;
    for (const SLAMTarget* t : targets)
        n += t->tracking ? 1 : 0;
    return n;
}

int SLAMSensorParameters::countInitializing(const std::vector<SLAMTarget*>& targets)
{
    int n = 0;
    for (const SLAMTarget* t : targets)
        n += t->initializing ? 1 : 0;
    return n;
}

int SLAMSensorParameters::countRelocalizing(const std::vector<SLAMTarget*>& targets)
{
    int n = 0;
    for (const SLAMTarget* t : targets)
        n += t->relocalizing ? 1 : 0;
    return n;
}

// Does nothing for a target that is already tracked or not located. The parallel limit is not
// looked at here; schedule applies it in its own promotion step.
void SLAMSensorParameters::startTracking(SLAMTarget& target)
{
    if (target.tracking || !target.status.located)
        return;
    target.tracking = true;
    target.initializing = false;
    target.relocalizing = false;
}

void SLAMSensorParameters::schedule(std::vector<SLAMTarget*> targets)
{
    const unsigned n = static_cast<unsigned>(targets.size());
    if (n == 0)
        return;
    auto I = [&] { return countInitializing(targets); };
    auto T = [&] { return countTracking(targets); };
    auto R = [&] { return countRelocalizing(targets); };

    // 1. Initialisation types that need the whole camera for one map.
    if (n > 1)
        for (const SLAMTarget* t : targets) {
            if (t->initialization.initializationType == "baseline")
                logError("baseline SLAM initialization can not be used in multi-COS mode");
            else if (t->initialization.initializationType == "rgbd")
                logError("rgbd SLAM initialization can not be used in multi-COS mode");
        }

    // 2. Lost targets look for their map again.
    if (T() > 0)
        for (SLAMTarget* t : targets)
            if (t->tracking && !t->status.located) {
                t->tracking = false;
                t->relocalizing = true;
            }

    // 3. Located targets are promoted to tracking, in rotation.
    if (T() < maxObjectsToTrackInParallel && I() + R() > 0) {
        // The list may be shorter than in the last frame, so a cursor past its end starts again at
        // 0.
        if (promotionCursor >= n)
            promotionCursor = 0;
        const unsigned start = promotionCursor;
        do {
            SLAMTarget& t = *targets[promotionCursor];
            if (!t.tracking && t.status.located) {
                t.tracking = true;
                t.initializing = false;
                t.relocalizing = false;
            }
            // With 3 targets and a start at 2 the visits go 2, 0, 1. Coming back to the start ends
            // the loop even if slots remain.
            promotionCursor = (promotionCursor + 1) % n;
        } while (T() < maxObjectsToTrackInParallel && promotionCursor != start);
    }

    // 4. Failing targets yield their slot to the others.
    if (n > 1)
        for (SLAMTarget* t : targets) {
            // A lone target does not get here: no other target waits for its slot, so it keeps its
            // mode in spite of failures.
            if (t->initializing &&
                (t->initialization.initializationFailed ||
                 isYieldPoint(t->initialization.failedInitializationFrames, yieldInterval)))
                t->initializing = false;
            if (t->relocalizing && isYieldPoint(t->status.failureCount, yieldInterval))
                t->relocalizing = false;
        }

    auto hasRoom = [&] {
        // With the limits 5 and 2, two tracked targets and one initializing leave room (3 < 5 and
        // 1 < 2). After one more start the total of 4 would still fit, but 2 detections are
        // running and the answer is no.
        return I() + T() + R() < maxObjectsToTrackInParallel && I() + R() < maxObjectsToDetectPerFrame;
    };

    // 5. Idle targets start detecting, in rotation; retries wait their turn.
    if (hasRoom()) {
        if (detectionCursor >= n)
            detectionCursor = 0;
        const unsigned start = detectionCursor;
        do {
            SLAMTarget& t = *targets[detectionCursor];
            // Moved on before the checks, because continue jumps straight to the loop condition
            // and a skipped target would otherwise hold the cursor in place.
            detectionCursor = (detectionCursor + 1) % n;
            if (!t.isIdle() || t.initialization.initializationFailed)
                continue;
            // With a delay of 2, a target that yields in frame 1 counts to 1 there and to 2 in
            // frame 2, so it is due in frame 3. A lone target is never due here and is left to the
            // next step.
            const bool retryDue = n > 1 && t.idleFrames >= retryDelayFrames;
            const int failedFrames = t.initialization.failedInitializationFrames;
            if (failedFrames == 0 && t.status.failureCount == 0)
                t.initializing = true;
            else if (t.status.failureCount > 0) {
                if (retryDue)
                    startRelocalizing(t);
            } else if (retryDue)
                startInitializing(t);
        } while (hasRoom() && detectionCursor != start);
    }

    // 6. Free slots go to failed targets without waiting.
    if (fillFreeSlots && hasRoom()) {
        if (detectionCursor >= n)
            detectionCursor = 0;
        const unsigned start = detectionCursor;
        do {
            SLAMTarget& t = *targets[detectionCursor];
            if (t.isIdle()) {
                if (t.status.failureCount > 0)
                    startRelocalizing(t);
                else if (t.initialization.failedInitializationFrames > 0)
                    startInitializing(t);
            }
            detectionCursor = (detectionCursor + 1) % n;
        } while (hasRoom() && detectionCursor != start);
    }

    // 7. Waiting targets count their frames.
    for (SLAMTarget* t : targets)
        if (t->isIdle() && (t->initialization.failedInitializationFrames > 0 || t->status.failureCount > 0))
            ++t->idleFrames;

    // 8. Refinement runs while a target is followed and learning is on.
    for (SLAMTarget* t : targets) {
        // Written for every target in each frame, so one that has just yielded has its refinement
        // switched off in the same call.
        const bool active = (t->tracking || t->relocalizing) && t->refinementContext.isRefinementEnabled();
        t->refinementContext.setRefinementActive(active);
        t->mappingActive = active;
    }
}

}  // namespace tracking
}  // namespace trelvo
