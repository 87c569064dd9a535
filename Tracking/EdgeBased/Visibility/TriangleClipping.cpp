/*
 * Cuts triangles at a depth plane and maps 3D points to pixels through a 3 x 4 matrix. Clipping
 * counts the corners with z below the plane and, in the mixed cases, interpolates new corners
 * along the cut edges. A matrix from buildProjectionMatrix is what projectPointWithMatrix expects,
 * since its third row yields the divisor w.
 */
#include "Tracking/EdgeBased/Visibility/TriangleClipping.h"

#include "Common/Camera/MobileCamera.h"

namespace trelvo {
namespace tracking {
namespace scene {

namespace {

// The point on the edge from x towards y at depth zClip.
Eigen::Vector3f pointAtDepth(const Eigen::Vector3f& x, const Eigen::Vector3f& y, float zClip) {
    // The callers pass one end below zClip and one at or above it, so the divisor is not zero.
    // With depths -3 and 1 and zClip -1, t = 2 / 4 = 0.5.
    const float t = (zClip - x.z()) / (y.z() - x.z());
    return Eigen::Vector3f(x.x() + (y.x() - x.x()) * t, x.y() + (y.y() - x.y()) * t, zClip);
}

}  // namespace

void clipTriangleAtDepth(std::vector<Eigen::Vector3f>& out, Eigen::Vector3f* a, Eigen::Vector3f* b,
                         Eigen::Vector3f* c, float zClip) {
    const bool inA = a->z() < zClip;
    const bool inB = b->z() < zClip;
    const bool inC = c->z() < zClip;
    const int inside = int(inA) + int(inB) + int(inC);
    // A corner exactly at zClip counts as outside, so a triangle that only touches the plane adds
    // nothing.
    if (inside == 0) return;
    if (inside == 3) {
        out.push_back(*a);
        out.push_back(*b);
        out.push_back(*c);
        return;
    }
    if (inside == 1) {
        Eigen::Vector3f* k = inA ? a : (inB ? b : c);
        for (Eigen::Vector3f* v : {a, b, c}) {
            if (v != k) *v = pointAtDepth(*k, *v, zClip);
        }
        out.push_back(*a);
        out.push_back(*b);
        out.push_back(*c);
        return;
    }
    // Two inside: o is outside, k1 and k2 inside in the order a, b, c.
    Eigen::Vector3f* o = !inA ? a : (!inB ? b : c);
    Eigen::Vector3f* k1 = (o == a) ? b : a;
    Eigen::Vector3f* k2 = (o == c) ? b : c;
    // Both cut points are computed before o is overwritten, because q still needs the old position
    // of o.
    const Eigen::Vector3f p = pointAtDepth(*k1, *o, zClip);
    const Eigen::Vector3f q = pointAtDepth(*k2, *o, zClip);
    *o = p;
    out.push_back(*a);
    out.push_back(*b);
    out.push_back(*c);
    out.push_back(p);
    out.push_back(q);
    out.push_back(*k2);
}

void buildProjectionMatrix(float out[12], float fx, float fy, float cx, float cy, const float pose[12]) {
    for (int j = 0; j < 4; ++j) {
        out[j] = fx * pose[j] + cx * pose[8 + j];
        out[4 + j] = fy * pose[4 + j] + cy * pose[8 + j];
        out[8 + j] = pose[8 + j];
    }
}

void buildProjectionMatrix(float out[12], const MobileCamera& camera, const float pose[12]) {
    buildProjectionMatrix(out, camera.getFx(), camera.getFy(), camera.getCx(), camera.getCy(), pose);
}

bool projectPointWithMatrix(const float P[12], const Eigen::Vector3f& point, float& u, float& v) {
    const float w = P[8] * point.x() + P[9] * point.y() + P[10] * point.z() + P[11];
    // The negated comparison also rejects a NaN w; u and v are then left unwritten.
    if (!(w < -1e-5f)) return false;
    u = (P[0] * point.x() + P[1] * point.y() + P[2] * point.z() + P[3]) / w;
    v = (P[4] * point.x() + P[5] * point.y() + P[6] * point.z() + P[7]) / w;
    return true;
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
