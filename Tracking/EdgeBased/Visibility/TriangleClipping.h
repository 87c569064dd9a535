#ifndef TRELVO_TRACKING_EDGEBASED_TRIANGLECLIPPING_H
#define TRELVO_TRACKING_EDGEBASED_TRIANGLECLIPPING_H

#include <Eigen/Core>

#include <vector>

namespace trelvo {
class MobileCamera;

namespace tracking {
namespace scene {

// Clips the triangle a, b, c to the side z < zClip and appends the result to
// out: nothing, one triangle (three vertices) or two (six vertices). The
// vertices may be moved in place onto the clip plane.
void clipTriangleAtDepth(std::vector<Eigen::Vector3f>& out, Eigen::Vector3f* a, Eigen::Vector3f* b,
                         Eigen::Vector3f* c, float zClip);

// 3 x 4 row-major projection: row 0 = fx * pose row 0 + cx * pose row 2,
// row 1 = fy * pose row 1 + cy * pose row 2, row 2 = pose row 2.
void buildProjectionMatrix(float out[12], float fx, float fy, float cx, float cy, const float pose[12]);
// With the camera's working (negative) focal lengths and principal point.
void buildProjectionMatrix(float out[12], const MobileCamera& camera, const float pose[12]);

// Pixel of a point through a projection matrix; false unless the point lies
// in front of the camera (w < -1e-5).
bool projectPointWithMatrix(const float P[12], const Eigen::Vector3f& point, float& u, float& v);

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
