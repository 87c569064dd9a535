/*
 * Fits a camera pose to the edges of an image by alternating an edge search with a pose
 * optimisation. Each pass of snap samples control points from the line model at the current pose,
 * searches the image near them, loads the matches into the estimator and lets an optimiser chosen
 * by method and degrees of freedom move the pose. The passes share the members current, its
 * inverse and previous, so these must be updated together before the next sampling. The setters
 * store settings or replace the estimator and weight functions that the next snap uses. After the
 * loop the residual median and the optional debug drawings are produced from the final state.
 */
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/System/Logging.h"
#include "Tracking/EdgeBased/Pose/PoseUpdate.h"
#include "Tracking/EdgeBased/Snapping/SnappingOptions.h"
#include "Tracking/Framework/TrackingHelpers.h"

namespace trelvo {
namespace tracking {

namespace {

const int32_t ESTIMATOR_CAPACITY = 250;
// Pixels: a shorter search between two model lines cannot tell them apart.
const float MIN_AMBIGUOUS_RANGE = 3.f;

// The caller owns the result; an unknown method gives null. Methods 2 to 7 become modes 0 to 5 of
// the line estimator, so method 5 is mode 3. snap separates the same two groups with
// optimizationMethod <= 1, so the numbering has to change in both places.
CorrespondenceCostEstimator* createEstimator(int32_t method) {
    if (method == 0) return new CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine(ESTIMATOR_CAPACITY);
    if (method == 1) return new CorrespondenceCostEstimatorSingle3dMultiple2dPntToLineBDir(ESTIMATOR_CAPACITY);
    if (method >= 2 && method <= 7)
        return new CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane(ESTIMATOR_CAPACITY, method - 2);
    return nullptr;
}

IWeightFunction* createWeightFunction(int32_t kind) {
    switch (kind) {
    case 0: return new RobustWeightFunction();
    case 1: return new L2WeightFunction();
    case 2: return new HuberWeightFunction();
    case 3: return new CauchyWeightFunction();
    default: return nullptr;
    }
}

// Boxes of the octree nodes that overlap the box, root first.
void collectOctreeBoxes(const scene::OctreeNode* node, const scene::BoundingBox& box,
                        std::vector<scene::BoundingBox>& out) {
    if (!node) return;
    const scene::BoundingBox& b = node->getBoundingBox();
    // One separated axis is enough to drop a node with its whole subtree. The comparisons are
    // strict, so boxes that merely touch count as overlapping: a node spanning 1 to 2 is kept for
    // a box spanning 0 to 1.
    for (int i = 0; i < 3; ++i)
        if (b.maxCorner[i] < box.minCorner[i] || b.minCorner[i] > box.maxCorner[i]) return;
    out.push_back(b);
    for (int i = 0; i < 8; ++i) collectOctreeBoxes(node->getChild(i).get(), box, out);
}

}  // namespace

EdgeBasedSnapping::EdgeBasedSnapping() : estimator(createEstimator(0)) {
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so all three poses start as the
    // identity.
    for (int i = 0; i < 16; ++i) current[i] = currentInverse[i] = previous[i] = (i % 5 == 0) ? 1.f : 0.f;
    optimizer4.setRotationAxis(axis);
}

EdgeBasedSnapping::~EdgeBasedSnapping() = default;

void EdgeBasedSnapping::setCamera(const MobileCamera& camera) {
    focalLength = camera.getFx();
    sampler.setCamera(camera);
    search.setCamera(camera);
}

void EdgeBasedSnapping::setSearchRangeLimits(const FloatRangePtr& pixel, const FloatRangePtr& imageSize,
                                             const FloatRangePtr& absolute) {
    sampler.setSearchRangeLimits(pixel, imageSize, absolute);
}

// An unknown method leaves both the estimator and the stored number as they were, so the two stay
// in step. snap passes the estimator to the optimiser again on every pass, which is how a
// replacement reaches it.
void EdgeBasedSnapping::setOptimizationMethod(int32_t method) {
    CorrespondenceCostEstimator* created = createEstimator(method);
    if (!created) return;
    estimator.reset(created);
    optimizationMethod = method;
}

// Each optimiser gets its own instance, and the prototype is destroyed on return. An unknown kind
// is logged and the present functions stay. snap applies the initial cut-offs to the new instances
// before its first pass.
void EdgeBasedSnapping::setWeightingFunction(int32_t kind) {
    std::unique_ptr<IWeightFunction> prototype(createWeightFunction(kind));
    if (!prototype) {
        logError("ERROR: Unknown weighting function '%i'", kind);
        return;
    }
    optimizer6.setWeightFunction(prototype->createNew());
    optimizer4.setWeightFunction(prototype->createNew());
    optimizerLine.setWeightFunction(prototype->createNew());
    weightingMethod = kind;
}

void EdgeBasedSnapping::setNormalLength(float length) {
    if (length < 0.f) {
        logWarning("Normal length set to a value smaller than 0. Set to an absolute scale or 0 to ignore. Value: %f",
                   double(length));
        normalLength = 0.f;
        return;
    }
    normalLength = length;
}

// Each argument has values that mean "leave unchanged": a median cut-off outside the open range 0
// to 2, or a negative maximum. The setters use this to alter one without the other, for example
// (x, -1) for the median and (0, x) for the maximum.
void EdgeBasedSnapping::applyCutOffs(float medianCutOff, float maxCutOff) {
    for (IWeightFunction* w :
         {optimizer6.getWeightFunction(), optimizer4.getWeightFunction(), optimizerLine.getWeightFunction()}) {
        if (!w) continue;
        if (medianCutOff > 0.f && medianCutOff < 2.f) w->medianCutOff = medianCutOff;
        if (maxCutOff >= 0.f) w->maxCutOff = maxCutOff;
    }
}

void EdgeBasedSnapping::setMedianCutOffInitial(float x) {
    // The negated test also rejects NaN, which a plain comparison with the two limits would let
    // through.
    if (!(x > 0.f && x < 2.f)) return;
    medianCutOffInitial = x;
    applyCutOffs(x, -1.f);
}

// The value reaches the weight functions at once, but snap starts by applying the initial one and
// returns to this only when it enters the refinement stage.
void EdgeBasedSnapping::setMedianCutOffRefinement(float x) {
    if (!(x > 0.f && x < 2.f)) return;
    medianCutOffRefinement = x;
    applyCutOffs(x, -1.f);
}

void EdgeBasedSnapping::setMaxCutOffInitial(float x) {
    maxCutOffInitial = x;
    applyCutOffs(0.f, x);
}

void EdgeBasedSnapping::setMaxCutOffRefinement(float x) {
    maxCutOffRefinement = x;
    applyCutOffs(0.f, x);
}

// Evaluates the estimator's matches at the final pose, so the result describes the pose that is
// returned. It stays 0 when there are too few edges or no residual rows.
void EdgeBasedSnapping::updateResidualMedian() {
    residualMedian = 0.f;
    if (!foundEnoughEdges()) return;
    float* residuals = nullptr;
    estimator->computeCost(current, &residuals);
    const int32_t rows = estimator->getResidualCount();
    const int32_t dimension = estimator->getResidualDimension();
    if (!residuals || rows <= 0 || dimension <= 0) return;
    residualLengths.resize(size_t(rows));
    for (int32_t r = 0; r < rows; ++r) {
        float sum = 0.f;
        for (int32_t d = 0; d < dimension; ++d) sum += residuals[r * dimension + d] * residuals[r * dimension + d];
        residualLengths[size_t(r)] = std::sqrt(sum);
    }
    // nth_element orders only as far as needed to place the middle value. For an even count this
    // is the upper of the two middle ones: lengths 1, 2, 3, 4 give index 2, hence 3.
    const auto middle = residualLengths.begin() + rows / 2;
    std::nth_element(residualLengths.begin(), middle, residualLengths.end());
    // Residuals are in normalised camera units.
    residualMedian = *middle * std::fabs(focalLength);
}

void EdgeBasedSnapping::snap(const graphics::const_Image& image, math::FMatrix& pose, bool fourDoF,
                             const int32_t* debugFlags, VisualizationLines* debugLines) {
    // A pose of unsuitable shape is returned untouched, and the counters and flags of the previous
    // call remain.
    if (pose.rows < 3 || pose.cols != 4) return;
    for (int i = 0; i < 16; ++i) current[i] = (i % 5 == 0) ? 1.f : 0.f;
    std::memcpy(current, pose.data, size_t(pose.rows) * 4 * sizeof(float));
    // The last row is forced to 0 0 0 1 because the rigid inverse relies on it, whether the
    // caller's matrix has this row or not.
    current[12] = current[13] = current[14] = 0.f;
    current[15] = 1.f;
    // The sampler needs the camera centre in model coordinates: the full
    // rigid inverse, not the rotation alone.
    invertRigidPose(current, currentInverse);
    float start[16];
    std::memcpy(start, current, sizeof(start));
    std::memcpy(previous, current, sizeof(previous));
    const float cosMax = std::fabs(std::cos(degeneratePoseAngle));

    // The third rotation column is the model's z axis in camera coordinates. It is taken once from
    // the start pose and serves the four-degree optimiser for the whole call.
    axis[0] = current[2];
    axis[1] = current[6];
    axis[2] = current[10];
    const float axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (axisLength > 0.f)
        for (float& a : axis) a /= axisLength;
    optimizer4.setRotationAxis(axis);

    // An earlier call may have ended in the refinement stage and left its cut-offs in the weight
    // functions.
    applyCutOffs(medianCutOffInitial, maxCutOffInitial);
    const float rememberedThreshold = gradientThreshold;
    // A refinement median of 1, a maximum of 0 and an equal gradient threshold together mean that
    // there is no second stage.
    const bool twoStage = medianCutOffRefinement != 1.f || maxCutOffRefinement != 0.f ||
                          gradientThreshold != gradientThresholdRefinement;
    bool refining = false;
    passes = 0;
    degenerate = false;
    bool finished = false;
    while (!finished && maxIterations > 0) {
        // Without a set length, an eighth of width plus height is used: 640 x 480 gives 140.
        const float L = normalLength > 0.f ? normalLength : float(image.getWidth() + image.getHeight()) * 0.125f;
        const int32_t sampled =
            sampler.sampleWithStoredSettings(current, currentInverse, float(image.getHeight()), L);
        // Points that could take the edge of a neighbouring model line
        // search only up to halfway to it.
        ambiguousCount = 0;
        if (ambiguityTest && sampled > 0)
            ambiguousCount = ambiguous.limit(sampler.getControlPoints(), angleThreshold, MIN_AMBIGUOUS_RANGE) +
                             ambiguous.getShortenedCount();
        const int32_t found =
            sampler.getSampledCount() > 0 && sampled > 0
                ? search.searchEdges(image, sampler.getControlPoints(), gradientThreshold, angleThreshold,
                                     candidatesPerPoint)
                : 0;
        correspondences = found;
        // The pose of the last completed pass is kept; on the first pass that is the input pose.
        if (found < MIN_CORRESPONDENCES) break;
        estimator->setData(search.getModelPoints(), search.getCandidates(), found);
        estimator->setCandidateCounts(0, search.getCandidateCounts());
        // The qualities are a second base class unrelated to the estimator's own, so only a
        // dynamic cast can reach them. They must come from the same search as the points and
        // candidates, since they are matched by index.
        if (auto* withQualities = dynamic_cast<CorrespondenceQualities<Point3DQuality, Point2DQuality>*>(estimator.get()))
            withQualities->setQualities(search.getPointQualities(), search.getCandidateGradients());
        if (optimizationMethod <= 1) {
            if (fourDoF) {
                optimizer4.setCostEstimator(estimator.get());
                optimizer4.setPose(current);
                optimizer4.optimize(10, 0.f, minUpdateNorm);
                optimizer4.getPose(current);
            } else {
                optimizer6.setCostEstimator(estimator.get());
                optimizer6.setPose(current);
                optimizer6.optimize(10, 0.f, minUpdateNorm);
                optimizer6.getPose(current);
            }
        } else {
            optimizerLine.setCostEstimator(estimator.get());
            optimizerLine.setFourDoF(fourDoF ? 1 : 0);
            optimizerLine.setPose(current);
            optimizerLine.optimize(25, 0.f, minUpdateNorm);
            optimizerLine.getPose(current);
        }
        // The first pass skips both tests, so stopping by convergence takes at least two passes.
        if (passes > 0) {
            // Rotation angle from the start: trace(R R0^T).
            float trace = 0.f;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) trace += current[4 * r + c] * start[4 * r + c];
            // A rotation by angle a has trace 1 + 2 cos a. With a limit of 30 degrees cosMax is
            // 0.866; a turn of 40 degrees gives trace 2.532 and cosine 0.766, which is below it
            // and ends the loop as degenerate.
            const float cosAngle = (trace - 1.f) / 2.f;
            if (std::fabs(cosAngle) < cosMax) {
                degenerate = true;
                finished = true;
            } else {
                const float change = sampler.getLineModel().computeMeanReprojectionError(current, previous);
                bool converged = change <= (refining ? refinementConvergenceThreshold : convergenceThreshold);
                // The first convergence only switches to the refinement settings. Clearing
                // converged forces at least one more pass with them, and both stages draw on the
                // same maxIterations.
                if (converged && twoStage && !refining) {
                    applyCutOffs(medianCutOffRefinement, maxCutOffRefinement);
                    gradientThreshold = gradientThresholdRefinement;
                    refining = true;
                    converged = false;
                }
                finished = converged;
            }
        }
        // This has to follow the comparison above, which needs the pose of the pass before.
        std::memcpy(previous, current, sizeof(previous));
        invertRigidPose(current, currentInverse);
        ++passes;
        if (passes >= maxIterations) break;
    }
    // Every way out of the loop passes here, so the refinement threshold does not leak into the
    // next call.
    gradientThreshold = rememberedThreshold;
    updateResidualMedian();

    if (debugLines && debugFlags) {
        const int32_t flags = *debugFlags;
        // Searches again with the control points of the last sampling and the restored threshold,
        // this time to record lines. It comes after the median, which needs the matches of the
        // last pass.
        if (flags & KX_DEBUG_DRAW_SEARCH_LINES)
            search.searchEdges(image, sampler.getControlPoints(), gradientThreshold, angleThreshold,
                               candidatesPerPoint, debugFlags, debugLines);
        if (flags & KX_DEBUG_DRAW_MODEL)
            sampler.getLineModel().visualize(current, *debugLines, Vector4d(255.f, 255.f, 255.f, 255.f));
        if (flags & KX_DEBUG_DRAW_OCTREE_BOXES) {
            const scene::BoundingBox modelBox = sampler.getLineModel().getBoundingBox();
            math::FMatrix P(4, 4);
            P.setFromArray(current);
            for (const auto& model : sampler.getVisibilityTester().getSurfaceModels()) {
                // The type check is what makes the static cast below valid.
                if (!model || model->getType() != scene::OctreeModelType) continue;
                const auto* octreeModel = static_cast<const scene::OctreeModel*>(model.get());
                if (!octreeModel->getOctree()) continue;
                std::vector<scene::BoundingBox> boxes;
                collectOctreeBoxes(octreeModel->getOctree()->getRoot().get(), modelBox, boxes);
                for (const scene::BoundingBox& b : boxes) {
                    BoundingBox drawn;
                    drawn.min = Vector3d(b.minCorner.x(), b.minCorner.y(), b.minCorner.z());
                    drawn.max = Vector3d(b.maxCorner.x(), b.maxCorner.y(), b.maxCorner.z());
                    drawBoundingBox(drawn, sampler.getLineModel().getK4(), P, *debugLines,
                                    Vector4d(255.f, 255.f, 0.f, 255.f));
                }
            }
        }
    }
    // Writes back as many rows as the caller supplied, also after a degenerate or early end;
    // callers have to consult the flags.
    std::memcpy(pose.data, current, size_t(pose.rows) * 4 * sizeof(float));
}

}  // namespace tracking
}  // namespace trelvo
