// The hybrid sensor's frame step: both trackers run (threaded or in
// sequence), the edge result is judged, the feature tracker is started again
// from good edge poses and the preferred result is written.

#include "Tracking/EdgeBased/Sensors/ParallelEdgeAndFeatureTrackingSensor.h"

#include <algorithm>
#include <cmath>

#include "Common/Camera/PoseHelpers.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "Tracking/EdgeBased/Sensors/HybridFeatureTrackingSensor.h"
#include "Tracking/EdgeBased/Model/Line3dModel.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"

namespace trelvo {
namespace tracking {

namespace {

// A vector of exactly zero counts as no gravity; a single non-zero component is enough to count as
// one.
bool hasGravityVector(const Vector3d& g) { return g.x != 0.f || g.y != 0.f || g.z != 0.f; }

// Guards the element reads in edgePasses and the raw data pointers passed to the line model; a
// matrix of another size counts as no pose.
bool isFullPose(const math::FMatrix& m) { return m.rows == 4 && m.cols == 4; }

}  // namespace

// An explicitly set threshold wins. Otherwise the larger of the edge tracker's two minimum
// qualities is raised to the power 0.9, which lifts values below 1 a little, and is capped at 1:
// minima of 0.4 and 0.5 give 0.5^0.9, about 0.54. Without an edge tracker the result is 0.
float ParallelEdgeAndFeatureTrackingSensor::mapCreationQualityThreshold() const
{
    if (ebsMapCreationQualityThreshold.isSet) return ebsMapCreationQualityThreshold.value;
    const float qa = edgeTracker ? edgeTracker->getMinQualityInit() : 0.f;
    const float qb = edgeTracker ? edgeTracker->getMinQualityTrack() : 0.f;
    return std::min(std::pow(std::max(qa, qb), 0.9f), 1.f);
}

// Counterpart of the map creation threshold that lands below both minima when they lie between 0
// and 1: the smaller one is raised to the power 1.25, so 0.5 and 0.6 give about 0.42. An
// explicitly set value is returned unchanged.
float ParallelEdgeAndFeatureTrackingSensor::verificationQualityThreshold() const
{
    if (ebsVerificationQualityThreshold.isSet) return ebsVerificationQualityThreshold.value;
    const float qa = edgeTracker ? edgeTracker->getMinQualityInit() : 0.f;
    const float qb = edgeTracker ? edgeTracker->getMinQualityTrack() : 0.f;
    return std::max(std::pow(std::min(qa, qb), 1.25f), 0.f);
}

// Tests the quality of entry 1 against t and, when maxGravityOffsetCosine is positive, also the
// tilt of the pose against gravity. processFrame calls it with different thresholds on the same
// copied results.
bool ParallelEdgeAndFeatureTrackingSensor::edgePasses(float t, const std::map<int, math::FMatrix>& edgePoses,
                                                      const std::map<int, float>& edgeQualities) const
{
    const auto q = edgeQualities.find(1);
    // The quality must be strictly above t; the negated form also rejects NaN.
    if (q == edgeQualities.end() || !(q->second > t)) return false;
    if (!(maxGravityOffsetCosine > 0.f)) return true;
    // With the tilt test switched on, an unknown gravity fails the pose instead of skipping the
    // test.
    if (!hasGravityVector(gravity)) return false;
    const auto p = edgePoses.find(1);
    if (p == edgePoses.end() || !isFullPose(p->second)) return false;
    const math::FMatrix& pose = p->second;
    // The model's z axis in camera coordinates, reversed.
    const float zx = -pose(0, 2), zy = -pose(1, 2), zz = -pose(2, 2);
    const float gn = std::sqrt(gravity.x * gravity.x + gravity.y * gravity.y + gravity.z * gravity.z);
    const float zn = std::sqrt(zx * zx + zy * zy + zz * zz);
    // The squares of very small components can underflow to 0 even for a non-zero vector, so the
    // lengths are checked before the division.
    if (gn == 0.f || zn == 0.f) return false;
    const float cosine = (gravity.x * zx + gravity.y * zy + gravity.z * zz) / (gn * zn);
    // A larger limit is stricter: 0.9 accepts tilts up to about 26 degrees.
    return cosine > maxGravityOffsetCosine;
}

// Used for edge and feature poses alike. A missing line model or a pose that is not 4x4 gives 0,
// which fails any positive visibility requirement.
float ParallelEdgeAndFeatureTrackingSensor::visibleRatio(const math::FMatrix& pose) const
{
    Line3dModel* lines = edgeTracker ? edgeTracker->getLineModel() : nullptr;
    if (!lines || !isFullPose(pose)) return 0.f;
    return lines->computeVisibleLength(pose.data);
}

// Sets posesAgree, reinitNeeded and reprojectionError from entry 1 of both results. It runs before
// a re-initialisation to find out whether one is needed, and again afterwards on the new feature
// pose.
void ParallelEdgeAndFeatureTrackingSensor::comparePoses(FrameDecisions& d,
                                                        const std::map<int, math::FMatrix>& edgePoses,
                                                        const std::map<int, math::FMatrix>& featurePoses)
{
    const auto f = featurePoses.find(1);
    const auto e = edgePoses.find(1);
    Line3dModel* lines = edgeTracker ? edgeTracker->getLineModel() : nullptr;
    if (featurePoses.empty() || f == featurePoses.end() || e == edgePoses.end() || !lines || !isFullPose(f->second) ||
        !isFullPose(e->second)) {
        // With nothing to compare, the feature tracker counts as needing a new start, and the
        // error of -1 marks that no comparison took place.
        d.posesAgree = false;
        d.reinitNeeded = true;
        d.reprojectionError = -1.f;
        return;
    }
    d.reprojectionError = lines->computeMeanReprojectionError(e->second.data, f->second.data);
    // An error equal to the threshold still counts as agreement.
    d.posesAgree = d.reprojectionError <= reprojectionErrorThreshold;
    d.reinitNeeded = !d.posesAgree;
}

// Returns true only when the step went to a worker, which the caller must then join before reading
// results. On false the tracker has already processed the frame on the calling thread. The tracker
// must not be null.
bool ParallelEdgeAndFeatureTrackingSensor::runTracker(ISensor* tracker, TrackingThread& thread, Frame* frame)
{
    // A worker that cannot start would leave last frame's result in place:
    // run the step here instead.
    if (parallelExecution && startWorker(thread)) return true;
    tracker->processFrame(frame);
    return false;
}

// Runs the steps in a fixed order: tracker results are copied only after both trackers finish, the
// judgements work on the copies, and the output is written after a possible re-initialisation or
// restart. A null frame, or one that is not renderable, returns early and leaves the previous
// poses, qualities and decisions in place.
void ParallelEdgeAndFeatureTrackingSensor::processFrame(Frame* frame)
{
    if (!frame) return;
    // 1. Gravity, then only frames with pixels.
    if (frame->sensorValues.hasGravity()) gravity = frame->sensorValues.gravity;
    // Gravity was taken above this check, so a frame that carries only sensor values still updates
    // it for later frames.
    if (!frame->isRenderable()) return;

    // 2. Shared buffers sized to the frame.
    const graphics::Image* source = frame->getGrayImage();
    // The first image that has pixel data wins: grey, then tracking, then rendering. If none has,
    // the buffers keep their size and the step goes on.
    if (!source || !source->getData()) source = frame->getTrackingImage();
    if (!source || !source->getData()) source = frame->getRenderingImage();
    if (source && source->getData())
        imageBuffers->ensureSize(int(source->getWidth()), int(source->getHeight()),
                                 ImageBuffers::GREY_IMAGE | ImageBuffers::PYRAMID);

    FrameDecisions d;
    // 3. Which trackers run.
    const bool featureRuns = featureTracker && featureTrackingInitialized &&
                             (mode == EM_HYBRID || mode == EM_INITIALIZE_ONCE);
    // In EM_INITIALIZE_ONCE the two trackers take turns: the edge tracker runs until feature
    // tracking is initialised, then the feature tracker alone. In EM_HYBRID both may run on the
    // same frame.
    const bool edgeRuns = edgeTracker && (mode == EM_HYBRID || mode == EM_EDGE_ONLY ||
                                          (mode == EM_INITIALIZE_ONCE && !featureTrackingInitialized));

    // 4. The two workers.
    TrackingThread featureThread(featureTracker.get(), frame);
    TrackingThread edgeThread(edgeTracker.get(), frame);
    // These record which workers really started, so that only those are joined.
    bool featureThreaded = false, edgeThreaded = false;

    // 5. Feature tracker.
    if (featureRuns && parallelFeatureTrackingActive) {
        featureThreaded = runTracker(featureTracker.get(), featureThread, frame);
        d.featureRan = true;
    }
    // 6. Edge tracker, from the feature pose when there is a valid one.
    if (edgeRuns && parallelEdgeTrackingActive) {
        bool defaultValid;
        if (parallelExecution) {
            // The feature tracker may still be working on this frame in its worker, so its results
            // cannot be read here; the flag stored at the end of the previous frame is used
            // instead.
            defaultValid = lastFeaturePoseValid;
        } else {
            // In sequence the feature step has already returned, so its qualities can be read
            // directly; an empty map means it has no result.
            defaultValid = featureTracker && featureTrackingInitialized && featureTracker->getQualities() &&
                           !featureTracker->getQualities()->empty();
        }
        // A feature pose never taken is no start pose.
        if (defaultValid && lastFeaturePose(3, 3) == 0.f) defaultValid = false;
        if (defaultValid) {
            math::FMatrix start = lastFeaturePose;
            // A four-degree-of-freedom edge tracker gets a start pose aligned to the reversed
            // gravity vector. With no gravity known the pose is passed on unaligned.
            if (edgeTracker->isFourDoF() && !forceGravityAlignmentOfAllPoses) {
                const Vector3d direction(-gravity.x, -gravity.y, -gravity.z);
                math::FMatrix aligned(4, 4);
                if (hasGravityVector(direction)) {
                    math::alignPoseToGravity(aligned, start, direction, true);
                    start = aligned;
                }
            }
            edgeTracker->setDefaultPose(start);
        } else {
            // Drops the start pose set on an earlier frame, which would otherwise outlive the
            // feature result it came from.
            edgeTracker->clearDefaultPose();
        }
        edgeThreaded = runTracker(edgeTracker.get(), edgeThread, frame);
        d.edgeRan = true;
    }
    // 7. Both finish before any result is read.
    if (edgeThreaded) edgeThread.join();
    if (featureThreaded) featureThread.join();

    // 8. Copies of both results.
    std::map<int, math::FMatrix> featurePoses, edgePoses;
    std::map<int, float> featureQualities, edgeQualities;
    // A lambda because the feature result is read twice: here and again after a re-initialisation.
    // The maps are cleared first so that no entry of the first reading survives, and a null
    // quality map leaves them empty, which later reads as no valid feature result.
    auto takeFeature = [&]() {
        featurePoses.clear();
        featureQualities.clear();
        if (!featureTracker) return;
        featureTracker->getPoses(featurePoses);
        if (std::map<int, float>* q = featureTracker->getQualities()) featureQualities = *q;
    };
    takeFeature();
    // Copied even when the edge tracker did not run on this frame; each later use therefore checks
    // edgeRan first.
    if (edgeTracker) {
        edgeTracker->getPoses(edgePoses);
        if (std::map<int, float>* q = edgeTracker->getQualities()) edgeQualities = *q;
    }

    // 9. Edge judgement.
    if (d.edgeRan && parallelEdgeTrackingActive) {
        const float acceptance = edgeTracker->getAcceptanceThreshold();
        d.edgeGood = edgePasses(acceptance, edgePoses, edgeQualities);
        d.edgeMapQualityOk = edgePasses(mapCreationQualityThreshold(), edgePoses, edgeQualities);
        const auto q = edgeQualities.find(1);
        // edgeClose looks at quality alone, without the gravity test, and uses the lower
        // verification threshold. It later holds back a restart.
        d.edgeClose = q != edgeQualities.end() && q->second > verificationQualityThreshold();
        const auto p = edgePoses.find(1);
        float ratio = p != edgePoses.end() ? visibleRatio(p->second) : 0.f;
        // An edge pose can hold the model in the picture while the object
        // leaves it, its visible part matched to texture beside the object:
        // while the feature tracker tracks, the model must also be in view
        // at the feature pose.
        const auto f = featurePoses.find(1);
        if (d.featureRan && featureTrackingInitialized && !featureQualities.empty() && f != featurePoses.end() &&
            isFullPose(f->second))
            ratio = std::min(ratio, visibleRatio(f->second));
        // A good edge pose is held to both visibility ratios. For a rejected one edgeMapVisible is
        // false, and edgeVisible, tested against the map creation ratio, decides whether the frame
        // counts as lost.
        if (d.edgeGood) {
            d.edgeMapVisible = ratio >= ebsMapCreationRequiredModelVisibilityRatio;
            d.edgeVisible = ratio >= ebsRequiredModelVisibilityRatio;
        } else {
            d.edgeMapVisible = false;
            d.edgeVisible = ratio >= ebsMapCreationRequiredModelVisibilityRatio;
        }
    }

    // 10. Feature judgement.
    auto judgeFeature = [&]() {
        // featureValid requires that the feature tracker ran on this frame. After a first
        // initialisation in step 12 featureRan is still false, so the feature pose is first used
        // on a later frame.
        d.featureValid = d.featureRan && parallelFeatureTrackingActive && featureTracker &&
                         featureTrackingInitialized && !featureQualities.empty();
        d.posesAgree = false;
    };
    judgeFeature();

    // 11. Pose comparison.
    if (d.edgeRan && d.edgeMapQualityOk && d.edgeMapVisible && d.featureValid)
        comparePoses(d, edgePoses, featurePoses);

    // 12. Re-initialisation from the edge pose; a feature tracker whose
    // configuration defines no target has nothing to start (rebuilding it
    // every frame would only repeat its configuration warnings).
    if (d.edgeRan && d.edgeGood && d.edgeVisible && (d.reinitNeeded || !d.featureValid) && mode != EM_EDGE_ONLY &&
        featureTracker && parallelFeatureTrackingActive && featureTracker->hasConfiguredTargets()) {
        // The return value replaces the flag, so a failed attempt also ends feature tracking until
        // a good edge pose starts it again.
        featureTrackingInitialized = featureTracker->initializeFromEdgeTracker(frame, *this, *edgeTracker);
        d.reinitialized = true;
        // Keeps the error measured before the new start, because comparePoses overwrites
        // reprojectionError below.
        d.reprojectionErrorBeforeReinit = d.reprojectionError;
        takeFeature();
        judgeFeature();
        comparePoses(d, edgePoses, featurePoses);
        if (!featureTrackingInitialized) logError("Failed to initialize feature tracking from edge tracking.");
    }

    // 13. Lost counter and restart.
    if (d.edgeRan) {
        bool restartTest = false;
        // Without a running feature tracker there is nothing to restart, so no losses are counted.
        if (!parallelEdgeTrackingActive || !d.featureRan || !parallelFeatureTrackingActive) {
            lostCounter = 0;
        } else if (d.edgeGood) {
            if (d.edgeVisible)
                lostCounter = 0;
            else
                restartTest = true;
        } else {
            // Only rejected edge poses with the model sufficiently in view count as losses. When
            // too little of it is visible, the counter keeps its value.
            if (d.edgeVisible) ++lostCounter;
            restartTest = true;
        }
        // With a threshold of 3, the third counted loss triggers the restart, unless edge quality
        // is still above the verification threshold. A threshold of 0 switches restarts off.
        if (restartTest && lostCounter >= lostLocalTrackingRestartThreshold && lostLocalTrackingRestartThreshold != 0 &&
            !d.edgeClose) {
            edgeTracker->clearDefaultPose();
            // Stops the feature tracker from running on the next frame and also keeps its pose out
            // of this frame's result in step 15.
            featureTrackingInitialized = false;
            lostCounter = 0;
        }
    } else {
        lostCounter = 0;
    }

    // 14. Result choice.
    bool preferFeature = false;
    // The preference matters only while the edge pose is usable; otherwise an available feature
    // result is taken anyway. EPTR_EDGE_IF_GOOD keeps the edge pose only at map creation quality
    // and with enough of the model visible.
    if (preferredResult == EPTR_FEATURE)
        preferFeature = true;
    else if (preferredResult == EPTR_EDGE_IF_GOOD)
        preferFeature = !(d.edgeMapQualityOk && d.edgeVisible);

    // 15. Writing the result.
    poses.clear();
    qualities.clear();
    const bool edgeUsable = d.edgeRan && edgePasses(edgeTracker->getAcceptanceThreshold(), edgePoses, edgeQualities);
    // The edge result is written first, even when it failed its tests; the feature result may then
    // replace entries 1 and 2, while other entries stay as the edge tracker gave them.
    if (d.edgeRan) {
        poses = edgePoses;
        qualities = edgeQualities;
    }
    if (d.featureRan && featureTracker && featureTrackingInitialized && !featureQualities.empty() &&
        (!edgeUsable || preferFeature) && !featurePoses.empty()) {
        const auto f1 = featurePoses.find(1);
        if (f1 != featurePoses.end()) {
            poses[1] = f1->second;
            // The feature tracker's own qualities are not passed on: entry 1 gets a fixed 1 and
            // entry 2 a fixed 0.
            qualities[1] = 1.f;
        }
        const auto f2 = featurePoses.find(2);
        if (f2 != featurePoses.end()) {
            poses[2] = f2->second;
            qualities[2] = 0.f;
        }
    }

    // 16. The feature pose the next frame's edge step starts from.
    lastFeaturePoseValid = d.featureValid;
    // When the feature result is not valid, only the flag changes and the older pose stays stored.
    if (lastFeaturePoseValid) {
        const auto f1 = featurePoses.find(1);
        if (f1 != featurePoses.end())
            lastFeaturePose = f1->second;
        else
            lastFeaturePoseValid = false;
    }
    lastDecisions = d;
    // 17. The workers go with this scope (both joined above).
}

}  // namespace tracking
}  // namespace trelvo
