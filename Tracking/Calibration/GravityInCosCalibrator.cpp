/*
 * Rotates gravity readings by the inverse camera rotation into the coordinate system's frame and
 * averages them per row. addSample fills a row until it is full; getGravity works out the estimate
 * on demand and stores it once no further sample can arrive.
 */
#include "Tracking/Calibration/GravityInCosCalibrator.h"

#include <cmath>

namespace trelvo {
namespace tracking {

// Rows run from 0 to rowCount inclusive, so 3 gives four rows; a negative count gives none.
GravityInCosCalibrator::GravityInCosCalibrator(int rowCount) : rows(static_cast<size_t>(rowCount < 0 ? 0 : rowCount + 1))
{
}

GravityInCosCalibrator::~GravityInCosCalibrator() {}

bool GravityInCosCalibrator::addSample(int row, const Vector3d& g, const Rotation& cameraRotation)
{
    if (!validRow(row))
        return false;
    Row& r = rows[static_cast<size_t>(row)];
    if (r.count >= SAMPLES_PER_ROW)
        return false;
    // Applied to the squared length, 0.1 admits lengths from about 0.95 to 1.05.
    if (std::fabs(g.x * g.x + g.y * g.y + g.z * g.z - 1.f) > 0.1f)
        return false;
    if (!r.samples) {
        r.samples.reset(new Vector3d[SAMPLES_PER_ROW]);
        for (int i = 0; i < SAMPLES_PER_ROW; ++i)
            r.samples[i] = Vector3d(0.f, 0.f, 0.f);
    }
    r.samples[r.count++] = cameraRotation.inverse().rotatePoint(g);
    return true;
}

bool GravityInCosCalibrator::getGravity(int row, Vector3d& out)
{
    if (!validRow(row))
        return false;
    Row& r = rows[static_cast<size_t>(row)];
    if (r.frozen) {
        out = *r.frozen;
        return true;
    }
    if (r.count == 0)
        return false;
    Vector3d sum(0.f, 0.f, 0.f);
    for (int i = 0; i < r.count; ++i)
        sum = sum + r.samples[i];
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    out = Vector3d(sum.x / length, sum.y / length, sum.z / length);
    // addSample refuses a full row, so this value is final and later calls return it without
    // summing.
    if (r.count == SAMPLES_PER_ROW)
        r.frozen.reset(new Vector3d(out));
    return true;
}

int GravityInCosCalibrator::getSampleCount(int row) const
{
    return validRow(row) ? rows[static_cast<size_t>(row)].count : 0;
}

}  // namespace tracking
}  // namespace trelvo
