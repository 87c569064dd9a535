/*
 * Turns the sensor's current picture into the seed of a map: one keyframe and the model points
 * seen in it. The grey picture and the feature map are checked first, then map entries are moved
 * into camera coordinates and projected, and those that land in the picture become a map point and
 * an observation sharing one id. Results gather in local vectors and reach the caller's lists and
 * the static counters at the very end, so a failed call leaves both untouched.
 */
#include "Tracking/EdgeBased/Sensors/EdgeBasedSlamInitializer.h"

#include <cstring>

#include "Common/Types/Frame.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"

namespace trelvo {
namespace tracking {

// Incremented before use, so the first keyframe gets number 1, while point ids start at 0 because
// pointCounter holds the next free id.
int32_t EdgeBasedSlamInitializer::keyframeCounter = 0;
int32_t EdgeBasedSlamInitializer::pointCounter = 0;

bool EdgeBasedSlamInitializer::isProjectable(const Eigen::Vector3f& cameraPoint, Eigen::Vector2f& pixel) const {
    const MobileCamera& camera = edgeSensor->camera;
    // The bounds test runs only after project succeeded, since pixel has no usable value
    // otherwise.
    return camera.project(cameraPoint, pixel) && camera.getCameraModel()->isInImage(pixel);
}

bool EdgeBasedSlamInitializer::initialize(int32_t, Frame* frame, std::vector<InitialKeyframe>& keyframes,
                                          std::vector<InitialMapPoint>& points) {
    if (!edgeSensor || !edgeSensor->getImageBuffers()) return false;
    const std::shared_ptr<graphics::Image> grey = edgeSensor->getImageBuffers()->getImage();
    if (!grey || !grey->getData() || grey->getColorFormat() != common::ECF_GRAY8) return false;
    // A map from an earlier view never pairs with this keyframe.
    if (!edgeSensor->extractFeaturesWith3DCoordinatesFromCurrentView()) return false;
    const std::shared_ptr<EdgeBasedTrackingSensor::FeatureMap>& map = edgeSensor->getFeatureMap();
    if (!map) return false;

    const float* P = edgeSensor->currentPose.data;
    std::vector<InitialMapPoint> newPoints;
    std::vector<InitialObservation> observations;
    newPoints.reserve(size_t(map->size()));
    observations.reserve(size_t(map->size()));
    int32_t nextId = pointCounter;
    for (const auto& entry : *map) {
        const Feature3D& f = entry.second;
        const Eigen::Vector3f X(f.x, f.y, f.z);
        // P is a row-major model-to-camera pose; elements 3, 7 and 11 are its translation.
        const Eigen::Vector3f c(P[0] * X.x() + P[1] * X.y() + P[2] * X.z() + P[3],
                                P[4] * X.x() + P[5] * X.y() + P[6] * X.z() + P[7],
                                P[8] * X.x() + P[9] * X.y() + P[10] * X.z() + P[11]);
        Eigen::Vector2f pixel;
        // A skipped feature uses up no id, so the ids of the kept points stay consecutive.
        if (!isProjectable(c, pixel)) continue;
        InitialMapPoint point;
        point.position[0] = X.x();
        point.position[1] = X.y();
        point.position[2] = X.z();
        point.id = nextId;
        newPoints.push_back(point);
        observations.push_back(InitialObservation{{pixel.x(), pixel.y()}, f.level, nextId});
        ++nextId;
    }
    if (newPoints.empty()) return false;

    InitialKeyframe keyframe;
    // The keyframe takes the transposed layout, which moves the translation to elements 12, 13 and
    // 14.
    transposePose4x4(P, keyframe.pose);
    // The picture record keeps its first row at the bottom.
    auto picture = std::make_shared<InitialKeyframeImage>();
    picture->width = grey->getWidth();
    picture->height = grey->getHeight();
    picture->stride = picture->width;
    picture->pixels.resize(size_t(picture->width) * size_t(picture->height));
    for (int32_t y = 0; y < picture->height; ++y) {
        // With an upper-left origin and a height of 480, y = 0 reads source row 479.
        const int32_t row = grey->isOriginUpperLeft() ? picture->height - 1 - y : y;
        // Copying row by row drops the padding of a source whose stride exceeds its width.
        std::memcpy(picture->pixels.data() + size_t(y) * size_t(picture->width),
                    grey->getData() + std::ptrdiff_t(row) * grey->getStride(), size_t(picture->width));
    }
    keyframe.image = picture;
    keyframe.observations = std::move(observations);
    keyframe.frameNumber = ++keyframeCounter;
    keyframe.timestamp = frame ? frame->getCapturedImageTimestamp() : 0.0;
    pointCounter = nextId;
    keyframes.push_back(std::move(keyframe));
    points.insert(points.end(), newPoints.begin(), newPoints.end());
    return true;
}

}  // namespace tracking
}  // namespace trelvo
