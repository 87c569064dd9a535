#ifndef TRELVO_TESTS_SUPPORT_MARKERCORNERPROBLEM_H
#define TRELVO_TESTS_SUPPORT_MARKERCORNERPROBLEM_H

// Seeded problems of the marker-corner bundle adjuster: square markers of
// 100 mm on a plane (8 corners each, point 8k + c), cameras looking at them
// from a cap of directions, measurements (x / z, y / z) with Gaussian noise,
// a start state with perturbed poses and points. Shared by tests and benches.

#include <vector>

#include <Eigen/Core>

#include "Tracking/Calibration/MarkerGraph.h"

namespace trelvo {
namespace testsupport {

struct MarkerCornerProblemOptions {
    int frames = 20;
    int markersX = 3, markersY = 2;   // grid of markers, 200 mm apart
    double distance = 900.0;          // camera to the grid centre (mm)
    double measurementNoise = 0.0005; // normalised units
    double rotationPerturbation = 0.01;
    double translationPerturbation = 5.0;
    double pointPerturbation = 3.0;
    unsigned seed = 1;
};

struct MarkerCornerProblem {
    tracking::MarkerGraph start;           // the adjuster's input
    std::map<int, Eigen::Vector3f> truePoints;
    std::vector<Eigen::Matrix4f> truePoses;   // by frame number
    std::vector<int> fixedPoints;             // the eight corners of the first marker
};

MarkerCornerProblem makeMarkerCornerProblem(const MarkerCornerProblemOptions& options);

}  // namespace testsupport
}  // namespace trelvo

#endif
