#ifndef TRELVO_TESTS_SUPPORT_SYNTHETICSCENE_H
#define TRELVO_TESTS_SUPPORT_SYNTHETICSCENE_H

// Seeded synthetic 2D-3D scenes with known poses for the pose-solver tests
// and benchmarks. The camera looks along -z (MobileCamera convention): a
// visible point has negative camera z and its normalised image point is
// (x / z, y / z).

#include <cstdint>
#include <random>
#include <vector>

#include "Common/Camera/MobileCamera.h"

namespace trelvo {
namespace testsupport {

struct SceneOptions {
    int numPoints = 100;
    // Gaussian pixel noise (standard deviation) on the inliers.
    float noisePixels = 0.f;
    // Share of correspondences whose image point is replaced by a random pixel.
    float outlierFraction = 0.f;
    // Model points on the plane z = 0 (within +-planeHalfSize).
    bool planar = false;
    float planeHalfSize = 1.f;
    // Camera depth range of the points (positive distances).
    float minDepth = 2.f;
    float maxDepth = 6.f;
    // Largest tilt of a planar target against the viewing axis, degrees.
    float maxTiltDegrees = 40.f;
};

struct SyntheticScene {
    MobileCamera camera;            // 640 x 480, focal 500, centre (319.5, 239.5)
    float pose[16];                 // model -> camera, row-major, the truth
    std::vector<float> model;       // X, Y, Z per point
    std::vector<float> pixels;      // u, v per point (noise and outliers applied)
    std::vector<float> normalized;  // x, y per point, from pixels
    std::vector<uint8_t> inlier;    // 0 for a replaced (outlier) point

    int size() const { return int(model.size() / 3); }
};

MobileCamera makeTestCamera();

// Uniform random rotation (row-major 3x3 in the pose's upper-left).
void randomRotation(std::mt19937& rng, float* pose);
// A rotation of the given angle (radians) about a random axis.
void randomSmallRotation(std::mt19937& rng, float angle, float* r3x3);

SyntheticScene makeScene(uint32_t seed, const SceneOptions& options);

// Applies a rotation of angleRadians about a random axis (in camera
// coordinates) and a random translation offset of the given length.
void perturbPose(std::mt19937& rng, const float* pose, float angleRadians, float translationOffset, float* out);

// Angle of R_a^T R_b in degrees and |t_a - t_b| of two row-major 4x4 poses.
double rotationErrorDegrees(const float* a, const float* b);
double translationError(const float* a, const float* b);
// Largest absolute difference of the twelve pose entries.
double maxPoseDifference(const float* a, const float* b);

// Projects model point (X, Y, Z) with the pose to a normalised image point;
// false for a point at or behind the camera (z >= 0).
bool projectNormalized(const float* pose, const float* X, float* xy);

}  // namespace testsupport
}  // namespace trelvo

#endif
