/*
 * Pairs the image points tracked in two successive frames and fits a translation to their motion
 * after subtracting the flow caused by rotation. Each call shifts the current track map to the
 * previous one, so calls must follow frame order, and the first one yields no pairs.
 */
#include "Tracking/IMU/GestureEstimator.h"

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"

#include <Eigen/Core>
#include <Eigen/QR>

#include <cmath>
#include <exception>

namespace trelvo {
namespace tracking {

// Each pair gives two equations, -f * tx + x1 * tz = x1 - x0 - u and the same in y. With f = 500,
// no rotation and all points shifted by 5 pixels in x, the fit is (-0.01, 0, 0). A single pair
// leaves three unknowns with two equations, so its result is just one of many that fit.
Vector3d estimateTranslationFromFlow(const std::vector<Vector2d>& previous, const std::vector<Vector2d>& current,
                                     const Vector3d& omega, float cx, float cy, float f)
{
    const std::size_t n = previous.size() < current.size() ? previous.size() : current.size();
    // u and v divide by f, hence the replacement of values near zero.
    if (std::fabs(f) < 0.001f)
        f = 1.0f;
    if (n == 0)
        return Vector3d(0.0f, 0.0f, 0.0f);

    Eigen::MatrixXf a(2 * n, 3);
    Eigen::VectorXf r(2 * n);
    const float wx = omega.x;
    const float wy = omega.y;
    const float wz = omega.z;
    for (std::size_t i = 0; i < n; ++i) {
        const float x0 = previous[i].x - cx;
        const float y0 = previous[i].y - cy;
        const float x1 = current[i].x - cx;
        const float y1 = current[i].y - cy;
        // Flow in pixels due to rotation alone. No time step enters, so omega counts as the
        // radians turned between the two frames.
        const float u = y1 * wz - f * wy - x1 * x1 * wy / f + x1 * y1 * wx / f;
        const float v = f * wx - x1 * wz + y1 * y1 * wx / f - x1 * y1 * wy / f;
        a(2 * i, 0) = -f;
        a(2 * i, 1) = 0.0f;
        a(2 * i, 2) = x1;
        r(2 * i) = x1 - x0 - u;
        a(2 * i + 1, 0) = 0.0f;
        a(2 * i + 1, 1) = -f;
        a(2 * i + 1, 2) = y1;
        r(2 * i + 1) = y1 - y0 - v;
    }
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXf> qr(a);
    const Eigen::Vector3f t = qr.solve(r);
    return Vector3d(t(0), t(1), t(2));
}

GestureEstimator::GestureEstimator(float cx, float cy, float f, int maxPoints)
    : ImagePointTracker(maxPoints, 100.0f), principalPoint{cx, cy}, focalLength(f)
{
}

GestureEstimator::~GestureEstimator() {}

void GestureEstimator::setCameraIntrinsics(float cx, float cy, float f)
{
    principalPoint[0] = cx;
    principalPoint[1] = cy;
    focalLength = f;
}

void GestureEstimator::updateCorrespondences(Frame* frame)
{
    // The old map has to be moved away before the new tracks are copied. If that copy throws,
    // currentTracks stays null and the next call finds no pairs.
    previousTracks = std::move(currentTracks);
    trackImage(frame ? frame->getGrayImage() : nullptr);
    currentTracks.reset(new ImagePointTrackMap(getTracks()));
    previousPoints.clear();
    currentPoints.clear();
    if (!previousTracks)
        return;

    const ImagePointTrackKeyLess less;
    ImagePointTrackMap::const_iterator p = previousTracks->begin();
    ImagePointTrackMap::const_iterator c = currentTracks->begin();
    // Walks both maps in key order, advancing the side with the smaller key. Tracks A, B, D
    // against B, C, D give the pairs B and D.
    while (p != previousTracks->end() && c != currentTracks->end()) {
        if (less(p->first, c->first)) {
            ++p;
        } else if (less(c->first, p->first)) {
            ++c;
        } else {
            previousPoints.push_back(Vector2d(p->second.x, p->second.y));
            currentPoints.push_back(Vector2d(c->second.x, c->second.y));
            ++p;
            ++c;
        }
    }
}

Vector3d GestureEstimator::estimateTranslation(Frame* frame, const Vector3d& omega, const Vector3d& result)
{
    if (!frame) {
        logError("Frame not provided");
        return result;
    }
    try {
        updateCorrespondences(frame);
        return estimateTranslationFromFlow(previousPoints, currentPoints, omega, principalPoint[0],
                                           principalPoint[1], focalLength);
    } catch (const std::exception&) {
        logError("Out of memory in gesture estimation");
        return result;
    }
}

}  // namespace tracking
}  // namespace trelvo
