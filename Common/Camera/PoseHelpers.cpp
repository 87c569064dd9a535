/*
 * Converts rigid poses between matrices, quaternions, Euler angles and rotation-translation pairs,
 * aligns poses to gravity, and answers two small questions of plane geometry. Several builders end
 * in setRigid, which shapes the output and fills the bottom row. Matrices are row-major, except in
 * setFromColumnMajor and the float-pointer form of alignPoseToGravity, which convert at the
 * boundary.
 */
#include "Common/Camera/PoseHelpers.h"

#include <cmath>
#include <cstring>

#include "Common/Camera/PoseMatrix.h"

namespace trelvo {
namespace math {

namespace {

void setRigid(FMatrix& out, const float* r9, float tx, float ty, float tz) {
    if (out.rows != 4 || out.cols != 4) out.resize(4, 4);
    // Without storage nothing is written, so a caller that goes on to read out has to test
    // out.data.
    if (!out.data) return;
    const float m[16] = {r9[0], r9[1], r9[2], tx, r9[3], r9[4], r9[5], ty,
                         r9[6], r9[7], r9[8], tz, 0.0f,  0.0f,  0.0f,  1.0f};
    out.setFromArray(m);
    out.cursor = 0;
}

Rotation upperLeftRotation(const FMatrix& m) {
    float r[9];
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) r[i * 3 + j] = m(i, j);
    return Rotation(r);
}

}  // namespace

// Computes -R^T t from a row-major 3x4 [R t]: element i is column i of R dotted with t, negated.
// With R the identity and t = (1, 2, 3), the centre is (-1, -2, -3). The local array lets out
// overlap pose.
void getCameraCenter(const float* pose, float* out) {
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = -(pose[i] * pose[3] + pose[4 + i] * pose[7] + pose[8 + i] * pose[11]);
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
}

Vector3d getCameraCenter(const float* pose) {
    float c[3];
    getCameraCenter(pose, c);
    return Vector3d(c[0], c[1], c[2]);
}

// Copies the three [R t] rows only, and the two ranges may overlap.
void copyPose(float* destination, const float* source) { std::memmove(destination, source, sizeof(float) * 12); }

void quaternionFromMatrix(Vector4d& out, const FMatrix& m) { out = upperLeftRotation(m).getQuaternion(); }

// Writes x, y, z, w, the order in which the float form of poseToMatrix reads them.
void quaternionFromMatrix(float* out, const FMatrix& m) {
    const Vector4d q = upperLeftRotation(m).getQuaternion();
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

void poseToMatrix(FMatrix& out, const Vector4d& quaternion, const float* translation) {
    const Rotation r(quaternion);
    setRigid(out, r.m, translation[0], translation[1], translation[2]);
}

void poseToMatrix(FMatrix& out, const float* quaternion, const float* translation) {
    poseToMatrix(out, Vector4d(quaternion[0], quaternion[1], quaternion[2], quaternion[3]), translation);
}

void poseToMatrix(const TrackingValues& pose, FMatrix& out) { trackingValuesToMatrix(out, pose); }

void rotationTranslationToMatrix(FMatrix& out, const Rotation& rotation, const Vector3d& translation) {
    setRigid(out, rotation.m, translation.x, translation.y, translation.z);
}

void poseFromEulerRadians(FMatrix& out, float angleX, float angleY, float angleZ, float tx, float ty, float tz) {
    Rotation r;
    r.setFromEulerAngleRadians(Vector3d(angleX, angleY, angleZ));
    setRigid(out, r.m, tx, ty, tz);
}

FMatrix identityPose() {
    FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    return m;
}

// Uses R^T and -R^T t, which is the inverse only while the upper 3x3 is a pure rotation. The input
// is copied to locals before setRigid writes, so out and in may be the same matrix.
void invertRigidTransform(FMatrix& out, const FMatrix& in) {
    const float* m = in.data;
    const float rt[9] = {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]};
    const float t[3] = {m[3], m[7], m[11]};
    float nt[3];
    for (int i = 0; i < 3; ++i) nt[i] = -(rt[i * 3] * t[0] + rt[i * 3 + 1] * t[1] + rt[i * 3 + 2] * t[2]);
    setRigid(out, rt, nt[0], nt[1], nt[2]);
}

void alignPoseToGravity(FMatrix& out, const FMatrix& pose, const Vector3d& gravity, bool tilt) {
    const float gLen = gravity.norm();
    // Zero gravity gives no direction to align to, so the pose is returned as it came, without the
    // tilt.
    if (gLen == 0.0f) {
        out = pose;
        return;
    }
    FMatrix q(pose);
    if (tilt) {
        const Rotation rx(-0.04363323f, 0.0f, 0.0f);
        FMatrix tiltM(4, 4);
        rx.getRotationMatrix4x4(tiltM.data);
        // Multiplying from the left applies the tilt in the camera frame, so the translation
        // column turns as well.
        q = tiltM * q;
    }
    // Builds a right-handed frame with gravity as its third column. The double cross product
    // leaves the part of c0 perpendicular to gravity, so the new x axis stays as near to the old
    // one as the alignment allows.
    const Vector3d c0(q(0, 0), q(1, 0), q(2, 0));
    const Vector3d y = gravity.cross(c0);
    const Vector3d x = y.cross(gravity);
    const Vector3d xa = x / x.norm(), ya = y / y.norm(), za = gravity / gLen;
    const float r[9] = {xa.x, ya.x, za.x, xa.y, ya.y, za.y, xa.z, ya.z, za.z};
    setRigid(out, r, q(0, 3), q(1, 3), q(2, 3));
    if (!tilt || !out.data) return;

    // The first two entries of row 2 are the horizontal heading of the camera's z axis, here
    // before alignment and in b after it. A null heading means the axis is vertical, and the
    // aligned pose stands.
    Vector3d a(q(2, 0), q(2, 1), 0.0f);
    if (a.isNull()) return;
    a.normalize();
    Vector3d b(out(2, 0), out(2, 1), 0.0f);
    if (!b.isNull()) b.normalize();
    // Rounding can push the cosine of two unit vectors past 1.
    float cosine = a.dot(b);
    if (cosine > 1.0f) cosine = 1.0f;
    if (cosine < -1.0f) cosine = -1.0f;
    float angle = std::acos(cosine);
    // Makes the angle run from b to a: for a = (1, 0) and b = (0, 1) the cross product is 1, so
    // the angle is minus a quarter turn.
    if (a.cross(b).z > 0.0f) angle = -angle;
    const Rotation rz(0.0f, 0.0f, angle);
    FMatrix rzM(4, 4);
    rz.getRotationMatrix4x4(rzM.data);
    FMatrix inv;
    // The heading correction acts on the world side, so it is applied to the camera-to-world
    // inverse, which is then inverted back. This turns the camera centre about the world z axis
    // too.
    invertRigidTransform(inv, out);
    const FMatrix turned = rzM * inv;
    invertRigidTransform(out, turned);
}

void setFromColumnMajor(FMatrix& m, const float* columnMajor) {
    m.resize(4, 4);
    if (!m.data) return;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) m(r, c) = columnMajor[c * 4 + r];
}

void alignPoseToGravity(float* out, const float* pose, const float* gravity, bool tilt) {
    FMatrix in, res;
    setFromColumnMajor(in, pose);
    if (!in.data) return;
    alignPoseToGravity(res, in, Vector3d(gravity[0], gravity[1], gravity[2]), tilt);
    // On failed allocation out stays untouched; otherwise it is written only from res, so it may
    // be the same array as pose.
    if (!res.data) return;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) out[c * 4 + r] = res(r, c);
}

// Needs a convex quad with corners in the order (0,0), (1,0), (1,1), (0,1); the reverse order
// rejects every point. Points on an edge count as outside, and a repeated neighbouring corner
// gives false.
bool pointInQuad(const float* quad, float x, float y) {
    for (int e = 0; e < 4; ++e) {
        const float ax = quad[2 * e], ay = quad[2 * e + 1];
        const int next = (e + 1) & 3;
        const float bx = quad[2 * next], by = quad[2 * next + 1];
        const float nx = ay - by, ny = bx - ax;
        if (nx == 0.0f && ny == 0.0f) return false;
        if (nx * (ax - x) + ny * (ay - y) >= 0.0f) return false;
    }
    return true;
}

// Each segment takes four floats, the last two being its direction, not an end point. Direction
// (3, 4) gives length 5 and normal (0.8, -0.6); a zero length gets a zero normal to avoid the
// division.
void segmentNormals(const float* segments, int count, float* normals, float* lengths) {
    for (int i = 0; i < count; ++i) {
        const float dx = segments[4 * i + 2], dy = segments[4 * i + 3];
        const float len = std::sqrt(dx * dx + dy * dy);
        lengths[i] = len;
        if (len == 0.0f) {
            normals[2 * i] = 0.0f;
            normals[2 * i + 1] = 0.0f;
        } else {
            normals[2 * i] = dy / len;
            normals[2 * i + 1] = -dx / len;
        }
    }
}

}  // namespace math
}  // namespace trelvo
