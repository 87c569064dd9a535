/*
 * Takes each depth frame through box computation, preprocessing, ICP and fusion, and keeps the
 * poses that the renderer, the model and the tracker share. generationPass creates the model when
 * an update was requested and then refines it, while trackingPass does not call model->update.
 * While ICP is tracking, both hand over to trackAndMerge, which compares the frame with the
 * renderer's model maps. initialPose and anchorPose are row-major (translation at 3, 7, 11), but
 * currentPose and lastTrackedPose are column-major (translation at 12 to 14), so the two kinds
 * cannot be exchanged by a plain copy.
 */
#include "Tracking/Face/HeadReconstructor.h"

#include "Common/System/Logging.h"
#include "Tracking/Face/body/HeadModelStore.h"
#include "Tracking/Face/body/SphereLaunchers.h"
#include "Tracking/Face/frame/FrameLaunchers.h"
#include "Tracking/Face/frame/OffscreenMapRenderer.h"
#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Face/icp/ICPPoseTracker.h"

#include <trelvo/Rotation.h>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <cmath>
#include <cstring>

namespace trelvo {
namespace tracking {
namespace face {

namespace {

// Truncates towards zero, drops the sign and caps at the int16_t limit: -12.7 gives 12 and 40000
// gives 32767. NaN and infinity give 0.
int16_t boxValue(float v)
{
    if (!std::isfinite(v))
        return 0;
    const long n = std::labs(static_cast<long>(v));
    return static_cast<int16_t>(n > 32767 ? 32767 : n);
}

// Dropping the sign matters here: a head in front of the camera has a negative z, which makes the
// computed extents negative.
uint16_t boxExtent(float v)
{
    if (!std::isfinite(v))
        return 0;
    const long n = std::labs(static_cast<long>(v));
    return static_cast<uint16_t>(n > 65535 ? 65535 : n);
}

typedef Eigen::Matrix<float, 4, 4, Eigen::RowMajor> RowMatrix4;

}  // namespace

HeadBoxes computeHeadBoxes(const float* c)
{
    const float x = c[0], y = c[1], z = c[2];
    HeadBoxes b;
    // A centre without a finite projection gets the whole image as its region.
    if (z == 0.0f || !std::isfinite(x / z) || !std::isfinite(y / z)) {
        b.frameBox = b.modelBox = ImageRegion{0, 0, 640, 480};
        return b;
    }
    const float u = std::trunc(525.0f * x / z + 319.5f);
    const float v = std::trunc(525.0f * y / z + 239.5f);
    const float u2 = std::trunc(319.5f - 525.0f * x / z);
    const float v2 = std::trunc(239.5f - 525.0f * y / z);
    // The extents shrink with distance: 182 x 160 pixels at z = -1, 91 x 80 at z = -2.
    b.frameBox = ImageRegion{boxValue(u + 640.0f / (7.0f * z)), boxValue(v + 480.0f / (7.0f * z)),
                             boxExtent(1280.0f / (7.0f * z)), boxExtent(960.0f / (6.0f * z))};
    b.modelBox = ImageRegion{boxValue(u2 + 640.0f / (7.0f * z)), boxValue(v2 + 480.0f / (6.0f * z)),
                             boxExtent(1280.0f / (7.0f * z)), boxExtent(960.0f / (6.0f * z))};
    return b;
}

void buildInitialPose(const float* position, const float* angles, float* pose, float* inverse)
{
    const float d = 0.017453292f;
    // The angle about x acts first, then y, then z.
    const Eigen::Matrix3f R = (Eigen::AngleAxisf(angles[2] * d, Eigen::Vector3f::UnitZ()) *
                               Eigen::AngleAxisf(angles[1] * d, Eigen::Vector3f::UnitY()) *
                               Eigen::AngleAxisf(angles[0] * d, Eigen::Vector3f::UnitX()))
                                  .toRotationMatrix();
    // The columns (h, 0, h) and (-h, 0, h) form a turn of -45 degrees about y that acts before R.
    // resultPose multiplies by a 45-degree turn about y, so change the two together.
    const float h = 1.0f / std::sqrt(2.0f);
    Eigen::Matrix3f M;
    M.col(0) = R * Eigen::Vector3f(h, 0, h);
    M.col(1) = R * Eigen::Vector3f(0, 1, 0);
    M.col(2) = R * Eigen::Vector3f(-h, 0, h);
    // Moves the origin 2 cm up and 12 cm further from the camera: a position of (0, 0, -0.8) gives
    // (0, 0.02, -0.92).
    const Eigen::Vector3f t = Eigen::Vector3f(position[0], position[1], position[2]) + Eigen::Vector3f(0, 0.02f, -0.12f);
    Eigen::Map<RowMatrix4> P(pose);
    P.setIdentity();
    P.topLeftCorner<3, 3>() = M;
    P.topRightCorner<3, 1>() = t;
    const Eigen::Matrix3f Mi = M.inverse();
    Eigen::Map<RowMatrix4> Q(inverse);
    Q.setIdentity();
    Q.topLeftCorner<3, 3>() = Mi;
    Q.topRightCorner<3, 1>() = -Mi * t;
}

HeadReconstructor::HeadReconstructor(int w, int h, int scale, const float* projection)
    : radiusMargin(0.02f),
      updateRequested(false),
      modelExists_(false),
      trackingValid_(false),
      applyOffset(false),
      clearMapsPending(false),
      width(w),
      height(h)
{
    // The OpenGL entry points must be loaded before the renderer and the state calls below use
    // them.
    load(EGL_NO_DISPLAY);
    const int device = gpu::gpuGetMaxGflopsDeviceId();
    if (device < 0)
        throw gpu::GpuFailure(100);
    // A failure here is only logged, whereas having no device ends construction with GpuFailure.
    if (gpu::backend().setGLDevice(device) != 0)
        logError("Unable to set device for CUDA. Check CUDA compatibility.");

    renderer.reset(new OffscreenMapRenderer(480, 640));
    model.reset(new HeadModelStore(scale));
    icp.reset(new ICPPoseTracker(ICPParameters()));

    // Recovers pixel intrinsics from the projection: with w = 640 and projection[0] = 1.640625 the
    // focal length is 525 and the centre 319.5, the constants that computeHeadBoxes has built in.
    const float intr[4] = {w * projection[0] / 2.0f, w / 2.0f - 0.5f, h * projection[5] / 2.0f, h / 2.0f - 0.5f};
    cuda::uploadIntrinsics(intr);
    const float gl[2] = {projection[0], projection[5]};
    cuda::uploadGLIntrinsics(gl);

    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);

    std::memset(currentPose, 0, sizeof(currentPose));
    std::memset(initialPose, 0, sizeof(initialPose));
    std::memset(initialPoseInverse, 0, sizeof(initialPoseInverse));
    std::memset(anchorPose, 0, sizeof(anchorPose));
    std::memset(lastTrackedPose, 0, sizeof(lastTrackedPose));
    std::memset(trackingOffset, 0, sizeof(trackingOffset));
    boxes.frameBox = boxes.modelBox = ImageRegion{0, 0, 640, 480};
}

HeadReconstructor::~HeadReconstructor()
{
    // Released by hand because members are otherwise destroyed after the destructor body, which
    // would be after the backend reset.
    renderer.reset();
    model.reset();
    icp.reset();
    gpu::backend().reset();
}

bool HeadReconstructor::icpTracking() const { return icp->isTracking(); }

void HeadReconstructor::resetIcp(bool tracking)
{
    icp->resetPose();
    // Set last, so the argument decides the state whatever resetPose does to it.
    icp->setTracking(tracking);
}

void HeadReconstructor::setCentre(const float* centre)
{
    // The sphere centre on the device and the boxes must describe the same head position, so they
    // are changed together.
    cuda::uploadSphereCentre(centre);
    boxes = computeHeadBoxes(centre);
}

// Applies the last tracked pose to the translation of the anchor pose, which gives the head centre
// in the camera frame. Meaningful only while trackingValid_ is set.
void HeadReconstructor::centreFromTrackedPose(float* c) const
{
    const float x = anchorPose[3], y = anchorPose[7], z = anchorPose[11];
    const float* m = lastTrackedPose;
    c[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    c[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    c[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// Leaves the tracker's own pose, camera to model, in currentPose. The map transforms and
// model->update take this direction.
void HeadReconstructor::loadCurrentPoseFromIcp()
{
    const float* R = icp->rotation();
    const float* t = icp->translation();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            currentPose[c * 4 + r] = R[c * 3 + r];
    currentPose[3] = currentPose[7] = currentPose[11] = 0.0f;
    currentPose[12] = t[0];
    currentPose[13] = t[1];
    currentPose[14] = t[2];
    currentPose[15] = 1.0f;
}

// Leaves the model-to-camera pose in currentPose, the direction that drawing the model needs. The
// transpose serves as the inverse because R is a rotation.
void HeadReconstructor::invertIcpIntoCurrentPose()
{
    const float* R = icp->rotation();  // column-major: R(r, c) = R[c * 3 + r]
    const float* t = icp->translation();
    // [R^T | -R^T t]: element (r, c) of R^T is R(c, r).
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            currentPose[c * 4 + r] = R[r * 3 + c];
    for (int r = 0; r < 3; ++r)
        currentPose[12 + r] = -(R[r * 3 + 0] * t[0] + R[r * 3 + 1] * t[1] + R[r * 3 + 2] * t[2]);
    currentPose[3] = currentPose[7] = currentPose[11] = 0.0f;
    currentPose[15] = 1.0f;
}

void HeadReconstructor::renderModel(bool colourSetA)
{
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->getFramebufferId());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, renderer->getColourTextureId(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, renderer->getDepthTextureId(), 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // OpenGL reads the array column by column, which is how currentPose is stored.
    glMultMatrixf(currentPose);
    glViewport(0, 0, width, height);
    model->draw(colourSetA);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void HeadReconstructor::renderModelMaps()
{
    renderModel(true);
    // Both draws go to the same colour texture, so the first result has to be copied out before
    // the second draw overwrites it.
    renderer->getModelMaps().copyColourTexture(renderer->getColourTextureResource());
    renderModel(false);
    renderer->getMaskMaps().readModelMask(renderer->getModelMaps(), currentPose, renderer->getColourTextureResource(),
                                          boxes.modelBox);
}

void HeadReconstructor::clearMapsIfPending()
{
    if (!clearMapsPending)
        return;
    renderer->clearAll();
    clearMapsPending = false;
}

// Expects the tracker's pose in currentPose and, on success, leaves its inverse there. On failure
// the tracker's pose is reset, but trackingValid_ and lastTrackedPose stay as they were.
bool HeadReconstructor::trackAndMerge(bool selectHead)
{
    VertexMapBuffer& current = renderer->getCurrentMaps();
    if (selectHead)
        current.detectHead(model->radius() + radiusMargin, boxes.modelBox);
    renderer->getModelMaps().transformMaps(currentPose, true, boxes.modelBox);
    renderer->getMaskMaps().transformMaps(currentPose, false, boxes.modelBox);
    if (!icp->track(current, renderer->getModelMaps(), boxes.modelBox, ICPParameters())) {
        icp->resetPose();
        return false;
    }
    invertIcpIntoCurrentPose();
    std::memcpy(lastTrackedPose, currentPose, sizeof(lastTrackedPose));
    trackingValid_ = true;
    // The model is drawn again at the new pose first, so that the frame's maps and the model maps
    // being merged share one camera frame.
    renderModelMaps();
    renderer->getModelMaps().mergeDepth(current, renderer->getMaskMaps(), boxes.modelBox);
    return true;
}

bool HeadReconstructor::generationPass(const uint16_t* depth, const uint8_t* rgb, const float* position,
                                       const float* angles)
{
    clearMapsIfPending();
    float centre[3];
    // While tracking is valid the boxes follow the last tracked head, and the position and angles
    // passed in are not used.
    if (trackingValid_) {
        centreFromTrackedPose(centre);
    } else {
        buildInitialPose(position, angles, initialPose, initialPoseInverse);
        centre[0] = initialPose[3];
        centre[1] = initialPose[7];
        centre[2] = initialPose[11];
    }
    setCentre(centre);
    renderer->preprocessDepth(rgb, depth, boxes.frameBox);
    renderer->renderFrameMesh(boxes.modelBox);

    VertexMapBuffer& current = renderer->getCurrentMaps();
    if (updateRequested) {
        cuda::uploadSphereTransforms(initialPose, initialPoseInverse);
        model->calibrateSphere(current);
        // The anchor records where the head was when the model was made; later centres and results
        // are measured from it.
        std::memcpy(anchorPose, initialPose, sizeof(anchorPose));
        if (model->calibrated())
            current.detectHead(model->radius() + radiusMargin, boxes.modelBox);
        renderer->renderFrameMeshForModel(boxes.modelBox);
        icp->setTracking(true);
        modelExists_ = true;
        if (model->calibrated())
            model->createFromSphere(current);
        updateRequested = false;
    }

    loadCurrentPoseFromIcp();
    // True here means that nothing failed, not that a new pose exists.
    if (!icp->isTracking())
        return true;
    if (!trackAndMerge(model->calibrated()))
        return false;
    // trackAndMerge left the inverse in currentPose, so the tracker's pose is loaded again for the
    // update.
    loadCurrentPoseFromIcp();
    model->update(renderer->getModelMaps(), renderer->getMaskMaps(), currentPose, boxes.modelBox);
    return true;
}

bool HeadReconstructor::trackingPass(const uint16_t* depth, const uint8_t* rgb, const float* position,
                                     const float* angles)
{
    clearMapsIfPending();
    float centre[3];
    if (!trackingValid_) {
        buildInitialPose(position, angles, initialPose, initialPoseInverse);
        centre[0] = initialPose[3];
        centre[1] = initialPose[7];
        centre[2] = initialPose[11];
        setCentre(centre);
        // Translation from the head's present place to its place in the model: with the anchor at
        // z = -0.9 and the head now at z = -1.0 the offset is +0.1. The index 3 + 4 * k picks the
        // row-major translation.
        for (int k = 0; k < 3; ++k)
            trackingOffset[k] = anchorPose[3 + 4 * k] - initialPose[3 + 4 * k];
        applyOffset = true;
    } else {
        centreFromTrackedPose(centre);
        setCentre(centre);
    }
    renderer->preprocessDepth(rgb, depth, boxes.frameBox);
    renderer->renderFrameMesh(boxes.modelBox);
    loadCurrentPoseFromIcp();

    VertexMapBuffer& current = renderer->getCurrentMaps();
    if (applyOffset) {
        if (model->calibrated())
            current.detectHead(model->radius() + radiusMargin, boxes.modelBox);
        // currentPose was loaded before the offset is written, so the maps are drawn and later
        // transformed with the same pose. The offset goes only into the tracker's translation.
        renderModelMaps();
        std::memcpy(icp->translation(), trackingOffset, sizeof(trackingOffset));
        applyOffset = false;
    }
    if (!icp->isTracking())
        return true;
    // Head selection here without the calibration test.
    return trackAndMerge(true);
}

void HeadReconstructor::reset()
{
    // The map sets are OpenGL buffers: they are cleared by the next pass, on
    // the thread that holds the context (reset may come from another one).
    clearMapsPending = true;
    model->reset();
    icp->resetPose();
    updateRequested = false;
    modelExists_ = false;
    // The stored poses keep their old values; clearing this flag makes the next pass build its
    // centre from the position and angles it is given.
    trackingValid_ = false;
}

// Needs a successfully tracked frame: before the first one lastTrackedPose is all zero, and after
// a reset it is still the old pose.
void HeadReconstructor::resultPose(float* pose) const
{
    // T: lastTrackedPose is column-major, so read row-major it is the
    // transpose and its transpose is the matrix itself.
    RowMatrix4 T;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            T(r, c) = lastTrackedPose[c * 4 + r];
    const RowMatrix4 A = Eigen::Map<const RowMatrix4>(anchorPose);
    Rotation rotation;
    rotation.setFromEulerAngleRadians(Vector3d(0.0f, static_cast<float>(M_PI) / 4.0f, 0.0f));
    float e[16];
    rotation.getRotationMatrix4x4(e);
    const RowMatrix4 E = Eigen::Map<const RowMatrix4>(e);
    const RowMatrix4 F = Eigen::Vector4f(1, -1, -1, 1).asDiagonal();
    // Read from the right: F reverses y and z, E turns about y, A places the head at its anchor, T
    // brings it to the tracked position, and F reverses y and z again.
    RowMatrix4 P = F * T * A * E * F;
    // Converts metres to millimetres and changes the sign. A tracked head at (0.1, 0.05, -0.8) is
    // (0.1, -0.05, 0.8) after F and is reported as (-100, 50, -800).
    P(0, 3) *= -1000.0f;
    P(1, 3) *= -1000.0f;
    P(2, 3) *= -1000.0f;
    Eigen::Map<RowMatrix4> out(pose);
    out = P;
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
