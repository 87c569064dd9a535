/*
 * Estimates a camera pose from 2D-3D correspondences by drawing triples, solving each for up to
 * four poses and keeping the pose that agrees best with the whole set. init() comes first: it
 * builds the score table and level factors that scorePose() reads, and it resets the camera. The
 * camera has to be in place before addCorrespondence(), which turns the pixel into a viewing ray
 * at once. estimatePose() then reorders the stored correspondences and fills the hypothesis list.
 */
#include "Tracking/SLAM/RansacPoseEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Core>

#include "Common/RandomUtils.h"

namespace trelvo {
namespace tracking {

namespace {

const float SCORE_RANGE = -5.f;
const int SCORE_ENTRIES = 100;
const int MAX_SAMPLE_REDRAWS = 100;

int32_t clampLevel(int32_t level) { return std::min(std::max(level, 0), RansacPoseEstimator::NUM_LEVELS - 1); }

}  // namespace

// The range is negative, so step and inverseStep are negative too, and a negative exponent times
// inverseStep gives a positive index. With -5 and 100 entries the step is -0.05, inverseStep is
// -20, and entry 20 holds exp(-1), about 0.368.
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
        // Gaussian exponent factor per pyramid level; the variance grows by 2.25, the square of
        // 1.5, per level. Sigma 2 gives -0.125 on level 0 and about -0.056 on level 1. Sigma must
        // not be zero.
        levelFactor[l] = -0.5f / (sigmaSquared * levelScale);
        levelScale *= 2.25f;
    }
    camera = MobileCamera();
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
    if (camera.getCameraModel()->imageToRay(Eigen::Vector2f(b.imageX, b.imageY), ray)) {
        b.ray[0] = ray.x();
        b.ray[1] = ray.y();
        b.ray[2] = ray.z();
    }
    correspondences.push_back(b);
}

// Sums a Gaussian weight per correspondence, so each adds at most 1 and a higher score is better.
// Points that do not project into the image add nothing.
float RansacPoseEstimator::scorePose(const float* pose) const {
    float p[12];
    std::memcpy(p, pose, sizeof(p));
    const ICameraModel* model = camera.getCameraModel();
    const PinholeCameraModel* pinhole =
        model->getType() == PinholeCameraModel::TYPE_PINHOLE ? dynamic_cast<const PinholeCameraModel*>(model) : nullptr;
    const float limit = float(scoreTable.values.size());
    float score = 0.f;
    for (const BearingCorrespondence& c : correspondences) {
        float u, v;
        if (pinhole) {
            // The pinhole projection inlined: the same operations as
            // projectWithPose and the model's image test.
            const float z = p[8] * c.X + p[9] * c.Y + p[10] * c.Z + p[11];
            // Visible points have negative z in the camera frame; this also keeps the division
            // below away from zero.
            if (z > -1e-6f) continue;
            const float x = p[0] * c.X + p[1] * c.Y + p[2] * c.Z + p[3];
            const float y = p[4] * c.X + p[5] * c.Y + p[6] * c.Z + p[7];
            const float w = 1.0f / z;
            u = pinhole->fx * x * w + pinhole->cx;
            v = pinhole->fy * y * w + pinhole->cy;
            if (!(u > -0.5f && v > -0.5f && u < float(pinhole->width - 0.5) && v < float(pinhole->height - 0.5)))
                continue;
        } else {
            if (!camera.projectWithPose(&u, &v, &c.X, &c.Y, &c.Z, p)) continue;
            if (!model->isInImage(Eigen::Vector2f(u, v))) continue;
        }
        const float dx = u - c.imageX, dy = v - c.imageY;
        const float a = (dx * dx + dy * dy) * levelFactor[clampLevel(c.level)];
        // Adding 0.5 rounds to the nearest entry. A 2 pixel error with factor -0.125 gives a =
        // -0.5 and index 10.5, so entry 10, about 0.607.
        const float index = a * scoreTable.inverseStep + 0.5f;
        // Also false for a NaN: a non-finite residual scores 0.
        if (!(index >= 0.f && index < limit)) continue;
        score += scoreTable.values[size_t(int64_t(index))];
    }
    return score;
}

// Returns 0 and leaves pose untouched when it finds no result; otherwise pose receives 16 values,
// the last four being 0, 0, 0, 1.
float RansacPoseEstimator::estimatePose(float* pose) {
    const int32_t n = int32_t(correspondences.size());
    if (n < 3 || iterations <= 0) return 0.f;
    // Samples come from the front of the list, so the correspondences with the lowest weights are
    // drawn first and most often.
    std::sort(correspondences.begin(), correspondences.end(),
              [](const BearingCorrespondence& a, const BearingCorrespondence& b) { return a.weight < b.weight; });
    hypotheses.clear();
    float pool = 3.f;
    const float increment = float(n) / float(iterations);
    for (int32_t it = 0; it < iterations; ++it) {
        // The pool grows until it covers the whole list. With 100 correspondences and 50
        // iterations it grows by 2: the first draw picks from 5, the second from 7.
        pool = pool + increment;
        if (pool > float(n)) pool = float(n);
        const int32_t m = int32_t(pool);
        int idx[3];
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
            // Solutions with exactly the same z translation count as one pose and are scored once.
            for (int s = 0; s < seen; ++s) duplicate = duplicate || seenTz[s] == tz;
            seenTz[seen++] = tz;
            if (duplicate) continue;
            const float score = scorePose(solution);
            if (!haveBest || score > best.score) {
                best.score = score;
                std::memcpy(best.pose, solution, sizeof(solution));
                haveBest = true;
            }
        }
        if (haveBest) hypotheses.push_back(best);
    }
    if (int32_t(hypotheses.size()) < MIN_HYPOTHESES) return 0.f;
    const auto top = std::max_element(hypotheses.begin(), hypotheses.end(),
                                      [](const PoseHypothesis& a, const PoseHypothesis& b) { return a.score < b.score; });
    std::memcpy(pose, top->pose, sizeof(top->pose));
    pose[12] = pose[13] = pose[14] = 0.f;
    pose[15] = 1.f;
    return top->score;
}

}  // namespace tracking
}  // namespace trelvo
