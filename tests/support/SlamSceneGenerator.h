#ifndef TRELVO_TESTS_SUPPORT_SLAMSCENEGENERATOR_H
#define TRELVO_TESTS_SUPPORT_SLAMSCENEGENERATOR_H

// Camera frames of a small static scene drawn by the SDK's engine renderer
// on a surfaceless EGL pbuffer and read back: a textured ground plane (the
// world plane z = 0, z up, millimetres) with a few textured boxes standing on
// it, seen along a known camera path.
//
// Poses are world -> camera, row-major 4 x 4, in the camera frame of
// docs/conventions.md (x right, y up, looking along -z). Frames come in the
// tracking layout: 8-bit grey, bottom row first, pixel (u, v) with v counted
// from the bottom, which is how the SDK's camera model projects. Ground truth
// (depth, 3D points on the surfaces) is computed by ray casting the same
// geometry, independently of the renderer.
//
// One generator per thread; it makes its context current on construction.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Types/Frame.h"

namespace trelvo {

class IRenderer;
class IGeometry;
namespace platform {
namespace egl {
class PbufferContext;
}
}  // namespace platform

namespace testsupport {

// An axis-aligned box standing on the plane.
struct SceneBox {
    float centerX;
    float centerY;
    float sizeX;
    float sizeY;
    float height;
};

// A printed picture lying on the plane (1 mm above it), its texture upright
// when seen from above with x to the right and y up.
struct ScenePicture {
    float centerX;
    float centerY;
    float width;
    float height;
    uint32_t seed;
};

struct SlamSceneOptions {
    int width = 640;
    int height = 480;
    // Focal length in pixels; the principal point is the image centre.
    float focal = 612.2f;
    // Ground plane (centred on the world origin) and its texture.
    float planeWidth = 1600.0f;
    float planeHeight = 1200.0f;
    uint32_t textureSeed = 7;
    // Boxes on the plane; empty for the plane alone.
    std::vector<SceneBox> boxes = {{-160.0f, 90.0f, 110.0f, 90.0f, 70.0f},
                                   {150.0f, -80.0f, 90.0f, 120.0f, 50.0f},
                                   {40.0f, 180.0f, 80.0f, 80.0f, 40.0f}};
    // Pictures on the plane; none by default.
    std::vector<ScenePicture> pictures;
    // Camera path: the centre moves on a straight line from start to end
    // while looking at a target that moves by the same offset. Up is the
    // world's +y (the camera's y axis stays in the plane through +y).
    float startCenter[3] = {-120.0f, -250.0f, 650.0f};
    float endCenter[3] = {120.0f, -250.0f, 650.0f};
    float startTarget[3] = {-120.0f, 0.0f, 0.0f};
    int frames = 30;
    // Grey value where nothing is drawn.
    unsigned char background = 90;
};

// Look-at pose (world -> camera) of a camera at center looking at target;
// up is the world direction the camera's y axis leans to.
void lookAtPose(const float* center, const float* target, const float* up, float* pose16);

// A frame holding a copy of a rendered picture (tracking layout) as its
// tracking image, captured at the timestamp.
struct SceneFrame {
    SceneFrame(const graphics::Image& gray, double timestamp);
    ~SceneFrame();
    SceneFrame(const SceneFrame&) = delete;
    SceneFrame& operator=(const SceneFrame&) = delete;
    Frame frame;
    ImageStruct captured;
};

class SlamSceneGenerator {
public:
    explicit SlamSceneGenerator(const SlamSceneOptions& options = SlamSceneOptions());
    ~SlamSceneGenerator();

    SlamSceneGenerator(const SlamSceneGenerator&) = delete;
    SlamSceneGenerator& operator=(const SlamSceneGenerator&) = delete;

    // The context, the renderer and the scene's geometries were made.
    bool ready() const { return m_ready; }
    // Why not, when not ready.
    const std::string& error() const { return m_error; }

    const SlamSceneOptions& options() const { return m_options; }
    // The intrinsics the frames are drawn with, at the frame size.
    MobileCamera camera() const;
    int frameCount() const { return m_options.frames; }
    // Pose of path frame i (0 .. frames - 1, linear in between).
    void pathPose(int frame, float* pose16) const;
    // Distance between the first and the last camera centre.
    float pathLength() const;

    // Draws the scene seen with the pose; false when not ready.
    bool render(const float* pose16, graphics::Image& gray);
    bool renderFrame(int frame, graphics::Image& gray);

    // The first surface point hit by the ray through pixel (u, v) (tracking
    // layout) seen with the pose: world point and camera-frame depth (a
    // positive distance along -z). False when the ray misses the scene.
    // Pictures count as the plane they lie on (1 mm below them).
    bool castRay(const float* pose16, float u, float v, float* world, float* depth) const;
    // The first surface points (world x, y, z triples) the pose sees through
    // a grid of pixels of the given spacing, margin pixels inside the image.
    std::vector<float> visiblePoints(const float* pose16, int spacing, int margin) const;
    // The depth image seen with the pose, by ray casting every pixel: 16-bit
    // (ECF_D16) in the tracking layout, unitsPerMillimetre x the camera-frame
    // depth rounded, 0 where the ray misses the scene (or the value does not
    // fit). Does not need the renderer.
    void renderDepth(const float* pose16, graphics::Image& depth, float unitsPerMillimetre = 1.0f) const;
    // Projection with the pose and the scene camera; false behind the camera.
    bool project(const float* pose16, const float* world, float* u, float* v) const;
    // Whether a world point lies on the ground plane and not under a box.
    bool onGround(const float* world) const;

    // The plane's texture (row 0 = the plane's far edge at y = +planeHeight / 2)
    // and the grey value it shows at a world point of the plane.
    const graphics::Image& planeTexture() const { return m_texture; }
    float planeTextureAt(float x, float y) const;

    // Picture p as printed: 8-bit grey, first row at the top (the picture's
    // +y edge), 2 pixels per millimetre.
    const graphics::Image& pictureImage(size_t p) const { return m_pictures[p]; }

    // Scratch folder of the model files.
    const std::string& folder() const { return m_folder; }

private:
    bool build();
    bool writeModels();

    SlamSceneOptions m_options;
    bool m_ready = false;
    std::string m_error;
    std::string m_folder;
    graphics::Image m_texture;
    std::vector<graphics::Image> m_pictures;
    std::unique_ptr<platform::egl::PbufferContext> m_context;
    std::unique_ptr<IRenderer> m_renderer;
    std::vector<IGeometry*> m_geometries;
    std::vector<unsigned char> m_rgba;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
