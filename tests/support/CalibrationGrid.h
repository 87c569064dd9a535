#ifndef TRELVO_TESTS_SUPPORT_CALIBRATIONGRID_H
#define TRELVO_TESTS_SUPPORT_CALIBRATIONGRID_H

// Views of a planar 7 x 5 grid for camera calibration tests, projected with
// a known pinhole camera of this system's convention.

#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "Tracking/Calibration/CameraCalibrationSolver.h"

namespace trelvo {
namespace testsupport {

using tracking::CalibrationView;

struct TrueCamera {
    float fx, fy, cx, cy;  // negative focal lengths: the camera looks along -z
};

// A view of a 7 x 5 grid (30 mm pitch) from a camera turned by the given
// angles, the grid's centre at depth 'distance'. Pixels follow
// (fx X / Z + cx, fy Y / Z + cy) of the camera point, plus noise.
inline CalibrationView gridView(const TrueCamera& k, float ax, float ay, float az, float distance, float noise,
                         std::mt19937& rng)
{
    const Eigen::Matrix3f R = (Eigen::AngleAxisf(az, Eigen::Vector3f::UnitZ()) *
                               Eigen::AngleAxisf(ay, Eigen::Vector3f::UnitY()) *
                               Eigen::AngleAxisf(ax, Eigen::Vector3f::UnitX()))
                                  .toRotationMatrix();
    const Eigen::Vector3f t(15.f, -10.f, -distance);
    std::normal_distribution<float> n(0.f, noise > 0.f ? noise : 1.f);
    CalibrationView view;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) {
            const Eigen::Vector3f X(30.f * (c - 3), 30.f * (r - 2), 0.f);
            const Eigen::Vector3f P = R * X + t;
            float u = k.fx * P.x() / P.z() + k.cx, v = k.fy * P.y() / P.z() + k.cy;
            if (noise > 0.f) {
                u += n(rng);
                v += n(rng);
            }
            view.push_back({u, v, X.x(), X.y(), X.z()});
        }
    return view;
}

inline std::vector<CalibrationView> gridViews(const TrueCamera& k, float noise, unsigned seed)
{
    std::mt19937 rng(seed);
    const float d = 0.0174532925f;
    return {gridView(k, 40 * d, 5 * d, 0.f, 600.f, noise, rng), gridView(k, -15 * d, 40 * d, 20 * d, 650.f, noise, rng),
            gridView(k, 10 * d, -40 * d, -30 * d, 550.f, noise, rng),
            gridView(k, -40 * d, -15 * d, 60 * d, 700.f, noise, rng)};
}

}  // namespace testsupport
}  // namespace trelvo

#endif
