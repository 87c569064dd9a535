/*
 * Generates a bundle adjustment problem together with its exact solution. True marker corners are
 * laid out first, then each frame gets a true pose, a disturbed start pose and noisy measurements
 * of every point, and finally the start points are disturbed. All randomness comes from one seeded
 * generator, so adding, removing or reordering draws changes every later value for the same seed.
 */
#include "tests/support/MarkerCornerProblem.h"

#include <Eigen/Geometry>

#include <cmath>
#include <random>

namespace trelvo {
namespace testsupport {

MarkerCornerProblem makeMarkerCornerProblem(const MarkerCornerProblemOptions& o)
{
    MarkerCornerProblem p;
    std::mt19937 rng(o.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    // Outer corners first, then an inner square two thirds the size, in the same order around the
    // marker.
    const double corner[8][2] = {{-50, -50}, {-50, 50}, {50, 50}, {50, -50},
                                 {-100 / 3.0, -100 / 3.0}, {-100 / 3.0, 100 / 3.0}, {100 / 3.0, 100 / 3.0}, {100 / 3.0, -100 / 3.0}};
    // Keys start at 1, so the first marker owns points 8 to 15 and no point has a number below 8.
    int key = 1;
    for (int j = 0; j < o.markersY; ++j)
        for (int i = 0; i < o.markersX; ++i, ++key) {
            // Each marker is turned 0.3 radians further than the one before, so the grid is not
            // uniformly aligned.
            const double turn = 0.3 * (key - 1), c = std::cos(turn), s = std::sin(turn);
            for (int k = 0; k < 8; ++k) {
                const Eigen::Vector3f X(static_cast<float>(200.0 * i + c * corner[k][0] - s * corner[k][1]),
                                        static_cast<float>(200.0 * j + s * corner[k][0] + c * corner[k][1]), 0.f);
                p.truePoints[8 * key + k] = X;
            }
        }
    for (int k = 0; k < 8; ++k)
        p.fixedPoints.push_back(8 + k);
    // Markers sit at multiples of 200, so three in a row span 0 to 400 and centre on 200.
    const Eigen::Vector3d centre(100.0 * (o.markersX - 1), 100.0 * (o.markersY - 1), 0.0);
    for (int f = 0; f < o.frames; ++f) {
        // The tilt stays between 0.15 and 0.6 radians from the plane's normal, which keeps the
        // view direction well away from the Y axis used in the cross product below.
        const double tilt = 0.15 + 0.45 * u01(rng), az = 6.283185307 * u01(rng);
        const Eigen::Vector3d back(std::sin(tilt) * std::cos(az), std::sin(tilt) * std::sin(az), std::cos(tilt));
        const Eigen::Vector3d eye = centre + o.distance * back;
        const Eigen::Vector3d z = back;
        const Eigen::Vector3d x = Eigen::Vector3d::UnitY().cross(z).normalized();
        const Eigen::Vector3d y = z.cross(x);
        Eigen::Matrix3d R;
        R.row(0) = x;
        R.row(1) = y;
        // The third axis points from the grid back to the camera, so points in front have negative
        // z.
        R.row(2) = z;
        Eigen::Matrix4f T = Eigen::Matrix4f::Identity();
        T.topLeftCorner<3, 3>() = R.cast<float>();
        T.topRightCorner<3, 1>() = (-R * eye).cast<float>();
        p.truePoses.push_back(T);

        const Eigen::Vector3d axis = Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng)).normalized();
        // The size of the rotation error is fixed; only its axis is random.
        const Eigen::Matrix3d dR = Eigen::AngleAxisd(o.rotationPerturbation, axis).toRotationMatrix();
        tracking::FrameTable& table = p.start.frame(f);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                table.pose(r, c) = static_cast<float>((dR * R)(r, c));
            table.pose(r, 3) = T(r, 3) + static_cast<float>(o.translationPerturbation * gauss(rng));
        }
        for (const auto& point : p.truePoints) {
            const Eigen::Vector4f X = T * point.second.homogeneous();
            table.observations.push_back({X.x() / X.z() + static_cast<float>(o.measurementNoise * gauss(rng)),
                                          X.y() / X.z() + static_cast<float>(o.measurementNoise * gauss(rng)),
                                          point.first});
        }
    }
    for (const auto& point : p.truePoints) {
        Eigen::Vector3f X = point.second;
        // Points of the first marker keep their true positions, since they are the ones listed as
        // fixed.
        if (point.first >= 16)
            for (int i = 0; i < 3; ++i)
                X(i) += static_cast<float>(o.pointPerturbation * gauss(rng));
        p.start.point(point.first) = X;
    }
    return p;
}

}  // namespace testsupport
}  // namespace trelvo
