// The linear-algebra half of the bundle adjuster: per-item normal-equation
// blocks at the current state, and the damped step that eliminates the points
// (Schur complement), solves the reduced pose system and back-substitutes.

#include "Tracking/SLAM/Mapping/BundleAdjuster.h"

#include <Eigen/LU>

#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"

namespace trelvo {
namespace tracking {

namespace {

// Scales the depth part of the blocks; the matching gradient arrives already multiplied by the
// residual code's own copy of this constant, so change both together.
const double kDepthWeight = 50000.0;

using Matrix23d = Eigen::Matrix<double, 2, 3>;
using Matrix26d = Eigen::Matrix<double, 2, 6>;
using Matrix36d = Eigen::Matrix<double, 3, 6>;
using RowVector6d = Eigen::Matrix<double, 1, 6>;

// Derivative of (x/z, y/z) by the camera point.
Matrix23d projectionJacobian(const Eigen::Vector3d& X)
{
    // For X = (1, 2, -2), iz is -0.5 and the rows are (-0.5, 0, -0.25) and (0, -0.5, -0.5).
    const double iz = 1.0 / X.z();
    Matrix23d A;
    A << iz, 0.0, -X.x() * iz * iz, 0.0, iz, -X.y() * iz * iz;
    return A;
}

// Derivative of the camera point by the pose increment (translation, rotation).
Matrix36d incrementJacobian(const Eigen::Vector3d& X)
{
    Matrix36d M;
    // The left three columns are the identity and the right three are w x X differentiated by w,
    // both taken at a zero increment.
    M << 1, 0, 0, 0, X.z(), -X.y(), 0, 1, 0, -X.z(), 0, X.x(), 0, 0, 1, X.y(), -X.x(), 0;
    return M;
}

}  // namespace

// One pass over the enabled references keeps each point's observations
// together in memory: the point block first (its singular test decides
// whether the observations enter the pose blocks), then the observations'
// pose blocks and couplings.
void BundleAdjuster::linearize()
{
    const ObservationGraph& og = m_graph->observationGraph();
    const BipartiteGraph::NodeMap<bool>& fixed = m_graph->fixed();
    Graph::Maps& w = m_graph->work();

    for (int f = og.firstFrame(); f != -1; f = og.nextFrame(f)) {
        w.poseBlock[f].setZero();
        w.poseGradient[f].setZero();
    }
    for (int r = og.firstReference(); r != -1; r = og.nextReference(r)) {
        if (!og.isReferenceEnabled(r))
            continue;
        w.pointBlock[r].setZero();
        w.pointGradient[r].setZero();
    }
    // The blocks are rebuilt without damping, so applyDamping must add the full lambda again.
    appliedDamping = 0.0;

    for (int r = og.firstReference(); r != -1; r = og.nextReference(r)) {
        if (!og.isReferenceEnabled(r))
            continue;
        const bool referenceFree = !fixed[r];
        if (referenceFree) {
            Eigen::Matrix3d& V = w.pointBlock[r];
            Eigen::Vector3d& eps = w.pointGradient[r];
            for (int h = og.firstObservationOf(r); h != -1; h = og.nextObservationOf(h)) {
                const int e = h / 2;
                const Eigen::Vector3d& Xc = w.cameraPoint[e];
                const Eigen::Matrix3d R = w.currentPose[og.observationFrameIndex(h)].topLeftCorner<3, 3>();
                const Matrix23d Jp = projectionJacobian(Xc) * R;
                V.noalias() += levelWeight(og.getObservationLevel(h)) * (Jp.transpose() * Jp);
                eps.noalias() += Jp.transpose() * w.weightedResidual[e];
                if (depthMeasurements && depthOf(h) != 0.0) {
                    // The predicted inverse depth is 1/z, whose derivative by the camera point is
                    // (0, 0, -1/z^2); R transposed turns it into a derivative by the point itself.
                    const Eigen::Vector3d gc(0.0, 0.0, -1.0 / (Xc.z() * Xc.z()));
                    const Eigen::Vector3d g = R.transpose() * gc;
                    V.noalias() += kDepthWeight * (g * g.transpose());
                    eps += w.weightedDepthResidual[e] * g;
                }
            }
            // One observation without depth contributes two rows, so V has rank two at most and
            // its determinant is zero up to rounding; a point with no observations gives zero
            // exactly. The test comes before damping, which would hide the deficiency.
            w.singular[r] = V.determinant() <= singularityThreshold;
            if (w.singular[r])
                continue;
        }

        // Reached for fixed references as well: they add to the pose blocks but get no coupling,
        // so the reduced system treats them as known.
        for (int h = og.firstObservationOf(r); h != -1; h = og.nextObservationOf(h)) {
            const int f = og.observationFrameIndex(h);
            if (fixed[f])
                continue;
            const int e = h / 2;
            Graph::Matrix6d& U = w.poseBlock[f];
            Graph::Vector6d& eps = w.poseGradient[f];
            const Eigen::Vector3d& Xc = w.cameraPoint[e];
            const double wL = levelWeight(og.getObservationLevel(h));
            const Matrix23d A = projectionJacobian(Xc);
            const Matrix26d Jc = A * incrementJacobian(Xc);
            U.noalias() += wL * (Jc.transpose() * Jc);
            eps.noalias() += Jc.transpose() * w.weightedResidual[e];
            const bool hasDepth = depthMeasurements && depthOf(h) != 0.0;
            RowVector6d hd = RowVector6d::Zero();
            Eigen::Vector3d g = Eigen::Vector3d::Zero();
            const Eigen::Matrix3d R = w.currentPose[f].topLeftCorner<3, 3>();
            if (hasDepth) {
                const double iz2 = 1.0 / (Xc.z() * Xc.z());
                // Product of (0, 0, -iz2) and incrementJacobian, whose third row is (0, 0, 1, y,
                // -x, 0).
                hd << 0.0, 0.0, -iz2, -Xc.y() * iz2, Xc.x() * iz2, 0.0;
                g = R.transpose() * Eigen::Vector3d(0.0, 0.0, -iz2);
                U.noalias() += kDepthWeight * (hd.transpose() * hd);
                eps += w.weightedDepthResidual[e] * hd.transpose();
            }
            if (referenceFree) {
                const Matrix23d Jp = A * R;
                Graph::Matrix63d& W = w.coupling[e];
                // Assigned rather than accumulated, so it needs no clearing. Entries with a fixed
                // frame, a fixed reference or a singular point are not refreshed; later steps must
                // skip them by the same tests.
                W.noalias() = (wL * Jc).transpose() * Jp;
                if (hasDepth)
                    W.noalias() += kDepthWeight * (hd.transpose() * g.transpose());
            }
        }
    }
}

void BundleAdjuster::applyDamping(double lambda)
{
    Graph::Maps& w = m_graph->work();
    // Adding only the difference reuses the blocks across tries: going from 1e-4 to 1e-3 adds
    // 9e-4. Each diagonal entry gets the same amount, not one scaled by its size, and a positive
    // lambda gives even a free frame without observations an invertible block.
    const double d = lambda - appliedDamping;
    for (int f : freeFrames)
        w.poseBlock[f].diagonal().array() += d;
    for (int r : freeReferences)
        w.pointBlock[r].diagonal().array() += d;
    appliedDamping = lambda;
}

void BundleAdjuster::invertPointBlocks()
{
    const ObservationGraph& og = m_graph->observationGraph();
    Graph::Maps& w = m_graph->work();
    for (int r : freeReferences) {
        if (w.singular[r])
            continue;
        const Eigen::Matrix3d& V = w.pointBlock[r];
        // Cofactors over the determinant.
        Eigen::Matrix3d inverse;
        inverse(0, 0) = V(1, 1) * V(2, 2) - V(1, 2) * V(2, 1);
        inverse(0, 1) = V(0, 2) * V(2, 1) - V(0, 1) * V(2, 2);
        inverse(0, 2) = V(0, 1) * V(1, 2) - V(0, 2) * V(1, 1);
        inverse(1, 0) = V(1, 2) * V(2, 0) - V(1, 0) * V(2, 2);
        inverse(1, 1) = V(0, 0) * V(2, 2) - V(0, 2) * V(2, 0);
        inverse(1, 2) = V(0, 2) * V(1, 0) - V(0, 0) * V(1, 2);
        inverse(2, 0) = V(1, 0) * V(2, 1) - V(1, 1) * V(2, 0);
        inverse(2, 1) = V(0, 1) * V(2, 0) - V(0, 0) * V(2, 1);
        inverse(2, 2) = V(0, 0) * V(1, 1) - V(0, 1) * V(1, 0);
        // Expanding along the first row reuses the cofactors just computed. For V = diag(2, 4, 5),
        // inverse(0, 0) is 20, det is 40 and the resulting entry is 0.5.
        const double det = V(0, 0) * inverse(0, 0) + V(0, 1) * inverse(1, 0) + V(0, 2) * inverse(2, 0);
        w.pointBlockInverse[r] = inverse / det;
        // This product depends on the damping through the inverse, so it is redone on every try,
        // unlike coupling.
        for (int h = og.firstObservationOf(r); h != -1; h = og.nextObservationOf(h))
            if (isFree(og.observationFrameIndex(h)))
                w.scaledCoupling[h / 2].noalias() = w.coupling[h / 2] * w.pointBlockInverse[r];
    }
}

// Per point: its free-frame observations are gathered once, then every pair
// adds its Schur term; the right-hand side takes the point's terms in the
// same pass.
void BundleAdjuster::buildReducedSystem()
{
    const ObservationGraph& og = m_graph->observationGraph();
    Graph::Maps& w = m_graph->work();
    reducedMatrix.setZero();
    reducedRhs.setZero();
    for (int r : freeReferences) {
        if (w.singular[r])
            continue;
        // The views point into the work maps and serve this point only; clearing keeps the
        // capacity for the next one.
        pointViews.clear();
        for (int h = og.firstObservationOf(r); h != -1; h = og.nextObservationOf(h)) {
            const int j = og.observationFrameIndex(h);
            if (isFree(j))
                pointViews.push_back(
                    {static_cast<Eigen::Index>(w.freeFrameIndex[j]), &w.coupling[h / 2], &w.scaledCoupling[h / 2]});
        }
        const Eigen::Vector3d& epsB = w.pointGradient[r];
        const std::size_t n = pointViews.size();
        for (std::size_t p = 0; p < n; ++p) {
            const Eigen::Index a = pointViews[p].frame;
            const Graph::Matrix63d& Ye = *pointViews[p].scaledCoupling;
            reducedRhs.segment<6>(6 * a).noalias() -= Ye * epsB;
            // The matrix is symmetric, so each unordered pair is visited once: three observations
            // give six terms.
            for (std::size_t q = p; q < n; ++q) {
                const Eigen::Index b = pointViews[q].frame;
                const Graph::Matrix63d& Wh = *pointViews[q].coupling;
                Graph::Matrix6d term;
                // Only the upper triangle gets the off-diagonal blocks, as the factorization reads
                // nothing else. With a = 2 and b = 0 the block goes to row 0, column 12 with the
                // factors exchanged, which is the transpose of the other form because the inverse
                // point block is symmetric.
                if (b < a) {
                    term.noalias() = Wh * Ye.transpose();
                    reducedMatrix.block<6, 6>(6 * b, 6 * a) -= term;
                } else {
                    term.noalias() = Ye * Wh.transpose();
                    reducedMatrix.block<6, 6>(6 * a, 6 * b) -= term;
                }
            }
        }
    }
    // The loop above only subtracted; the damped pose blocks and gradients are added here, so a
    // frame seen only through fixed references still gets its full equations.
    for (int f : freeFrames) {
        const Eigen::Index a = w.freeFrameIndex[f];
        reducedMatrix.block<6, 6>(6 * a, 6 * a) += w.poseBlock[f];
        reducedRhs.segment<6>(6 * a) += w.poseGradient[f];
    }
}

void BundleAdjuster::solveReducedSystem()
{
    Graph::Maps& w = m_graph->work();
    // With every frame fixed, backSubstitute sums no pose terms and each point is solved alone.
    if (freeFrames.empty())
        return;
    factorization.compute(reducedMatrix);
    reducedRhs = factorization.solve(reducedRhs);
    for (int f : freeFrames)
        w.poseStep[f] = reducedRhs.segment<6>(6 * static_cast<Eigen::Index>(w.freeFrameIndex[f]));
}

void BundleAdjuster::backSubstitute()
{
    const ObservationGraph& og = m_graph->observationGraph();
    Graph::Maps& w = m_graph->work();
    for (int r : freeReferences) {
        if (w.singular[r])
            continue;
        Eigen::Vector3d s = Eigen::Vector3d::Zero();
        for (int h = og.firstObservationOf(r); h != -1; h = og.nextObservationOf(h)) {
            const int j = og.observationFrameIndex(h);
            if (isFree(j))
                s.noalias() += w.coupling[h / 2].transpose() * w.poseStep[j];
        }
        // Solves V * step = gradient - sum of W^T * poseStep for one point, so the pose steps must
        // come from the same try.
        w.pointStep[r] = w.pointBlockInverse[r] * (w.pointGradient[r] - s);
    }
}

}  // namespace tracking
}  // namespace trelvo
