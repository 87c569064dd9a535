// Pose solvers on seeded synthetic scenes, single-threaded, each paired with
// OpenCV on the same input computing the same output: sampled P3P plus the
// robust optimiser against solvePnPRansac (P3P), the optimiser against
// solvePnPRefineLM, the least-squares homography against findHomography and
// the planar pose against solvePnP (IPPE). Counters give the accuracy of the
// last run (rotation in degrees, translation in scene units).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Common/Math/RandomUtils.h"
#include "Tracking/EdgeBased/Snapping/Correspondence.h"
#include "Tracking/EdgeBased/Pose/HomographyPoseEstimator.h"
#include "Tracking/EdgeBased/Pose/PoseOptimizer.h"
#include "Tracking/SLAM/PointTracking/RansacPoseEstimator.h"
#include "tests/support/SyntheticScene.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

using namespace trelvo;
using namespace trelvo::testsupport;

namespace {

// The seed depends only on n, so both RANSAC benchmarks get the same scene at equal size: n = 100
// gives seed 1100 and n = 1000 gives 2000. Changing the seed or an option for one side only would
// end the pairing.
SyntheticScene outlierScene(int n) {
    SceneOptions o;
    o.numPoints = n;
    o.noisePixels = 1.f;
    o.outlierFraction = 0.4f;
    return makeScene(1000u + uint32_t(n), o);
}

// Input of the two refinement benchmarks, which start near the solution instead of sampling. It
// sets half the pixel noise of outlierScene and asks for no outliers.
SyntheticScene inlierScene(int n) {
    SceneOptions o;
    o.numPoints = n;
    o.noisePixels = 0.5f;
    return makeScene(2000u + uint32_t(n), o);
}

// Shared by the homography and planar pose benchmarks. They read only x and y of the model points
// or treat them as coplanar, so the planar option must stay set.
SyntheticScene planarScene(int n) {
    SceneOptions o;
    o.numPoints = n;
    o.noisePixels = 0.5f;
    o.planar = true;
    return makeScene(3000u + uint32_t(n), o);
}

// Measures a row-major 4 x 4 pose against the scene's true one. It is called after the timed loop,
// so the counters describe the pose left by the last iteration.
void reportAccuracy(benchmark::State& state, const float* pose, const SyntheticScene& s) {
    state.counters["rot_deg"] = rotationErrorDegrees(pose, s.pose);
    state.counters["trans"] = translationError(pose, s.pose);
}

// The generator is seeded anew on each call, so our optimiser and OpenCV's refinement start from
// the identical disturbed pose for a given scene.
void startPose(const SyntheticScene& s, float* pose) {
    std::mt19937 rng(5);
    perturbPose(rng, s.pose, 0.05f, 0.1f, pose);
}

// Each timed iteration covers the whole chain: loading the correspondences, sampling a pose and
// refining it. The random generator is seeded once before the loop, so later iterations go on with
// its sequence rather than repeat the first one.
void BM_Trelvo_RansacP3P_Optimizer(benchmark::State& state) {
    const SyntheticScene s = outlierScene(int(state.range(0)));
    seedSharedRandom(1);
    tracking::RansacPoseEstimator estimator;
    estimator.init(400, 3.f);
    estimator.setCamera(s.camera);
    optimization::PoseOptimizer optimizer;
    float pose[16] = {0};
    for (auto _ : state) {
        estimator.clear();
        for (int i = 0; i < s.size(); ++i)
            estimator.addCorrespondence(tracking::DummyCorrespondence(
                s.pixels[2 * i], s.pixels[2 * i + 1], s.model[3 * i], s.model[3 * i + 1], s.model[3 * i + 2]));
        const float score = estimator.estimatePose(pose);
        benchmark::DoNotOptimize(score);
        // The sampler was given pixels and a camera, but the optimiser takes normalised image
        // coordinates. It gets all points, the 40 percent outliers included, because no inlier
        // selection is passed on from the sampler.
        optimizer.setCorrespondences2D3D(s.normalized.data(), s.model.data(), uint32_t(s.size()));
        // Centring works on the correspondences just set and on the pose, so it has to follow
        // setCorrespondences2D3D. restoreTranslation closes the bracket after optimize; without it
        // the reported translation would still belong to the centred points.
        optimizer.centerCorrespondences(pose);
        optimizer.optimize(pose, 20, 1e-6f);
        optimizer.restoreTranslation(pose);
    }
    reportAccuracy(state, pose, s);
}

void BM_Trelvo_PoseOptimizer(benchmark::State& state) {
    const SyntheticScene s = inlierScene(int(state.range(0)));
    float start[16], pose[16];
    startPose(s, start);
    optimization::PoseOptimizer optimizer;
    for (auto _ : state) {
        // The optimiser works in place. Without this copy the second iteration would start from
        // the solved pose and time an almost finished problem.
        std::memcpy(pose, start, sizeof(pose));
        optimizer.setCorrespondences2D3D(s.normalized.data(), s.model.data(), uint32_t(s.size()));
        optimizer.centerCorrespondences(pose);
        optimizer.optimize(pose, 20, 1e-6f);
        optimizer.restoreTranslation(pose);
        benchmark::DoNotOptimize(pose);
        // DoNotOptimize exposes the array and ClobberMemory forces its pending writes, so the
        // compiler cannot drop the stores to pose.
        benchmark::ClobberMemory();
    }
    reportAccuracy(state, pose, s);
}

// Fills the estimator with image pixels and halved model coordinates, so that the target corners
// at -1 and 1 become -0.5 and 0.5 in the reference. Whoever turns the homography into a pose must
// give the target width 2 to undo this.
void fillEstimator(tracking::HomographyPoseEstimator& e, const SyntheticScene& s) {
    e.clear();
    // The four target corners first (noise-free), then the points.
    const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (const auto& c : corners) {
        float xy[2], u = 0, v = 0;
        // The corners go through the true pose and then the camera's intrinsics, which gives exact
        // pixels in the same units as s.pixels.
        projectNormalized(s.pose, c, xy);
        s.camera.normalizedToImage(xy[0], xy[1], &u, &v);
        e.addCorrespondence(u, v, c[0] / 2.f, c[1] / 2.f);
    }
    for (int i = 0; i < s.size(); ++i)
        e.addCorrespondence(s.pixels[2 * i], s.pixels[2 * i + 1], s.model[3 * i] / 2.f, s.model[3 * i + 1] / 2.f);
}

void BM_Trelvo_Homography(benchmark::State& state) {
    const SyntheticScene s = planarScene(int(state.range(0)));
    tracking::HomographyPoseEstimator e;
    fillEstimator(e, s);
    // Only the homography estimate is timed; filling the estimator comes before the loop and the
    // decomposition into a pose after it.
    for (auto _ : state) benchmark::DoNotOptimize(e.estimateHomography()[0]);
    MobileCamera camera = s.camera;
    // The width 2 restores the scale halved in fillEstimator: a reference x of 0.5 stands for a
    // model x of 1. The pose is written into a copy of the scene's camera.
    e.computePose(camera, 2.f, true);
    reportAccuracy(state, camera.getPose().data, s);
}

// Unlike the homography benchmark this one times the complete pose, and it takes normalised
// coordinates with the unhalved model points, three floats each.
void BM_Trelvo_PlanarPose(benchmark::State& state) {
    const SyntheticScene s = planarScene(int(state.range(0)));
    tracking::HomographyPoseEstimator e;
    float pose[16] = {0};
    for (auto _ : state) {
        e.estimatePlanarPose(s.normalized.data(), s.model.data(), s.size(), pose, 50);
        benchmark::DoNotOptimize(pose);
        benchmark::ClobberMemory();
    }
    reportAccuracy(state, pose, s);
}

#ifdef TRELVO_BENCH_WITH_OPENCV

// OpenCV's camera looks along +z: both frames are reflected by S = diag(1, 1, -1).
void toOpenCV(const SyntheticScene& s, std::vector<cv::Point3f>& object, std::vector<cv::Point2f>& image,
              cv::Mat& K) {
    object.clear();
    image.clear();
    for (int i = 0; i < s.size(); ++i) {
        object.emplace_back(s.model[3 * i], s.model[3 * i + 1], -s.model[3 * i + 2]);
        image.emplace_back(s.pixels[2 * i], s.pixels[2 * i + 1]);
    }
    // The focal lengths are negative to cancel the reflected depth: -fx * X / (-Z) equals fx * X /
    // Z, so the pixels can be passed on unchanged although the object points had their z negated.
    K = (cv::Mat_<double>(3, 3) << -s.camera.getFx(), 0, s.camera.getCx(), 0, -s.camera.getFy(), s.camera.getCy(),
         0, 0, 1);
}

// Computes S * R * S and S * t. Entries of R with exactly one index equal to 2 change sign, the
// other five stay, and only the z of the translation is negated. The result is still a rotation,
// as Rodrigues needs.
void poseToOpenCV(const float* pose, cv::Mat& rvec, cv::Mat& tvec) {
    const double S[3] = {1, 1, -1};
    cv::Mat R(3, 3, CV_64F);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R.at<double>(i, j) = S[i] * pose[4 * i + j] * S[j];
    cv::Rodrigues(R, rvec);
    tvec = (cv::Mat_<double>(3, 1) << pose[3], pose[7], -pose[11]);
}

// S is its own inverse, so the same products lead back from OpenCV's frames. The vectors must hold
// doubles, because they are read with at<double>. The last row is completed to 0, 0, 0, 1.
void poseFromOpenCV(const cv::Mat& rvec, const cv::Mat& tvec, float* pose) {
    const double S[3] = {1, 1, -1};
    cv::Mat R;
    cv::Rodrigues(rvec, R);
    std::fill(pose, pose + 16, 0.f);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) pose[4 * i + j] = float(S[i] * R.at<double>(i, j) * S[j]);
        pose[4 * i + 3] = float(S[i] * tvec.at<double>(i));
    }
    pose[15] = 1.f;
}

void BM_OpenCV_SolvePnPRansacP3P(benchmark::State& state) {
    const SyntheticScene s = outlierScene(int(state.range(0)));
    std::vector<cv::Point3f> object;
    std::vector<cv::Point2f> image;
    cv::Mat K, rvec, tvec;
    toOpenCV(s, object, image, K);
    cv::setNumThreads(1);
    cv::setRNGSeed(1);
    for (auto _ : state) {
        // Up to 400 samples, an inlier threshold of 8 pixels and a confidence of 0.99, which lets
        // OpenCV stop before the 400. There is no distortion and no initial guess.
        cv::solvePnPRansac(object, image, K, cv::noArray(), rvec, tvec, false, 400, 8.f, 0.99, cv::noArray(),
                           cv::SOLVEPNP_P3P);
        benchmark::DoNotOptimize(tvec.data);
    }
    float pose[16];
    poseFromOpenCV(rvec, tvec, pose);
    reportAccuracy(state, pose, s);
}

void BM_OpenCV_SolvePnPRefineLM(benchmark::State& state) {
    const SyntheticScene s = inlierScene(int(state.range(0)));
    std::vector<cv::Point3f> object;
    std::vector<cv::Point2f> image;
    cv::Mat K, r0, t0;
    toOpenCV(s, object, image, K);
    float start[16];
    startPose(s, start);
    poseToOpenCV(start, r0, t0);
    cv::setNumThreads(1);
    cv::Mat rvec, tvec;
    for (auto _ : state) {
        // solvePnPRefineLM updates both vectors in place, and assigning a cv::Mat shares its data.
        // The clones keep r0 and t0 intact, so each iteration refines the same start, as the
        // memcpy does in our benchmark.
        rvec = r0.clone();
        tvec = t0.clone();
        cv::solvePnPRefineLM(object, image, K, cv::noArray(), rvec, tvec,
                             cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 20, FLT_EPSILON));
        benchmark::DoNotOptimize(tvec.data);
    }
    float pose[16];
    poseFromOpenCV(rvec, tvec, pose);
    reportAccuracy(state, pose, s);
}

void BM_OpenCV_FindHomography(benchmark::State& state) {
    const SyntheticScene s = planarScene(int(state.range(0)));
    std::vector<cv::Point2f> image, reference;
    tracking::HomographyPoseEstimator e;
    fillEstimator(e, s);
    // The estimator serves here only as a container: reading its points back gives OpenCV exactly
    // the coordinates ours uses, corners and halving included.
    for (int i = 0; i < e.getCount(); ++i) {
        image.emplace_back(e.getImageX(i), e.getImageY(i));
        reference.emplace_back(e.getRefX(i), e.getRefY(i));
    }
    cv::setNumThreads(1);
    cv::Mat H;
    for (auto _ : state) {
        // Method 0 is the plain least-squares fit over all points. The direction is image to
        // reference.
        H = cv::findHomography(image, reference, 0);
        benchmark::DoNotOptimize(H.data);
    }
    // Same decomposition as ours, from OpenCV's H.
    tracking::HomographyPoseEstimator peer;
    // Our estimator solves the same points once, untimed, and the counter is the largest absolute
    // difference between matching entries. Index 5, for example, is row 1, column 2. OpenCV scales
    // its matrix so that the last entry is 1, and the difference is meaningful only if ours has
    // that scale too.
    fillEstimator(peer, s);
    peer.estimateHomography();
    float ours[9], theirs[9];
    std::memcpy(ours, peer.getHomography(), sizeof(ours));
    double maxDiff = 0;
    for (int i = 0; i < 9; ++i) {
        theirs[i] = float(H.at<double>(i / 3, i % 3));
        maxDiff = std::max(maxDiff, std::fabs(double(theirs[i]) - ours[i]));
    }
    state.counters["H_diff_vs_ours"] = maxDiff;
}

void BM_OpenCV_SolvePnPIPPE(benchmark::State& state) {
    const SyntheticScene s = planarScene(int(state.range(0)));
    std::vector<cv::Point3f> object;
    std::vector<cv::Point2f> image;
    cv::Mat K, rvec, tvec;
    toOpenCV(s, object, image, K);
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::solvePnP(object, image, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE);
        benchmark::DoNotOptimize(tvec.data);
    }
    float pose[16];
    poseFromOpenCV(rvec, tvec, pose);
    reportAccuracy(state, pose, s);
}

#endif

}  // namespace

// The arguments are the number of scene points. Each benchmark of ours is followed by its OpenCV
// peer, so the pairs stand next to each other in the output.
BENCHMARK(BM_Trelvo_RansacP3P_Optimizer)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
#ifdef TRELVO_BENCH_WITH_OPENCV
BENCHMARK(BM_OpenCV_SolvePnPRansacP3P)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Trelvo_PoseOptimizer)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
#ifdef TRELVO_BENCH_WITH_OPENCV
BENCHMARK(BM_OpenCV_SolvePnPRefineLM)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Trelvo_Homography)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
#ifdef TRELVO_BENCH_WITH_OPENCV
BENCHMARK(BM_OpenCV_FindHomography)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Trelvo_PlanarPose)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
#ifdef TRELVO_BENCH_WITH_OPENCV
BENCHMARK(BM_OpenCV_SolvePnPIPPE)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
#endif
