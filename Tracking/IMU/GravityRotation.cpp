/*
 * Builds an orthonormal frame from the gravity direction and then optionally turns it about its
 * third axis to match a heading.
 */
#include "Tracking/IMU/GravityRotation.h"

#include <cmath>

namespace trelvo {
namespace tracking {

namespace {
const float DEGREES_TO_RADIANS = 0.017453292f;
}

// The squares are floats: components near 1e20 overflow to infinity and those near 1e-25 vanish to
// 0, and both cases are refused.
bool normalizeVector3(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return true;
}

void rotationFromGravity(float gx, float gy, float gz, float headingDegrees, math::FMatrix& out)
{
    const float length = std::sqrt(gx * gx + gy * gy + gz * gz);
    // Written as a negation so that NaN is turned away too.
    if (!(length >= 0.1f))
        return;

    float z[3] = {-gx / length, -gy / length, -gz / length};
    // Perpendicular to gravity and without a z part; its length is the horizontal part of g, which
    // is why nearly flat devices need a separate case.
    float y[3] = {gy, -gx, 0.0f};
    const float horizontal = std::hypot(gx, gy);
    bool flat = !(horizontal >= 1e-6f * length);
    if (!flat)
        flat = !normalizeVector3(y);
    if (flat) {
        // No horizontal part: the limit of g tilting towards -x.
        y[0] = 0.0f;
        y[1] = 1.0f;
        y[2] = 0.0f;
        z[0] = 0.0f;
        z[1] = 0.0f;
    }
    // x = y cross z keeps the frame right-handed. For g = (0, 0, -9.81) the three columns form the
    // identity.
    const float x[3] = {y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2], y[0] * z[1] - y[1] * z[0]};

    math::FMatrix m(4, 4);
    for (int r = 0; r < 3; ++r) {
        m(r, 0) = x[r];
        m(r, 1) = y[r];
        m(r, 2) = z[r];
    }
    m(3, 3) = 1.0f;

    if (headingDegrees == 0.0f) {
        out = m;
    } else {
        // The azimuth of the third column; 0 when it has none.
        const float azimuth = flat ? 0.0f : std::atan2(m(1, 2), m(0, 2));
        // Multiplying by g from the right mixes just the first two columns, so the gravity axis
        // stays put. A flat device with heading 90 gets theta = -180 degrees, which negates both
        // columns.
        const float theta = azimuth - (headingDegrees + 90.0f) * DEGREES_TO_RADIANS;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        math::FMatrix g(4, 4);
        g(0, 0) = c;
        g(0, 1) = s;
        g(1, 0) = -s;
        g(1, 1) = c;
        g(2, 2) = 1.0f;
        g(3, 3) = 1.0f;
        out = m * g;
    }
    for (int r = 0; r < 3; ++r)
        out(r, 3) = 0.0f;
    out(3, 3) = 1.0f;
}

}  // namespace tracking
}  // namespace trelvo
