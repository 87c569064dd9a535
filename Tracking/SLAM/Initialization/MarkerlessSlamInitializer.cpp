/*
 * Finds a planar picture in the camera stream, follows it, and turns one well-tracked frame into a
 * keyframe with points on the picture's plane. Each call runs one step of a two-state machine:
 * detection while nothing is tracked, tracking afterwards, and back to detection after a loss. The
 * pose is kept twice, as a matrix for the geometry and as a flat array for the keyframes, and both
 * must be updated together. A matcher, a detector and a camera model have to be set before a frame
 * can succeed.
 */
#include "Tracking/SLAM/Initialization/MarkerlessSlamInitializer.h"

#include <cmath>

#include "Common/Math/Quadrilateral.h"
#include "Common/Types/Frame.h"

namespace trelvo {
namespace tracking {

namespace {

constexpr float kDetectionValue = 0.6f;
constexpr int32_t kGeometricDistribution = 1;
constexpr int32_t kFeatureCapacity = 2000;

}  // namespace

// Both pose copies start as the identity. The detection time of -1 differs from any non-negative
// timestamp, so no such frame counts as already searched.
MarkerlessSlamInitializer::MarkerlessSlamInitializer()
    : m_lastDetectionTime(-1.0), m_provisionalOutput(false), m_featuresPerDetection(300), m_similarityThreshold(0.9f),
      m_minimumTrackedFrames(5), m_tracking(false), m_trackedFrames(0),
      m_pose{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, m_poseMatrix(4, 4), m_alignZAxisWithGravity(false)
{
    m_poseMatrix.setDiagonal(1.f);
}

MarkerlessSlamInitializer::~MarkerlessSlamInitializer() = default;

void MarkerlessSlamInitializer::setDetector(std::unique_ptr<FeatureExtractor> extractor)
{
    m_extractor = std::move(extractor);
    // The container is rebuilt because it is tied to the extractor's descriptor type. Without an
    // extractor it is null, and updatePose then skips detection.
    if (m_extractor)
        m_features = std::make_unique<FeatureContainer<Feature2D>>(m_extractor->getDescriptorType(), kFeatureCapacity);
    else
        m_features.reset();
}

void MarkerlessSlamInitializer::setTargetMatcher(std::unique_ptr<PlanarTargetMatcher> matcher)
{
    m_matcher = std::move(matcher);
    // A new matcher has not located its picture yet, so the next frame must start with detection.
    m_tracking = false;
}

void MarkerlessSlamInitializer::setCameraModel(const ICameraModel& model) { m_cameraModel.reset(model.clone()); }

void MarkerlessSlamInitializer::storePose(const math::FMatrix& pose)
{
    m_poseMatrix = pose;
    // The array is column-major while the matrix is indexed (row, column): the translation (0..2,
    // 3) lands in elements 12 to 14.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_pose[c * 4 + r] = m_poseMatrix(r, c);
}

// Changes the rotation columns of m_poseMatrix alone, so the caller must run storePose afterwards
// to bring m_pose in line. The translation stays, which keeps the world origin at the same place
// in the camera frame. For gravity (0, 0, -9.81) the new z column is (0, 0, 1).
void MarkerlessSlamInitializer::alignWithGravity(const Vector3d& gravity)
{
    // The world z axis seen from the camera (third column) points against
    // gravity; the first column keeps its direction within the new plane.
    const float length = std::sqrt(gravity.x * gravity.x + gravity.y * gravity.y + gravity.z * gravity.z);
    if (length <= 0.f)
        return;
    const float z[3] = {-gravity.x / length, -gravity.y / length, -gravity.z / length};
    float x[3] = {m_poseMatrix(0, 0), m_poseMatrix(1, 0), m_poseMatrix(2, 0)};
    const float along = x[0] * z[0] + x[1] * z[1] + x[2] * z[2];
    for (int i = 0; i < 3; ++i)
        x[i] -= along * z[i];
    const float xLength = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    // The old x axis is parallel to gravity and leaves no direction in the plane. Nothing has been
    // written yet, so the pose stays as it was.
    if (xLength < 1e-6f)
        return;
    for (float& v : x)
        v /= xLength;
    // y = z cross x keeps the three columns orthonormal and right-handed.
    const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int r = 0; r < 3; ++r) {
        m_poseMatrix(r, 0) = x[r];
        m_poseMatrix(r, 1) = y[r];
        m_poseMatrix(r, 2) = z[r];
    }
}

void MarkerlessSlamInitializer::detectFeatures(const graphics::const_Image& grey, double timestamp)
{
    if (!m_extractor || !m_features)
        return;
    const graphics::ImagePyramid* pyramid = m_pyramid.get();
    // A shared pyramid is used as it stands, without being built here; the private one is rebuilt
    // from each searched frame and reallocated when the image size changes.
    if (!pyramid) {
        if (!m_ownPyramid || m_ownPyramid->getLevel(0)->getWidth() != grey.getWidth() ||
            m_ownPyramid->getLevel(0)->getHeight() != grey.getHeight())
            m_ownPyramid.reset(new graphics::ImagePyramid(grey.getWidth(), grey.getHeight(), 4, 1.5f,
                                                          graphics::ImagePyramid::BUILD_DOWNSCALE));
        m_ownPyramid->build(grey);
        pyramid = m_ownPyramid.get();
    }
    m_extractor->extractFeaturesPerLevel(*pyramid, *m_features, m_featuresPerDetection, nullptr, kDetectionValue,
                                         kGeometricDistribution);
    // Lets initialize see that this frame's features are already in m_features and skip a second
    // extraction.
    m_lastDetectionTime = timestamp;
}

bool MarkerlessSlamInitializer::cornersInsideImage() const
{
    // Since a missing model or matcher fails here, a true result from updatePose means that
    // initialize can dereference both.
    if (!m_cameraModel || !m_matcher)
        return false;
    float corners[8];
    m_matcher->getProjectedCorners(corners);
    for (int i = 0; i < 4; ++i)
        if (!m_cameraModel->isInImage(Eigen::Vector2f(corners[2 * i], corners[2 * i + 1])))
            return false;
    return true;
}

bool MarkerlessSlamInitializer::updatePose(Frame& frame, const graphics::const_Image& grey)
{
    if (!m_matcher)
        return false;
    // The last pose is the starting value handed to the matcher. Work is done on a copy, so a
    // failed call leaves the stored pose unchanged.
    math::FMatrix pose = m_poseMatrix;
    if (m_tracking) {
        if (m_matcher->track(grey, pose)) {
            ++m_trackedFrames;
            m_poseMatrix = pose;
            if (m_alignZAxisWithGravity && frame.sensorValues.hasGravity())
                alignWithGravity(frame.sensorValues.gravity);
            storePose(m_poseMatrix);
        } else {
            // Detection resumes with the next frame, not this one. The old frame count may stay,
            // as it is reset on the next detection.
            m_tracking = false;
        }
    } else if (m_features) {
        detectFeatures(grey, frame.getCapturedImageTimestamp());
        if (m_matcher->detect(grey, *m_features, pose)) {
            m_tracking = true;
            // The detecting frame does not count as tracked: with the default minimum of 5, the
            // fifth successful track after it is the first that can pass.
            m_trackedFrames = 0;
            storePose(pose);
        }
    }
    return m_tracking && m_trackedFrames >= m_minimumTrackedFrames &&
           m_matcher->getLastScore() >= m_similarityThreshold && cornersInsideImage();
}

bool MarkerlessSlamInitializer::initialize(int32_t frameNumber, Frame* frame, std::vector<InitialKeyframe>& keyframes,
                                           std::vector<InitialMapPoint>& points)
{
    if (!frame)
        return false;
    graphics::Image* grey = frame->getGrayImage();
    if (!grey || !grey->getData())
        return false;
    const double timestamp = frame->getCapturedImageTimestamp();
    if (!updatePose(*frame, *grey)) {
        // Provisional output still returns false: the caller gets one keyframe with the current
        // pose but no observations, and points is left untouched.
        if (m_provisionalOutput) {
            keyframes.assign(1, InitialKeyframe());
            keyframes[0].frameNumber = frameNumber;
            keyframes[0].timestamp = timestamp;
            std::copy(m_pose, m_pose + 16, keyframes[0].pose);
        }
        return false;
    }

    // Results are gathered in locals and swapped in at the end, replacing whatever the caller's
    // vectors held.
    std::vector<InitialKeyframe> outKeyframes(1);
    InitialKeyframe& keyframe = outKeyframes[0];
    keyframe.frameNumber = frameNumber;
    keyframe.timestamp = timestamp;
    std::copy(m_pose, m_pose + 16, keyframe.pose);
    keyframe.image = InitialKeyframeImage::copyOf(*grey);
    // On a tracked frame m_features still holds an older detection, so features are extracted
    // again here. The times match when this very frame was detected, which can pass with a minimum
    // of 0 tracked frames.
    if (timestamp != m_lastDetectionTime)
        detectFeatures(*grey, timestamp);

    float corners[8];
    m_matcher->getProjectedCorners(corners);
    const float cornerX[4] = {corners[0], corners[2], corners[4], corners[6]};
    const float cornerY[4] = {corners[1], corners[3], corners[5], corners[7]};

    // Camera centre -R^T t and the rotation's transpose.
    const math::FMatrix& P = m_poseMatrix;
    float centre[3];
    // Column i of the rotation is dotted with the translation, which applies the transpose. An
    // identity rotation with t = (0, 0, 2) puts the centre at (0, 0, -2).
    for (int i = 0; i < 3; ++i)
        centre[i] = -(P(0, i) * P(0, 3) + P(1, i) * P(1, 3) + P(2, i) * P(2, 3));

    std::vector<InitialMapPoint> outPoints;
    int32_t id = 0;
    for (const Feature2D& feature : *m_features) {
        // Features outside the picture's outline are skipped, since the plane z = 0 says nothing
        // about their depth.
        if (!math::isPointInQuadrilateral(cornerX, cornerY, feature.x, feature.y))
            continue;
        Eigen::Vector2f normalized;
        if (!m_cameraModel->imageToNormalized(Eigen::Vector2f(feature.x, feature.y), normalized))
            continue;
        const float d[3] = {normalized.x(), normalized.y(), 1.f};
        float direction[3];
        for (int i = 0; i < 3; ++i)
            direction[i] = P(0, i) * d[0] + P(1, i) * d[1] + P(2, i) * d[2];
        if (std::fabs(direction[2]) < 1e-12f)
            continue;  // a ray along the plane meets it nowhere
        // Solves centre z + s * direction z = 0: a centre at height 2 and a direction z of -0.5
        // give s = 4.
        const float s = -centre[2] / direction[2];
        InitialMapPoint point;
        point.position[0] = centre[0] + s * direction[0];
        point.position[1] = centre[1] + s * direction[1];
        point.position[2] = 0.f;
        point.id = id;
        outPoints.push_back(point);
        keyframe.observations.push_back({{feature.x, feature.y}, feature.level, id});
        // Advances for accepted features only, so an id equals the point's index in outPoints and
        // links it to its observation.
        ++id;
    }
    keyframes.swap(outKeyframes);
    points.swap(outPoints);
    return true;
}

}  // namespace tracking
}  // namespace trelvo
