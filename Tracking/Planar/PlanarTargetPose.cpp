/*
 * Turns a homography from the reference picture to the camera picture into a rigid pose, and
 * measures how well that pose explains the homography. The pose is first decomposed from the
 * homography, then refined on the target's four corners. The corner pixels stored on the way are
 * what the residual compares against, so it is meaningful only after a pose computed from the same
 * homography.
 */
#include "Tracking/Planar/PlanarTargetPose.h"

#include <cmath>

#include "Tracking/EdgeBased/Pose/PlanarPose.h"
#include "Tracking/Features/Homography.h"

namespace trelvo {
namespace tracking {

PlanarTargetPose::PlanarTargetPose(float widthUnits_, float heightUnits_, int32_t imageWidth_, int32_t imageHeight_)
    : widthUnits(widthUnits_), heightUnits(heightUnits_), imageWidth(imageWidth_), imageHeight(imageHeight_)
{
    const float iw = static_cast<float>(imageWidth);
    const float ih = static_cast<float>(imageHeight);
    // Qualified because the member array of the same name hides the free function here.
    const Vector2d ppu = tracking::pixelsPerUnit(iw, ih, widthUnits, heightUnits);
    pixelsPerUnit[0] = ppu.x;
    pixelsPerUnit[1] = ppu.y;
    const Vector2d c = imageCenter(iw, ih);
    center[0] = c.x;
    center[1] = c.y;
    // Pixel centres lie on whole numbers, so the picture's edges are half a pixel further out: 640
    // columns span -0.5 to 639.5.
    const float ic[8] = {iw - 0.5f, ih - 0.5f, -0.5f, ih - 0.5f, -0.5f, -0.5f, iw - 0.5f, -0.5f};
    const float hw = widthUnits / 2.f, hh = heightUnits / 2.f;
    // Same corner order as the pixel corners, since the two are paired by index. A target of 200
    // by 100 units starts with (100, 50, 0).
    const float oc[12] = {hw, hh, 0.f, -hw, hh, 0.f, -hw, -hh, 0.f, hw, -hh, 0.f};
    for (int i = 0; i < 8; ++i) {
        imageCorners[i] = ic[i];
        projectedCorners[i] = 0.f;
        normalisedCorners[i] = 0.f;
    }
    for (int i = 0; i < 12; ++i)
        objectCorners[i] = oc[i];
}

void PlanarTargetPose::computePose(const MobileCamera& camera, const float* H, float* pose)
{
    float M[9];
    homographyToCameraFrame(H, camera, pixelsPerUnit, center, M);
    poseFromHomography(M, pose);
    bool normalised = true;
    for (int i = 0; i < 4; ++i) {
        applyHomography(imageCorners[2 * i], imageCorners[2 * i + 1], &projectedCorners[2 * i],
                        &projectedCorners[2 * i + 1], H);
        // Worked on in copies, because the call below overwrites them and the stored corners must
        // stay in pixels.
        float x = projectedCorners[2 * i], y = projectedCorners[2 * i + 1];
        // The loop goes on after a failure so that all four pixel corners are still updated for
        // the residual.
        if (!camera.imageToNormalized(&x, &y, &x, &y))
            normalised = false;
        normalisedCorners[2 * i] = x;
        normalisedCorners[2 * i + 1] = y;
    }
    // A corner the camera cannot normalise would mix pixels into normalised
    // coordinates: the decomposed pose is kept as it is.
    if (!normalised)
        return;
    // Refinement starts from the pose already in the array, so the decomposition has to come
    // first.
    refiner.init(normalisedCorners, objectCorners, 4);
    refiner.refine(pose, 50, 1e-6f);
}

void PlanarTargetPose::computePose(const MobileCamera& camera, const math::FMatrix& H, math::FMatrix& pose)
{
    // Resized before the data pointer is taken. H is read as nine floats and must be 3 x 3.
    if (pose.rows != 4 || pose.cols != 4)
        pose.resize(4, 4);
    computePose(camera, H.data, pose.data);
}

// Returns the largest corner distance in pixels, or -1 when a corner has no position to compare;
// callers must test for the negative value before applying a limit.
float PlanarTargetPose::cornerResidual(const MobileCamera& camera, const float* pose) const
{
    float worst = 0.f;
    for (int i = 0; i < 4; ++i) {
        float u = 0.f, v = 0.f;
        const float* c = &objectCorners[3 * i];
        if (!camera.projectWithPose(&u, &v, &c[0], &c[1], &c[2], pose)) {
            // Outside the picture the pinhole still places the corner; only
            // a corner at or behind the camera has no position to compare.
            const float X = pose[0] * c[0] + pose[1] * c[1] + pose[2] * c[2] + pose[3];
            const float Y = pose[4] * c[0] + pose[5] * c[1] + pose[6] * c[2] + pose[7];
            const float Z = pose[8] * c[0] + pose[9] * c[1] + pose[10] * c[2] + pose[11];
            // The camera looks along -z, so a corner in front has a negative Z. The negated test
            // also rejects a Z that is not a number.
            if (!(Z < 0.f) || !camera.normalizedToImage(X / Z, Y / Z, &u, &v) || !std::isfinite(u) ||
                !std::isfinite(v))
                return -1.f;
        }
        const float du = u - projectedCorners[2 * i], dv = v - projectedCorners[2 * i + 1];
        const float d = std::sqrt(du * du + dv * dv);
        if (!(d <= worst))
            worst = d;
    }
    return worst;
}

void PlanarTargetPose::getCorners(float* out) const
{
    // These are the corners mapped by the homography, not by the refined pose; they are zero until
    // a pose has been computed.
    for (int i = 0; i < 8; ++i)
        out[i] = projectedCorners[i];
}

}  // namespace tracking
}  // namespace trelvo
