#ifndef TRELVO_TESTS_TRACKING_SLAM_MAPPOINTFIXTURES_H
#define TRELVO_TESTS_TRACKING_SLAM_MAPPOINTFIXTURES_H

// Small fixtures of the map-point tracking tests: a textured world plane
// z = 0 drawn by ray casting for any pose (value noise, independent of the
// code under test), and a map of one or more keyframes looking at it with
// references on a grid of the plane.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"

namespace trelvo {
namespace tracking {
namespace testsupport {

// 320 x 240, focal 400, principal point at the centre.
inline MobileCamera planeCamera() { return MobileCamera(400.f, 400.f, 160.f, 120.f, 320, 240); }

// Column-major world-to-camera pose of a camera at centre, turned by the
// rotation (camera to world), looking along its -z.
inline Eigen::Matrix4f poseFrom(const Eigen::Vector3f& centre, const Eigen::Matrix3f& cameraToWorld)
{
    Eigen::Matrix4f pose = Eigen::Matrix4f::Identity();
    pose.topLeftCorner<3, 3>() = cameraToWorld.transpose();
    pose.topRightCorner<3, 1>() = -cameraToWorld.transpose() * centre;
    return pose;
}

// A camera at height h above the plane, looking straight down.
inline Eigen::Matrix4f overheadPose(float x, float y, float h, float yawDegrees = 0.f)
{
    const Eigen::Matrix3f R =
        Eigen::AngleAxisf(yawDegrees * static_cast<float>(M_PI) / 180.f, Eigen::Vector3f::UnitZ()).toRotationMatrix();
    return poseFrom(Eigen::Vector3f(x, y, h), R);
}

class TexturedPlane
{
public:
    explicit TexturedPlane(uint32_t seed = 3, float cell = 2.5f) : m_cell(cell)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> grey(20, 235);
        m_values.resize(kSize * kSize);
        for (float& v : m_values)
            v = static_cast<float>(grey(rng));
    }

    float at(float x, float y) const
    {
        const float gx = x / m_cell + kSize / 2, gy = y / m_cell + kSize / 2;
        const int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
        const float fx = gx - ix, fy = gy - iy;
        auto v = [&](int a, int b) {
            a = ((a % kSize) + kSize) % kSize;
            b = ((b % kSize) + kSize) % kSize;
            return m_values[static_cast<std::size_t>(b * kSize + a)];
        };
        return (1 - fy) * ((1 - fx) * v(ix, iy) + fx * v(ix + 1, iy)) + fy * ((1 - fx) * v(ix, iy + 1) + fx * v(ix + 1, iy + 1));
    }

    // World point of the plane seen through pixel (u, v); false when the ray misses it.
    static bool castRay(const MobileCamera& camera, const Eigen::Matrix4f& pose, float u, float v, Eigen::Vector3f& out)
    {
        const float x = (u - camera.getCx()) / camera.getFx();
        const float y = (v - camera.getCy()) / camera.getFy();
        const Eigen::Matrix3f R = pose.topLeftCorner<3, 3>();
        const Eigen::Vector3f centre = -R.transpose() * pose.topRightCorner<3, 1>();
        const Eigen::Vector3f direction = R.transpose() * Eigen::Vector3f(-x, -y, -1.f);
        if (std::fabs(direction.z()) < 1e-6f)
            return false;
        const float s = -centre.z() / direction.z();
        if (s <= 0.f)
            return false;
        out = centre + s * direction;
        return true;
    }

    // The plane seen with the pose, 3 x 3 supersampled.
    graphics::Image render(const MobileCamera& camera, const Eigen::Matrix4f& pose) const
    {
        const int w = static_cast<int>(camera.getWidth()), h = static_cast<int>(camera.getHeight());
        graphics::Image image(w, h, common::ECF_GRAY8);
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u) {
                float sum = 0.f;
                for (int k = 0; k < 9; ++k) {
                    Eigen::Vector3f p;
                    const float du = (k % 3 - 1) / 3.f, dv = (k / 3 - 1) / 3.f;
                    sum += castRay(camera, pose, u + du, v + dv, p) ? at(p.x(), p.y()) : 0.f;
                }
                image.getData()[v * image.getStride() + u] = static_cast<unsigned char>(sum / 9.f + 0.5f);
            }
        return image;
    }

private:
    static constexpr int kSize = 512;
    float m_cell;
    std::vector<float> m_values;
};

inline std::shared_ptr<graphics::ImagePyramid> makePyramid(const graphics::const_Image& picture)
{
    auto pyramid = std::make_shared<graphics::ImagePyramid>(picture.getWidth(), picture.getHeight(), 4, 1.5f,
                                                            graphics::ImagePyramid::BUILD_DOWNSCALE);
    pyramid->build(picture);
    return pyramid;
}

// An observation graph with its lock.
struct LockedGraph {
    ObservationGraph graph;
    SharedObservationGraph shared{graph};
};

// A keyframe of the plane with references on a grid of its pixels (spacing,
// margin), each observed at level 0; the observations' pixels are kept.
struct PlaneKeyframe {
    int frame = -1;
    Eigen::Matrix4f pose;
    std::shared_ptr<graphics::ImagePyramid> pyramid;
    std::vector<int> observations;
    std::vector<Eigen::Vector2i> pixels;
};

inline PlaneKeyframe addPlaneKeyframe(ObservationGraph& graph, const TexturedPlane& plane, const MobileCamera& camera,
                                      const Eigen::Matrix4f& pose, int spacing, int margin)
{
    PlaneKeyframe kf;
    kf.pose = pose;
    kf.pyramid = makePyramid(plane.render(camera, pose));
    kf.frame = graph.addFrameWithPose(pose.data(), camera, 0.0);
    for (int v = margin; v < static_cast<int>(camera.getHeight()) - margin; v += spacing)
        for (int u = margin; u < static_cast<int>(camera.getWidth()) - margin; u += spacing) {
            Eigen::Vector3f X;
            if (!TexturedPlane::castRay(camera, pose, static_cast<float>(u), static_cast<float>(v), X))
                continue;
            const int r = graph.addReference(X.data());
            const float fu = static_cast<float>(u), fv = static_cast<float>(v);
            float n[2];
            camera.imageToNormalized(&fu, &fv, &n[0], &n[1]);
            kf.observations.push_back(graph.addObservation(kf.frame, r, n, 0));
            kf.pixels.emplace_back(u, v);
        }
    return kf;
}

// Rotation angle (degrees) and centre distance between two poses.
inline float rotationErrorDegrees(const Eigen::Matrix4f& a, const Eigen::Matrix4f& b)
{
    const Eigen::Matrix3f d = a.topLeftCorner<3, 3>() * b.topLeftCorner<3, 3>().transpose();
    const float c = std::max(-1.f, std::min(1.f, (d.trace() - 1.f) / 2.f));
    return std::acos(c) * 180.f / static_cast<float>(M_PI);
}

inline float centreDistance(const Eigen::Matrix4f& a, const Eigen::Matrix4f& b)
{
    const Eigen::Vector3f ca = -a.topLeftCorner<3, 3>().transpose() * a.topRightCorner<3, 1>();
    const Eigen::Vector3f cb = -b.topLeftCorner<3, 3>().transpose() * b.topRightCorner<3, 1>();
    return (ca - cb).norm();
}

}  // namespace testsupport
}  // namespace tracking
}  // namespace trelvo

#endif
