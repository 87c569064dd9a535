// The frame step of the edge-based tracking sensor: device readings, initial
// pose, snapping and the tracking states.

#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <cmath>
#include <cstring>

#include <Eigen/Dense>

#include "Common/Camera/PoseHelpers.h"
#include "Common/Math/GeoOffset.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"
#include "Tracking/EdgeBased/Snapping/EdgeImageHelpers.h"
#include "Tracking/EdgeBased/Pose/PoseQualityEvaluator.h"
#include "Tracking/EdgeBased/Pose/PoseRangeEvaluator.h"
#include "Tracking/EdgeBased/Pose/PoseVariationSampler.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Framework/TrackingManager.h"
#include "Tracking/IMU/GravityRotation.h"
#include "Tracking/IMU/GyroscopeIntegration.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"

namespace trelvo {
namespace tracking {

namespace {

// Copies by row and column index, so the storage orders of the two matrix types need not agree.
// All 16 entries are read without a size check; the caller must pass a 4x4 matrix.
Eigen::Matrix4f toEigen4(const math::FMatrix& m) {
    Eigen::Matrix4f e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) e(r, c) = m(uint32_t(r), uint32_t(c));
    return e;
}

math::FMatrix fromEigen4(const Eigen::Matrix4f& e) {
    math::FMatrix m(4, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(uint32_t(r), uint32_t(c)) = e(r, c);
    return m;
}

// The inverse; false when the matrix cannot be inverted.
bool invert4(const Eigen::Matrix4f& m, Eigen::Matrix4f& out) {
    // NaN or infinite input is refused first. A determinant of magnitude at or below 1e-12 then
    // counts as not invertible. After a false return, out must not be used.
    if (!m.allFinite()) return false;
    bool invertible = false;
    m.computeInverseWithCheck(out, invertible, 1e-12f);
    return invertible && out.allFinite();
}

// Tells whether a failed frame may still be held or re-aligned. State 2 is left out, because after
// it the next frame starts from the initial pose again.
bool isLost(int32_t previous) { return previous == 1 || previous == 3 || previous == 4 || previous == 5; }

}  // namespace

// Readings are stored and the nested manager is fed before the frame is tested for being
// renderable, so sensor-only frames still count. An early return leaves state, poses and qualities
// as the last complete frame set them.
void EdgeBasedTrackingSensor::processFrame(Frame* frame) {
    if (!frame) return;
    const SensorValues& values = frame->sensorValues;
    hasGyroscopeReadings = values.historicalGyroscopeVector.size() > 0;
    // The identity is passed in, not the last result, so the rotation of an earlier frame is not
    // handed on. Without new readings the old rotation stays stored, and predictWithGyroscope
    // checks the flag before using it.
    if (hasGyroscopeReadings && poseEstimationRotation == EPE_SENSORS)
        gyroscopeRotation = gyroscopeIntegration->integrate(values.historicalGyroscopeVector, Eigen::Matrix3f::Identity());
    if (sensorUsage >= ESU_GRAVITY && values.hasGravity()) {
        gravity = values.gravity;
        if (featureExtractor) featureExtractor->setGravity(gravity);
    }
    if (sensorUsage >= ESU_GRAVITY_COMPASS && values.hasHeading()) heading = values.heading;
    location = values.location;
    // Must run before the tracking step, since computeInitialPose asks this manager for its pose
    // during the same frame.
    if (innerTrackingManager) innerTrackingManager->processFrame(frame);
    if (!frame->isRenderable()) return;

    // A borrowed pointer, from which snap fetches the visualization lines to draw into.
    currentFrame = frame;
    // The frame's grey picture, as the other trackers sharing the buffers use it.
    const graphics::Image* source = frame->getGrayImage();
    if (!source || !source->getData()) source = frame->getTrackingImage();
    if (!source || !source->getData()) source = frame->getRenderingImage();
    bool grey = source && source->getData();
    if (grey) {
        // The buffers must match the picture's size before updateImage fills them; snapping and
        // scoring later read the result through getImage.
        imageBuffers->ensureSize(source->getWidth(), source->getHeight(), ImageBuffers::GREY_IMAGE | ImageBuffers::PYRAMID);
        grey = imageBuffers->updateImage(*frame, *source);
    }
    if (!grey) {
        logError("ERROR: Failed to create grayscale image.");
        return;
    }

    if (qualityEvaluator) {
        // The pose quality counts only gradients that stand out of the noise.
        const std::shared_ptr<graphics::Image> image = imageBuffers->getImage();
        qualityEvaluator->setImageNoise(image ? estimateNoiseSigma(*image) : 0.f);
    }
    // The right side is evaluated first, so trackStep still reads the previous frame's state from
    // the member before it is overwritten here.
    state = edgeTrackingActive ? trackStep() : initializeFromInitialPose();

    poses.clear();
    poses[1] = currentPose;
    poses[2] = initialPose;
    // Exactly one of the two poses gets a non-zero weight at most: a tracked pose gets score times
    // ratio, for example 0.8 * 0.5 = 0.4, and otherwise the initial pose gets 1. A held pose
    // (state 4) also counts as tracked.
    if (tracked) {
        qualities[1] = lastScore * lastRatio;
        qualities[2] = 0.f;
    } else {
        qualities[1] = 0.f;
        qualities[2] = 1.f;
    }
}

// Sets up the shared snapping, sampler and evaluators for the narrow search. A negative tracking
// value means "use the initialization value": searchRangeTrack = -1 with searchRangeInit = 20
// gives 20, while 0 is taken as a real value. Call it before a tracking snap, because an alignment
// may have left its own settings in the same objects.
void EdgeBasedTrackingSensor::applyTrackingParameters() {
    ControlPointSampler& sampler = snapping->getControlPointSampler();
    const float spacing = edgeSamplingTrack < 0.f ? edgeSamplingInit : edgeSamplingTrack;
    const int32_t desired = numDesiredControlPointsTrack < 0 ? numDesiredControlPointsInit : numDesiredControlPointsTrack;
    const float spacingForScore = edgeSamplingForScoreTrack < 0.f ? edgeSamplingForScoreInit : edgeSamplingForScoreTrack;
    const int32_t desiredForScore =
        numDesiredControlPointsForScoreTrack < 0 ? numDesiredControlPointsForScoreInit : numDesiredControlPointsForScoreTrack;
    sampler.setControlPointSpacing(spacing);
    // Close to the pose, points between two nearby model lines of one
    // direction search only their own half of the gap.
    snapping->setAmbiguityTest(true);
    snapping->setMaxIterations(numIterationsTrack < 0 ? numIterationsInit : numIterationsTrack);
    sampler.setNumDesiredControlPoints(desired);
    snapping->setNormalLength(searchRangeTrack < 0.f ? searchRangeInit : searchRangeTrack);
    // These limits are handed over as they are, without the fallback to initialization values.
    snapping->setSearchRangeLimits(searchRangeBoundsPixelTrack, searchRangeBoundsImageSizeTrack,
                                   searchRangeBoundsAbsoluteTrack);
    if (poseRangeEvaluator) {
        poseRangeEvaluator->setControlPointSpacing(spacing);
        poseRangeEvaluator->setNumDesiredControlPoints(desired);
    }
    if (qualityEvaluator) {
        qualityEvaluator->setControlPointSpacing(spacingForScore);
        qualityEvaluator->setNumDesiredControlPoints(desiredForScore);
        qualityEvaluator->setThreshold(minQualityTrack < 0.f ? minQualityInit : minQualityTrack);
    }
}

// Runs one frame of the state machine and returns the new state. States 1, 3 and 4 refine the
// current pose with the narrow search, 5 re-aligns with the initialization settings, and anything
// else starts from the initial pose. Success gives 3 whichever branch it came from; failure gives
// 4, 5 or 2 depending on how long tracking has been lost.
int32_t EdgeBasedTrackingSensor::trackStep() {
    if (!snapping) {
        logError("Sensor is not initialized. Tracking failed.");
        return 2;
    }
    tracked = false;
    bool accepted = false;
    bool slidOff = false;
    const int32_t previous = state;
    if (previous == 1 || previous == 3 || previous == 4) {
        math::FMatrix q = currentPose;
        previousPose = q;
        const bool predicted = predictWithGyroscope(q);
        // The prediction is kept apart from q because snap overwrites q even when it fails. A
        // rejected snap can then still follow the device's rotation.
        if (predicted) predictedPose = q;
        variationCount = 1;
        applyTrackingParameters();
        accepted = snap(q, fourDoF);
        // Edges found far from the snapped model: a pose sliding off the
        // object onto clutter, however well its gradients score.
        if (accepted && maxResidualMedianTrack > 0.f && snapping->getResidualMedian() > maxResidualMedianTrack) {
            accepted = false;
            slidOff = true;
        }
        if (accepted)
            currentPose = q;
        else if (predicted)
            currentPose = predictedPose;
    } else if (previous == 5) {
        // A configured default pose replaces the last pose as the start of re-alignment.
        if (hasDefaultPose) currentPose = defaultPose;
        math::FMatrix q = currentPose;
        previousPose = q;
        const bool predicted = predictWithGyroscope(q);
        if (predicted) predictedPose = q;
        if (snapFrom(q) == 1) {
            currentPose = q;
            accepted = true;
        } else if (predicted) {
            currentPose = predictedPose;
        }
    } else {
        // A success here returns 1, but this function reports it as 3, so the next frame goes
        // straight to the narrow search.
        accepted = initializeFromInitialPose() == 1;
    }
    if (varyThreshold && qualityEvaluator) {
        if (accepted)
            qualityEvaluator->adaptThreshold(true);
        else
            qualityEvaluator->resetThreshold();
    }
    if (accepted) {
        lostCount = 0;
        tracked = true;
        return 3;
    }
    ++lostCount;
    if (slidOff) {
        // The last poses were already sliding off: neither held nor a start
        // for re-alignment; the next frame starts from the initial pose.
        lostCount = numFramesToHold + numFramesToReinit + 1;
        return 2;
    }
    if (isLost(previous)) {
        // Both limits are compared with the same counter, so the re-alignment limit includes the
        // held frames. With numFramesToHold = 5 and numFramesToReinit = 10, failures 1 to 5 return
        // 4, failures 6 to 10 return 5, and the 11th returns 2.
        if (lostCount <= numFramesToHold) {
            tracked = true;
            return 4;
        }
        tracked = false;
        if (lostCount <= numFramesToReinit) {
            // With pose variation on, snap builds its trials from initialPose, so the last pose
            // has to be stored there for re-alignment to search around it.
            initialPose = currentPose;
            return 5;
        }
    }
    return 2;
}

// Returns 1 for an accepted alignment and 2 otherwise. A failed snap still leaves its result in
// currentPose, so only the return value or tracked tells whether that pose is usable.
int32_t EdgeBasedTrackingSensor::initializeFromInitialPose() {
    tracked = false;
    computeInitialPose();
    // computeInitialPose reports through tracked whether there is a start pose. The flag is
    // cleared again below, so that afterwards it stands for the snap alone.
    if (!tracked) return 2;
    tracked = false;
    if (!snapping) return 2;
    if (edgeTrackingActive) applyInitializationParameters();
    // snap overwrites currentPose, and keepCloserAlignment needs the untouched start for its
    // second attempt.
    const math::FMatrix start = currentPose;
    tracked = snap(currentPose, fourDoF) && alignmentOnEdges();
    // Called even when the wide snap was rejected, since the narrow search may still rescue the
    // start pose.
    if (edgeTrackingActive && !usePoseVariation) tracked = keepCloserAlignment(start, tracked);
    return tracked ? 1 : 2;
}

bool EdgeBasedTrackingSensor::alignmentOnEdges() const {
    // The wide search of an alignment matches edges further out than the
    // tracking search does (a right pose: up to about 2.3 pixels); matches
    // lying much further from the model than that belong to clutter the
    // pose was pulled onto, however well it scores.
    if (!edgeTrackingActive || !(maxResidualMedianTrack > 0.f)) return true;
    // Reads the residual of the most recent snap, so it must be called before another snap
    // replaces that value.
    return !(snapping->getResidualMedian() > ALIGNMENT_RESIDUAL_FACTOR * maxResidualMedianTrack);
}

bool EdgeBasedTrackingSensor::keepCloserAlignment(const math::FMatrix& start, bool wideAccepted) {
    // The wide search of the first snap can be drawn to clutter around a
    // start that was already right (a marker's pose): the start is also
    // refined with the tracking search, and the better scored pose stands.
    const std::shared_ptr<graphics::Image> image = imageBuffers ? imageBuffers->getImage() : nullptr;
    if (!image || !image->getData() || !qualityEvaluator) return wideAccepted;
    const float wideScore = lastScore, wideRatio = lastRatio;
    math::FMatrix narrow = start;
    applyTrackingParameters();
    snapping->snap(*image, narrow, fourDoF, nullptr, nullptr);
    // The alignment settings go back in before any of the returns below, and isGoodPose at the end
    // judges after that switch.
    applyInitializationParameters();
    if (!snapping->foundEnoughEdges() || snapping->turnedTooFar()) return wideAccepted;
    if (maxResidualMedianTrack > 0.f && snapping->getResidualMedian() > maxResidualMedianTrack) return wideAccepted;
    float score = 0.f, ratio = 0.f;
    qualityEvaluator->evaluate(*image, narrow.data, &score, &ratio, 0, nullptr);
    // The comparison is strict, so a tie keeps the wide result. A wide product of 0.6 * 0.5 = 0.30
    // loses to a narrow 0.7 * 0.5 = 0.35. A wide snap that ran out of edges scored 0, so any
    // positive narrow product beats it.
    if (!(score * ratio > wideScore * wideRatio)) return wideAccepted;
    currentPose = narrow;
    lastScore = score;
    lastRatio = ratio;
    // The narrow pose is judged on its own quality; the verdict on the wide pose no longer counts.
    return qualityEvaluator->isGoodPose(score, ratio);
}

// Aligns from the given pose without computing an initial pose or trying the narrow search as
// well. The pose is overwritten even when the result is 2.
int32_t EdgeBasedTrackingSensor::snapFrom(math::FMatrix& pose) {
    tracked = false;
    if (!snapping) return 2;
    if (edgeTrackingActive) applyInitializationParameters();
    tracked = snap(pose, fourDoF) && alignmentOnEdges();
    return tracked ? 1 : 2;
}

// Snaps and scores with whatever settings the caller has applied. Without an image it returns
// false and leaves the pose alone. With pose variation the trials start from initialPose, and the
// passed pose only receives the last trial.
bool EdgeBasedTrackingSensor::snap(math::FMatrix& pose, bool dof4) {
    if (!snapping || !qualityEvaluator) return false;
    const std::shared_ptr<graphics::Image> image = imageBuffers ? imageBuffers->getImage() : nullptr;
    if (!image || !image->getData()) return false;
    VisualizationLines* lines = currentFrame ? &currentFrame->getVisualization() : nullptr;
    const int32_t flags = debugRenderMode;

    if (usePoseVariation && poseVariationSampler) {
        const bool shared = numSharedVariationsPerFrame > 0;
        // When variations are not shared between frames, each call walks the whole sequence from
        // its beginning. Otherwise the sampler carries on where the previous frame stopped.
        if (!shared) poseVariationSampler->reset();
        const math::FMatrix base = initialPose;
        math::FMatrix tried = initialPose;
        bool accepted = false;
        int32_t attempts = 0;
        Line3dModel& model = snapping->getControlPointSampler().getLineModel();
        while (true) {
            if (!poseVariationSampler->next()) {
                if (!shared) break;
                poseVariationSampler->reset();
                // A second failure right after a reset means there are no variations at all;
                // without this break the loop would never end.
                if (!poseVariationSampler->next()) break;
            }
            variationCount = poseVariationSampler->getNumVariations();
            math::FMatrix trial(4, 4);
            poseVariationSampler->applyVariation(base.data, trial.data);
            tried = trial;
            // A variation showing too little of the model is not snapped, but it still counts as
            // an attempt, which keeps the number of trials per frame bounded.
            if (model.computeVisibleLength(trial.data) > minModelVisibilityRatio) {
                snapping->snap(*image, trial, dof4, nullptr, nullptr);
                accepted = evaluateSnapped(*image, trial, flags, lines);
            }
            pose = trial;
            ++attempts;
            if (accepted) break;
            if (shared && attempts >= numSharedVariationsPerFrame) break;
        }
        // Stores the last start pose that was tried, before snapping moved it.
        initialPose = tried;
        return accepted;
    }

    if (useFastVariation && poseRangeEvaluator) {
        // The range evaluator picks the start, and the snap below refines that one instead of the
        // caller's pose.
        math::FMatrix best(4, 4);
        poseRangeEvaluator->evaluate(*image, pose.data, best.data);
        pose = best;
    }
    snapping->snap(*image, pose, dof4, &flags, lines);
    return evaluateSnapped(*image, pose, flags, lines);
}

bool EdgeBasedTrackingSensor::evaluateSnapped(const graphics::const_Image& image, const math::FMatrix& pose, int32_t flags,
                                              VisualizationLines* lines) {
    // A snap whose passes ran out of edges left the pose wherever the last
    // few matches pushed it (metres away, behind the object), and one that
    // turned the pose further than the degenerate angle jumped onto other
    // edges: the control points still projected can score well on texture,
    // but they say nothing about the object. Such a pose scores 0.
    if (!snapping->foundEnoughEdges() || snapping->turnedTooFar()) {
        // Clearing both values matters because keepCloserAlignment and processFrame multiply them
        // later; an older score would otherwise be credited to this pose.
        lastScore = 0.f;
        lastRatio = 0.f;
        return false;
    }
    qualityEvaluator->evaluate(image, pose.data, &lastScore, &lastRatio, flags, lines);
    return qualityEvaluator->isGoodPose(lastScore, lastRatio);
}

// Tries the sources in order: the default pose, the device sensors, then the nested manager. The
// result goes to initialPose and currentPose, and tracked says whether a start was found. A
// default pose returns at once, without the fixed offset applied to the others.
void EdgeBasedTrackingSensor::computeInitialPose() {
    math::FMatrix p(4, 4, 0.f);
    bool found = false;
    if (hasDefaultPose) {
        initialPose = defaultPose;
        currentPose = defaultPose;
        tracked = true;
        return;
    }
    // The cast drops the fraction and fmod keeps the sign: 725.9 becomes 5 and -90.5 becomes -90.
    const int h = static_cast<int>(std::fmod(heading, 360.f));
    if (sensorUsage == ESU_ALL && gpsEnabled)
        found = poseFromLocation(p);
    else if (sensorUsage >= ESU_GRAVITY_COMPASS)
        found = poseFromGravityAndHeading(gpsPosition, gravity, float(h), p);
    if (!found && innerTrackingManager) {
        std::string extra;
        innerTrackingManager->getCosPose(1, p, extra);
        // p = (offset * p^-1)^-1; a pose that cannot be inverted starts
        // from the identity rotation at the origin.
        Eigen::Matrix4f nested = Eigen::Matrix4f::Identity();
        if (p.rows == 4 && p.cols == 4) nested = toEigen4(p);
        Eigen::Matrix4f nestedInverse, result;
        if (invert4(nested, nestedInverse) && invert4(toEigen4(poseOffset) * nestedInverse, result))
            p = fromEigen4(result);
        else
            p = fromEigen4(Eigen::Matrix4f::Identity());
        // Without sensors, the nested pose counts only if the manager has a valid coordinate
        // system. With sensors, it is aligned to gravity first.
        if (sensorUsage == ESU_OFF) {
            found = innerTrackingManager->getNumberOfValidCoordinateSystems() > 0;
        } else {
            math::FMatrix aligned(4, 4);
            alignPoseToGravity(aligned, p, gravity, true);
            p = aligned;
            found = true;
        }
    } else if (!found) {
        logError("Neither device sensor data nor tracking configuration is given to determine an initial pose.");
        currentPose = fromEigen4(Eigen::Matrix4f::Identity());
        initialPose = currentPose;
        tracked = false;
        return;
    }
    // p = p * T(offset): the translation column becomes p * offset.
    for (uint32_t r = 0; r < 3; ++r) {
        float t = 0.f;
        // The sum still needs the old p(r, 3), so the result is written only after the inner loop.
        // With identity rotation, translation (10, 0, 0) and offset (1, 2, 3, 1), the new
        // translation is (11, 2, 3).
        for (uint32_t c = 0; c < 4; ++c) t += p(r, c) * fixedOffset[int(c)];
        p(r, 3) = t;
    }
    initialPose = p;
    currentPose = p;
    tracked = found;
}

bool EdgeBasedTrackingSensor::poseFromLocation(math::FMatrix& outPose) {
    double east = 0.0, north = 0.0;
    geo::getOffsetMeters(originLatitude, originLongitude, location.latitude, location.longitude, east, north);
    // Kept in a member, which computeInitialPose also passes on when the location is not used.
    gpsPosition = math::FMatrix(4, 1, 0.f);
    gpsPosition(0, 0) = float(east);
    gpsPosition(1, 0) = float(north);
    gpsPosition(2, 0) = 1650.f;
    gpsPosition(3, 0) = 1.f;
    const int h = static_cast<int>(std::fmod(heading, 360.f));
    return poseFromGravityAndHeading(gpsPosition, gravity, float(h), outPose);
}

bool EdgeBasedTrackingSensor::poseFromGravityAndHeading(const math::FMatrix& position, const Vector3d& g,
                                                        float headingDegrees, math::FMatrix& outPose) {
    // Rejects a missing or very short gravity vector by its squared length: (0, 0, 0.7) gives 0.49
    // and fails, (0, 0, 1) passes.
    if (g.x * g.x + g.y * g.y + g.z * g.z < 0.5f) return false;
    if (position.rows != 4 || position.cols != 1) return false;
    math::FMatrix R(4, 4, 0.f);
    R.setDiagonal(1.f);
    rotationFromGravity(g.x, g.y, g.z, headingDegrees, R);
    outPose = R;
    for (uint32_t r = 0; r < 3; ++r) {
        float t = 0.f;
        for (uint32_t c = 0; c < 3; ++c) t += R(r, c) * position(c, 0);
        // The translation is -R * position, so the pose maps the given position to the origin.
        // With identity R, position (100, 200, 1650) gives (-100, -200, -1650).
        outPose(r, 3) = -t;
    }
    return true;
}

bool EdgeBasedTrackingSensor::predictWithGyroscope(math::FMatrix& pose) {
    if (poseEstimationRotation != EPE_SENSORS || !hasGyroscopeReadings) return false;
    Eigen::Matrix4f G = Eigen::Matrix4f::Identity();
    G.block<3, 3>(0, 0) = gyroscopeRotation;
    // Multiplying from the left turns the translation along with the rotation: a 90 degree turn
    // about z moves translation (1, 0, 0) to (0, 1, 0). When the function returns false, the pose
    // is unchanged.
    pose = fromEigen4(G * toEigen4(pose));
    return true;
}

}  // namespace tracking
}  // namespace trelvo
