/*
 * Builds a starting map from a single frame. Features detected on the grey picture are lifted to
 * 3D with the D16 depth and projected back to give the keyframe's observations; unless the first
 * camera is the origin, a plane is then fitted and the points and the keyframe pose are moved into
 * its coordinates. initialize returns false until setCameras has run. Results are gathered in
 * local vectors and swapped into the caller's at the very end, so a false return leaves both
 * outputs as they were.
 */
#include "Tracking/SLAM/Initialization/RGBDSlamInitializer.h"

#include <cmath>

#include "Common/Images/ImagePyramid.h"
#include "Common/Math/Matrix.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Types/Frame.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Framework/TrackingHelpers.h"
#include "Tracking/SLAM/Map/MapAlignment.h"
#include "Tracking/SLAM/PointTracking/RegionOfInterestMask.h"

namespace trelvo {
namespace tracking {

RGBDSlamInitializer::RGBDSlamInitializer() : m_camerasSet(false), m_minNumberOfPoints(50), m_origin(DEPTH_IMAGE_CENTER) {}

RGBDSlamInitializer::~RGBDSlamInitializer() = default;

void RGBDSlamInitializer::setCameras(const MobileCamera& colourCamera, const MobileCamera& depthCamera)
{
    m_colourCamera = colourCamera;
    m_depthCamera = depthCamera;
    m_camerasSet = true;
}

// setCoordinateSystemOrigin stores whatever it is given, and initialize handles a value outside
// the enum like DOMINANT_PLANE, so a caller that wants to refuse unknown names has to test for -1
// itself.
int32_t RGBDSlamInitializer::originFromName(const std::string& name)
{
    const std::string lower = common::toLower(name);
    if (lower == "dominantplane")
        return DOMINANT_PLANE;
    if (lower == "firstcamera")
        return FIRST_CAMERA;
    if (lower == "depthimagecenter")
        return DEPTH_IMAGE_CENTER;
    return -1;
}

namespace {

// Shared by the picture's pyramid and the mask's, so that both are built with the same levels.
constexpr int32_t kPyramidLevels = 4;
constexpr float kPyramidScale = 1.5f;

// The point seen through the normalised image point at depth d (the camera
// looks along -z).
Vector3d liftToCamera(float x, float y, float d) { return Vector3d(-d * x, -d * y, -d); }

// Stacks the samples as homogeneous rows (x, y, z, 1) and leaves the fit to estimatePlane. The
// centroid is the plain mean of the samples; with no samples it keeps the caller's value, which
// avoids a division by zero.
bool fitPlane(const std::vector<Vector3d>& samples, Vector4d& plane, Vector3d& centroid)
{
    math::FMatrix rows(static_cast<int>(samples.size()), 4);
    Vector3d sum(0.f, 0.f, 0.f);
    for (size_t i = 0; i < samples.size(); ++i) {
        const int r = static_cast<int>(i);
        rows(r, 0) = samples[i].x;
        rows(r, 1) = samples[i].y;
        rows(r, 2) = samples[i].z;
        rows(r, 3) = 1.f;
        sum += samples[i];
    }
    if (!samples.empty())
        centroid = sum * (1.f / static_cast<float>(samples.size()));
    return estimatePlane(rows, plane);
}

}  // namespace

bool RGBDSlamInitializer::initialize(int32_t frameNumber, Frame* frame, std::vector<InitialKeyframe>& keyframes,
                                     std::vector<InitialMapPoint>& points)
{
    if (!frame || !m_camerasSet || !frame->hasConvertedImage(common::ECF_D16, 1))
        return false;
    const graphics::Image* depth = frame->getConvertedImage(common::ECF_D16, 1);
    graphics::Image* grey = frame->getGrayImage();
    if (!depth || !depth->getData() || !grey || !grey->getData())
        return false;
    // Replaced on every attempt that gets this far, even one that returns false later. Detection,
    // the keyframe picture and the image centre below all read this clone instead of the frame's
    // own image.
    m_lastGrey.reset(new graphics::Image(grey->clone()));

    std::vector<InitialKeyframe> outKeyframes(1);
    // The reference stays valid because outKeyframes is not resized below. The pose is the
    // identity from the constructor until the alignment overwrites it.
    InitialKeyframe& keyframe = outKeyframes[0];
    keyframe.frameNumber = frameNumber;
    keyframe.timestamp = frame->getCapturedImageTimestamp();
    keyframe.image = InitialKeyframeImage::copyOf(*m_lastGrey);

    // Detection (on the whole picture or within the region of interest).
    graphics::ImagePyramid pyramid(m_lastGrey->getWidth(), m_lastGrey->getHeight(), kPyramidLevels, kPyramidScale,
                                   graphics::ImagePyramid::BUILD_DOWNSCALE);
    pyramid.build(*m_lastGrey);
    std::unique_ptr<graphics::ImagePyramid> mask;
    // Without a region the mask stays null, and the extractor receives a null pointer in its
    // place.
    if (isRegionOfInterestEnabled()) {
        mask.reset(new graphics::ImagePyramid(m_lastGrey->getWidth(), m_lastGrey->getHeight(), kPyramidLevels,
                                              kPyramidScale, graphics::ImagePyramid::BUILD_DOWNSCALE));
        clearDetectionMask(*mask);
        const RegionOfInterest& roi = regionOfInterest();
        maskOutsideRegion(*mask, roi.x, roi.y, roi.width, roi.height);
    }
    FeatureExtractor extractor(3, 0);
    extractor.setCamera(m_colourCamera);
    FeatureContainer<Feature2D> detected(3, kDetectedFeatures);
    extractor.extractFeaturesPerLevel(pyramid, detected, kDetectedFeatures, mask.get(), 0.0f, 1);

    // One 3D feature per detected feature with a depth; the container never
    // holds more than one attempt's detections.
    UniqueFeatureContainer<Feature3D> lifted(3, kDetectedFeatures);
    for (const Feature2D& feature : detected) {
        float x, y;
        // A pixel that cannot be normalised has no viewing ray to place a point on.
        if (!m_colourCamera.imageToNormalized(&feature.x, &feature.y, &x, &y))
            continue;
        const float d = static_cast<float>(getDepthValue(*depth, static_cast<int>(feature.x),
                                                         static_cast<int>(feature.y), nullptr));
        // Depth 0 counts as no measurement; lifting it would put the point at the camera centre.
        if (d == 0.f)
            continue;
        auto it = lifted.add();
        // The container is full: what has been lifted so far is kept and the remaining detections
        // are dropped.
        if (it == lifted.end())
            break;
        Feature3D& point = it->second;
        point.resetFrom(feature);
        // For example x = 0.1, y = -0.2 and d = 2 give (-0.2, 0.4, -2), a point at depth 2 along
        // the viewing direction -z.
        const Vector3d p = liftToCamera(x, y, d);
        point.x = p.x;
        point.y = p.y;
        point.z = p.z;
    }

    std::vector<InitialMapPoint> outPoints;
    outPoints.reserve(static_cast<size_t>(lifted.size()));
    const ICameraModel& model = *m_colourCamera.getCameraModel();
    // Ids count up from 0 in container order, so an id is also the index of its point in outPoints
    // and of its observation in the keyframe.
    int32_t id = 0;
    for (const auto& entry : lifted) {
        const Feature3D& point = entry.second;
        Eigen::Vector2f pixel(point.x, point.y);
        // The projection counts even where the model calls it outside the image.
        model.project(Eigen::Vector3f(point.x, point.y, point.z), pixel);
        InitialObservation observation;
        // The reprojection is stored, not the detected pixel, so point and observation agree under
        // the identity pose.
        observation.position[0] = pixel.x();
        observation.position[1] = pixel.y();
        observation.level = point.level;
        observation.pointId = id;
        keyframe.observations.push_back(observation);
        InitialMapPoint mapPoint;
        mapPoint.position[0] = point.x;
        mapPoint.position[1] = point.y;
        mapPoint.position[2] = point.z;
        mapPoint.id = id;
        outPoints.push_back(mapPoint);
        ++id;
    }
    // The count must exceed the limit: with the default of 50, 50 points fail and 51 pass.
    if (static_cast<int32_t>(outPoints.size()) <= m_minNumberOfPoints)
        return false;

    // With FIRST_CAMERA the points stay in camera coordinates and the pose stays the identity.
    if (m_origin != FIRST_CAMERA) {
        std::vector<Vector3d> samples;
        if (m_origin == DEPTH_IMAGE_CENTER) {
            // An 8 x 8 grid with a step of 2 pixels around the centre: for a width of 640 the
            // columns run from 312 to 326.
            const int x0 = m_lastGrey->getWidth() / 2 - 8;
            const int y0 = m_lastGrey->getHeight() / 2 - 8;
            // Grid positions are colour pixels, and the depth image may have another size. With a
            // depth width of 320 and a colour width of 640, sx is 0.5 and column 312 reads depth
            // column 156.
            const float sx = static_cast<float>(depth->getWidth()) / static_cast<float>(m_colourCamera.getWidth());
            const float sy = static_cast<float>(depth->getHeight()) / static_cast<float>(m_colourCamera.getHeight());
            for (int row = 0; row < 8; ++row) {
                for (int column = 0; column < 8; ++column) {
                    const float u = static_cast<float>(x0 + 2 * column);
                    const float v = static_cast<float>(y0 + 2 * row);
                    float x, y;
                    if (!m_colourCamera.imageToNormalized(&u, &v, &x, &y))
                        continue;
                    const float d = static_cast<float>(getDepthValue(
                        *depth, static_cast<int>(u * sx), static_cast<int>(v * sy), nullptr));
                    if (d != 0.f)
                        samples.push_back(liftToCamera(x, y, d));
                }
            }
        } else {
            for (const InitialMapPoint& p : outPoints)
                samples.emplace_back(p.position[0], p.position[1], p.position[2]);
        }
        // Three points are the fewest that determine a plane; holes in the depth can leave fewer
        // of the 64 grid samples.
        if (samples.size() < 3)
            return false;
        Vector4d plane;
        Vector3d centroid(0.f, 0.f, 0.f);
        if (!fitPlane(samples, plane, centroid)) {
            logWarning("Could not estimate plane from RGBD initialization");
            return false;
        }
        if (outKeyframes.size() == 1) {
            math::FMatrix R;
            // t enters the alignment as the centroid and is used afterwards as the translation of
            // p' = R p + t.
            Vector3d t = centroid;
            planeAlignmentTransform(plane, R, t);
            const Vector3d& g = frame->sensorValues.gravity;
            // A vector no longer than 1e-4 (squared 1e-8) gives no usable direction. This step
            // follows the plane alignment because it receives the R and t set up there.
            if (frame->sensorValues.hasGravity() && g.x * g.x + g.y * g.y + g.z * g.z > 1e-8f)
                gravityAlignmentTransform(g, R, t);
            const float tv[3] = {t.x, t.y, t.z};
            for (InitialMapPoint& p : outPoints) {
                // The old position is copied first, since each new coordinate needs all three old
                // ones.
                const float q[3] = {p.position[0], p.position[1], p.position[2]};
                for (int r = 0; r < 3; ++r)
                    p.position[r] = R(r, 0) * q[0] + R(r, 1) * q[1] + R(r, 2) * q[2] + tv[r];
            }
            // P' = P T^-1 with P the identity: T^-1 = [R^T, -R^T t].
            float inverse[16] = {0.f};
            // Points move by T and the pose takes T^-1, so every point keeps its camera
            // coordinates and the observations stay valid. Storage is column-major: the
            // translation lands in elements 12 to 14. With R the identity and t = (0, 0, 2) it
            // becomes (0, 0, -2).
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    inverse[c * 4 + r] = R(c, r);
                inverse[12 + r] = -(R(0, r) * t.x + R(1, r) * t.y + R(2, r) * t.z);
            }
            inverse[15] = 1.f;
            for (int i = 0; i < 16; ++i)
                keyframe.pose[i] = inverse[i];
        } else {
            logWarning("Pointcloud to map alignment is only implemented for a single keyframe at the moment");
        }
    }

    keyframes.swap(outKeyframes);
    points.swap(outPoints);
    return true;
}

}  // namespace tracking
}  // namespace trelvo
