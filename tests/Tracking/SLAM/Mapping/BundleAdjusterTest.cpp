/*
 * Runs BundleAdjuster::optimize on generated scenes and compares the outcome with the known truth,
 * with untouched copies of the start state, or with a step solved independently. A Problem ties
 * together the generated data, the ObservationGraph filled from it and the adjuster's working
 * graph. A test fixes nodes through working.fixed(), sets options on the adjuster, and calls
 * optimize. Results then come from three places: cost, damping and scale from the adjuster,
 * counters and per-node steps from the working graph, and final poses and positions from the
 * ObservationGraph.
 */
#include "Tracking/SLAM/Mapping/BundleAdjuster.h"
#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"
#include "tests/support/BundleProblem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <Eigen/Geometry>

using trelvo::tracking::BundleAdjuster;
using trelvo::tracking::ObservationGraph;
namespace ts = trelvo::testsupport;

namespace {

// Counts value notifications per node and checks that each arrives while the
// graph still holds the old value.
class ChangeCounter : public ObservationGraph::Listener
{
public:
    // Registers with the graph here and deregisters in the destructor, so a counter must not
    // outlive its graph. The tests declare it after the Problem, which destroys it first.
    explicit ChangeCounter(ObservationGraph& graph) : m_graph(graph) { graph.addListener(this); }
    ~ChangeCounter() override { m_graph.removeListener(this); }

    void frameAdded(const ObservationGraph::Frame&) override {}
    void referenceAdded(const ObservationGraph::Reference&) override {}
    void observationAdded(const ObservationGraph::Frame&, const ObservationGraph::Reference&) override {}
    // Reads the pose back from the graph during the callback. A frame whose pose already differs
    // from the recorded start pose was written before its notification. Frames without a recorded
    // pose are counted but not compared.
    void frameChanged(const ObservationGraph::Frame& f, int kind) override
    {
        ++frames[f.index];
        kinds.push_back(kind);
        if (expectedPoses.count(f.index) && m_graph.getFramePose(f.index) != expectedPoses[f.index])
            ++changedBeforeNotification;
    }
    void referenceChanged(const ObservationGraph::Reference& r, int kind) override
    {
        ++references[r.index];
        kinds.push_back(kind);
    }
    void observationChanged(const ObservationGraph::Frame&, const ObservationGraph::Reference&, int) override {}
    void frameRemoved(const ObservationGraph::Frame&) override {}
    void referenceRemoved(const ObservationGraph::Reference&) override {}
    void observationRemoved(const ObservationGraph::Frame&, const ObservationGraph::Reference&) override {}
    void graphDestroyed() override {}

    int total() const { return static_cast<int>(kinds.size()); }

    std::map<int, int> frames;
    std::map<int, int> references;
    std::vector<int> kinds;
    // Filled by the test before the run, keyed by frame index. The comparison is exact, so the
    // entries must be plain copies of the graph's poses.
    std::map<int, Eigen::Matrix4d> expectedPoses;
    int changedBeforeNotification = 0;

private:
    ObservationGraph& m_graph;
};

// Members are initialised in declaration order: data first, then an empty graph, then nodes, whose
// initialiser fills that graph from data, and last working, which is built on the graph. Moving
// graph below nodes would fill an object that is not yet constructed.
struct Problem {
    explicit Problem(const ts::BundleProblemOptions& options, unsigned seed = 7)
        : data(ts::makeBundleProblem(seed, options)), nodes(ts::fillObservationGraph(data, graph)), working(graph)
    {
    }

    // Reprojection errors do not change when the whole scene moves rigidly, so one frame is held
    // to pin the solution to the true coordinate system. Overall scale is not pinned by this.
    void fixFirstFrame() { working.fixed()[nodes.frames[0]] = true; }

    // RMS over the inlier measurements of the graph's state, per axis.
    double inlierRms() const
    {
        double sum = 0.0;
        int n = 0;
        for (std::size_t i = 0; i < data.observations.size(); ++i) {
            const ts::BundleProblem::Observation& ob = data.observations[i];
            if (ob.outlier)
                continue;
            const Eigen::Matrix4d& pose = graph.getFramePose(nodes.frames[static_cast<std::size_t>(ob.frame)]);
            const Eigen::Vector3d Xc =
                pose.topLeftCorner<3, 3>() * graph.getReferencePosition(nodes.references[static_cast<std::size_t>(ob.point)]) +
                pose.topRightCorner<3, 1>();
            sum += (ob.measurement - Eigen::Vector2d(Xc.x() / Xc.z(), Xc.y() / Xc.z())).squaredNorm();
            // Each measurement adds two components, which makes the result a per-axis value
            // comparable with the noise deviation. A single residual (0.003, 0.004) gives
            // sqrt(0.000025 / 2), about 0.0035. Without any inlier the division would be 0 / 0.
            n += 2;
        }
        return std::sqrt(sum / n);
    }

    // Largest rotation error (radians) and camera-centre error over the frames.
    void poseErrors(double& rotation, double& centre) const
    {
        rotation = 0.0;
        centre = 0.0;
        for (std::size_t k = 0; k < nodes.frames.size(); ++k) {
            const Eigen::Matrix4d& pose = graph.getFramePose(nodes.frames[k]);
            const Eigen::Matrix4d& truth = data.truePoses[k];
            // The product is the identity when both rotations agree, so its angle is the rotation
            // between them whatever the axis.
            const Eigen::Matrix3d dR = pose.topLeftCorner<3, 3>() * truth.topLeftCorner<3, 3>().transpose();
            rotation = std::max(rotation, Eigen::AngleAxisd(dR).angle());
            // The camera centre is the point that maps to zero: R * c + t = 0 gives c = -R^T * t.
            // Comparing t directly would mix rotation error into the distance.
            const Eigen::Vector3d c = -pose.topLeftCorner<3, 3>().transpose() * pose.topRightCorner<3, 1>();
            const Eigen::Vector3d ct = -truth.topLeftCorner<3, 3>().transpose() * truth.topRightCorner<3, 1>();
            centre = std::max(centre, (c - ct).norm());
        }
    }

    ts::BundleProblem data;
    ObservationGraph graph;
    ts::BundleGraphNodes nodes;
    BundleAdjuster::Graph working;
};

// With perturbed false the start equals the truth and, as there is no noise, the residuals are
// zero. With true the perturbations keep the defaults of BundleProblemOptions.
ts::BundleProblemOptions smallProblem(bool perturbed)
{
    ts::BundleProblemOptions o;
    o.frames = 3;
    o.points = 30;
    o.measurementNoise = 0.0;
    if (!perturbed) {
        o.rotationPerturbation = 0.0;
        o.translationPerturbation = 0.0;
        o.pointPerturbation = 0.0;
    }
    return o;
}

// One run and its expected outcome. costIsNaN is tested only when true. finalDamping has three
// meanings: negative expects exactly initialDamping, positive expects that value within a relative
// 1e-6, and zero leaves the damping unchecked.
struct RunCase {
    const char* name;
    bool perturbed;
    // Runs after the Problem and adjuster are built and before the start state is copied, so it
    // may change both.
    std::function<void(Problem&, BundleAdjuster&)> prepare;
    bool costIsNaN;
    double finalDamping;  // < 0: equals initialDamping
    int tries;
    int accepted;
};

class BundleAdjusterRunTest : public ::testing::TestWithParam<RunCase> {};

// Runs that must leave the graph exactly as it was.
TEST_P(BundleAdjusterRunTest, LeavesTheGraphUntouched)
{
    const RunCase& c = GetParam();
    Problem p(smallProblem(c.perturbed));
    BundleAdjuster adjuster;
    c.prepare(p, adjuster);
    // Impossible markers: a NaN cost or a damping equal to initialDamping afterwards can only come
    // from the run having written the field.
    adjuster.cost = -7.0;
    adjuster.finalDamping = -9.0;
    std::vector<Eigen::Matrix4d> poses;
    for (int f : p.nodes.frames)
        poses.push_back(p.graph.getFramePose(f));
    std::vector<Eigen::Vector3d> points;
    for (int r : p.nodes.references)
        points.push_back(p.graph.getReferencePosition(r));
    // Attached after prepare, so that only notifications sent by optimize are counted.
    ChangeCounter counter(p.graph);

    adjuster.optimize(p.working);

    EXPECT_EQ(counter.total(), 0);
    // A byte comparison is stricter than ==, which treats 0.0 and -0.0 as equal. It also catches a
    // pose that was recomputed and written back with a different zero sign.
    for (std::size_t k = 0; k < poses.size(); ++k)
        EXPECT_EQ(0, std::memcmp(p.graph.getFramePose(p.nodes.frames[k]).data(), poses[k].data(), sizeof(double) * 16));
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(p.graph.getReferencePosition(p.nodes.references[i]), points[i]);
    EXPECT_EQ(p.working.tryCount, c.tries);
    EXPECT_EQ(p.working.acceptedStepCount, c.accepted);
    if (c.costIsNaN) {
        EXPECT_TRUE(std::isnan(adjuster.cost));
    }
    if (c.finalDamping < 0.0) {
        EXPECT_EQ(adjuster.finalDamping, adjuster.initialDamping);
    } else if (c.finalDamping > 0.0) {
        EXPECT_NEAR(adjuster.finalDamping, c.finalDamping, 1e-6 * c.finalDamping);
    }
}

// The damping figures follow from a tenfold increase per rejected try: six rejections multiply by
// 10^6, so an expected 100 means a start of 1e-4. All cases expect zero accepted steps, which is
// why the graph must stay as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, BundleAdjusterRunTest,
    ::testing::Values(
        // Zero residuals: no try lowers the cost strictly, lambda grows 10^6.
        RunCase{"PerfectStart", false, [](Problem& p, BundleAdjuster&) { p.fixFirstFrame(); }, false, 100.0, 6, 0},
        // A rejection at the upper damping bound stays there.
        RunCase{"PerfectStartAtTheDampingBound", false,
                [](Problem& p, BundleAdjuster& a) {
                    // The start already sits on the bound, so six rejections must not push it to
                    // 1e18. The expected value goes through float because 1e12 has no exact float
                    // form; the relative gap of about 4e-9 lies well inside the tolerance.
                    p.fixFirstFrame();
                    a.initialDamping = 1e12;
                },
                false, static_cast<double>(1e12f), 6, 0},
        RunCase{"CancelledBeforeTheCall", true,
                [](Problem& p, BundleAdjuster& a) {
                    p.fixFirstFrame();
                    a.cancelRequested = true;
                },
                false, 0.0, 0, 0},
        // No free end anywhere: 0 / 0 cost, every try rejected.
        RunCase{"AllNodesFixed", true,
                [](Problem& p, BundleAdjuster&) {
                    // With both ends of each observation fixed, nothing contributes to the cost.
                    // Comparisons with NaN are false, so no try can count as an improvement and
                    // the tries run out.
                    for (int f : p.nodes.frames)
                        p.working.fixed()[f] = true;
                    for (int r : p.nodes.references)
                        p.working.fixed()[r] = true;
                },
                true, 100.0, 6, 0},
        RunCase{"NoIterations", true,
                [](Problem& p, BundleAdjuster& a) {
                    p.fixFirstFrame();
                    // The loop never starts, so the damping must come back exactly as
                    // initialDamping, with no tries counted.
                    a.maxIterations = 0;
                },
                false, -1.0, 0, 0}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(BundleAdjusterRun, CancelledBeforeTheCallKeepsResultsAndCounters)
{
    Problem p(smallProblem(true));
    BundleAdjuster adjuster;
    adjuster.cancelRequested = true;
    // Both values are exactly representable in binary, so the equality checks below prove that a
    // cancelled call writes neither field.
    adjuster.cost = 3.5;
    adjuster.finalDamping = 0.25;
    adjuster.optimize(p.working);
    EXPECT_EQ(adjuster.cost, 3.5);
    EXPECT_EQ(adjuster.finalDamping, 0.25);
    EXPECT_EQ(p.working.iterationCount, 0);
}

// The cost is evaluated once before the first iteration, so a caller can use maxIterations = 0 to
// measure a state without changing it. Several tests below rely on that.
TEST(BundleAdjusterRun, NoIterationsStillComputesTheStartingCost)
{
    Problem p(smallProblem(true));
    p.fixFirstFrame();
    BundleAdjuster adjuster;
    adjuster.maxIterations = 0;
    adjuster.optimize(p.working);
    EXPECT_TRUE(std::isfinite(adjuster.cost));
    EXPECT_GT(adjuster.cost, 0.0);
    EXPECT_EQ(p.working.iterationCount, 0);
}

// A disabled reference seen by a free frame counts in the cost at its own
// position (zero residuals here), and keeps that position.
TEST(BundleAdjusterRun, DisabledReferencesCountAtTheirPositions)
{
    Problem p(smallProblem(false));
    p.fixFirstFrame();
    const int disabled = p.nodes.references[2];
    p.graph.setReferenceEnabled(disabled, false);
    BundleAdjuster adjuster;
    // Stops after the starting cost, so the check sees how the disabled reference is evaluated and
    // not the effect of a step.
    adjuster.maxIterations = 0;
    adjuster.optimize(p.working);
    EXPECT_EQ(adjuster.cost, 0.0);
    // The working copy must be filled for disabled references too. A stale position there would
    // give nonzero residuals and break the zero cost above.
    EXPECT_EQ(p.working.work().currentPoint[disabled], p.graph.getReferencePosition(disabled));
}

// Levels beyond the four-entry table weigh like the last level.
TEST(BundleAdjusterLevels, LevelsPastTheTableUseItsLastEntry)
{
    Problem p(smallProblem(true));
    p.fixFirstFrame();
    const int observation = p.nodes.observations[4];
    BundleAdjuster adjuster;
    // No step is taken, so poses and points are the same in the three runs and only the level
    // weight can change the squared error.
    adjuster.maxIterations = 0;
    std::map<int, double> byLevel;
    for (int level : {3, 4, 9}) {
        // Passes the existing measurement back in, so that only the level differs between runs.
        // Levels 4 and 9 lie past the end of the table.
        p.graph.setObservation(observation, p.graph.getObservationMeasurement(observation), level);
        adjuster.optimize(p.working);
        // Observation handles are halved to index the per-edge maps, here and for residual and
        // depth below.
        byLevel[level] = p.working.work().squaredError[observation / 2];
    }
    const double e2 = p.working.work().residual[observation / 2].squaredNorm();
    // The expected factor is a float literal widened to double. The double literal would differ by
    // more than the few units in the last place that EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(byLevel[3], static_cast<double>(0.087791495f) * e2);
    EXPECT_EQ(byLevel[4], byLevel[3]);
    EXPECT_EQ(byLevel[9], byLevel[3]);
}

// Two frames (the first fixed) and six points seen by both: as many
// observations as half the free parameters, where the small-sample
// correction has no finite value. The scale keeps its value and the run
// still converges.
TEST(BundleAdjusterRobustScale, NoEstimateWithoutMoreObservationsThanHalfTheParameters)
{
    // Traced through: 2 frames times 6 points give 12 observations. One free pose has 6 parameters
    // and six points have 18, together 24, and half of that is 12.
    ts::BundleProblemOptions o = smallProblem(true);
    o.frames = 2;
    o.points = 6;
    o.measurementNoise = 0.001;
    Problem p(o);
    p.fixFirstFrame();
    BundleAdjuster adjuster;
    adjuster.optimize(p.working);
    // Exact equality with the starting scale shows that the estimate was skipped rather than
    // replaced by a similar number.
    EXPECT_EQ(adjuster.reprojectionScale, 0.004f);
    EXPECT_GT(p.working.acceptedStepCount, 0);
    EXPECT_TRUE(std::isfinite(adjuster.cost));
}

TEST(BundleAdjusterRobustScale, NotEstimatedWithoutRobustWeights)
{
    ts::BundleProblemOptions o = smallProblem(true);
    o.measurementNoise = 0.001;
    Problem p(o);
    p.fixFirstFrame();
    BundleAdjuster adjuster;
    adjuster.robust = false;
    // Differs from the 0.004 start value seen in the previous test, so a reset to the default
    // would be noticed as well as a new estimate.
    adjuster.reprojectionScale = 0.5f;
    adjuster.optimize(p.working);
    EXPECT_EQ(adjuster.reprojectionScale, 0.5f);
    EXPECT_GT(p.working.acceptedStepCount, 0);
}

TEST(BundleAdjusterRobustScale, EstimatedFromTheMedianWhenThereAreEnoughObservations)
{
    ts::BundleProblemOptions o = smallProblem(true);
    o.measurementNoise = 0.001;
    Problem p(o);
    p.fixFirstFrame();
    BundleAdjuster adjuster;
    adjuster.optimize(p.working);
    // About 8 noise deviations: median residual norm times the tuning constant.
    EXPECT_GT(adjuster.reprojectionScale, 0.004f);
    // With a noise of 0.001, eight deviations are 0.008, between the two limits. The lower limit
    // also rules out a scale left at its starting 0.004.
    EXPECT_LT(adjuster.reprojectionScale, 0.02f);
}

// The parameter is the fraction of measurements generated as outliers.
class BundleAdjusterSyntheticTest : public ::testing::TestWithParam<double> {};

// Ten keyframes on an arc and 500 points, all perturbed but the first frame.
TEST_P(BundleAdjusterSyntheticTest, RecoversTheSceneAtTheNoiseLevel)
{
    ts::BundleProblemOptions o;
    o.outlierFraction = GetParam();
    Problem p(o);
    p.fixFirstFrame();
    const Eigen::Matrix4d fixedPose = p.graph.getFramePose(p.nodes.frames[0]);
    // A reference without observations and a disabled one in the lists.
    const int lonely = p.graph.addReference(Eigen::Vector3d(5.0, 5.0, 5.0));
    // Disabled before the run, so it must neither move nor be reported although it still has
    // observations.
    const int disabled = p.nodes.references[17];
    p.graph.setReferenceEnabled(disabled, false);
    const Eigen::Vector3d disabledPosition = p.graph.getReferencePosition(disabled);
    double startRotation, startCentre;
    p.poseErrors(startRotation, startCentre);
    const double startRms = p.inlierRms();
    ChangeCounter counter(p.graph);
    // Records the start poses that frameChanged compares against; a notification sent after the
    // write would then be counted.
    for (std::size_t k = 0; k < p.nodes.frames.size(); ++k)
        counter.expectedPoses[p.nodes.frames[k]] = p.graph.getFramePose(p.nodes.frames[k]);

    BundleAdjuster adjuster;
    adjuster.optimize(p.working);

    // Expressed in noise deviations: near 1 means that what remains is the noise itself. Fitting
    // absorbs part of the noise, so values slightly below 1 are normal.
    const double rms = p.inlierRms() / o.measurementNoise;
    double rotation, centre;
    p.poseErrors(rotation, centre);
    // Start: residuals at 13 noise deviations, 0.01 rad and 0.14 off. Without
    // the robust weights the outliers leave 2.3 deviations, 0.0076 rad, 0.05.
    EXPECT_GT(startRms / o.measurementNoise, 10.0);
    EXPECT_GT(startCentre, 0.1);
    EXPECT_GT(startRotation, 9e-3);
    EXPECT_GT(rms, 0.85);
    EXPECT_LT(rms, 1.15);
    EXPECT_LT(rotation, 3e-3);
    // poseErrors does not align the scenes first, so any drift of the overall scale, which one
    // fixed frame cannot prevent, counts towards this error.
    EXPECT_LT(centre, 0.02);
    EXPECT_LE(p.working.iterationCount, adjuster.maxIterations);
    EXPECT_EQ(0, std::memcmp(p.graph.getFramePose(p.nodes.frames[0]).data(), fixedPose.data(), sizeof(double) * 16));
    // Uses count() because operator[] would insert the fixed frame with a zero.
    EXPECT_EQ(counter.frames.count(p.nodes.frames[0]), 0u);
    // One notification per free frame, however many iterations ran: intermediate states must not
    // reach the graph's listeners.
    for (std::size_t k = 1; k < p.nodes.frames.size(); ++k)
        EXPECT_EQ(counter.frames[p.nodes.frames[k]], 1) << "frame " << k;
    EXPECT_EQ(counter.changedBeforeNotification, 0);
    for (int kind : counter.kinds)
        EXPECT_EQ(kind, 0);
    EXPECT_EQ(counter.references.count(lonely), 0u);
    EXPECT_EQ(counter.references.count(disabled), 0u);
    EXPECT_EQ(p.graph.getReferencePosition(lonely), Eigen::Vector3d(5.0, 5.0, 5.0));
    EXPECT_EQ(p.graph.getReferencePosition(disabled), disabledPosition);
    // With 500 points, 499 are reported: the disabled one is missing, and the lonely reference was
    // never part of nodes.references.
    EXPECT_EQ(counter.references.size(), p.nodes.references.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Outliers, BundleAdjusterSyntheticTest, ::testing::Values(0.0, 0.05),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param > 0.0 ? std::string("GrossOutliers") : std::string("Clean");
                         });

// The Schur-complement step equals the damped Gauss-Newton step of the full
// system, built here by numeric differentiation of the weighted residuals
// (level weights, depth terms, two fixed and two free frames).
TEST(BundleAdjusterStep, SchurStepEqualsTheFullDampedSystemStep)
{
    ts::BundleProblemOptions o = smallProblem(true);
    o.frames = 4;
    o.points = 12;
    Problem p(o);
    // Holding two frames also pins the scale, so the full system compared below does not depend on
    // damping alone to be solvable.
    p.working.fixed()[p.nodes.frames[0]] = true;
    p.working.fixed()[p.nodes.frames[1]] = true;
    // Zero means that an observation has no depth measurement; both the map's default and the
    // residual function below use that convention.
    trelvo::BipartiteGraph::EdgeMap<double> depth(p.graph.graph(), 0.0);
    for (std::size_t i = 0; i < p.nodes.observations.size(); ++i) {
        const int h = p.nodes.observations[i];
        p.graph.setObservation(h, p.graph.getObservationMeasurement(h), static_cast<int>(i % 4));
        if (i % 3 == 0) {
            const ts::BundleProblem::Observation& ob = p.data.observations[i];
            const Eigen::Matrix4d& T = p.data.truePoses[static_cast<std::size_t>(ob.frame)];
            const Eigen::Vector3d Xc =
                T.topLeftCorner<3, 3>() * p.data.truePoints[static_cast<std::size_t>(ob.point)] + T.topRightCorner<3, 1>();
            // Depth is the negated camera z, made one percent too large so that the depth term
            // contributes. For z = -2 the depth is 2.02, and at the true state the residual is
            // -1/2.02 + 1/2, about 0.005.
            depth[h / 2] = -Xc.z() * 1.01;
        }
    }
    BundleAdjuster adjuster;
    // Robust weights would depend on the residuals, which the plain least-squares system built
    // below does not model.
    adjuster.robust = false;
    adjuster.maxIterations = 1;
    adjuster.depthMeasurements = &depth;
    // Must match the adjuster's level table. Each entry is 4/9 of the one before, such as
    // 0.44444445 * 4/9 = 0.19753087.
    const float levels[4] = {1.0f, 0.44444445f, 0.19753087f, 0.087791495f};

    // Parameters: the two free poses (6 each), then the points (3 each).
    const int free0 = 2;
    // With 12 points this is 12 + 36 = 48 columns.
    const int n = 12 + 3 * o.points;
    std::vector<Eigen::Matrix4d> poses;
    for (int f : p.nodes.frames)
        poses.push_back(p.graph.getFramePose(f));
    // Maps an offset x from the start state to the weighted residuals. Poses are copies but point
    // positions are read from the graph on each call, so it must not be called again after
    // optimize has moved them.
    auto residuals = [&](const Eigen::VectorXd& x) {
        std::vector<double> r;
        for (std::size_t i = 0; i < p.data.observations.size(); ++i) {
            const ts::BundleProblem::Observation& ob = p.data.observations[i];
            Eigen::Matrix4d pose = poses[static_cast<std::size_t>(ob.frame)];
            if (ob.frame >= free0) {
                const Eigen::Matrix<double, 6, 1> d = x.segment<6>(6 * (ob.frame - free0));
                Eigen::Matrix4d inc = Eigen::Matrix4d::Identity();
                // A zero rotation has no axis, and dividing by the angle would give NaN, so the
                // identity is used instead.
                const double angle = d.tail<3>().norm();
                const Eigen::Matrix3d R =
                    angle > 0 ? Eigen::AngleAxisd(angle, d.tail<3>() / angle).toRotationMatrix() : Eigen::Matrix3d::Identity();
                inc.topLeftCorner<3, 3>() = R;
                // The increment maps p to R * (p + v): it translates first and then rotates, and
                // it is applied on the left of the pose. The step has v in its first three entries
                // and the rotation vector in the last three, and the adjuster's poseStep must use
                // the same layout.
                inc.topRightCorner<3, 1>() = R * d.head<3>();
                pose = inc * pose;
            }
            const Eigen::Vector3d X = p.graph.getReferencePosition(p.nodes.references[static_cast<std::size_t>(ob.point)]) +
                                      x.segment<3>(12 + 3 * ob.point);
            const Eigen::Vector3d Xc = pose.topLeftCorner<3, 3>() * X + pose.topRightCorner<3, 1>();
            const int h = p.nodes.observations[i];
            const double wL = levels[i % 4];
            const Eigen::Vector2d e = ob.measurement - Eigen::Vector2d(Xc.x() / Xc.z(), Xc.y() / Xc.z());
            // The square root of the weight goes into the residual, so that its square carries the
            // weight itself.
            r.push_back(std::sqrt(wL) * e.x());
            r.push_back(std::sqrt(wL) * e.y());
            // Whether a row is added depends on the depth map and not on x, so each call returns
            // the same number of rows and the differences below line up. The depth term has its
            // own weight and ignores the level weight.
            if (depth[h / 2] != 0.0)
                r.push_back(std::sqrt(50000.0) * ((-1.0 / depth[h / 2]) - 1.0 / Xc.z()));
        }
        // The Map only views r, which dies on return; eval() copies the values out first.
        return Eigen::Map<Eigen::VectorXd>(r.data(), static_cast<Eigen::Index>(r.size())).eval();
    };
    const Eigen::VectorXd f0 = residuals(Eigen::VectorXd::Zero(n));
    Eigen::MatrixXd J(f0.size(), n);
    for (int k = 0; k < n; ++k) {
        Eigen::VectorXd dx = Eigen::VectorXd::Zero(n);
        dx[k] = 1e-6;
        // Central differences cancel the second-order term, leaving an error small enough for the
        // 1e-6 comparison below.
        J.col(k) = (residuals(dx) - residuals(-dx)) / 2e-6;
    }
    const double lambda = adjuster.initialDamping;
    // Damping adds the same lambda to each diagonal entry, without scaling by the diagonal of J^T
    // * J.
    const Eigen::MatrixXd H = J.transpose() * J + lambda * Eigen::MatrixXd::Identity(n, n);
    const Eigen::VectorXd expected = H.ldlt().solve(-J.transpose() * f0);

    adjuster.optimize(p.working);
    // Exactly one accepted try is needed: after a rejection the stored steps would belong to a
    // larger damping than the lambda used above.
    ASSERT_EQ(p.working.tryCount, 1);
    ASSERT_EQ(p.working.acceptedStepCount, 1);
    const BundleAdjuster::Graph::Maps& w = p.working.work();
    for (int k = 0; k < 2; ++k) {
        const Eigen::Matrix<double, 6, 1> step = w.poseStep[p.nodes.frames[static_cast<std::size_t>(free0 + k)]];
        EXPECT_LT((step - expected.segment<6>(6 * k)).norm(), 1e-6 * expected.segment<6>(6 * k).norm()) << "frame " << k;
    }
    for (int i = 0; i < o.points; ++i) {
        const Eigen::Vector3d step = w.pointStep[p.nodes.references[static_cast<std::size_t>(i)]];
        // The small absolute term keeps the bound meaningful for a point whose expected step is
        // almost zero.
        EXPECT_LT((step - expected.segment<3>(12 + 3 * i)).norm(), 1e-6 * expected.segment<3>(12 + 3 * i).norm() + 1e-12)
            << "point " << i;
    }
}

}  // namespace
