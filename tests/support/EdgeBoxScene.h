#ifndef TRELVO_TESTS_SUPPORT_EDGEBOXSCENE_H
#define TRELVO_TESTS_SUPPORT_EDGEBOXSCENE_H

// A flat-shaded box drawn by OpenCV from a known pose, for edge-tracking
// tests and benchmarks: the camera looks along -z (x right, y up), 640 x 480,
// focal 500; faces are filled polygons (supersampled, 4 x 4 by default,
// slightly blurred) with a grey level from a fixed light. The box's 3D-lines file (12 edges) and OBJ
// surface (12 triangles facing outwards) are written on request.

#include <string>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"

namespace trelvo {
namespace testsupport {

struct EdgeBox {
    float size[3] = {100.f, 60.f, 40.f};  // millimetres, centred at the origin
    // Box corner i: x from +size when bit 0 is set, y bit 1, z bit 2.
    void corner(int i, float* out) const;
};

MobileCamera edgeBoxCamera();

// The box at 400 mm turned so that three faces show (front, right, top).
void edgeBoxPose(float* pose16);
// Pose rotated by angleDegrees about axis (model origin fixed, axis in
// camera coordinates, need not be unit) and moved by offset (camera, mm).
void perturbEdgeBoxPose(const float* pose16, const float* axis, float angleDegrees, const float* offset,
                        float* out16);

// 8-bit grey, top row first (origin upper-left). The filled faces spread
// 1 / (2 * supersampling) pixels beyond their true outline.
graphics::Image renderEdgeBox(const EdgeBox& box, const float* pose16, const MobileCamera& camera,
                              float blurSigma = 0.7f, float noiseSigma = 0.f, unsigned seed = 1,
                              int supersampling = 4);

// The box standing on a textured floor (grey 12 mm blocks on the plane of
// its bottom face, seeded), without noise.
graphics::Image renderEdgeBoxOnFloor(const EdgeBox& box, const float* pose16, const MobileCamera& camera,
                                     float blurSigma = 0.7f, unsigned textureSeed = 3);
graphics::Image renderEdgeBoxScene(const EdgeBox& box, const float* pose16, const MobileCamera& camera, bool floor,
                                   float blurSigma, float noiseSigma, unsigned seed, int supersampling = 4);

void writeEdgeBoxLines(const EdgeBox& box, const std::string& path);
void writeEdgeBoxObj(const EdgeBox& box, const std::string& path);

// Edges (corner index pairs) and whether the edge borders a face that the
// camera sees at the pose.
struct BoxEdge {
    int a;
    int b;
};
extern const BoxEdge EDGE_BOX_EDGES[12];
bool edgeBoxEdgeSeen(const EdgeBox& box, const float* pose16, int edge);

double poseRotationErrorDegrees(const float* a, const float* b);
double poseTranslationError(const float* a, const float* b);

}  // namespace testsupport
}  // namespace trelvo

#endif
