#ifndef TRELVO_TESTS_SUPPORT_HEADDEPTHRENDERER_H
#define TRELVO_TESTS_SUPPORT_HEADDEPTHRENDERER_H

// 640 x 480 depth frames of a simple head (a sphere with a nose) drawn by the
// engine on a pbuffer of the surfaceless EGL display: the depth along the
// optical axis in millimetres, read back and stored as ECF_D16 (top row
// first), 0 where nothing was drawn. The camera is the depth camera the
// head-pose trees assume: focal length 525 pixels, principal point at the
// image centre.
//
// Head positions are in the depth camera's frame: x right, y down (image
// rows), z the depth.

#include "Common/Images/Image.h"

#include <memory>

namespace trelvo {
namespace testsupport {

class HeadDepthRenderer {
public:
    HeadDepthRenderer();
    ~HeadDepthRenderer();

    // False when no OpenGL pbuffer or engine device can be made.
    bool init();
    // The head's centre and radius (the nose sticks out towards the camera).
    graphics::Image render(const float* centre, float radius);
    // The same with the head turned by yaw degrees about the vertical axis
    // through its centre: the nose sits at centre + noseOffset(radius, yaw).
    graphics::Image render(const float* centre, float radius, float yawDegrees);
    // Nose centre relative to the head centre (x right, y down, depth) and the
    // nose radius.
    static void noseOffset(float radius, float yawDegrees, float* offset);
    static float noseRadius(float radius) { return 0.22f * radius; }
    // The head is an ellipsoid of semi-axes radius, 1.15 radius (vertical), radius.
    static float headHeightFactor() { return 1.15f; }

    static const int WIDTH = 640;
    static const int HEIGHT = 480;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
