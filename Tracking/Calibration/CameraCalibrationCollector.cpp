/*
 * Filters incoming views in addSample and hands the ones worth keeping to the solver. A view is
 * tested for motion against the view before it and for difference against the kept views; samples
 * and the solver's scenes grow together, one entry per kept view. Nothing is solved while
 * collecting: isReady runs the whole solve, and getResidual only reads what that solve left
 * behind.
 */
#include "Tracking/Calibration/CameraCalibrationCollector.h"

#include <cmath>
#include <fstream>
#include <limits>

namespace trelvo {
namespace tracking {

namespace {

const size_t MIN_POINTS = 8;
const size_t MIN_SAMPLES = 3;

}  // namespace

CameraCalibrationCollector::CameraCalibrationCollector()
    : minSampleDifference(0.f),
      maxResidual(std::numeric_limits<float>::max()),
      maxCornerMotion(std::numeric_limits<float>::max()),
      hasPrevious(false)
{
}

float CameraCalibrationCollector::meanPointDistance(const CalibrationView& a, const CalibrationView& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<float>::max();
    if (a.empty())
        return 0.f;
    float sum = 0.f;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::sqrt((a[i].x - b[i].x) * (a[i].x - b[i].x) + (a[i].y - b[i].y) * (a[i].y - b[i].y));
    return sum / static_cast<float>(a.size());
}

float CameraCalibrationCollector::largestPointMotion(const CalibrationView& view) const
{
    if (!hasPrevious || previous.size() != view.size())
        return 0.f;
    float largest = 0.f;
    for (size_t i = 0; i < view.size(); ++i) {
        const float dx = view[i].x - previous[i].x, dy = view[i].y - previous[i].y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // A point that is not a number counts as moved without bound.
        largest = d <= largest ? largest : (d == d ? d : std::numeric_limits<float>::infinity());
    }
    return largest;
}

bool CameraCalibrationCollector::isStable(const CalibrationView& view) const
{
    // An infinite motion exceeds even the default limit, the largest float, so a NaN point makes a
    // view unstable once a previous view of the same size exists.
    return largestPointMotion(view) <= maxCornerMotion;
}

bool CameraCalibrationCollector::isDistinct(const CalibrationView& view) const
{
    // One kept view that is too close is enough to reject. With the default minimum of 0 no
    // distance is smaller, so the test passes.
    for (auto it = samples.rbegin(); it != samples.rend(); ++it)
        if (meanPointDistance(view, *it) < minSampleDifference)
            return false;
    return true;
}

bool CameraCalibrationCollector::addSample(const CalibrationView& view)
{
    if (view.size() < MIN_POINTS)
        return false;
    const bool keep = isStable(view) && isDistinct(view);
    // isStable must run before this assignment, or the view would be compared with itself and show
    // no motion.
    previous = view;
    hasPrevious = true;
    if (!keep)
        return false;
    solver.addScene(view);
    samples.push_back(view);
    return true;
}

bool CameraCalibrationCollector::isReady()
{
    if (samples.size() < MIN_SAMPLES)
        return false;
    const float r = solver.solve();
    // solve returns -1 on failure, which the lower bound turns into not ready.
    return r >= 0.f && r <= maxResidual;
}

float CameraCalibrationCollector::getResidual() const
{
    const int n = solver.getPointCount();
    if (n == 0)
        return 0.f;
    const float last = solver.getLastResidual();
    if (last < 0.f)
        return -1.f;
    return std::sqrt(last / static_cast<float>(n));
}

bool CameraCalibrationCollector::writeSamples(const std::string& fileName) const
{
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out)
        return false;
    out.precision(10);
    for (size_t k = 0; k < samples.size(); ++k)
        for (const CalibrationPoint& p : samples[k])
            out << k << ' ' << p.x << ' ' << p.y << ' ' << p.X << ' ' << p.Y << ' ' << p.Z << '\n';
    // Flushing first lets a failed write of buffered data show in the stream state.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace tracking
}  // namespace trelvo
