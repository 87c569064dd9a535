/*
 * Follows a target's map points from frame to frame and finds the map again after a loss. Tracking
 * starts from the last keyframe's pose combined with the relative pose kept in the tracking state;
 * a failure resets that relative pose to identity. Relocalization detects features and tries them
 * against a window of keyframes that moves on over repeated failures. createTrackers has to run
 * first, since it makes the extractor and the feature store that relocalization needs.
 */
#include "Tracking/SLAM/Sensors/SLAMTracking.h"

#include <algorithm>

#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/SLAM/Map/GraphBasedDescriptor.h"
#include "Tracking/SLAM/Map/PoseDistance.h"

namespace trelvo {
namespace tracking {

SLAMTracking::SLAMTracking() : featureTrackerCreated(false), trackerImage(nullptr) {}

SLAMTracking::~SLAMTracking()
{
    setTrackerImage(nullptr);
}

void SLAMTracking::setGraph(const SharedObservationGraph* graph)
{
    trackerSettings.setGraph(graph);
}

std::unique_ptr<Slam3dPointTracker> SLAMTracking::createPointTracker()
{
    return trackerSettings.createPointTracker();
}

// Replaces the extractor, feature store and point tracker together. The new tracker gets a plain
// pointer to the extractor owned here, so the two have to be exchanged as a pair.
void SLAMTracking::createTrackers(int option)
{
    featureTrackerCreated = true;
    featureExtractor.reset(new FeatureExtractor(3, option));
    featureExtractor->setCamera(camera);
    features.reset(new FeatureContainer<Feature2D>(3, kFeatureCapacity));
    pointTracker = createPointTracker();
    pointTracker->setFeatureExtractor(featureExtractor.get());
}

void SLAMTracking::setPointTracker(std::unique_ptr<Slam3dPointTracker> tracker)
{
    pointTracker = std::move(tracker);
}

// Leaves no tracker behind; the methods here test for that. The tracker's registration with a map
// is not touched.
std::unique_ptr<Slam3dPointTracker> SLAMTracking::releasePointTracker()
{
    return std::move(pointTracker);
}

void SLAMTracking::setCamera(const MobileCamera& newCamera)
{
    camera = newCamera;
    // Goes into the second record first, because applying it replaces the whole first record,
    // camera included.
    trackerSettings.targetSettings.camera = newCamera;
    trackerSettings.applyTargetSettings();
    if (featureExtractor)
        featureExtractor->setCamera(newCamera);
    if (pointTracker)
        pointTracker->setCamera(newCamera);
}

void SLAMTracking::setTrackerImage(ImageBuffers* image)
{
    // A picture is refused until createTrackers has run, and the previous one then stays in place.
    // Null is accepted at any time and just drops the held reference.
    if (image && !featureTrackerCreated) {
        logError("No multi feature tracker");
        return;
    }
    // The new reference is taken before the old one is released, so passing the picture already
    // held cannot free it in between.
    if (image)
        image->addReference();
    if (trackerImage)
        trackerImage->release();
    trackerImage = image;
}

void SLAMTracking::predictFromAttitude(const Frame& frame)
{
    if (!frame.sensorValues.hasAttitude() || !pointTracker)
        return;
    const ICameraModel* model = camera.getCameraModel();
    if (!model)
        return;
    // The rotation from the reference attitude to the current one. If the two are equal it is the
    // identity, and points stay where they are apart from rounding.
    const Rotation change = frame.sensorValues.attitude * referenceAttitude.inverse();
    float m[9];
    change.getRotationMatrix(m);
    Eigen::Matrix3f rotation;
    rotation << m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8];

    std::vector<TrackedPoint> points;
    pointTracker->getLocatedPoints(points);
    std::vector<TrackedPoint> predicted;
    predicted.reserve(points.size());
    for (TrackedPoint point : points) {
        Eigen::Vector3f ray;
        // Points without a viewing ray, or whose turned ray does not project, are left out, so the
        // tracker may get back fewer points than it had.
        if (!model->imageToRay(Eigen::Vector2f(static_cast<float>(point.x), static_cast<float>(point.y)), ray))
            continue;
        Eigen::Vector2f pixel;
        if (!model->project(rotation * ray, pixel))
            continue;
        // The cast cuts off the fraction: 12.9 becomes 12.
        point.x = static_cast<int32_t>(pixel.x());
        point.y = static_cast<int32_t>(pixel.y());
        predicted.push_back(point);
    }
    pointTracker->setLocatedPoints(predicted);
}

// Clears what belongs to the time before the map: old features, motion and located points.
// Tracking then starts at the newest keyframe's pose, or at the identity if the map has no
// keyframe yet.
void SLAMTracking::onMapInitialized(SLAMRawMap& map)
{
    if (features)
        features->clear();
    if (!pointTracker)
        return;
    const float zeros[6] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    pointTracker->setMotionState(zeros);
    pointTracker->setLocatedPoints({});
    const Eigen::Matrix4f pose =
        map.getNumKeyframes() < 1 ? Eigen::Matrix4f::Identity() : Eigen::Matrix4f(map.getLastKeyframePose());
    pointTracker->setPose(pose.data());
    pointTracker->setFeatureExtractor(featureExtractor.get());
}

bool SLAMTracking::trackMapPoints(SLAMRawMap& map, SLAMTrackingState& state, const graphics::ImagePyramid& pyramid,
                                  Eigen::Matrix4f& pose, std::vector<TrackedPoint>& points)
{
    if (!pointTracker) {
        state.relativePose.setIdentity();
        return false;
    }
    // After a failure the relative pose is the identity, so the next prediction is the last
    // keyframe's pose itself.
    const Eigen::Matrix4f predicted = state.relativePose * map.getLastKeyframePose();
    pointTracker->setPose(predicted.data());
    if (!pointTracker->trackFromMotion(pyramid, pose.data(), points)) {
        state.relativePose.setIdentity();
        return false;
    }
    // Done before the pose is stored, so that a rotation that is no longer quite orthonormal is
    // not carried into the state.
    orthonormalizeRotation(pose);
    state.updatePose(pose);
    return true;
}

// Gives one index per key in the same order, so a window position in the key list is also valid in
// the index list.
std::vector<int> SLAMTracking::keyframeIndicesForKeys(const ObservationGraph& graph, const std::vector<FrameID>& keys)
{
    std::vector<int> indices;
    indices.reserve(keys.size());
    for (const FrameID& key : keys)
        indices.push_back(graph.findFrameIndex(key));
    return indices;
}

bool SLAMTracking::relocalize(SLAMRawMap& map, SLAMTrackingState& state, const graphics::ImagePyramid& pyramid,
                              Eigen::Matrix4f& pose, std::vector<TrackedPoint>& points)
{
    if (!pointTracker || !featureExtractor || !features) {
        state.relativePose.setIdentity();
        return false;
    }
    // 1-2. Features of the tracker's picture, split by polarity.
    const graphics::ImagePyramid* detectOn = &pyramid;
    // The shared pointer keeps the picture's pyramid alive while detectOn refers to it. The search
    // further down still uses the caller's pyramid.
    std::shared_ptr<graphics::ImagePyramid> current = trackerImage ? trackerImage->getPyramid() : nullptr;
    if (current)
        detectOn = current.get();
    features->clear();
    featureExtractor->detectAndDescribe(
        *detectOn, *features,
        FeatureExtractor::distributeFeatureCount(state.maxNumberOfFeaturesToRelocate, detectOn->getNumberOfLevels(), 1),
        nullptr, kRelocalizationDetectionThreshold);
    SignedFeatureGroup groupSet;
    SignedFeatureGroup groupClear;
    for (const Feature2D& feature : features->features)
        (feature.polarity ? groupSet : groupClear).add(feature.descriptor, feature.x, feature.y, feature.level);

    // 3. Keyframes ordered by their distance from the reference pose. With no
    // pose history the newest keyframe's pose is the reference.
    const Eigen::Matrix4f* historyPose = state.poseHistory.current();
    // Sorted once and kept until a success clears it, so the window moves over a fixed order
    // during a run of failures.
    if (state.relocalizationKeyframes.empty()) {
        const Eigen::Matrix4f reference = historyPose ? *historyPose : map.getLastKeyframePose();
        const PoseDistanceEuclideanWeightedByProjectedCosine distance(kKeyframeOrderingAngle);
        state.relocalizationKeyframes = distance.sortKeyframes(reference.data(), map.sharedGraph());
    }

    // 4. The window of this attempt.
    const int listSize = static_cast<int>(state.relocalizationKeyframes.size());
    // With 25 keyframes, a window length of 10 and failuresBeforeAdvance of 3, the first three
    // attempts search 0 to 9, the fourth 10 to 19 and the fifth 20 to 24, after which the window
    // returns to 0. Without a pose history the end is the whole list.
    int end = listSize;
    if (historyPose)
        end = std::min(end, state.windowStart + state.windowLength);
    std::vector<int> frameIndices;
    {
        // The list holds keys, which are turned into indices anew at each attempt; the read lock
        // lasts only for this block.
        SharedObservationGraph::ReadHandle graph = map.lockForReading();
        frameIndices = keyframeIndicesForKeys(graph.graph(), state.relocalizationKeyframes);
    }

    // 5.
    const int start = std::min(state.windowStart, end);
    const bool found = pointTracker->relocalizeInKeyframes(groupSet, groupClear, frameIndices, start, end - start, 0,
                                                           historyPose ? historyPose->data() : nullptr, pyramid,
                                                           pose.data(), points);
    if (found) {
        state.setRelocalizedPose(map.getLastKeyframePose(), pose);
        state.relocalizationKeyframes.clear();
        // The scheduler reads this count as well: a value above 0 makes an idle target relocalize
        // instead of initialize.
        state.failureCount = 0;
        if (!state.pyramidHistory.empty)
            state.pyramidHistory.pop();
        if (!state.indexListHistory.empty)
            state.indexListHistory.pop();
        if (!state.poseHistory.empty)
            state.poseHistory.pop();
        state.windowStart = 0;
        return true;
    }
    ++state.failureCount;
    // The count is not reset when the window moves, so once the limit is reached each further
    // failure advances it again.
    if (state.failureCount >= state.failuresBeforeAdvance) {
        state.windowStart = end;
        if (state.windowStart >= listSize)
            state.windowStart = 0;
    }
    state.relativePose.setIdentity();
    return false;
}

}  // namespace tracking
}  // namespace trelvo
