/*
 * Estimates a camera pose from 2D-3D correspondences by solving random triples and scoring each
 * solution against the whole list. Correspondences are sorted by weight, and triples come from a
 * prefix that grows with the iterations, so low weights are tried first. A score sums Gaussian
 * terms of the reprojection error, read from a table instead of calling exp. For pinhole cameras
 * the list is first laid out as flat arrays, rebuilt after a change to the list or to the settings
 * made by init(). The order is init(), camera setup, addCorrespondence(), then estimatePose().
 */
#include "Tracking/SLAM/PointTracking/RansacPoseEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Core>

#include "Common/Math/RandomUtils.h"
#include "TrelvoVisionLib/VisionCpu.h"

namespace trelvo {
namespace tracking {

namespace {

// Exponents run from 0 to -5 in 100 steps of -0.05; a residual beyond the range scores 0.
const float SCORE_RANGE = -5.f;
const int SCORE_ENTRIES = 100;
const int MAX_SAMPLE_REDRAWS = 100;

int32_t clampLevel(int32_t level) { return std::min(std::max(level, 0), RansacPoseEstimator::NUM_LEVELS - 1); }

// Table index per correspondence, or 'none' for a term that adds nothing.
// Kept free of branches so that the compiler vectorises it.
inline __attribute__((always_inline)) void pinholeTableIndicesBody(
    const float* p, const PinholeCameraModel& pinhole, size_t n, const float* X, const float* Y, const float* Z,
    const float* ox, const float* oy, const float* factor, float inverseStep, float limit, int32_t none,
    int32_t* idx) {
    const float fx = pinhole.fx, fy = pinhole.fy, cx = pinhole.cx, cy = pinhole.cy;
    const float maxU = float(pinhole.width - 0.5), maxV = float(pinhole.height - 0.5);
    for (size_t i = 0; i < n; ++i) {
        // The pose is a row-major 3 x 4 matrix with its translation at 3, 7 and 11.
        const float z = p[8] * X[i] + p[9] * Y[i] + p[10] * Z[i] + p[11];
        const float x = p[0] * X[i] + p[1] * Y[i] + p[2] * Z[i] + p[3];
        const float y = p[4] * X[i] + p[5] * Y[i] + p[6] * Z[i] + p[7];
        const float w = 1.0f / z;
        const float u = fx * x * w + cx;
        const float v = fy * y * w + cy;
        const float dx = u - ox[i], dy = v - oy[i];
        // factor and inverseStep are both negative, so the index is not, and 0.5 rounds to the
        // nearest entry. With sigma 2 at level 0 the factor is -0.125; an error of (3, 1) pixels
        // gives 10 * -0.125 * -20 + 0.5 = 25.5, entry 25, which holds exp(-1.25).
        const float index = (dx * dx + dy * dy) * factor[i] * inverseStep + 0.5f;
        // Visible points have negative z. The single & evaluates every test without branching, and
        // a NaN pixel or index fails its comparisons.
        const bool counts = !(z > -1e-6f) & (u > -0.5f) & (v > -0.5f) & (u < maxU) & (v < maxV) & (index >= 0.f) &
                            (index < limit);
        // The 0 is selected before the cast because converting a NaN or an out-of-range float to
        // int is undefined.
        const int32_t truncated = int32_t(counts ? index : 0.f);
        idx[i] = counts ? truncated : none;
    }
}

// The same loop built twice, plain and for AVX2, chosen once at run time (no
// ifunc resolver: sanitizer runtimes cannot start under one).
#define TRELVO_PINHOLE_INDEX_ARGS                                                                                  \
    const float *p, const PinholeCameraModel &pinhole, size_t n, const float *X, const float *Y, const float *Z, \
        const float *ox, const float *oy, const float *factor, float inverseStep, float limit, int32_t none,    \
        int32_t *idx
// The body is always inlined, so it is compiled separately inside each wrapper under that
// wrapper's attributes.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void pinholeTableIndicesPlain(
    TRELVO_PINHOLE_INDEX_ARGS) {
    pinholeTableIndicesBody(p, pinhole, n, X, Y, Z, ox, oy, factor, inverseStep, limit, none, idx);
}

// Call only after cpuHasAvx2() returned true; a CPU without AVX2 stops on an illegal instruction.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"), target("avx2"))) void
pinholeTableIndicesAvx2(TRELVO_PINHOLE_INDEX_ARGS) {
    pinholeTableIndicesBody(p, pinhole, n, X, Y, Z, ox, oy, factor, inverseStep, limit, none, idx);
}

void pinholeTableIndices(TRELVO_PINHOLE_INDEX_ARGS) {
    if (vision::cpuHasAvx2())
        pinholeTableIndicesAvx2(p, pinhole, n, X, Y, Z, ox, oy, factor, inverseStep, limit, none, idx);
    else
        pinholeTableIndicesPlain(p, pinhole, n, X, Y, Z, ox, oy, factor, inverseStep, limit, none, idx);
}
#undef TRELVO_PINHOLE_INDEX_ARGS

}  // namespace

// Entry i holds exp(i * step). A range of -5 with 100 entries gives step -0.05, a first value of 1
// and a last of exp(-4.95), about 0.007. Both arguments must be nonzero, since step is inverted,
// and count must be positive.
void ScoreTable::build(float tableRange, int count) {
    range = tableRange;
    step = tableRange / float(count);
    inverseStep = 1.f / step;
    values.resize(size_t(count));
    float x = 0.f;
    for (int i = 0; i < count; ++i) {
        values[size_t(i)] = float(std::exp(double(x)));
        x = x + step;
    }
}

RansacPoseEstimator::RansacPoseEstimator() : iterations(0), sigmaSquared(0.f), levelFactor{0.f, 0.f, 0.f, 0.f} {}

void RansacPoseEstimator::init(int32_t newIterations, float sigma) {
    iterations = newIterations;
    sigmaSquared = sigma * sigma;
    scoreTable.build(SCORE_RANGE, SCORE_ENTRIES);
    float levelScale = 1.f;
    for (int32_t l = 0; l < NUM_LEVELS; ++l) {
        // The factor of a Gaussian exponent, -d2 / (2 * sigma^2), with sigma growing by 1.5 per
        // level: sigma 2 gives -0.125 at level 0 and about -0.056 at level 1. A sigma of 0 would
        // divide by zero.
        levelFactor[l] = -0.5f / (sigmaSquared * levelScale);
        levelScale *= 2.25f;
    }
    // Resets the camera, so its model must be set up after this call and before correspondences
    // are added, as their rays are computed on arrival.
    camera = MobileCamera();
    m_prepared = false;
}

float RansacPoseEstimator::getLevelFactor(int32_t level) const { return levelFactor[clampLevel(level)]; }

void RansacPoseEstimator::addCorrespondence(const ICorrespondence& c) {
    BearingCorrespondence b;
    b.imageX = c.getImageX();
    b.imageY = c.getImageY();
    b.X = c.getX();
    b.Y = c.getY();
    b.Z = c.getZ();
    b.weight = c.getWeight();
    b.level = c.getLevel();
    Eigen::Vector3f ray(0.f, 0.f, 0.f);
    // Without a ray the correspondence is still stored; scoring needs only its pixel, 3D point and
    // level.
    if (camera.getCameraModel()->imageToRay(Eigen::Vector2f(b.imageX, b.imageY), ray)) {
        b.ray[0] = ray.x();
        b.ray[1] = ray.y();
        b.ray[2] = ray.z();
    }
    correspondences.push_back(b);
    m_prepared = false;
}

// Lays the list out by component, all X, then all Y, then all Z, so that the index loop reads
// consecutive floats: with 4 entries, Y starts at 4 and Z at 8. It fills members from a const
// method, so two threads must not score with one estimator.
void RansacPoseEstimator::prepareScoring() const {
    const size_t n = correspondences.size();
    m_points.resize(3 * n);
    m_observed.resize(2 * n);
    m_factors.resize(n);
    m_indices.resize(n);
    m_terms.resize(n + 1);
    for (size_t i = 0; i < n; ++i) {
        const BearingCorrespondence& c = correspondences[i];
        m_points[i] = c.X;
        m_points[n + i] = c.Y;
        m_points[2 * n + i] = c.Z;
        m_observed[i] = c.imageX;
        m_observed[n + i] = c.imageY;
        m_factors[i] = levelFactor[clampLevel(c.level)];
    }
    // One zero past the table for every term that adds nothing.
    m_paddedValues = scoreTable.values;
    // The entry that the index 'none' (the table size) selects.
    m_paddedValues.push_back(0.f);
    m_prepared = true;
}

float RansacPoseEstimator::scorePose(const float* pose) const {
    float p[12];
    std::memcpy(p, pose, sizeof(p));
    const ICameraModel* model = camera.getCameraModel();
    const PinholeCameraModel* pinhole =
        model->getType() == PinholeCameraModel::TYPE_PINHOLE ? dynamic_cast<const PinholeCameraModel*>(model) : nullptr;
    const float limit = float(scoreTable.values.size());
    // Other camera models take the general path through projectWithPose(), one correspondence at a
    // time.
    if (!pinhole) {
        float score = 0.f;
        for (const BearingCorrespondence& c : correspondences) {
            float u, v;
            if (!camera.projectWithPose(&u, &v, &c.X, &c.Y, &c.Z, p)) continue;
            if (!model->isInImage(Eigen::Vector2f(u, v))) continue;
            const float dx = u - c.imageX, dy = v - c.imageY;
            const float a = (dx * dx + dy * dy) * levelFactor[clampLevel(c.level)];
            const float index = a * scoreTable.inverseStep + 0.5f;
            // Also false for a NaN: a non-finite residual scores 0.
            if (!(index >= 0.f && index < limit)) continue;
            score += scoreTable.values[size_t(int64_t(index))];
        }
        return score;
    }
    if (!m_prepared) prepareScoring();
    // The pinhole projection inlined (the operations of projectWithPose and
    // the model's image test), without branches so that it vectorises; the
    // terms are then summed in list order.
    const size_t n = correspondences.size();
    const float* X = m_points.data();
    const float* Y = X + n;
    const float* Z = Y + n;
    const float* ox = m_observed.data();
    const float* oy = ox + n;
    const float* factor = m_factors.data();
    int32_t* idx = m_indices.data();
    const int32_t none = int32_t(scoreTable.values.size());
    pinholeTableIndices(p, *pinhole, n, X, Y, Z, ox, oy, factor, scoreTable.inverseStep, limit, none, idx);
    // Terms that add nothing are dropped (adding 0 changes no sum), the rest
    // summed in list order.
    const float* values = m_paddedValues.data();
    float* terms = m_terms.data();
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        // Every term is written, but k advances only past those that count, so the next write
        // replaces a dropped one: indices 3, none, 7 leave two terms, those of entries 3 and 7.
        terms[k] = values[idx[i]];
        k += idx[i] != none ? 1 : 0;
    }
    float score = 0.f;
    for (size_t i = 0; i < k; ++i) score += terms[i];
    return score;
}

// Returns 0 and leaves pose untouched with fewer than 3 correspondences, no iterations, a failed
// draw or too few hypotheses.
float RansacPoseEstimator::estimatePose(float* pose) {
    const int32_t n = int32_t(correspondences.size());
    if (n < 3 || iterations <= 0) return 0.f;
    std::sort(correspondences.begin(), correspondences.end(),
              [](const BearingCorrespondence& a, const BearingCorrespondence& b) { return a.weight < b.weight; });
    // Sorting reorders the list, and the flat arrays must follow its order.
    m_prepared = false;
    hypotheses.clear();
    float pool = 3.f;
    const float increment = float(n) / float(iterations);
    for (int32_t it = 0; it < iterations; ++it) {
        // The prefix grows evenly up to the whole list: 100 correspondences and 50 iterations give
        // 5, 7, 9 and so on, capped at 100 in the last iteration.
        pool = pool + increment;
        if (pool > float(n)) pool = float(n);
        const int32_t m = int32_t(pool);
        int idx[3];
        // A failed draw ends the whole estimate, not just this iteration.
        if (!sampleDistinctIndices(m, 3, idx, MAX_SAMPLE_REDRAWS)) return 0.f;
        float bearings[9], points[9];
        for (int k = 0; k < 3; ++k) {
            const BearingCorrespondence& c = correspondences[size_t(idx[k])];
            std::memcpy(bearings + 3 * k, c.ray, sizeof(c.ray));
            points[3 * k] = c.X;
            points[3 * k + 1] = c.Y;
            points[3 * k + 2] = c.Z;
        }
        if (solver.computePoses(bearings, points) != 0) continue;
        PoseHypothesis best;
        bool haveBest = false;
        float seenTz[4];
        int seen = 0;
        for (int k = 1; k <= 4; ++k) {
            float solution[12];
            if (!solver.getSolution(k, solution)) continue;
            const float tz = solution[11];
            bool duplicate = false;
            // Solutions are taken as equal when their z translations match exactly, which saves
            // scoring the same pose over the full list again.
            for (int s = 0; s < seen; ++s) duplicate = duplicate || seenTz[s] == tz;
            seenTz[seen++] = tz;
            if (duplicate) continue;
            const float score = scorePose(solution);
            // haveBest lets the first solution in even when its score is 0.
            if (!haveBest || score > best.score) {
                best.score = score;
                std::memcpy(best.pose, solution, sizeof(solution));
                haveBest = true;
            }
        }
        if (haveBest) hypotheses.push_back(best);
    }
    // Each iteration adds at most one hypothesis, so fewer iterations than MIN_HYPOTHESES can
    // never succeed.
    if (int32_t(hypotheses.size()) < MIN_HYPOTHESES) return 0.f;
    // Of equal scores the earliest hypothesis wins, the one drawn from the smaller prefix.
    const auto top = std::max_element(hypotheses.begin(), hypotheses.end(),
                                      [](const PoseHypothesis& a, const PoseHypothesis& b) { return a.score < b.score; });
    std::memcpy(pose, top->pose, sizeof(top->pose));
    // Completes the row-major 4 x 4 matrix, so the caller must provide room for 16 floats.
    pose[12] = pose[13] = pose[14] = 0.f;
    pose[15] = 1.f;
    return top->score;
}

}  // namespace tracking
}  // namespace trelvo
