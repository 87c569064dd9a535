/*
 * Feeds 640 x 480 depth frames, with colour where it fits, to a GPU head reconstructor and hands
 * back the head pose and the mesh. initialize must succeed before processFrame can work, because
 * it creates the engine and stores the start pose. The mode chooses between the generation pass
 * (0) and the tracking pass (2). A GpuFailure caught in any method drops the engine together with
 * its model, and the next initialize builds a new one.
 */
#include "Tracking/Face/FaceReconstructingModelGenerator.h"

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/Face/HeadReconstructor.h"
#include "Tracking/Face/body/HeadModelStore.h"
#include "Tracking/Face/gpu/GpuRuntime.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {

namespace {
const int WIDTH = 640;
const int HEIGHT = 480;
}  // namespace

void defaultReconstructionProjection(float* p)
{
    std::memset(p, 0, 16 * sizeof(float));
    p[0] = 1.64063f;
    p[5] = 2.1875f;
    p[10] = -1.0050125f;
    p[11] = -1.0f;
    p[14] = -0.020050125f;
}

FaceReconstructingModelGenerator::FaceReconstructingModelGenerator(float scale)
    : pose(4, 4), bumpImageScale(scale), mode(0)
{
    // An all-zero projection stands for "no camera yet"; initialize detects it by its norm and
    // takes the default.
    std::memset(projection, 0, sizeof(projection));
    pose.setDiagonal(1.0f);
    load(EGL_NO_DISPLAY);
}

FaceReconstructingModelGenerator::~FaceReconstructingModelGenerator()
{
    // An exception leaving a destructor would end the program, so it is swallowed here.
    try {
        engine.reset();
    } catch (...) {
    }
}

bool FaceReconstructingModelGenerator::hasEntryPoints() const
{
    return glGenFramebuffers && glDeleteFramebuffers && glBindFramebuffer && glCheckFramebufferStatus &&
           glFramebufferTexture2D && glGenBuffers && glBindBuffer && glBufferData && glBufferSubData &&
           glDeleteBuffers;
}

// Leaves engine null on both paths, which the other methods test before they use it.
void FaceReconstructingModelGenerator::dropEngine()
{
    try {
        engine.reset();
    } catch (...) {
        engine.release();
    }
}

// Needs a current GL context when it has to create the engine. The projection and the scale are
// read only at that moment; while an engine exists, a further call just replaces the stored pose,
// and a later setCamera does not reach that engine.
bool FaceReconstructingModelGenerator::initialize(const math::FMatrix& headPose)
{
    if (!gpu::hasCudaDevice())
        return false;
    if (!engine) {
        // The entry points of the context current now (the constructor may
        // have run without one).
        if (!hasEntryPoints())
            load(EGL_NO_DISPLAY);
        if (!hasEntryPoints())
            return false;
        float norm = 0.0f;
        for (float v : projection)
            norm += v * v;
        float p[16];
        // A camera without a usable projection counts as none.
        if (!(std::sqrt(norm) > 0.0f) || !std::isfinite(norm))
            defaultReconstructionProjection(p);
        else
            std::memcpy(p, projection, sizeof(p));
        // The fraction is cut off: 2.9 gives 2, while 0.5 gives 0 and is refused.
        const int scale = static_cast<int>(bumpImageScale);
        if (scale < 1 || scale > 8)
            return false;
        try {
            engine.reset(new HeadReconstructor(WIDTH, HEIGHT, scale, p));
        } catch (const std::exception&) {
            dropEngine();
            return false;
        }
    }
    pose = headPose;
    return true;
}

void FaceReconstructingModelGenerator::setCamera(const MobileCamera& camera)
{
    camera.getProjectionMatrix(0.01f, 4.0f, projection, 0, true);
}

// True means that the frame was processed, not that result was written: result stays as it was
// while the engine has neither tracking nor a model.
bool FaceReconstructingModelGenerator::processFrame(Frame& frame, math::FMatrix& result)
{
    graphics::Image* depthImage = frame.getConvertedImage(common::ECF_D16, 1);
    if (!depthImage || !engine)
        return false;
    if (depthImage->getWidth() != WIDTH || depthImage->getHeight() != HEIGHT || !depthImage->getData())
        return false;
    // The maps are dense 640 x 480: copy rows when the image has padding.
    std::vector<uint16_t> packed;
    const uint16_t* depth = reinterpret_cast<const uint16_t*>(depthImage->getData());
    if (depthImage->getStride() != WIDTH * 2) {
        packed.resize(static_cast<size_t>(WIDTH) * HEIGHT);
        for (int y = 0; y < HEIGHT; ++y)
            std::memcpy(&packed[static_cast<size_t>(y) * WIDTH], depthImage->getData() + y * depthImage->getStride(),
                        WIDTH * 2);
        depth = packed.data();
    }
    // Colour is optional: rgb stays null unless the captured image is RGB8 of the same size
    // without row padding.
    const uint8_t* rgb = nullptr;
    const ImageStruct* colour = frame.capturedImage;
    if (colour && colour->buffer && colour->colorFormat == common::ECF_RGB8 && colour->width == WIDTH &&
        colour->height == HEIGHT && (colour->stride == 0 || colour->stride == WIDTH * 3))
        rgb = colour->buffer;

    try {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        float position[3] = {0, 0, 0};
        const float angles[3] = {0, 0, 0};
        // Scales the stored position by 1/1000 and flips x: (100, 50, -500) becomes (-0.1, 0.05,
        // -0.5).
        auto fromStoredPose = [&]() {
            position[0] = -pose(0, 3) / 1000.0f;
            position[1] = pose(1, 3) / 1000.0f;
            position[2] = pose(2, 3) / 1000.0f;
        };
        // The stored pose is only a starting point. Once tracking is valid, the pass receives a
        // zero position and zero angles instead.
        if (!engine->trackingValid() && mode == 0) {
            fromStoredPose();
            engine->requestUpdate();
        }
        if (mode == 0) {
            if (!engine->generationPass(depth, rgb, position, angles))
                return false;
        } else if (mode == 2) {
            if (!engine->trackingValid()) {
                fromStoredPose();
                engine->resetIcp(true);
            }
            if (!engine->trackingPass(depth, rgb, position, angles)) {
                // Clearing the flag makes the next frame in mode 2 start again from the stored
                // pose.
                engine->clearTrackingValid();
                return false;
            }
        }
        // Modes other than 0 and 2 run no pass and come straight here to report the engine's
        // present pose.
        if (engine->icpTracking() || engine->modelExists()) {
            float p[16];
            engine->resultPose(p);
            result.resize(4, 4);
            result.setFromArray(p);
        }
        return true;
    } catch (const gpu::GpuFailure&) {
        dropEngine();
        return false;
    }
}

void FaceReconstructingModelGenerator::reset()
{
    if (!engine)
        return;
    try {
        engine->reset();
    } catch (const gpu::GpuFailure&) {
        dropEngine();
    }
}

bool FaceReconstructingModelGenerator::saveModel(Path& path)
{
    if (!engine || !engine->modelExists())
        return false;
    try {
        return engine->getModel().saveMesh(path, "head");
    } catch (const gpu::GpuFailure&) {
        dropEngine();
        return false;
    }
}

bool FaceReconstructingModelGenerator::saveModel(std::string& text)
{
    if (!engine || !engine->modelExists())
        return false;
    try {
        engine->getModel().meshText(text);
        return true;
    } catch (const gpu::GpuFailure&) {
        dropEngine();
        return false;
    }
}

// Entering mode 2 invalidates tracking, so the next processFrame resets the ICP and starts from
// the pose last given to initialize.
void FaceReconstructingModelGenerator::setMode(int m)
{
    mode = m;
    if (m == 2 && engine)
        engine->clearTrackingValid();
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
