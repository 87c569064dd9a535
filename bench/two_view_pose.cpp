// Relative pose of two views from 200 correspondences (the second camera
// turned by 5 degrees about y and moved sideways, depths 3 to 8, 30 %
// outliers, 0.5 pixel noise on the inliers): the five-point RANSAC of the
// SLAM initialisation (symmetric epipolar error below 2 squared pixels)
// paired with OpenCV's findEssentialMat (RANSAC, 1 pixel, same iteration
// cap) followed by recoverPose, on the same correspondences. Each iteration
// solves one of 16 seeded scenes. Counters (means over the solved scenes):
// rotation error and translation direction error in degrees, inlier recall
// (true inliers kept / true inliers) and failures. Single-threaded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Features/FeatureMatcher.h"
#include "Tracking/SLAM/Initialization/TwoViewInitializer.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

constexpr int kScenes = 16;
constexpr int kPoints = 200;
constexpr float kFocal = 500.0f;
constexpr float kPi = 3.14159265358979f;

// X_cur = R X_ref + t for a camera looking along -z (v counted upwards).
struct TwoViewScene {
    Eigen::Matrix3f R;
    Eigen::Vector3f t;
    // Pair k occupies the four floats from index 4 * k, so 200 pairs give 800 floats; inlier[k]
    // belongs to the same pair.
    std::vector<float> pixels;  // ur, vr, uc, vc per pair
    std::vector<bool> inlier;
};

TwoViewScene makeScene(uint32_t seed)
{
    // Rejection sampling: a reference pixel and a depth are drawn, lifted to 3D, moved by R and t
    // and projected again, until kPoints pairs are accepted. Rejected draws still advance rng, so
    // adding or reordering a draw changes the rest of the scene.
    TwoViewScene s;
    std::mt19937 rng(seed);
    s.R = Eigen::AngleAxisf(5.0f * kPi / 180.0f, Eigen::Vector3f::UnitY()).toRotationMatrix();
    s.t = Eigen::Vector3f(-1.0f, 0.05f * (seed % 3), 0.0f);
    std::uniform_real_distribution<float> u(0.0f, 640.0f), v(0.0f, 480.0f), depth(3.0f, 8.0f);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    const int outliers = kPoints * 3 / 10;
    while (static_cast<int>(s.inlier.size()) < kPoints) {
        const float ur = u(rng), vr = v(rng), d = depth(rng);
        // Inverts the projection used below for the current view: with ur = 420 and d = 5, x is -5
        // * 100 / -500 = 1, and -500 * 1 / -5 + 320 gives 420 again.
        const Eigen::Vector3f xr(-d * (ur - 320.0f) / -kFocal, -d * (vr - 240.0f) / -kFocal, -d);
        const Eigen::Vector3f xc = s.R * xr + s.t;
        // Visible points have negative z, so this drops points behind the camera or nearer than
        // 0.1 and keeps the divisions below away from zero.
        if (xc.z() > -0.1f)
            continue;
        float uc = -kFocal * xc.x() / xc.z() + 320.0f + noise(rng);
        float vc = -kFocal * xc.y() / xc.z() + 240.0f + noise(rng);
        if (uc < 0 || uc >= 640 || vc < 0 || vc >= 480)
            continue;
        // The first 60 accepted pairs become outliers. They pass the same visibility test first;
        // the replacement pixel is drawn from the image range and so is not tested again.
        const bool outlier = static_cast<int>(s.inlier.size()) < outliers;
        if (outlier) {
            uc = u(rng);
            vc = v(rng);
        }
        s.pixels.insert(s.pixels.end(), {ur, vr, uc, vc});
        s.inlier.push_back(!outlier);
    }
    return s;
}

const std::vector<TwoViewScene>& scenes()
{
    // Built once on the first call, with seeds 100 to 115, so set-up is shared and the references
    // handed out stay valid until the program ends.
    static const std::vector<TwoViewScene> all = [] {
        std::vector<TwoViewScene> v;
        for (int i = 0; i < kScenes; ++i)
            v.push_back(makeScene(100 + i));
        return v;
    }();
    return all;
}

struct Errors {
    double rotation = 0, direction = 0, recall = 0;
    int solved = 0, failed = 0;
    void add(const Eigen::Matrix3f& R, const Eigen::Vector3f& t, const TwoViewScene& s, int keptInliers)
    {
        // The product is the rotation left over between estimate and truth: the identity, with
        // angle 0, when they agree.
        rotation += Eigen::AngleAxisf(R * s.R.transpose()).angle() * 180.0 / kPi;
        // Two views fix the translation only up to scale, so unit vectors are compared; a reversed
        // direction counts as 180 degrees.
        const float c = t.normalized().dot(s.t.normalized());
        // Rounding can put c slightly above 1, where acos returns NaN and would spoil the whole
        // sum.
        direction += std::acos(std::max(-1.0f, std::min(1.0f, c))) * 180.0 / kPi;
        int trueInliers = 0;
        for (bool b : s.inlier)
            trueInliers += b;
        // With 140 true inliers in a scene, 133 kept add 0.95; outliers kept by mistake do not
        // change this figure.
        recall += static_cast<double>(keptInliers) / trueInliers;
        ++solved;
    }
    void report(benchmark::State& state) const
    {
        // Dividing by 1 when nothing was solved makes the means read 0 instead of NaN. Failures
        // are reported as a plain count.
        const double n = solved > 0 ? solved : 1;
        state.counters["rotation_deg"] = rotation / n;
        state.counters["direction_deg"] = direction / n;
        state.counters["inlier_recall"] = recall / n;
        state.counters["failures"] = failed;
    }
};

void BM_TrelvoFivePointRansac(benchmark::State& state)
{
    const int iterations = static_cast<int>(state.range(0));
    const MobileCamera camera(kFocal, kFocal, 320.0f, 240.0f, 640, 480);
    std::vector<FeatureMatcher> lists(kScenes);
    // addMatch receives pointers to these elements. A deque keeps them in place while emplace_back
    // grows it, where a vector could move them.
    std::vector<std::deque<Feature2D>> references(kScenes);
    for (int i = 0; i < kScenes; ++i) {
        const TwoViewScene& s = scenes()[static_cast<size_t>(i)];
        for (int k = 0; k < kPoints; ++k) {
            Feature2D& reference = references[static_cast<size_t>(i)].emplace_back(1);
            reference.x = s.pixels[4 * k];
            reference.y = s.pixels[4 * k + 1];
            Feature2D query(1);
            query.x = s.pixels[4 * k + 2];
            query.y = s.pixels[4 * k + 3];
            lists[static_cast<size_t>(i)].addMatch(query, &reference, 0.5f);
        }
    }
    Errors errors;
    std::srand(1);
    int next = 0;
    for (auto _ : state) {
        const int i = next++ % kScenes;
        TwoViewInitializer solver(camera, &lists[static_cast<size_t>(i)], 6.0f, iterations, 2.0f);
        const bool ok = solver.estimateRelativePose(1.0f);
        const int kept = ok ? solver.markEpipolarInliers() : 0;
        benchmark::DoNotOptimize(kept);
        // Scoring stays out of the measured time; constructing the solver, estimating the pose and
        // marking the inliers are in it.
        state.PauseTiming();
        if (ok) {
            Eigen::Matrix3f R;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    R(r, c) = solver.R(r, c);
            int keptInliers = 0;
            // Match k is taken to be pair k, in the order added above; a ratio above 0 after
            // marking counts as kept.
            for (int k = 0; k < kPoints; ++k)
                keptInliers += scenes()[static_cast<size_t>(i)].inlier[static_cast<size_t>(k)] &&
                               lists[static_cast<size_t>(i)].matches[k]->ratio > 0.0f;
            errors.add(R, solver.t, scenes()[static_cast<size_t>(i)], keptInliers);
        } else {
            ++errors.failed;
        }
        state.ResumeTiming();
    }
    errors.report(state);
}
BENCHMARK(BM_TrelvoFivePointRansac)->Arg(20)->Arg(200);

#ifdef TRELVO_BENCH_WITH_OPENCV
void BM_OpenCvFindEssentialMatRecoverPose(benchmark::State& state)
{
    const int iterations = static_cast<int>(state.range(0));
    // OpenCV's camera looks along +z with rows growing downwards; in its
    // frame these pixels are seen through S = diag(1, 1, -1) of ours.
    const cv::Mat K = (cv::Mat_<double>(3, 3) << kFocal, 0, 320, 0, kFocal, 240, 0, 0, 1);
    std::vector<std::vector<cv::Point2f>> first(kScenes), second(kScenes);
    for (int i = 0; i < kScenes; ++i)
        for (int k = 0; k < kPoints; ++k) {
            const float* p = &scenes()[static_cast<size_t>(i)].pixels[static_cast<size_t>(4 * k)];
            first[static_cast<size_t>(i)].emplace_back(p[0], p[1]);
            second[static_cast<size_t>(i)].emplace_back(p[2], p[3]);
        }
    const Eigen::Matrix3f S = Eigen::Vector3f(1, 1, -1).asDiagonal();
    Errors errors;
    cv::setRNGSeed(1);
    int next = 0;
    for (auto _ : state) {
        const int i = next++ % kScenes;
        cv::Mat mask;
        const cv::Mat E = cv::findEssentialMat(first[static_cast<size_t>(i)], second[static_cast<size_t>(i)], K,
                                               cv::RANSAC, 0.999, 1.0, iterations, mask);
        cv::Mat R, t;
        int front = 0;
        // An empty result, or several candidate matrices stacked in more than three rows, skips
        // recoverPose; R then stays empty and the iteration counts as failed.
        if (E.rows == 3 && E.cols == 3) {
            // recoverPose also writes to its mask, clearing points that fail its depth test. It
            // gets a copy so that mask keeps the epipolar inliers from which the recall below is
            // counted.
            cv::Mat poseMask = mask.clone();
            front = cv::recoverPose(E, first[static_cast<size_t>(i)], second[static_cast<size_t>(i)], K, R, t,
                                    poseMask);
        }
        benchmark::DoNotOptimize(front);
        state.PauseTiming();
        if (!R.empty() && front > 0) {
            Eigen::Matrix3f Rc;
            Eigen::Vector3f tc;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    Rc(r, c) = static_cast<float>(R.at<double>(r, c));
                tc[r] = static_cast<float>(t.at<double>(r));
            }
            int keptInliers = 0;
            for (int k = 0; k < kPoints; ++k)
                keptInliers += scenes()[static_cast<size_t>(i)].inlier[static_cast<size_t>(k)] && mask.at<uchar>(k);
            // A point x of ours is S * x in OpenCV's frame and S is its own inverse, so the pose
            // (Rc, tc) there becomes (S * Rc * S, S * tc) here.
            errors.add(S * Rc * S, S * tc, scenes()[static_cast<size_t>(i)], keptInliers);
        } else {
            ++errors.failed;
        }
        state.ResumeTiming();
    }
    errors.report(state);
}
BENCHMARK(BM_OpenCvFindEssentialMatRecoverPose)->Arg(20)->Arg(200);
#endif

}  // namespace
