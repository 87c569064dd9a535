/*
 * Wraps each pose a sensor reports between a hand-eye matrix and an offset, both of which stay 4x4
 * because the constructors replace other sizes and the setters ignore them.
 */
#include "Tracking/Framework/SensorSource.h"

namespace trelvo {
namespace tracking {

namespace {

math::FMatrix identity4()
{
    math::FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    return m;
}

bool is4x4(const math::FMatrix& m)
{
    return m.rows == 4 && m.cols == 4;
}

}  // namespace

// Quality stays at -1 until the first setMeasurement call.
SensorSource::SensorSource(const math::FMatrix& handEyePose, const math::FMatrix& offset, int cosIndex)
    : cosOffset(is4x4(offset) ? offset : identity4()),
      handEye(is4x4(handEyePose) ? handEyePose : identity4()),
      quality(-1.0f),
      sensorCosIndex(cosIndex)
{
}

SensorSource::SensorSource(int cosIndex)
    : cosOffset(identity4()), handEye(identity4()), quality(-1.0f), sensorCosIndex(cosIndex)
{
}

void SensorSource::setMeasurement(const math::FMatrix& pose, float q)
{
    if (!is4x4(pose)) {
        measurement = math::FMatrix();
        quality = 0.0f;
        return;
    }
    measurement = handEye * pose * cosOffset;
    quality = q;
}

// A new offset shows in the measurement only after the next setMeasurement; the stored measurement
// is not recomputed.
void SensorSource::setCosOffset(const math::FMatrix& offset)
{
    if (is4x4(offset))
        cosOffset = offset;
}

void SensorSource::setHandEye(const math::FMatrix& pose)
{
    if (is4x4(pose))
        handEye = pose;
}

}  // namespace tracking
}  // namespace trelvo
