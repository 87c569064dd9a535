/*
 * Checks the pose refinement that fits a 3D model to image edges, from the residuals of single
 * matches up to full optimisation runs. An estimator projects model points under a pose, picks a
 * candidate for each and fills residual rows; a cost function turns those rows into a pose update,
 * and the optimiser repeats this until a limit or stop test ends it. Estimators are given data,
 * candidate counts and qualities before a cost is computed, and cost() runs before computeUpdate()
 * because the update works on the rows of that evaluation. Most scenes are exact, so the right
 * pose or residual is known in advance.
 */
#include "Tracking/EdgeBased/Snapping/EdgeCostFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/EdgeBoxScene.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Model points on the 12 box edges, their exact projections under the true
// pose (normalised) and the unit image normals of the projected edges.
struct EdgeProblem {
    // The four arrays run in parallel, one entry per point: three floats in model, two in
    // candidates, one element in each of the others.
    std::vector<float> model;
    std::vector<float> candidates;
    std::vector<Point2DQuality> gradients;
    std::vector<Point3DQuality> qualities;
    // Row-major 4 x 4 matrix from model to camera, with the translation at 3, 7 and 11.
    float truth[16];

    explicit EdgeProblem(int perEdge = 6) {
        testsupport::EdgeBox box;
        testsupport::edgeBoxPose(truth);
        for (int e = 0; e < 12; ++e) {
            float a[3], b[3];
            box.corner(testsupport::EDGE_BOX_EDGES[e].a, a);
            box.corner(testsupport::EDGE_BOX_EDGES[e].b, b);
            float pa[2], pb[2];
            project(a, pa);
            project(b, pb);
            // The projected edge direction (dx, dy) turned by a quarter: (dy, -dx). The division
            // below needs an edge whose ends project to different points.
            float nx = pb[1] - pa[1], ny = -(pb[0] - pa[0]);
            const float l = std::sqrt(nx * nx + ny * ny);
            nx /= l;
            ny /= l;
            for (int k = 1; k <= perEdge; ++k) {
                // The corners are left out, as they belong to several edges. Six points per edge
                // sit at 1/7 to 6/7; a single one sits at the middle.
                const float t = float(k) / float(perEdge + 1);
                float p[3];
                for (int i = 0; i < 3; ++i) p[i] = a[i] + t * (b[i] - a[i]);
                float q[2];
                project(p, q);
                model.insert(model.end(), p, p + 3);
                candidates.insert(candidates.end(), q, q + 2);
                gradients.push_back({nx, ny});
                Point3DQuality quality;
                // Each point carries the ends of its whole edge in model coordinates, and all
                // points of one edge share the same lineIndex, which lets an estimator compute the
                // line data once.
                std::memcpy(quality.start, a, sizeof(a));
                std::memcpy(quality.end, b, sizeof(b));
                quality.lineIndex = e;
                // Taken before the push, so the index equals the point's own position in the
                // arrays.
                quality.controlPointIndex = int32_t(qualities.size());
                qualities.push_back(quality);
            }
        }
    }
    // Divides by the camera depth without a check, so the pose must keep the points off the plane
    // through the camera centre.
    void project(const float* p, float* out) const {
        float c[3];
        for (int r = 0; r < 3; ++r) c[r] = truth[4 * r] * p[0] + truth[4 * r + 1] * p[1] + truth[4 * r + 2] * p[2] + truth[4 * r + 3];
        out[0] = c[0] / c[2];
        out[1] = c[1] / c[2];
    }
    int count() const { return int(model.size() / 3); }
    // Hands out pointers into this object's vectors, so the problem has to outlive the estimator's
    // use of them. A negative n binds all points, otherwise just the first n. Null counts stand
    // for one candidate per point, which is how the arrays are laid out.
    void bind(CorrespondenceCostEstimatorSingle3dMultiple2d& e, int n = -1) const {
        e.setData(model.data(), candidates.data(), n < 0 ? count() : n);
        e.setCandidateCounts(0, nullptr);
        e.setQualities(qualities.data(), gradients.data());
    }
};

// One shared wrong start for the optimisation tests. The offset has a length of about 7.8, against
// a final translation error of at most 0.2.
void perturbed(const float* truth, float* out) {
    const float axis[3] = {0.3f, 1.f, -0.2f}, offset[3] = {4.f, -3.f, 6.f};
    testsupport::perturbEdgeBoxPose(truth, axis, 3.f, offset, out);
}

TEST(EdgeCostFunctions, PointToEdgeLineConvergesOnExactEdges) {
    EdgeProblem problem;
    for (int weighting = 0; weighting < 2; ++weighting) {
        CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine estimator(250);
        problem.bind(estimator);
        CostFunctionOptimizer<PoseEstimation2d3dCompositionalCostFunction> optimizer;
        // The first pass keeps the optimiser's default weighting, the second replaces it with
        // plain least squares. Both must reach the same pose.
        if (weighting == 1) optimizer.setWeightFunction(new L2WeightFunction());
        optimizer.setCostEstimator(&estimator);
        float start[16], pose[16];
        perturbed(problem.truth, start);
        optimizer.setPose(start);
        // The last argument is compared with the squared length of an update: 1e-10 stops at steps
        // shorter than 1e-5.
        optimizer.optimize(50, 0.f, 1e-10f);
        optimizer.getPose(pose);
        EXPECT_LT(testsupport::poseRotationErrorDegrees(pose, problem.truth), 0.05) << weighting;
        EXPECT_LT(testsupport::poseTranslationError(pose, problem.truth), 0.2) << weighting;
    }
}

TEST(EdgeCostFunctions, RobustWeightsLowerTheCostOnExactEdges) {
    EdgeProblem problem;
    CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine estimator(250);
    problem.bind(estimator);
    CostFunctionOptimizer<PoseEstimation2d3dCompositionalCostFunction> optimizer;
    optimizer.setCostEstimator(&estimator);
    float start[16];
    perturbed(problem.truth, start);
    optimizer.setPose(start);
    const float initial = optimizer.cost();
    const float final = optimizer.optimize(30, 0.f, 1e-10f);
    EXPECT_LT(final, 0.3f * initial);
    // Reaching the full count shows that no stop test ended the loop early.
    EXPECT_EQ(optimizer.getIterations(), 30);
}

TEST(EdgeCostFunctions, RowMinimaOfTheUpdates) {
    // One point per edge, so that a few rows span several edges.
    EdgeProblem problem(1);
    float start[16];
    perturbed(problem.truth, start);
    struct Case {
        int rows;
        // Whether each solver is expected to return a zero update, its way of refusing too few
        // rows. The table puts the minimum at 4 rows for six degrees of freedom, at no more than 3
        // for four degrees, and at 7 for the point-to-line system.
        bool sixZero, fourZero, lineZero;
    };
    for (const Case& c : {Case{3, true, false, true}, Case{4, false, false, true}, Case{6, false, false, true},
                          Case{7, false, false, false}}) {
        CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine pointEstimator(250);
        // Binding only the first rows points takes them from as many different edges; several on
        // one edge would add hardly any new constraint.
        problem.bind(pointEstimator, c.rows);
        PoseEstimation2d3dCompositionalCostFunction six;
        PoseEstimation2d3dCompositionalCostFunction4DoF four;
        six.setWeightFunction(new L2WeightFunction());
        four.setWeightFunction(new L2WeightFunction());
        const float axis[3] = {0.f, 0.f, 1.f};
        four.setRotationAxis(axis);
        PoseUpdate u6, u4, ul;
        six.setCostEstimator(&pointEstimator);
        six.setPose(start);
        six.cost();
        six.computeUpdate(u6);
        four.setCostEstimator(&pointEstimator);
        four.setPose(start);
        // The estimator is shared with the six-degree solver, so the cost is evaluated again
        // through this solver before its update is asked for.
        four.cost();
        four.computeUpdate(u4);
        CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane lineEstimator(250, 0);
        problem.bind(lineEstimator, c.rows);
        PoseEstimation2dPointTo3dLineCostFunction line;
        line.setWeightFunction(new L2WeightFunction());
        line.setCostEstimator(&lineEstimator);
        line.setPose(start);
        line.cost();
        // Makes sure the solver really saw this number of rows; had one been dropped, the minimum
        // below would be tested at the wrong count.
        ASSERT_EQ(line.getRowCount(), c.rows);
        line.computeUpdate(ul);
        EXPECT_EQ(u6.squaredNorm() == 0.f, c.sixZero) << c.rows;
        EXPECT_EQ(u4.squaredNorm() == 0.f, c.fourZero) << c.rows;
        EXPECT_EQ(ul.squaredNorm() == 0.f, c.lineZero) << c.rows;
        if (!c.fourZero) {
            // Values 0 to 2 of an update are the translation and 3 to 5 the rotation. With the
            // axis set to z, only value 5 may turn the pose.
            EXPECT_EQ(u4.values[3], 0.f);
            EXPECT_EQ(u4.values[4], 0.f);
        }
    }
}

TEST(EdgeCostFunctions, PointToLineFourDoFTurnsAboutTheCameraYAxisOnly) {
    EdgeProblem problem(2);
    CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane estimator(250, 0);
    problem.bind(estimator);
    CostFunctionOptimizer<PoseEstimation2dPointTo3dLineCostFunction> line;
    line.setCostEstimator(&estimator);
    float start[16], pose[16];
    perturbed(problem.truth, start);
    for (int flag : {0, 1}) {
        line.setFourDoF(flag);
        line.setPose(start);
        line.cost();
        PoseUpdate u;
        line.computeUpdate(u);
        EXPECT_GT(u.squaredNorm(), 0.f);
        // Here the turn is about y, so value 4 is the free one and the x and z parts must be
        // exactly 0, not merely small.
        if (flag) {
            EXPECT_EQ(u.values[3], 0.f);
            EXPECT_EQ(u.values[5], 0.f);
        }
    }
    // The full point-to-line system converges on exact edges.
    line.setFourDoF(0);
    line.setWeightFunction(new L2WeightFunction());
    line.setPose(start);
    line.optimize(25, 0.f, 1e-12f);
    line.getPose(pose);
    EXPECT_LT(testsupport::poseRotationErrorDegrees(pose, problem.truth), 0.05);
    EXPECT_LT(testsupport::poseTranslationError(pose, problem.truth), 0.2);
}

TEST(EdgeCostFunctions, PoseUpdateExponential) {
    float m[16];
    // Without a rotation the translation goes into the matrix unchanged, hence the exact
    // comparison.
    PoseUpdate(1, 2, 3, 0, 0, 0).toMatrix(m);
    const float translation[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], translation[i]) << i;
    const math::FMatrix quarter = PoseUpdate(0, 0, 0, 0, 0, float(M_PI / 2)).toMatrix();
    // Row-major quarter turn about z: the x axis goes to y and the y axis to -x.
    const float turn[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(quarter.data[i], turn[i], 1e-6f) << i;
    // Below 1e-4 the rotation is the identity and the translation plain.
    PoseUpdate(4, 5, 6, 5e-5f, 0, 0).toMatrix(m);
    EXPECT_EQ(m[5], 1.f);
    // The full exponential would mix turn and translation and give about 6 + 5 * 5e-5 / 2 =
    // 6.000125 here, which a float can tell from 6.
    EXPECT_EQ(m[11], 6.f);
    // A turn with translation composes exactly with its negation.
    PoseUpdate u(3, -2, 1, 0.2f, -0.1f, 0.3f);
    float a[16], b[16], ab[16];
    u.toMatrix(a);
    // Changes u in place, so the first matrix has to be built before this call.
    u.negate();
    u.toMatrix(b);
    multiplyPoses(a, b, ab);
    // Indices 0, 5, 10 and 15 are the diagonal, so the product is compared with the identity.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ab[i], (i % 5 == 0) ? 1.f : 0.f, 1e-5f) << i;
}

// Cost x^2 of the pose's x translation; each update is a fixed x step.
class StepCost : public EdgePoseCostFunction {
public:
    // Does not depend on the pose, so a test alone decides whether a step raises or lowers the
    // cost.
    float step = 0.f;
    int evaluations = 0;
    float cost() override {
        ++evaluations;
        return pose[3] * pose[3];
    }
    void computeUpdate(PoseUpdate& u) override {
        // Clears whatever the caller's update held before; otherwise the other five values could
        // move the pose as well.
        u.setZero();
        u.values[0] = step;
    }
};

TEST(EdgeCostFunctions, OptimiserUndoesALastStepThatRaisedTheCost) {
    CostFunctionOptimizer<StepCost> optimizer;
    float pose[16] = {1, 0, 0, 1.f, 0, 1, 0, 0, 0, 0, 1, -400, 0, 0, 0, 1};
    // 2^-14: squared 2^-28 is below the minimum update; the step raises the cost.
    optimizer.step = 1.f / 16384.f;
    optimizer.setPose(pose);
    // The cost after the step is (1 + 2^-14)^2, about 1.00012, against 1 before. Its squared
    // length 3.7e-9 is under 1e-6, so the loop ends here with no later iteration to repair the
    // rise, and the step has to be taken back along with its cost.
    EXPECT_EQ(optimizer.optimize(10, 0.f, 1e-6f), 1.f);
    float after[16];
    optimizer.getPose(after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], pose[i]) << i;
    // The undone step still counts as an iteration.
    EXPECT_EQ(optimizer.getIterations(), 1);
    // A lowering step is kept.
    optimizer.step = -1.f / 16384.f;
    optimizer.setPose(pose);
    EXPECT_LT(optimizer.optimize(10, 0.f, 1e-6f), 1.f);
    optimizer.getPose(after);
    // 1 - 2^-14 is exactly representable as a float, so the kept step can be compared without a
    // tolerance.
    EXPECT_EQ(after[3], 1.f - 1.f / 16384.f);
    // No iterations: the initial cost, the pose untouched.
    optimizer.setPose(pose);
    EXPECT_EQ(optimizer.optimize(0, 0.f, 1e-6f), 1.f);
    optimizer.getPose(after);
    EXPECT_EQ(after[3], 1.f);
}

TEST(CorrespondenceCostEstimators, CandidateChoiceAndRows) {
    // Two model points, the first with two candidates at the same distance.
    const float model[6] = {0, 0, -100, 10, 0, -100};
    // Under the identity pose the points project to (0, 0) and (-0.1, 0), as x is divided by z =
    // -100. The first two candidates belong to point 0, each 0.1 away; the third lies exactly on
    // the projection of point 1.
    const float candidates[6] = {0.f, 0.1f, 0.f, -0.1f, -0.1f, 0.f};
    const int32_t counts[2] = {2, 1};
    // One gradient per candidate, not per model point, in the same packed order; the qualities
    // below are per model point.
    const Point2DQuality gradients[3] = {{0, 1}, {0, 1}, {1, 0}};
    Point3DQuality qualities[2] = {{{-10, 0, -100}, {10, 0, -100}, 0, 0}, {{-10, 0, -100}, {10, 0, -100}, 0, 1}};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Starts with room for one point and is given two, so the buffers have to grow; the capacity
    // check further down confirms it.
    CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine p2p(1);
    p2p.setData(model, candidates, 2);
    p2p.setCandidateCounts(0, counts);
    p2p.setQualities(qualities, gradients);
    float* residuals = nullptr;
    const float cost = p2p.computeCost(identity, &residuals);
    const float* matchedModel;
    const float* matchedImage;
    const float* rows;
    p2p.getMatches(matchedModel, matchedImage, rows);
    EXPECT_EQ(matchedImage[1], 0.1f) << "the first of two equal candidates wins";
    // Two residuals per point, x then y, each the candidate minus the projection: 0.1 - 0 for the
    // first point's y.
    EXPECT_FLOAT_EQ(residuals[1], 0.1f);
    EXPECT_FLOAT_EQ(residuals[2], 0.f);  // the second point sits on its candidate
    // The sum of squares 0.01 is divided by the 2 points, not by the 4 residual values.
    EXPECT_FLOAT_EQ(cost, 0.01f / 2.f);
    EXPECT_GE(p2p.getCapacity(), 2);

    CorrespondenceCostEstimatorSingle3dMultiple2dPntToLineBDir bdir(250);
    bdir.setData(model, candidates, 2);
    bdir.setCandidateCounts(0, counts);
    bdir.setQualities(qualities, gradients);
    bdir.computeCost(identity, &residuals);
    // Two rows for each of the two points.
    EXPECT_EQ(bdir.getResidualCount(), 4);

    CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane mode5(250, 5);
    mode5.setData(model, candidates, 2);
    mode5.setCandidateCounts(0, counts);
    mode5.setQualities(qualities, gradients);
    const float cost5 = mode5.computeCost(identity, &residuals);
    EXPECT_EQ(mode5.getResidualCount(), 4);
    EXPECT_EQ(mode5.getLineCount(), 1) << "points of one line share its data";
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += double(residuals[i]) * residuals[i];
    // This kind averages over its rows, 4 here, unlike the division by points above, so the
    // absolute costs of different estimators are not comparable.
    EXPECT_NEAR(cost5, sum / 4.0, 1e-7);

    // A point at camera depth 0 is used undivided.
    const float flat[3] = {0.3f, 0.4f, 0.f};
    const float near[2] = {0.5f, 0.4f};
    const int32_t one = 1;
    // The plain nearest-candidate estimator runs without qualities or gradients, since it needs
    // only the distance between points.
    CorrespondenceCostEstimatorSingle3dMultiple2d nearest(4);
    nearest.setData(flat, near, 1);
    nearest.setCandidateCounts(0, &one);
    nearest.computeCost(identity, &residuals);
    // Undivided, the point stays at (0.3, 0.4) and the residual is 0.5 - 0.3 = 0.2. A division by
    // the zero depth would have spread infinities into the cost.
    EXPECT_FLOAT_EQ(residuals[0], 0.2f);
    EXPECT_FLOAT_EQ(residuals[1], 0.f);
}

TEST(CorrespondenceCostEstimators, WeightsComeFromResidualLengths) {
    // Points on a horizontal, a vertical and a diagonal edge (z = -1, so a
    // point projects to (-X, -Y)), all 0.01 off their edge, and two points
    // 0.3 off. Every estimator gives the near points one weight, whichever
    // way their displacement points, and drops the far ones.
    const int n = 30;
    const float r2 = std::sqrt(0.5f);
    std::vector<float> model, candidates;
    std::vector<Point2DQuality> gradients;
    std::vector<Point3DQuality> qualities;
    for (int i = 0; i < n; ++i) {
        const int edge = i % 3;
        // i / 3 is an integer division giving 0 to 9, so each edge gets ten points with t from
        // -0.2 to 0.16, all inside the edge ends at -0.3 and 0.3.
        const float t = -0.2f + 0.4f * float(i / 3) / float(n / 3);
        // Edge direction (dx, dy) through (ax, ay) in the model, unit normal
        // of the projected edge.
        const float dir[3][2] = {{1, 0}, {0, 1}, {r2, -r2}};
        // The projection flips both signs of a direction, which leaves its line unchanged, so each
        // normal is simply perpendicular to the model direction in the same column.
        const float normal[3][2] = {{0, 1}, {1, 0}, {r2, r2}};
        const float p[3] = {0.1f + t * dir[edge][0], 0.1f + t * dir[edge][1], -1.f};
        model.insert(model.end(), p, p + 3);
        // Points 0 and 1 are the outliers, one on the horizontal and one on the vertical edge.
        const float off = i < 2 ? 0.3f : 0.01f;
        // Shifted along the normal only, so the distance to the edge line and the distance to the
        // point are both exactly off, whichever one an estimator measures.
        const float q[2] = {-p[0] + off * normal[edge][0], -p[1] + off * normal[edge][1]};
        candidates.insert(candidates.end(), q, q + 2);
        gradients.push_back({normal[edge][0], normal[edge][1]});
        Point3DQuality quality = {{0.1f - 0.3f * dir[edge][0], 0.1f - 0.3f * dir[edge][1], -1.f},
                                  {0.1f + 0.3f * dir[edge][0], 0.1f + 0.3f * dir[edge][1], -1.f},
                                  edge,
                                  i};
        qualities.push_back(quality);
    }
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        const char* name;
        std::unique_ptr<CorrespondenceCostEstimatorSingle3dMultiple2d> estimator;
        // The first two kinds store a weight for x and for y in each row, the six point-to-line
        // modes a single one. Row r is therefore read at stride * r.
        int stride;  // weights per row
    };
    std::vector<Case> cases;
    cases.push_back({"p2p", std::make_unique<CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine>(250), 2});
    cases.push_back({"p2p_bdir", std::make_unique<CorrespondenceCostEstimatorSingle3dMultiple2dPntToLineBDir>(250), 2});
    for (int mode = 0; mode < 6; ++mode)
        cases.push_back({"p23dl", std::make_unique<CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane>(250, mode), 1});
    for (size_t k = 0; k < cases.size(); ++k) {
        CorrespondenceCostEstimatorSingle3dMultiple2d& e = *cases[k].estimator;
        e.setData(model.data(), candidates.data(), n);
        e.setCandidateCounts(0, nullptr);
        e.setQualities(qualities.data(), gradients.data());
        float* residuals = nullptr;
        e.computeCost(identity, &residuals);
        RobustWeightFunction tukey;
        float* weights = nullptr;
        // Weights are derived from the residuals of the preceding computeCost() call, so the order
        // of the two matters.
        e.computeWeights(tukey, &weights);
        ASSERT_GE(e.getResidualCount(), n) << cases[k].name << k;
        // Rows of the same point at i and i + n (two-row kinds) agree.
        const int rows = e.getResidualCount();
        // Row 2 belongs to point 2, the first one that is not an outlier, and serves as the
        // reference for all other near rows.
        const float near = weights[cases[k].stride * 2];
        EXPECT_GT(near, 0.9f) << cases[k].name << k;
        for (int r = 0; r < rows; ++r) {
            // Two-row kinds put their second set of rows after the first n: row 32 belongs to
            // point 2 again.
            const int point = r % n;
            const float w = weights[cases[k].stride * r];
            if (point < 2)
                EXPECT_EQ(w, 0.f) << cases[k].name << k << " row " << r;
            else
                EXPECT_NEAR(w, near, 1e-5f) << cases[k].name << k << " row " << r;
        }
    }
}

TEST(CorrespondenceCostEstimators, LineSeenEndOnIsSkipped) {
    // Line 0 points straight at the camera (both ends project to one point);
    // line 1 is ordinary. Only line 1's point gives a row.
    const float model[6] = {0, 0, -100, 5, 0, -100};
    // Point 1 projects to (-0.05, 0) on the line y = 0. Its candidate is 0.1 away along the line
    // and 0.01 across it, and only the latter should count.
    const float candidates[4] = {0.f, 0.f, 0.05f, 0.01f};
    const Point2DQuality gradients[2] = {{1, 0}, {0, 1}};
    Point3DQuality qualities[2] = {{{0, 0, -100}, {0, 0, -200}, 0, 0}, {{-10, 0, -100}, {10, 0, -100}, 1, 1}};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane estimator(250, 0);
    estimator.setData(model, candidates, 2);
    estimator.setCandidateCounts(0, nullptr);
    estimator.setQualities(qualities, gradients);
    float* residuals;
    estimator.computeCost(identity, &residuals);
    // The skipped point leaves no gap: row 0 now holds point 1, so a row index must not be taken
    // for a point index.
    EXPECT_EQ(estimator.getResidualCount(), 1);
    EXPECT_EQ(estimator.getLineCount(), 1);
    const float* m;
    const float* image;
    const float* rows;
    estimator.getMatches(m, image, rows);
    EXPECT_FLOAT_EQ(image[0], 0.05f) << "the row is line 1's point";
    // The sign depends on which way the line's normal points, so just the size is checked.
    EXPECT_NEAR(std::fabs(residuals[0]), 0.01f, 1e-6f);
}

}  // namespace
