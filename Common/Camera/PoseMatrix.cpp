/*
 * Converts tracking poses to row-major matrices and back, and derives mirrored and screen-turned
 * poses from them. A screen turn goes from pose to matrix, is multiplied by a fixed rotation and
 * is then split into rotation and translation again.
 */
#include "Common/Camera/PoseMatrix.h"

namespace trelvo {
namespace math {

void trackingValuesToMatrix(FMatrix& out, const TrackingValues& pose) {
    out.resize(4, 4);
    // data is null when the resize failed; rotateMatrixForScreen makes the same test after calling
    // this.
    if (!out.data) return;
    const float* r = pose.rotation.m;
    const float m[16] = {r[0], r[1], r[2], pose.translation.x,
                         r[3], r[4], r[5], pose.translation.y,
                         r[6], r[7], r[8], pose.translation.z,
                         0.0f, 0.0f, 0.0f, 1.0f};
    out.setFromArray(m);
}

void matrixToPose(TrackingValues& out, const FMatrix& m) {
    out.rotation.setFromModelviewMatrix(m.data);
    out.translation = Vector3d(m.data[3], m.data[7], m.data[11]);
}

void mirrorPoseX(FMatrix& out, const FMatrix& m) {
    Rotation r;
    r.setFromModelviewMatrix(m.data);
    const Vector4d q = r.getQuaternion();
    const Rotation mirrored(Vector4d(-q.x, q.y, q.z, -q.w));
    // The translation is read before out is resized, so out and m may be the same matrix.
    const float tx = -m.data[3], ty = m.data[7], tz = m.data[11];
    out.resize(4, 4);
    if (!out.data) return;
    const float* R = mirrored.m;
    const float o[16] = {R[0], R[1], R[2], tx, R[3], R[4], R[5], ty, R[6], R[7], R[8], tz, 0.0f, 0.0f, 0.0f, 1.0f};
    out.setFromArray(o);
}

bool rotateMatrixForScreen(const TrackingValues& pose, FMatrix& out, int kind) {
    if (!pose.isTrackingState()) return false;
    trackingValuesToMatrix(out, pose);
    if (!out.data) return false;
    static const float kTurns[3][16] = {
        {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    };
    if (kind >= 1 && kind <= 3) {
        FMatrix r(4, 4);
        if (!r.data) return false;
        r.setFromArray(kTurns[kind - 1]);
        // The turn stands on the left so that it moves the translation too: kind 1 takes (1, 2, 3)
        // to (-2, 1, 3).
        out = r * out;
    }
    return true;
}

void rotatePoseForScreen(TrackingValues& out, const TrackingValues& pose, int kind) {
    // matrixToPose replaces only rotation and translation, so the other fields come from this
    // copy.
    out = pose;
    FMatrix m(4, 4);
    if (rotateMatrixForScreen(pose, m, kind)) matrixToPose(out, m);
}

}  // namespace math
}  // namespace trelvo
