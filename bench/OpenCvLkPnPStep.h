#ifndef TRELVO_BENCH_OPENCVLKPNPSTEP_H
#define TRELVO_BENCH_OPENCVLKPNPSTEP_H

// The OpenCV stand-in for one step of tracking a 3D point map (benchmarks
// only; never linked into the library): the map points projected with the
// previous pose into the previous frame, followed by calcOpticalFlowPyrLK
// (21 x 21, 4 levels), then solvePnPRansac (3 pixels, 100 iterations, the
// previous pose as guess) and an iterative solvePnP on its inliers.

#include <cmath>
#include <vector>

#include <Eigen/Core>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"

namespace trelvo {
namespace bench {

// OpenCV's camera looks along +z with y down; ours along -z with y up and
// image rows counted from the bottom. With S = diag(1, 1, -1) the OpenCV
// view of the same pixels is the world S X seen with S R S, S t.
inline const Eigen::Matrix3f& openCvMirror()
{
    static const Eigen::Matrix3f mirror = Eigen::Vector3f(1.f, 1.f, -1.f).asDiagonal();
    return mirror;
}

// Poses are column-major world-to-camera matrices of our convention. false
// when too few points are followed or PnP fails; pose then holds the guess.
inline bool openCvLkPnPStep(const graphics::Image& previousFrame, const graphics::Image& frame,
                            const MobileCamera& camera, const std::vector<Eigen::Vector3f>& mapPoints,
                            const Eigen::Matrix4f& previous, Eigen::Matrix4f& pose, int& inliersUsed)
{
    const Eigen::Matrix3f& S = openCvMirror();
    const float focal = std::fabs(camera.getFx());
    const cv::Matx33d K(focal, 0, camera.getCx(), 0, std::fabs(camera.getFy()), camera.getCy(), 0, 0, 1);
    const int w = static_cast<int>(camera.getWidth()), h = static_cast<int>(camera.getHeight());
    const cv::Mat prevImage(h, w, CV_8UC1, const_cast<unsigned char*>(previousFrame.getData()),
                            previousFrame.getStride());
    const cv::Mat nextImage(h, w, CV_8UC1, const_cast<unsigned char*>(frame.getData()), frame.getStride());
    const Eigen::Matrix3f R = S * previous.topLeftCorner<3, 3>() * S;
    const Eigen::Vector3f t = S * previous.topRightCorner<3, 1>();

    std::vector<cv::Point2f> prevPoints, nextPoints;
    std::vector<cv::Point3f> objects;
    for (const Eigen::Vector3f& X : mapPoints) {
        const Eigen::Vector3f m = S * X;
        const Eigen::Vector3f c = R * m + t;
        if (c.z() <= 1.f)
            continue;
        const float u = focal * c.x() / c.z() + camera.getCx();
        const float v = std::fabs(camera.getFy()) * c.y() / c.z() + camera.getCy();
        if (u < 8 || v < 8 || u >= w - 8 || v >= h - 8)
            continue;
        prevPoints.emplace_back(u, v);
        objects.emplace_back(m.x(), m.y(), m.z());
    }
    std::vector<unsigned char> status;
    std::vector<float> err;
    if (!prevPoints.empty())
        cv::calcOpticalFlowPyrLK(prevImage, nextImage, prevPoints, nextPoints, status, err, cv::Size(21, 21), 3);
    std::vector<cv::Point2f> image;
    std::vector<cv::Point3f> world;
    for (std::size_t k = 0; k < status.size(); ++k)
        if (status[k]) {
            image.push_back(nextPoints[k]);
            world.push_back(objects[k]);
        }
    cv::Mat rm(3, 3, CV_64F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rm.at<double>(r, c) = R(r, c);
    cv::Mat rvec, tvec = (cv::Mat_<double>(3, 1) << t.x(), t.y(), t.z());
    cv::Rodrigues(rm, rvec);
    std::vector<int> inliers;
    bool ok = world.size() >= 6 &&
              cv::solvePnPRansac(world, image, K, cv::noArray(), rvec, tvec, true, 100, 3.f, 0.99, inliers);
    if (ok && inliers.size() >= 6) {
        std::vector<cv::Point2f> inImage;
        std::vector<cv::Point3f> inWorld;
        for (int k : inliers) {
            inImage.push_back(image[static_cast<std::size_t>(k)]);
            inWorld.push_back(world[static_cast<std::size_t>(k)]);
        }
        ok = cv::solvePnP(inWorld, inImage, K, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE);
    } else {
        ok = false;
    }
    inliersUsed = static_cast<int>(inliers.size());

    cv::Rodrigues(rvec, rm);
    Eigen::Matrix3f Rcv;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Rcv(r, c) = static_cast<float>(rm.at<double>(r, c));
    pose = Eigen::Matrix4f::Identity();
    pose.topLeftCorner<3, 3>() = S * Rcv * S;
    pose.topRightCorner<3, 1>() =
        S * Eigen::Vector3f(static_cast<float>(tvec.at<double>(0)), static_cast<float>(tvec.at<double>(1)),
                            static_cast<float>(tvec.at<double>(2)));
    return ok;
}

}  // namespace bench
}  // namespace trelvo

#endif
