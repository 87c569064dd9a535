/*
 * Checks that pose optimisation from edge correspondences finds a known box pose again.
 * EdgeProblem builds noise-free data from that pose and binds it to a cost estimator, and
 * perturbed supplies the displaced start. One test runs the whole optimizer and bounds the
 * remaining pose error; the other steps the cost function by hand and prints its progress.
 */
#include "Tracking/EdgeBased/EdgeCostFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/EdgeBoxScene.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Model points on the 12 box edges, their exact projections under the true
// pose (normalised) and the unit image normals of the projected edges.
struct EdgeProblem {
    // The arrays run in parallel: point k has three floats in model, two in candidates, and one
    // entry each in gradients and qualities.
    std::vector<float> model;
    std::vector<float> candidates;
    std::vector<Point2DQuality> gradients;
    std::vector<Point3DQuality> qualities;
    float truth[16];

    explicit EdgeProblem(int perEdge = 6) {
        testsupport::EdgeBox box;
        // The pose must be filled in first, because project reads it. It is a row-major 4x4
        // matrix.
        testsupport::edgeBoxPose(truth);
        for (int e = 0; e < 12; ++e) {
            float a[3], b[3];
            box.corner(testsupport::EDGE_BOX_EDGES[e].a, a);
            box.corner(testsupport::EDGE_BOX_EDGES[e].b, b);
            float pa[2], pb[2];
            project(a, pa);
            project(b, pb);
            // The edge direction turned by 90 degrees: a direction of (3, 4) gives (4, -3), and
            // (0.8, -0.6) after the division by its length 5.
            float nx = pb[1] - pa[1], ny = -(pb[0] - pa[0]);
            const float l = std::sqrt(nx * nx + ny * ny);
            nx /= l;
            ny /= l;
            for (int k = 1; k <= perEdge; ++k) {
                // With 6 points per edge t runs from 1/7 to 6/7, which leaves out the corners that
                // edges share. The 12 edges then give 72 points.
                const float t = float(k) / float(perEdge + 1);
                float p[3];
                for (int i = 0; i < 3; ++i) p[i] = a[i] + t * (b[i] - a[i]);
                float q[2];
                project(p, q);
                model.insert(model.end(), p, p + 3);
                candidates.insert(candidates.end(), q, q + 2);
                gradients.push_back({nx, ny});
                Point3DQuality quality;
                std::memcpy(quality.start, a, sizeof(a));
                std::memcpy(quality.end, b, sizeof(b));
                quality.lineIndex = e;
                quality.controlPointIndex = int32_t(qualities.size());
                qualities.push_back(quality);
            }
        }
    }
    void project(const float* p, float* out) const {
        float c[3];
        for (int r = 0; r < 3; ++r) c[r] = truth[4 * r] * p[0] + truth[4 * r + 1] * p[1] + truth[4 * r + 2] * p[2] + truth[4 * r + 3];
        // Dividing by depth without a camera matrix gives normalised coordinates; the point must
        // not have depth 0.
        out[0] = c[0] / c[2];
        out[1] = c[1] / c[2];
    }
    int count() const { return int(model.size() / 3); }
    // A negative n binds all points, a smaller count only the leading ones.
    void bind(CorrespondenceCostEstimatorSingle3dMultiple2d& e, int n = -1) const {
        e.setData(model.data(), candidates.data(), n < 0 ? count() : n);
        e.setCandidateCounts(0, nullptr);
        e.setQualities(qualities.data(), gradients.data());
    }
};

void perturbed(const float* truth, float* out) {
    // The offset is about 7.8 long, far beyond the 0.2 that the convergence test allows at the
    // end.
    const float axis[3] = {0.3f, 1.f, -0.2f}, offset[3] = {4.f, -3.f, 6.f};
    testsupport::perturbEdgeBoxPose(truth, axis, 3.f, offset, out);
}

TEST(EdgeCostFunctions, PointToEdgeLineConvergesOnExactEdges) {
    EdgeProblem problem;
    for (int weighting = 0; weighting < 2; ++weighting) {
        CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine estimator(250);
        problem.bind(estimator);
        CostFunctionOptimizer<PoseEstimation2d3dCompositionalCostFunction> optimizer;
        // The first pass keeps the optimizer's own weight function, the second replaces it.
        if (weighting == 1) optimizer.setWeightFunction(new L2WeightFunction());
        // The optimizer gets the estimator's address. The estimator is declared earlier and
        // therefore outlives it.
        optimizer.setCostEstimator(&estimator);
        float start[16], pose[16];
        perturbed(problem.truth, start);
        optimizer.setPose(start);
        optimizer.optimize(50, 0.f, 1e-10f);
        optimizer.getPose(pose);
        EXPECT_LT(testsupport::poseRotationErrorDegrees(pose, problem.truth), 0.05) << weighting;
        EXPECT_LT(testsupport::poseTranslationError(pose, problem.truth), 0.2) << weighting;
    }
}

}  // namespace
TEST(EdgeCostFunctionsDbg, Trace) {
    EdgeProblem problem;
    CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine estimator(250);
    problem.bind(estimator);
    PoseEstimation2d3dCompositionalCostFunction f;
    f.setCostEstimator(&estimator);
    float start[16], pose[16];
    perturbed(problem.truth, start);
    f.setPose(start);
    for (int i = 0; i < 15; ++i) {
        // The cost is taken before the update and the errors after it, so the cost printed in step
        // i belongs to the pose whose errors were printed in step i - 1.
        float c = f.cost();
        float* w = estimator.getWeightBuffer();
        // Counts the rows whose first weight is exactly 0; the buffer is read with two floats per
        // row.
        int zero = 0; for (int k = 0; k < f.getRowCount(); ++k) zero += w[2*k] == 0.f;
        PoseUpdate u; f.computeUpdate(u); f.applyUpdate(u); f.getPose(pose);
        printf("%d cost %g zeroW %d |u|2 %g rot %f tr %f\n", i, c, zero, u.squaredNorm(), testsupport::poseRotationErrorDegrees(pose, problem.truth), testsupport::poseTranslationError(pose, problem.truth));
    }
}
