#ifndef TRELVO_TESTS_SUPPORT_SYNTHETICMARKEROBSERVATIONS_H
#define TRELVO_TESTS_SUPPORT_SYNTHETICMARKEROBSERVATIONS_H

// Exact marker observations for the intermarker calibration tests: markers
// at known poses on a sheet, a camera at a known pose (sheet -> camera, looks
// along -z), corners projected to normalised image points (x / z, y / z).

#include <cmath>
#include <vector>

#include "Common/Math/Matrix.h"
#include "Tracking/Markers/MarkerSensor.h"

namespace trelvo {
namespace testsupport {

// Rotation of deg degrees about the unit axis (ax, ay, az), then (tx, ty, tz).
inline math::FMatrix rigidPose(float deg, float ax, float ay, float az, float tx, float ty, float tz)
{
    const float a = deg * 3.14159265f / 180.f, c = std::cos(a), s = std::sin(a);
    const float k[3] = {ax, ay, az};
    const float K[3][3] = {{0, -az, ay}, {az, 0, -ax}, {-ay, ax, 0}};
    math::FMatrix m(4, 4);
    m.setDiagonal(1.f);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m(r, col) = (r == col ? c : 0.f) + s * K[r][col] + (1 - c) * k[r] * k[col];
    m(0, 3) = tx;
    m(1, 3) = ty;
    m(2, 3) = tz;
    return m;
}

// A camera (sheet -> camera) at distance from the sheet point (cx, cy, 0),
// tilted by tiltDeg towards azimuth azDeg.
inline math::FMatrix sheetCamera(float cx, float cy, float distance, float tiltDeg, float azDeg)
{
    const float t = tiltDeg * 3.14159265f / 180.f, a = azDeg * 3.14159265f / 180.f;
    const float z[3] = {std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t)};
    // x = unitY x z, normalised; y = z x x.
    float x[3] = {z[2], 0.f, -z[0]};
    const float n = std::sqrt(x[0] * x[0] + x[2] * x[2]);
    x[0] /= n;
    x[2] /= n;
    const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    const float eye[3] = {cx + distance * z[0], cy + distance * z[1], distance * z[2]};
    math::FMatrix m(4, 4);
    m.setDiagonal(1.f);
    const float* rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m(r, c) = rows[r][c];
        m(r, 3) = -(rows[r][0] * eye[0] + rows[r][1] * eye[1] + rows[r][2] * eye[2]);
    }
    return m;
}

// The observation of marker key at markerToSheet (100 mm side) by camera.
inline tracking::MarkerObservation observeMarker(int key, const math::FMatrix& camera,
                                                 const math::FMatrix& markerToSheet, bool outer = true,
                                                 bool inner = true, float side = 100.f)
{
    tracking::MarkerObservation o;
    o.key = key;
    o.pose = camera * markerToSheet;
    o.outerMissing = !outer;
    o.innerMissing = !inner;
    const float h = side / 2, g = side / 3;
    const float model[8][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}, {-g, -g}, {-g, g}, {g, g}, {g, -g}};
    for (int c = 0; c < 8; ++c) {
        float X[3];
        for (int r = 0; r < 3; ++r)
            X[r] = o.pose(r, 0) * model[c][0] + o.pose(r, 1) * model[c][1] + o.pose(r, 3);
        o.corners[c] = {X[0] / X[2], X[1] / X[2], model[c][0], model[c][1], 0.f};
    }
    return o;
}

}  // namespace testsupport
}  // namespace trelvo

#endif
