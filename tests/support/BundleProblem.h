#ifndef TRELVO_TESTS_SUPPORT_BUNDLEPROBLEM_H
#define TRELVO_TESTS_SUPPORT_BUNDLEPROBLEM_H

// Seeded multi-view problems for the bundle-adjustment tests and benchmarks:
// keyframes on an arc around a cloud of points, every point seen by every
// keyframe (or by a run of consecutive keyframes). Poses map world points into the camera (X_c = R X + t); the
// camera looks along -z and a measurement is (x / z, y / z) of X_c.

#include <vector>

#include <Eigen/Core>

#include "Tracking/Graph/ObservationGraph.h"

namespace trelvo {
namespace testsupport {

struct BundleProblemOptions {
    int frames = 10;
    int points = 500;
    // Arc of the camera centres around the cloud, degrees, and its radius.
    double arcDegrees = 60.0;
    double radius = 6.0;
    // Points uniform in a cube of this half size around the origin.
    double cloudHalfSize = 1.0;
    // Gaussian noise on the normalised measurements (standard deviation).
    double measurementNoise = 0.001;
    // Start-state perturbation of every keyframe but the first (rotation in
    // radians about a random axis, translation per axis) and of the points.
    double rotationPerturbation = 0.01;
    double translationPerturbation = 0.05;
    double pointPerturbation = 0.05;
    // Share of measurements replaced by a gross error of up to this size.
    double outlierFraction = 0.0;
    double outlierMagnitude = 0.05;
    // When above 0 and below frames: each point is seen by this many
    // consecutive keyframes from a random first one.
    int viewsPerPoint = 0;
};

struct BundleProblem {
    struct Observation {
        int frame;
        int point;
        Eigen::Vector2d measurement;
        bool outlier;
    };

    std::vector<Eigen::Matrix4d> truePoses;
    std::vector<Eigen::Matrix4d> startPoses;
    std::vector<Eigen::Vector3d> truePoints;
    std::vector<Eigen::Vector3d> startPoints;
    std::vector<Observation> observations;
};

BundleProblem makeBundleProblem(unsigned seed, const BundleProblemOptions& options);

// Node indices of the frames and references a problem was written into.
struct BundleGraphNodes {
    std::vector<int> frames;
    std::vector<int> references;
    // Observation handle of each problem observation.
    std::vector<int> observations;
};

// Adds the start state and the measurements (level 0) to the graph.
BundleGraphNodes fillObservationGraph(const BundleProblem& problem, tracking::ObservationGraph& graph);

// The world-to-camera pose of a camera at centre that looks at target.
Eigen::Matrix4d lookAtPose(const Eigen::Vector3d& centre, const Eigen::Vector3d& target);

}  // namespace testsupport
}  // namespace trelvo

#endif
