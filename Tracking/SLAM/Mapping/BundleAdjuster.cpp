/*
 * Refines frame poses and reference positions by damped least-squares steps, keeping a candidate
 * state beside the current one. A run copies the graph into the work maps, lists the free nodes,
 * then alternates linearize with up to six damped tries. Each try swaps its candidate in,
 * evaluates the mean cost and swaps back unless the cost fell. Setup order matters: the free lists
 * size the reduced system and enter the robust scale, and the counts size the error lists that
 * evaluation fills by index. The graph itself changes only in the final write-back.
 */
#include "Tracking/SLAM/Mapping/BundleAdjuster.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <Eigen/Geometry>

#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"

namespace trelvo {
namespace tracking {

namespace {

const double kMaxDamping = static_cast<double>(1e12f);
const double kMinDamping = static_cast<double>(1e-10f);
const double kDepthWeight = 50000.0;
// Biweight tuning constant times the normal-consistency factor of the median.
const float kScaleFactor = 4.6851f * 1.4826f;

// Grows with r up to c and stays at c*c/6 beyond it, so an outlier adds a bounded amount. With c =
// 2, r = 1 gives t = 0.75 and 4/6 * (1 - 0.421875) = 0.385, while r = 4 gives 0.667.
float tukeyRho(float r, float c)
{
    const float c2 = c * c;
    if (r <= c) {
        const float t = 1.0f - (r * r) / c2;
        return (c2 / 6.0f) * (1.0f - t * t * t);
    }
    return c2 / 6.0f;
}

// Square root of the biweight over the residual: the factor that turns a
// residual into its robust counterpart.
double tukeyWeight(double squaredError, float c)
{
    const float r = static_cast<float>(std::sqrt(squaredError));
    if (std::fabs(r) < 1.1920929e-7f)
        return 1.0;
    // With c = 2, a squared error of 1 gives sqrt(0.385) / 1 = 0.62 and one of 16 gives
    // sqrt(0.667) / 4 = 0.20.
    return static_cast<double>(std::sqrt(tukeyRho(r, c)) / r);
}

// Increment T = [R, R t] from (t, w); the identity for rotations beyond 2 rad.
Eigen::Matrix4d poseIncrement(const Eigen::Matrix<double, 6, 1>& step)
{
    Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
    // Half of the rotation vector becomes the quaternion's vector part, and the scalar part is
    // chosen to make the norm 1. For w = (0, 0, 0.2), v.z is 0.1 and s is 0.99, a turn of about
    // 0.2003 rad.
    const Eigen::Vector3d v = step.tail<3>() * 0.5;
    const double s = 1.0 - v.squaredNorm();
    if (s < 0.0)
        return T;
    const Eigen::Quaterniond q(std::sqrt(s), v.x(), v.y(), v.z());
    const Eigen::Matrix3d R = q.toRotationMatrix();
    T.topLeftCorner<3, 3>() = R;
    // Rotating the translation too moves a point to R * (X + t), to first order X + t + w x X,
    // which is the form incrementJacobian differentiates.
    T.topRightCorner<3, 1>() = R * step.head<3>();
    return T;
}

}  // namespace

BundleAdjuster::BundleAdjuster()
    : maxIterations(20), initialDamping(static_cast<double>(1e-4f)), minCostDecrease(static_cast<double>(1e-8f)),
      singularityThreshold(static_cast<double>(1e-23f)), robust(true), reprojectionScale(0.004f),
      depthScale(0.004f), levelWeights{1.0f, 0.44444445f, 0.19753087f, 0.087791495f}, cancelRequested(false),
      depthMeasurements(nullptr), writeBackLock(nullptr), cost(0.0), finalDamping(0.0), m_graph(nullptr), appliedDamping(0.0),
      freeObservationCount(0), depthObservationCount(0)
{
}

void BundleAdjuster::releaseBuffers()
{
    std::vector<int>().swap(freeFrames);
    std::vector<int>().swap(freeReferences);
    std::vector<double>().swap(squaredErrors);
    std::vector<double>().swap(squaredDepthErrors);
    std::vector<float>().swap(levelWeights);
    std::vector<PointView>().swap(pointViews);
    reducedMatrix.resize(0, 0);
    reducedRhs.resize(0);
    factorization.compute(Eigen::MatrixXd());
}

bool BundleAdjuster::isFree(int node) const { return !m_graph->fixed()[node]; }

// Decides which observations take part. countObservations, computeResiduals and evaluateCost must
// share this test, because the error lists are sized by the first and filled without a bounds
// check by the second.
bool BundleAdjuster::hasFreeEnd(int halfEdge) const
{
    const ObservationGraph& og = m_graph->observationGraph();
    return isFree(og.observationFrameIndex(halfEdge)) || isFree(og.observationReferenceIndex(halfEdge));
}

double BundleAdjuster::levelWeight(int level) const
{
    if (levelWeights.empty())
        return 1.0;
    const int last = static_cast<int>(levelWeights.size()) - 1;
    return static_cast<double>(levelWeights[static_cast<std::size_t>(std::clamp(level, 0, last))]);
}

double BundleAdjuster::depthOf(int halfEdge) const
{
    // Both half-edges of an observation share one slot: 6 and 7 read entry 3. Zero stands for no
    // depth, so a null map makes every observation depthless.
    return depthMeasurements ? (*depthMeasurements)[halfEdge / 2] : 0.0;
}

void BundleAdjuster::optimize(Graph& graph)
{
    // A request made before the start leaves the graph, cost and finalDamping as they were. The
    // flag is not cleared here, so the caller has to reset it before another run.
    if (cancelRequested.load(std::memory_order_relaxed))
        return;
    try {
        run(graph);
    } catch (const std::exception&) {
        // Out of memory for the work lists or the reduced system: nothing
        // has been written back.
        cost = std::numeric_limits<double>::quiet_NaN();
        finalDamping = initialDamping;
    }
}

void BundleAdjuster::run(Graph& graph)
{
    m_graph = &graph;
    double lambda = initialDamping;

    setUp();
    collectFreeReferences();
    collectFreeFrames();
    countObservations();
    allocateReducedSystem();
    cost = evaluateCost();

    if (maxIterations > 0) {
        for (int k = 0; !cancelRequested.load(std::memory_order_relaxed); ++k) {
            // Done once per iteration: retries change only the diagonal damping, so the blocks,
            // gradients and couplings must survive a rejected try.
            linearize();
            if (robust) {
                estimateReprojectionScale();
                estimateDepthScale();
            }
            ++graph.iterationCount;
            double decrease = 0.0;
            bool accepted = false;
            for (int tries = 0;; ++tries) {
                // Starting from 1e-4, six rejections in a row leave lambda at about 1e2.
                if (tries > 5 || cancelRequested.load(std::memory_order_relaxed))
                    break;
                applyDamping(lambda);
                invertPointBlocks();
                buildReducedSystem();
                solveReducedSystem();
                backSubstitute();
                updateCandidatePoints();
                updateCandidatePoses();
                // evaluateCost reads only the current maps, so the candidate has to be swapped in
                // first.
                swapStates();
                const double trial = evaluateCost();
                // A NaN trial fails this comparison and is rejected like a worse one.
                if (trial < cost) {
                    decrease = cost - trial;
                    cost = trial;
                    lambda = std::max(lambda / 10.0, kMinDamping);
                    ++graph.acceptedStepCount;
                    accepted = true;
                } else {
                    swapStates();
                    lambda = std::min(lambda * 10.0, kMaxDamping);
                }
                ++graph.tryCount;
                if (accepted)
                    break;
            }
            if (!accepted) {
                // The work maps (residuals, robust weights, scale) hold the
                // last rejected trial: evaluate the kept state again, so that
                // they describe the result the caller judges.
                evaluateCost();
                break;
            }
            if (minCostDecrease > decrease || k + 1 >= maxIterations)
                break;
        }
    }
    // Already divided or multiplied by ten after the last try, so it is the value a further try
    // would have used.
    finalDamping = lambda;
    if (writeBackLock) {
        // The handle is a local so that it lives until writeBack returns; the long computation
        // before it runs without this lock.
        SharedObservationGraph::WriteHandle lock = writeBackLock->lockForWriting();
        writeBack();
    } else {
        writeBack();
    }
}

void BundleAdjuster::setUp()
{
    ObservationGraph& og = m_graph->observationGraph();
    Graph::Maps& w = m_graph->work();
    // Disabled references are copied too: their observations still count in
    // the cost when their frame is free.
    for (int r = og.firstReference(); r != -1; r = og.nextReference(r)) {
        w.currentPoint[r] = og.getReferencePosition(r);
        // Both maps start equal because swapStates exchanges them whole, while only free nodes get
        // new candidates. A fixed node left out here would jump on the first swap.
        w.candidatePoint[r] = w.currentPoint[r];
    }
    for (int f = og.firstFrame(); f != -1; f = og.nextFrame(f)) {
        Eigen::Matrix4d pose = og.getFramePose(f);
        pose.row(3) << 0.0, 0.0, 0.0, 1.0;
        w.currentPose[f] = pose;
        w.candidatePose[f] = pose;
    }
    for (int r = og.firstReference(); r != -1; r = og.nextReference(r)) {
        for (int h = og.firstObservationOf(r); h != -1; h = og.nextObservationOf(h)) {
            w.measurement[h / 2] = og.getObservationMeasurement(h);
            w.robustWeight[h / 2] = 1.0;
        }
    }
}

void BundleAdjuster::collectFreeReferences()
{
    const ObservationGraph& og = m_graph->observationGraph();
    freeReferences.clear();
    for (int r = og.firstReference(); r != -1; r = og.nextReference(r))
        if (og.isReferenceEnabled(r) && isFree(r))
            freeReferences.push_back(r);
}

void BundleAdjuster::collectFreeFrames()
{
    const ObservationGraph& og = m_graph->observationGraph();
    Graph::Maps& w = m_graph->work();
    freeFrames.clear();
    for (int f = og.firstFrame(); f != -1; f = og.nextFrame(f)) {
        if (!isFree(f))
            continue;
        // The position in freeFrames is the frame's block in the reduced system: if frames 3 and 9
        // are free and 8 is fixed, 9 gets index 1 and rows 6 to 11. Entries of fixed frames are
        // not reset, so read them only after isFree.
        w.freeFrameIndex[f] = static_cast<unsigned int>(freeFrames.size());
        freeFrames.push_back(f);
    }
}

void BundleAdjuster::countObservations()
{
    const ObservationGraph& og = m_graph->observationGraph();
    freeObservationCount = 0;
    depthObservationCount = 0;
    for (int r = og.firstReference(); r != -1; r = og.nextReference(r)) {
        for (int h = og.firstObservationOf(r); h != -1; h = og.nextObservationOf(h)) {
            if (!hasFreeEnd(h))
                continue;
            ++freeObservationCount;
            if (depthMeasurements && depthOf(h) != 0.0)
                ++depthObservationCount;
        }
    }
    squaredErrors.resize(static_cast<std::size_t>(freeObservationCount));
    squaredDepthErrors.resize(static_cast<std::size_t>(depthObservationCount));
}

void BundleAdjuster::allocateReducedSystem()
{
    const Eigen::Index n = 6 * static_cast<Eigen::Index>(freeFrames.size());
    reducedMatrix.resize(n, n);
    reducedRhs.resize(n);
}

void BundleAdjuster::computeResiduals()
{
    const ObservationGraph& og = m_graph->observationGraph();
    Graph::Maps& w = m_graph->work();
    std::size_t n = 0;
    std::size_t nd = 0;
    for (int r = og.firstReference(); r != -1; r = og.nextReference(r)) {
        for (int h = og.firstObservationOf(r); h != -1; h = og.nextObservationOf(h)) {
            if (!hasFreeEnd(h))
                continue;
            const int e = h / 2;
            const Eigen::Matrix4d& pose = w.currentPose[og.observationFrameIndex(h)];
            const Eigen::Vector3d Xc = pose.topLeftCorner<3, 3>() * w.currentPoint[r] + pose.topRightCorner<3, 1>();
            w.cameraPoint[e] = Xc;
            w.projection[e] = Eigen::Vector2d(Xc.x() / Xc.z(), Xc.y() / Xc.z());
            w.residual[e] = w.measurement[e] - w.projection[e];
            w.squaredError[e] = levelWeight(og.getObservationLevel(h)) * w.residual[e].squaredNorm();
            squaredErrors[n++] = w.squaredError[e];
            const double d = depthOf(h);
            if (depthMeasurements && d != 0.0) {
                // The residual vanishes at z = -d, so a positive measured depth lies on the
                // negative z axis. For d = 2 and z = -2.5 it is -0.5 + 0.4 = -0.1, and the
                // weighted square is 500.
                const double rd = (-1.0 / d) - (1.0 / Xc.z());
                w.depthResidual[e] = rd;
                w.squaredDepthError[e] = kDepthWeight * rd * rd;
                squaredDepthErrors[nd++] = w.squaredDepthError[e];
            }
        }
    }
}

double BundleAdjuster::evaluateCost()
{
    computeResiduals();
    if (robust) {
        estimateReprojectionScale();
        estimateDepthScale();
    }
    const ObservationGraph& og = m_graph->observationGraph();
    Graph::Maps& w = m_graph->work();
    double sum = 0.0;
    double depthSum = 0.0;
    for (int r = og.firstReference(); r != -1; r = og.nextReference(r)) {
        for (int h = og.firstObservationOf(r); h != -1; h = og.nextObservationOf(h)) {
            if (!hasFreeEnd(h))
                continue;
            const int e = h / 2;
            const double weight = robust ? tukeyWeight(w.squaredError[e], reprojectionScale) : 1.0;
            w.robustWeight[e] = weight;
            w.weightedResidual[e] = (levelWeight(og.getObservationLevel(h)) * weight) * w.residual[e];
            sum += w.squaredError[e] * weight;
            if (depthMeasurements && depthOf(h) != 0.0) {
                const double wd = robust ? tukeyWeight(w.squaredDepthError[e], depthScale) : 1.0;
                w.depthRobustWeight[e] = wd;
                w.weightedDepthResidual[e] = w.depthResidual[e] * wd * kDepthWeight;
                depthSum += w.squaredDepthError[e] * wd;
            }
        }
    }
    // Depth terms enter the sum but not the divisor. When no observation touches a free node this
    // is 0/0, and the resulting NaN makes every trial count as rejected.
    return (depthSum + sum) / static_cast<double>(freeObservationCount);
}

// The scale from the median of the squared errors with the small-sample
// correction; the old scale when there are no more errors than half the
// free parameters or the estimate is not a positive finite number.
float BundleAdjuster::robustScale(std::vector<double>& errors, float scale) const
{
    const int n = static_cast<int>(errors.size());
    // Half the free parameters, three per point and six per frame: 100 points and 5 frames give
    // 165, so at least 166 errors are needed. The depth list is held to the same number.
    const int p = (3 * (static_cast<int>(freeReferences.size()) + 2 * static_cast<int>(freeFrames.size()))) / 2;
    if (n == 0 || n - p <= 0)
        return scale;
    // Reorders the list in place, so its entries no longer follow the traversal; the
    // per-observation values stay in the work maps. An even count picks the upper of the two
    // middle values.
    std::nth_element(errors.begin(), errors.begin() + n / 2, errors.end());
    const float m = static_cast<float>(std::sqrt(errors[static_cast<std::size_t>(n / 2)]));
    // With n = 300, p = 165 and a median of 1e-6, m is 0.001, the correction is 1 + 5/135 = 1.037
    // and s is about 0.0072.
    const float s = static_cast<float>(m * ((5.0 / (n - p) + 1.0) * static_cast<double>(kScaleFactor)));
    if (s > 0.0f && std::isfinite(s))
        return s;
    return scale;
}

void BundleAdjuster::estimateReprojectionScale() { reprojectionScale = robustScale(squaredErrors, reprojectionScale); }

void BundleAdjuster::estimateDepthScale() { depthScale = robustScale(squaredDepthErrors, depthScale); }

void BundleAdjuster::updateCandidatePoints()
{
    Graph::Maps& w = m_graph->work();
    // A singular point gets its current position explicitly, since after an accepted swap the
    // candidate map holds the older state.
    for (int r : freeReferences)
        w.candidatePoint[r] = w.singular[r] ? w.currentPoint[r] : Eigen::Vector3d(w.currentPoint[r] + w.pointStep[r]);
}

void BundleAdjuster::updateCandidatePoses()
{
    Graph::Maps& w = m_graph->work();
    for (int f : freeFrames)
        w.candidatePose[f] = poseIncrement(w.poseStep[f]) * w.currentPose[f];
}

void BundleAdjuster::swapStates()
{
    Graph::Maps& w = m_graph->work();
    w.currentPose.swapValues(w.candidatePose);
    w.currentPoint.swapValues(w.candidatePoint);
}

void BundleAdjuster::writeBack()
{
    ObservationGraph& og = m_graph->observationGraph();
    Graph::Maps& w = m_graph->work();
    for (int r = og.firstReference(); r != -1; r = og.nextReference(r)) {
        if (!og.isReferenceEnabled(r) || w.currentPoint[r] == og.getReferencePosition(r))
            continue;
        // Notified before the write, so during the call the graph still holds the old position.
        og.notifyReferenceChanged(r, ObservationGraph::REFERENCE_POSITION);
        og.referencePositionMap()[r] = w.currentPoint[r];
    }
    for (int f = og.firstFrame(); f != -1; f = og.nextFrame(f)) {
        if (w.currentPose[f].topRows<3>() == og.getFramePose(f).topRows<3>())
            continue;
        og.notifyFrameChanged(f, ObservationGraph::FRAME_POSE);
        // Only the upper three rows are compared and stored, because setUp replaced the last one
        // in the working copy.
        og.framePoseMap()[f].topRows<3>() = w.currentPose[f].topRows<3>();
    }
}

}  // namespace tracking
}  // namespace trelvo
