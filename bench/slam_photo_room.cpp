// Monocular SLAM over the ray-cast photo room (tests/support/PhotoRoomScene):
// 400 frames of 640 x 480 (f = 525) along a sideways path in front of a
// photo-textured corner, sigma 2 grey levels of noise (one draw per seed).
// One benchmark iteration is the whole sequence from a cold start.
//
// Ours: SLAMSensor with the baseline (two-view) start, synchronous mapping.
// Peer (OpenCV, when installed): a monocular visual-odometry pipeline a user
// would write: ORB (1000 features), brute-force Hamming matching with a
// ratio test, findEssentialMat (RANSAC, 1 px) and recoverPose against the
// first frame once the median disparity reaches 40 px, triangulatePoints for
// the first map, then per frame ORB matching against the map's descriptors
// and solvePnPRansac (3 px, 100 iterations); every 30 frames a keyframe
// triangulates the unmatched features it shares with the previous one.
//
// Counters: ate_mm (camera centres after a similarity alignment, over each
// pipeline's own tracked frames), ms_per_frame (the whole sequence over its
// frame count, one thread), tracked (share of frames from the first pose on),
// first (frame of the first pose).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "tests/support/PhotoRoomSlamRun.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/eigen.hpp>
#include <opencv2/features2d.hpp>
#endif

using namespace trelvo;
using namespace trelvo::testsupport;

namespace {

const PhotoRoomFrames& roomFrames()
{
    static const PhotoRoomFrames frames;
    return frames;
}

void BM_TrelvoSlamPhotoRoom(benchmark::State& state)
{
    const PhotoRoomFrames& frames = roomFrames();
    if (!frames.scene.ready()) {
        state.SkipWithError(frames.scene.error().c_str());
        return;
    }
    const uint32_t seed = static_cast<uint32_t>(state.range(0));
    PhotoRoomRunResult r;
    for (auto _ : state)
        r = runPhotoRoomSlam(frames, baselineInitialization(""), seed);
    state.counters["ate_mm"] = r.ate;
    state.counters["ms_per_frame"] = r.msPerFrame;
    state.counters["tracked"] = r.trackedShare;
    state.counters["first"] = r.firstTracked;
}
BENCHMARK(BM_TrelvoSlamPhotoRoom)->Arg(1)->Arg(2)->Arg(3)->ArgName("seed")->Iterations(1)->Unit(benchmark::kSecond);

#ifdef TRELVO_BENCH_WITH_OPENCV

// A tracking-layout frame (bottom row first) as an OpenCV picture (top row
// first); the principal point row flips with it.
cv::Mat toTopDown(const graphics::Image& image)
{
    const cv::Mat view(image.getHeight(), image.getWidth(), CV_8UC1, const_cast<unsigned char*>(image.getData()),
                       static_cast<size_t>(image.getStride()));
    cv::Mat out;
    cv::flip(view, out, 0);
    return out;
}

struct MapPoint {
    cv::Point3d position;
    cv::Mat descriptor;
};

// Matches of query descriptors to train descriptors with Lowe's ratio test.
std::vector<cv::DMatch> ratioMatches(const cv::BFMatcher& matcher, const cv::Mat& query, const cv::Mat& train)
{
    std::vector<std::vector<cv::DMatch>> knn;
    std::vector<cv::DMatch> out;
    if (query.empty() || train.rows < 2)
        return out;
    matcher.knnMatch(query, train, knn, 2);
    for (const auto& m : knn)
        if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance)
            out.push_back(m[0]);
    return out;
}

cv::Matx34d projection(const cv::Matx33d& K, const cv::Matx33d& R, const cv::Vec3d& t)
{
    return K * cv::Matx34d(R(0, 0), R(0, 1), R(0, 2), t[0], R(1, 0), R(1, 1), R(1, 2), t[1], R(2, 0), R(2, 1),
                           R(2, 2), t[2]);
}

// Triangulates matched keypoints of two posed views into map points that lie
// in front of both and reproject within 2 px.
void triangulateInto(const cv::Matx33d& K, const cv::Matx33d& R0, const cv::Vec3d& t0, const cv::Matx33d& R1,
                     const cv::Vec3d& t1, const std::vector<cv::Point2f>& p0, const std::vector<cv::Point2f>& p1,
                     const std::vector<cv::Mat>& descriptors, std::vector<MapPoint>& map)
{
    if (p0.empty())
        return;
    cv::Mat X;
    cv::triangulatePoints(projection(K, R0, t0), projection(K, R1, t1), p0, p1, X);
    X.convertTo(X, CV_64F);
    for (int i = 0; i < X.cols; ++i) {
        const double w = X.at<double>(3, i);
        if (std::fabs(w) < 1e-12)
            continue;
        const cv::Vec3d P(X.at<double>(0, i) / w, X.at<double>(1, i) / w, X.at<double>(2, i) / w);
        bool ok = true;
        for (int v = 0; v < 2 && ok; ++v) {
            const cv::Vec3d c = (v ? R1 : R0) * P + (v ? t1 : t0);
            if (c[2] <= 0) {
                ok = false;
                break;
            }
            const cv::Vec3d q = K * c;
            const cv::Point2f& m = v ? p1[static_cast<size_t>(i)] : p0[static_cast<size_t>(i)];
            ok = std::hypot(q[0] / q[2] - m.x, q[1] / q[2] - m.y) < 2.0;
        }
        if (ok)
            map.push_back({cv::Point3d(P[0], P[1], P[2]), descriptors[static_cast<size_t>(i)]});
    }
}

void BM_OpenCvMonocularVoPhotoRoom(benchmark::State& state)
{
    const PhotoRoomFrames& frames = roomFrames();
    if (!frames.scene.ready()) {
        state.SkipWithError(frames.scene.error().c_str());
        return;
    }
    const uint32_t seed = static_cast<uint32_t>(state.range(0));
    const int n = static_cast<int>(frames.clean.size());
    const double f = frames.scene.options().focal;
    const double cx = 0.5 * (frames.scene.options().width - 1), cy = 0.5 * (frames.scene.options().height - 1);
    const cv::Matx33d K(f, 0, cx, 0, f, frames.scene.options().height - 1 - cy, 0, 0, 1);
    std::vector<cv::Mat> pictures;
    for (int i = 0; i < n; ++i)
        pictures.push_back(toTopDown(
            PhotoRoomScene::withNoise(frames.clean[static_cast<size_t>(i)], 2.f, seed * 7919u + static_cast<uint32_t>(i))));
    double ate = -1.0, msPerFrame = 0.0, tracked = 0.0;
    int first = -1;
    // One thread, as ours runs.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::Ptr<cv::ORB> orb = cv::ORB::create(1000);
        cv::BFMatcher matcher(cv::NORM_HAMMING);
        std::vector<MapPoint> map;
        std::vector<cv::KeyPoint> refKeys, lastKeyKeys;
        cv::Mat refDesc, lastKeyDesc;
        cv::Matx33d lastKeyR = cv::Matx33d::eye();
        cv::Vec3d lastKeyT(0, 0, 0);
        int lastKeyFrame = 0;
        std::vector<Eigen::Vector3d> est, truth;
        first = -1;
        int hits = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            std::vector<cv::KeyPoint> keys;
            cv::Mat desc;
            orb->detectAndCompute(pictures[static_cast<size_t>(i)], cv::noArray(), keys, desc);
            cv::Matx33d R;
            cv::Vec3d t;
            bool posed = false;
            if (i == 0) {
                refKeys = keys;
                refDesc = desc;
                continue;
            }
            if (map.empty()) {
                const std::vector<cv::DMatch> m = ratioMatches(matcher, desc, refDesc);
                std::vector<cv::Point2f> p0, p1;
                std::vector<float> disparity;
                for (const cv::DMatch& d : m) {
                    p0.push_back(refKeys[static_cast<size_t>(d.trainIdx)].pt);
                    p1.push_back(keys[static_cast<size_t>(d.queryIdx)].pt);
                    disparity.push_back(static_cast<float>(cv::norm(p0.back() - p1.back())));
                }
                if (disparity.size() < 50)
                    continue;
                std::nth_element(disparity.begin(), disparity.begin() + disparity.size() / 2, disparity.end());
                if (disparity[disparity.size() / 2] < 40.f)
                    continue;
                cv::Mat inliers;
                const cv::Mat E = cv::findEssentialMat(p0, p1, K, cv::RANSAC, 0.999, 1.0, inliers);
                if (E.rows != 3)
                    continue;
                cv::Mat Rm, tm;
                cv::recoverPose(E, p0, p1, K, Rm, tm, inliers);
                Rm.convertTo(Rm, CV_64F);
                tm.convertTo(tm, CV_64F);
                const cv::Matx33d R1(Rm);
                const cv::Vec3d t1(tm);
                std::vector<cv::Point2f> q0, q1;
                std::vector<cv::Mat> d1;
                for (size_t k = 0; k < p0.size(); ++k)
                    if (inliers.at<uchar>(static_cast<int>(k))) {
                        q0.push_back(p0[k]);
                        q1.push_back(p1[k]);
                        d1.push_back(desc.row(m[k].queryIdx));
                    }
                triangulateInto(K, cv::Matx33d::eye(), cv::Vec3d(0, 0, 0), R1, t1, q0, q1, d1, map);
                if (map.size() < 30) {
                    map.clear();
                    continue;
                }
                R = R1;
                t = t1;
                posed = true;
                lastKeyKeys = keys;
                lastKeyDesc = desc;
                lastKeyR = R;
                lastKeyT = t;
                lastKeyFrame = i;
            } else {
                cv::Mat mapDesc;
                for (const MapPoint& p : map)
                    mapDesc.push_back(p.descriptor);
                const std::vector<cv::DMatch> m = ratioMatches(matcher, desc, mapDesc);
                std::vector<cv::Point3d> objects;
                std::vector<cv::Point2f> images;
                for (const cv::DMatch& d : m) {
                    objects.push_back(map[static_cast<size_t>(d.trainIdx)].position);
                    images.push_back(keys[static_cast<size_t>(d.queryIdx)].pt);
                }
                if (objects.size() >= 6) {
                    cv::Mat rvec, tvec;
                    cv::Rodrigues(cv::Mat(lastKeyR), rvec);
                    tvec = cv::Mat(lastKeyT).clone();
                    std::vector<int> inl;
                    if (cv::solvePnPRansac(objects, images, K, cv::noArray(), rvec, tvec, true, 100, 3.f, 0.99, inl) &&
                        inl.size() >= 15) {
                        cv::Mat Rm;
                        cv::Rodrigues(rvec, Rm);
                        Rm.convertTo(Rm, CV_64F);
                        tvec.convertTo(tvec, CV_64F);
                        R = cv::Matx33d(Rm);
                        t = cv::Vec3d(tvec);
                        posed = true;
                    }
                }
                if (posed && i - lastKeyFrame >= 30) {
                    // New keyframe: triangulate with the previous one what
                    // the map does not hold yet.
                    const std::vector<cv::DMatch> km = ratioMatches(matcher, desc, lastKeyDesc);
                    std::vector<bool> inMap(keys.size(), false);
                    for (const cv::DMatch& d : m)
                        inMap[static_cast<size_t>(d.queryIdx)] = true;
                    std::vector<cv::Point2f> q0, q1;
                    std::vector<cv::Mat> d1;
                    for (const cv::DMatch& d : km)
                        if (!inMap[static_cast<size_t>(d.queryIdx)]) {
                            q0.push_back(lastKeyKeys[static_cast<size_t>(d.trainIdx)].pt);
                            q1.push_back(keys[static_cast<size_t>(d.queryIdx)].pt);
                            d1.push_back(desc.row(d.queryIdx));
                        }
                    triangulateInto(K, lastKeyR, lastKeyT, R, t, q0, q1, d1, map);
                    lastKeyKeys = keys;
                    lastKeyDesc = desc;
                    lastKeyR = R;
                    lastKeyT = t;
                    lastKeyFrame = i;
                }
            }
            if (!posed)
                continue;
            if (first < 0)
                first = i;
            ++hits;
            Eigen::Matrix3d Re;
            Eigen::Vector3d te;
            cv::cv2eigen(R, Re);
            cv::cv2eigen(t, te);
            est.push_back(-Re.transpose() * te);
            truth.push_back(PhotoRoomScene::centre(frames.truth[static_cast<size_t>(i)]));
        }
        msPerFrame = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
        ate = absoluteTrajectoryError(est, truth);
        tracked = first >= 0 ? static_cast<double>(hits) / (n - first) : 0.0;
    }
    cv::setNumThreads(threads);
    state.counters["ate_mm"] = ate;
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["tracked"] = tracked;
    state.counters["first"] = first;
}
BENCHMARK(BM_OpenCvMonocularVoPhotoRoom)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("seed")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

#endif

}  // namespace
