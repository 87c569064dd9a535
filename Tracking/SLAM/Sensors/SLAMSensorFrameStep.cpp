// The SLAM sensor's frame step: mapper threads, scheduling, initialisation
// of detecting targets, tracking or relocalisation of the others against
// their maps, and the growth of the maps by new points and keyframes.

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Geometry>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/SLAM/Mapping/MapGrowth.h"
#include "Tracking/SLAM/Sensors/SLAMSensor.h"
#include "Tracking/SLAM/Sensors/SLAMSensorCandidates.h"

namespace trelvo {
namespace tracking {

namespace {

// The frame pyramid and the initialiser's pyramid are both built with these two values, so a
// feature level found in one names the same scale in the other. Change them together.
constexpr int kPyramidLevels = 4;
constexpr float kPyramidScale = 1.5f;

math::FMatrix toSensorLayout(const Eigen::Matrix4f& pose)
{
    // The target keeps its pose column-major; the pose map is row-major.
    math::FMatrix out(4, 4, 0.0f);
    // Copying by row and column keeps a translation entry such as (0, 3) at (0, 3). A block copy
    // between the two storage orders would transpose the pose.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = pose(r, c);
    return out;
}

std::shared_ptr<graphics::ImagePyramid> pyramidOf(const graphics::const_Image& grey)
{
    // Each call allocates a new pyramid because callers keep the shared pointer in the pyramid
    // history and pass it on with keyframes. Reusing one buffer would overwrite the pixels of
    // earlier frames.
    auto pyramid = std::make_shared<graphics::ImagePyramid>(grey.getWidth(), grey.getHeight(), kPyramidLevels,
                                                            kPyramidScale, graphics::ImagePyramid::BUILD_DOWNSCALE);
    pyramid->build(grey);
    return pyramid;
}

}  // namespace

void SLAMSensor::reportPose(int cosId, const Eigen::Matrix4f& pose, float quality)
{
    // The first pose reported for an id in a frame wins. If two targets share an id, the one
    // earlier in the target list is kept, and a failure report made before tracking is not
    // replaced by the tracked pose.
    if (poses.count(cosId))
        return;
    poses[cosId] = toSensorLayout(pose);
    qualities[cosId] = quality;
}

void SLAMSensor::processFrame(Frame* frame)
{
    // Results belong to one frame. They are cleared before the null check, so a missing frame or
    // an empty target list leaves no poses from the frame before.
    poses.clear();
    qualities.clear();
    if (!frame || targets.empty())
        return;

    // Mapper threads are started here on demand. A target enters the set once start() succeeds, so
    // a failed start is tried again on the next frame. Synchronous targets get no thread, since
    // growMap() steps their mapper itself.
    for (const std::unique_ptr<SLAMTarget>& target : targets)
        if (!target->synchronous && !startedMappers.count(target.get()) && target->mapper.start())
            startedMappers.insert(target.get());

    // These pointers are borrowed; the sensor keeps ownership. Scheduling comes before the loop
    // that reads the initializing, tracking and relocalizing flags.
    std::vector<SLAMTarget*> scheduled;
    for (const std::unique_ptr<SLAMTarget>& target : targets)
        scheduled.push_back(target.get());
    parameters.schedule(scheduled);

    for (const std::unique_ptr<SLAMTarget>& target : targets) {
        if (target->initializing) {
            initializeTarget(*target, frame);
            SLAMSensorParameters::startTracking(*target);
        }
        // Identity is a placeholder here, and the quality value tells a reader that initialisation
        // failed. The flag is tested on every frame, so the report repeats for as long as it stays
        // set.
        if (target->initialization.initializationFailed)
            reportPose(target->cosId, Eigen::Matrix4f::Identity(), kInitializationFailedQuality);
        // The flags are read after initialisation, so a target that changes state above can be
        // tracked or relocalised in the same frame.
        if (target->tracking || target->relocalizing) {
            if (Slam3dPointTracker* tracker = target->trackingState.getPointTracker();
                tracker && target->status.alignZAxisWithGravity) {
                // Gravity is passed anew for each frame. A frame without it passes null instead of
                // skipping the call.
                if (frame->sensorValues.hasGravity()) {
                    const float g[3] = {frame->sensorValues.gravity.x, frame->sensorValues.gravity.y,
                                        frame->sensorValues.gravity.z};
                    tracker->setGravity(g);
                } else {
                    tracker->setGravity(nullptr);
                }
            }
            // The result picks the path for the next frame: true leads to trackMapPoints(), false
            // to relocalize(). The reference attitude is set afterwards, so the motion prediction
            // inside trackTarget() still works against the earlier reference and not against this
            // frame's own attitude.
            target->status.located = trackTarget(*target, frame);
            if (frame->sensorValues.hasAttitude())
                target->trackingState.setReferenceAttitude(frame->sensorValues.attitude);
        }
    }
}

// --- Initialisation ------------------------------------------------------------

void SLAMSensor::initializeTarget(SLAMTarget& target, Frame* frame)
{
    SLAMTarget::InitializationState& init = target.initialization;
    if (Slam3dPointTracker* tracker = target.trackingState.getPointTracker())
        target.configurePointTracker(*tracker);

    // A target with a ready map needs no initialiser. It leaves the initialising state at once and
    // is handed to relocalisation, which finds the camera in the existing map.
    if (init.initializationType == "map") {
        resetTrackingFromMap(target);
        target.initializing = false;
        target.relocalizing = true;
        return;
    }
    // Until the target is located, the reference attitude follows the incoming frames.
    if (!target.status.located && frame->sensorValues.hasAttitude())
        target.trackingState.setReferenceAttitude(frame->sensorValues.attitude);
    if (!init.initializer) {
        logError("Failed to initialize SLAM: Initializer is 0");
        init.initializationFailed = true;
        return;
    }

    if (graphics::Image* grey = frame->getGrayImage()) {
        // The pyramid is allocated again when the image size changes and reused otherwise. The
        // null test must stay first because the size tests dereference the pointer.
        if (!init.initializerPyramid || init.initializerPyramid->getLevel(0)->getWidth() != grey->getWidth() ||
            init.initializerPyramid->getLevel(0)->getHeight() != grey->getHeight())
            init.initializerPyramid = std::make_shared<graphics::ImagePyramid>(
                grey->getWidth(), grey->getHeight(), kPyramidLevels, kPyramidScale,
                graphics::ImagePyramid::BUILD_DOWNSCALE);
        // onInitialMap() computes descriptors from this pyramid at pixel positions of the newest
        // keyframe, so it has to be filled before the initialiser runs on the frame.
        init.initializerPyramid->build(*grey);
    }
    init.initializer->clearRegionOfInterest();
    std::vector<InitialKeyframe> keyframes;
    std::vector<InitialMapPoint> points;
    // The counter is passed before it is raised, so the first call gets 0. It also advances when
    // the call does not succeed.
    const bool initialized = init.initializer->initialize(init.initializationFrameCount++, frame, keyframes, points);
    // Success without a keyframe counts as a failed frame, since there would be no pose to start
    // from.
    if (initialized && !keyframes.empty()) {
        std::vector<int> frameIndices;
        if (!init.initialMapListener)
            init.initialMapListener.reset(new InitialMapWriter());
        init.initialMapListener->insertLocked(target.trackingState.getCamera(), keyframes, points,
                                              target.trackingMap, frameIndices);
        // Entry i of frameIndices belongs to keyframe i, and the loop stops at the shorter list.
        // The images must be in the map before onInitialMap(), which looks up the newest
        // keyframe's pyramid to cut its patches.
        for (std::size_t i = 0; i < frameIndices.size() && i < keyframes.size(); ++i) {
            const std::shared_ptr<InitialKeyframeImage>& image = keyframes[i].image;
            if (!image || image->pixels.empty())
                continue;
            const graphics::Image picture = graphics::Image::view(image->pixels.data(), image->width, image->height,
                                                                  image->stride, common::ECF_GRAY8);
            target.trackingMap.addKeyframeImage(target.trackingMap.graph().getFrameID(frameIndices[i]), picture);
        }
        onInitialMap(target);
        init.failedInitializationFrames = 0;
        target.status.located = true;
    } else {
        ++init.failedInitializationFrames;
    }

    // This test follows the map insertion on purpose of order: an initialiser that is no longer
    // usable marks the target as failed and returns before a pose is reported.
    if (!init.initializer->isUsable()) {
        init.initializationFailed = true;
        return;
    }
    // Keyframes can arrive while initialisation is still incomplete, and their last pose is
    // reported already. This also resets the failure count raised above, so a usable initialiser
    // that returns keyframes does not add to it: a count of 4 goes to 5 and then to 0.
    if (!keyframes.empty()) {
        Eigen::Matrix4f pose = Eigen::Map<const Eigen::Matrix4f>(keyframes.back().pose);
        target.status.previousPose = pose;
        reportPose(target.cosId, pose, 1.0f);
        init.failedInitializationFrames = 0;
    }
}

// Hands a new map over to tracking. Each point seen in the newest keyframe gets a patch and a
// descriptor, points that cannot be described are taken out of the map, and the histories get
// their first entries.
void SLAMSensor::onInitialMap(SLAMTarget& target)
{
    SLAMRawMap& map = target.trackingMap;
    target.trackingState.onMapInitialized(map);
    const Eigen::Matrix4f pose = map.getLastKeyframePose();
    target.status.previousPose = pose;
    target.status.relativePose.setIdentity();

    Slam3dPointTracker* tracker = target.trackingState.getPointTracker();
    const std::shared_ptr<graphics::ImagePyramid> pyramid = target.initialization.initializerPyramid;
    FeatureExtractor extractor(3, 0);
    extractor.setCamera(target.trackingState.getCamera());
    std::vector<SLAMTracking::TrackedPoint> located;
    // Unusable points are gathered first and removed after the loop, because removing a reference
    // while walking the observation chain would change the chain under the iteration.
    std::vector<ObservationGraph::Reference> unusable;
    const FrameID newest = map.getLastKeyframeID();
    const std::shared_ptr<graphics::ImagePyramid> keyframePyramid = map.findKeyframe(newest);
    const ObservationGraph& graph = map.graph();
    const int frame = graph.findFrameIndex(newest);
    if (frame != -1 && tracker) {
        for (int h = graph.firstObservationOf(frame); h != -1; h = graph.nextObservationOf(h)) {
            const ObservationGraph::Reference reference = graph.getObservationReference(h);
            float pixel[2];
            int levelPosition[2];
            Feature2D feature(3);
            // The steps depend on one another: the pixel position is needed for the descriptor,
            // and the position in the keyframe image is fetched last. If one step fails, the whole
            // map point is dropped, not just this observation.
            bool ok = map.getObservationImagePosition(h, pixel);
            if (ok) {
                feature.x = pixel[0];
                feature.y = pixel[1];
                feature.level = graph.getObservationLevel(h);
                ok = pyramid && extractor.computeDescriptor(*pyramid, feature);
            }
            ok = ok && map.getObservationInKeyframeImage(h, levelPosition);
            if (!ok) {
                unusable.push_back(reference);
                continue;
            }
            // Patches are keyed by the observation, while descriptors are keyed by the reference.
            // Mixing up the two indices would attach data to the wrong point.
            if (keyframePyramid)
                tracker->addPatch(h, keyframePyramid, feature.level, levelPosition[0], levelPosition[1], 8, 8);
            tracker->setReferenceDescriptor(reference.index, *feature.descriptor, feature.polarity ? 1 : 0);
            SLAMTracking::TrackedPoint point{};
            // The tracked point stores whole pixels, and the cast cuts off the fraction, so 12.9
            // becomes 12.
            point.x = static_cast<int32_t>(pixel[0]);
            point.y = static_cast<int32_t>(pixel[1]);
            point.level = feature.level;
            point.referenceIndex = reference.index;
            point.referenceId = reference.id;
            point.score = 1.0f;
            located.push_back(point);
        }
    }
    if (!unusable.empty()) {
        SharedObservationGraph::WriteHandle lock = map.lockForWriting();
        // The validity test also covers a reference that was listed twice, as the second entry is
        // no longer valid after the first removal.
        for (const ObservationGraph::Reference& reference : unusable)
            if (lock.graph().isValidReference(reference))
                lock.graph().removeReference(reference.index);
    }
    if (tracker) {
        tracker->setLocatedPoints(located);
        tracker->setFeatureExtractor(target.trackingState.getFeatureExtractor());
    }
    target.trackedFeatures = located;
    target.status.poseHistory.push(pose);
    if (pyramid)
        target.status.pyramidHistory.push(pyramid);
    std::vector<int> indices;
    for (const SLAMTracking::TrackedPoint& point : located)
        indices.push_back(point.referenceIndex);
    target.status.indexListHistory.push(indices);
    target.status.windowStart = 0;
    // Candidates followed before this map existed are dropped, so learning starts afresh from the
    // new map.
    candidatesOf(target).clear();
}

// --- Tracking ------------------------------------------------------------------

bool SLAMSensor::trackTarget(SLAMTarget& target, Frame* frame)
{
    // A frame without grey pixels counts as lost. processFrame() stores the false result, so the
    // next frame goes through relocalisation.
    graphics::Image* grey = frame->getGrayImage();
    if (!grey || !grey->getData())
        return false;
    const std::shared_ptr<graphics::ImagePyramid> pyramid = pyramidOf(*grey);

    ImageBuffers* buffers = target.trackingState.getTrackerImage();
    if (!buffers) {
        ImageBuffers* own = new ImageBuffers();
        // The local reference keeps the buffers alive while they are handed over. After release()
        // the pointer is fetched again from the tracking state, because this function no longer
        // holds a reference of its own.
        own->addReference();
        target.trackingState.setTrackerImage(own);
        own->release();
        buffers = target.trackingState.getTrackerImage();
    }
    if (buffers) {
        buffers->ensureSize(grey->getWidth(), grey->getHeight(), ImageBuffers::GREY_IMAGE | ImageBuffers::PYRAMID);
        buffers->updateImage(*frame, *grey);
        buffers->updatePyramid(frame);
    }
    // An asynchronous target synchronises its map before tracking. A synchronous one does so in
    // growMap(), right after its mapper steps.
    if (!target.synchronous)
        target.trackingMap.synchronize();
    target.trackedFeatures.clear();

    Eigen::Matrix4f pose = Eigen::Matrix4f::Identity();
    bool found;
    if (target.status.located) {
        if (target.status.useAttitudeForMotionPrediction)
            target.trackingState.predictFromAttitude(*frame);
        found = target.trackingState.trackMapPoints(target.trackingMap, target.status, *pyramid, pose,
                                                    target.trackedFeatures);
    } else {
        found = target.trackingState.relocalize(target.trackingMap, target.status, *pyramid, pose,
                                                target.trackedFeatures);
    }
    // Returning here leaves the pose, pyramid and index histories untouched, so they gain entries
    // for frames with a pose, not for lost ones.
    if (!found)
        return false;
    target.status.located = true;
    reportPose(target.cosId, pose, 1.0f);
    target.status.pyramidHistory.push(pyramid);

    if (target.learningEnabled)
        growMap(target, frame, pose, pyramid);

    {
        // Growing the map can remove references, so points whose reference has gone are dropped
        // before the tracker and the index history see the list. The block ends the read lock
        // before the tracker is updated.
        SharedObservationGraph::ReadHandle lock = target.trackingMap.lockForReading();
        const ObservationGraph& graph = lock.graph();
        target.trackedFeatures.erase(
            std::remove_if(target.trackedFeatures.begin(), target.trackedFeatures.end(),
                           [&](const SLAMTracking::TrackedPoint& p) { return !graph.isValidReference(p.key()); }),
            target.trackedFeatures.end());
    }
    if (Slam3dPointTracker* tracker = target.trackingState.getPointTracker())
        tracker->setLocatedPoints(target.trackedFeatures);
    target.status.poseHistory.push(pose);
    std::vector<int> indices;
    for (const SLAMTracking::TrackedPoint& point : target.trackedFeatures)
        indices.push_back(point.referenceIndex);
    target.status.indexListHistory.push(indices);
    if (target.status.drawFeatures)
        drawMapPoints(target, frame, pose);
    return true;
}

void SLAMSensor::drawMapPoints(SLAMTarget& target, Frame* frame, const Eigen::Matrix4f& pose)
{
    const MobileCamera& cam = target.trackingState.getCamera();
    SharedObservationGraph::ReadHandle lock = target.trackingMap.lockForReading();
    const ObservationGraph& graph = lock.graph();
    // The walk covers every reference in the map, tracked or not, and ends at -1. The read lock is
    // held throughout so that the chain stays stable.
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        const Eigen::Vector3f p = (pose * graph.getReferencePosition(r).cast<float>().homogeneous()).head<3>();
        Eigen::Vector2f pixel;
        if (!cam.project(p, pixel))
            continue;
        frame->getVisualization().addPoint(pixel.x(), pixel.y(), 255, 255, 0, 125);
    }
}

// --- Map growth ----------------------------------------------------------------

SLAMSensorCandidates& SLAMSensor::candidatesOf(const SLAMTarget& target)
{
    // The lookup creates an empty entry for an unknown target, which is then filled. The key is
    // the target's address. The returned reference stays good when other entries are added,
    // because the object lives behind its own pointer.
    std::unique_ptr<SLAMSensorCandidates>& entry = candidates[&target];
    if (!entry)
        entry.reset(new SLAMSensorCandidates());
    return *entry;
}

// Must run after promoteTriangulatedPoints(): a new point whose id is missing from the candidate
// graph by then counts as promoted. With new points 7, 9 and 12 and 9 still in the graph, the
// result is 7, 12. The input order is kept because describePromoted() pairs ids and references by
// position.
std::vector<TrackedPointID> SLAMSensor::promotedCandidates(const SLAMTarget& target,
                                                           const std::vector<NewPoint>& points)
{
    std::vector<TrackedPointID> promoted;
    for (const NewPoint& point : points)
        if (!target.candidateGraph.referenceIndexById.count(point.id))
            promoted.push_back(point.id);
    return promoted;
}

void SLAMSensor::growMap(SLAMTarget& target, Frame* frame, const Eigen::Matrix4f& pose,
                         const std::shared_ptr<graphics::ImagePyramid>& pyramid)
{
    SLAMRawMap& map = target.trackingMap;
    const MobileCamera& cam = target.trackingState.getCamera();
    SLAMSensorCandidates& candidates = candidatesOf(target);
    TrackedFeatures features;
    // The budget has a floor of 50: a setting of 20 still gives 50, while 200 stays 200.
    candidates.track(*pyramid, target.trackedFeatures, target.trackingState.getFeatureExtractor(),
                     std::max(50, target.maxNumberOfFeaturesToLearn), features);

    collectDepthPoints(frame, features, pose, cam, target.candidateGraph.depthPoints);
    std::vector<NewPoint> newPoints;
    triangulateNewPoints(map, features, pose, target.candidateGraph, cam, newPoints);

    bool keyframe = false;
    if (target.keyframeSelector) {
        target.keyframeSelector->invalidate();
        const std::vector<FrameID> ids = map.getKeyframeIDs();
        keyframe = target.keyframeSelector->isKeyframe(map.graph(), ids, pose);
        const Slam3dPointTracker* tracker = target.trackingState.getPointTracker();
        const double candidatesCount = tracker ? tracker->getNumberOfCandidates() : 0;
        // The counts may be zero, and the floating-point rules decide the outcome. With 30 tracked
        // points and no candidates the ratio is infinite and passes; with none of either it is
        // NaN, the comparison is false and no keyframe is made.
        const double ratio = static_cast<double>(target.trackedFeatures.size()) / candidatesCount;
        keyframe = keyframe && ratio >= 0.0;
    }

    std::vector<ObservationGraph::Reference> promoted;
    if (keyframe) {
        std::vector<SLAMRawMap::LocatedPoint> located;
        located.reserve(target.trackedFeatures.size());
        for (const SLAMTracking::TrackedPoint& point : target.trackedFeatures)
            located.push_back(SLAMRawMap::LocatedPoint{static_cast<float>(point.x), static_cast<float>(point.y),
                                                       point.level, point.key()});
        // The order matters: the keyframe enters the map first, then the candidate observations,
        // then the promoted points. Outliers come last because they are looked up through the
        // newest keyframe's observations.
        map.addCameraPoseAndLocated3dPointsToGraph(pyramid, pose, frame->getCapturedImageTimestamp(), located, cam,
                                                   frame);
        addFrameObservations(map, features, cam, target.candidateGraph);
        promoteTriangulatedPoints(map, features, newPoints, target.candidateGraph, promoted, nullptr, frame);
        describePromoted(target, *pyramid, features, promotedCandidates(target, newPoints), promoted);
        addReferencePatches(target, promoted);
        removeOutliersOfNewestKeyframe(target);
        if (target.synchronous) {
            target.mapper.wakeUp();
            int steps = 0;
            bool done = false;
            // A synchronous target runs its mapper on this thread until it reports completion or
            // the step limit is reached, which bounds the time spent on one frame. Hitting the
            // limit is logged, and the map is synchronised all the same.
            while (!done && steps < kMaxSynchronousMapperSteps) {
                done = target.mapper.step();
                ++steps;
            }
            if (!done)
                logError("Maximum number of mapper calls reached - not converged yet. Please have a look.");
            map.synchronize();
        } else {
            target.mapper.wakeUp();
        }
    } else {
        // Points can join the map between keyframes too. This path neither wakes the mapper nor
        // looks for outliers.
        promoteTriangulatedPoints(map, features, newPoints, target.candidateGraph, promoted, nullptr, frame);
        describePromoted(target, *pyramid, features, promotedCandidates(target, newPoints), promoted);
        addReferencePatches(target, promoted);
    }
}

void SLAMSensor::describePromoted(SLAMTarget& target, const graphics::ImagePyramid& pyramid,
                                  const TrackedFeatures& features, const std::vector<TrackedPointID>& ids,
                                  const std::vector<ObservationGraph::Reference>& references)
{
    // ids and references name the promoted points in the same order.
    candidatesOf(target).forget(ids);
    // The promoted ids have already been forgotten as candidates at this point, so that happens
    // even when the missing tracker or extractor ends the function.
    Slam3dPointTracker* tracker = target.trackingState.getPointTracker();
    FeatureExtractor* extractor = target.trackingState.getFeatureExtractor();
    if (!tracker || !extractor)
        return;
    for (std::size_t k = 0; k < ids.size() && k < references.size(); ++k) {
        // A promoted point need not have a feature in the current frame. Without one there is no
        // pixel position to describe, so it is skipped.
        const auto found = features.find(ids[k]);
        if (found == features.end())
            continue;
        Feature2D feature(3);
        feature.x = found->second.x;
        feature.y = found->second.y;
        feature.level = found->second.level;
        // A point too near the border for a descriptor is still tracked by its patch.
        if (extractor->computeDescriptor(pyramid, feature))
            tracker->setReferenceDescriptor(references[k].index, *feature.descriptor, feature.polarity ? 1 : 0);
    }
}

void SLAMSensor::removeOutliersOfNewestKeyframe(SLAMTarget& target)
{
    SLAMRawMap& map = target.trackingMap;
    // Zero or a negative setting selects the default of 2.5 pixels.
    const float limit = target.status.maximumReprojectionError > 0.f ? target.status.maximumReprojectionError : 2.5f;
    const MobileCamera& cam = target.trackingState.getCamera();
    // The limit is in pixels; observations are normalised.
    const double normalisedLimit = limit / std::max(1e-6, static_cast<double>(std::fabs(cam.getFx())));
    // Outliers are collected under the read lock and removed under the write lock below. The inner
    // block must end first, as asking for the write lock while still holding the read lock could
    // block this thread on itself.
    std::vector<ObservationGraph::Reference> outliers;
    {
        SharedObservationGraph::ReadHandle lock = map.lockForReading();
        const ObservationGraph& graph = lock.graph();
        const int newest = graph.findFrameIndex(map.getLastKeyframeID());
        if (newest == -1)
            return;
        for (int h = graph.firstObservationOf(newest); h != -1; h = graph.nextObservationOf(h)) {
            const int r = graph.observationReferenceIndex(h);
            const Eigen::Vector3d X = graph.getReferencePosition(r);
            double sum = 0.0;
            int count = 0;
            for (int o = graph.firstObservationOf(r); o != -1; o = graph.nextObservationOf(o)) {
                const int f = graph.observationFrameIndex(o);
                const Eigen::Vector3d p = (graph.getFramePose(f) * X.homogeneous()).head<3>();
                // Visible points have negative z, so this one lies behind the camera or almost in
                // its plane, where the division would blow up. The huge sum with a count of 1
                // exceeds the limit whatever the other observations say.
                if (p.z() > -1e-6) {
                    sum = std::numeric_limits<double>::max();
                    count = 1;
                    break;
                }
                // Normalised coordinates of a camera looking along -z.
                const Eigen::Vector2d projected(p.x() / p.z(), p.y() / p.z());
                const int level = graph.getObservationLevel(o);
                // A level outside the weight table counts with weight 1.
                const double weight = level >= 0 && level < static_cast<int>(target.levelWeights.size())
                                          ? target.levelWeights[static_cast<std::size_t>(level)]
                                          : 1.0;
                // The weight sits inside the root, so it acts by its square root: an offset of
                // (0.003, 0.004) is an error of 0.005, and weight 4 makes it 0.01.
                sum += std::sqrt((projected - graph.getObservationMeasurement(o)).squaredNorm() * weight);
                ++count;
            }
            // The mean decides, not the worst value: errors of 0.004 and 0.008 average 0.006 and
            // exceed a limit of 0.005. A point with no counted observation is kept.
            if (count > 0 && sum / count > normalisedLimit)
                outliers.push_back(graph.getReference(r));
        }
    }
    if (outliers.empty())
        return;
    Slam3dPointTracker* tracker = target.trackingState.getPointTracker();
    SharedObservationGraph::WriteHandle lock = map.lockForWriting();
    for (const ObservationGraph::Reference& reference : outliers) {
        // The tracker is told whether or not the graph still holds the point. The validity test is
        // needed because the mapper thread may have removed the reference between the two locks.
        if (tracker)
            tracker->removeReference(reference);
        if (lock.graph().isValidReference(reference))
            lock.graph().removeReference(reference.index);
        else
            logError("Reference with desired unique ID already removed. Nothing has been done.");
    }
}

}  // namespace tracking
}  // namespace trelvo
