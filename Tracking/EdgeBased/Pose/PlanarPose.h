#ifndef TRELVO_TRACKING_EDGEBASED_PLANARPOSE_H
#define TRELVO_TRACKING_EDGEBASED_PLANARPOSE_H

// Pose of a planar target (model plane z = 0) from a homography. Poses are
// 16 floats, row-major, model -> camera; the camera looks along -z.

#include <cstdint>

namespace trelvo {

class MobileCamera;

namespace tracking {

// M = K^-1 G S with S = [sx 0 ox; 0 sy oy; 0 0 1]; K^-1 from the camera's
// principal point and inverse (negative) focal lengths.
void homographyToCameraFrame(const float* G, const MobileCamera& camera, const float* scale, const float* offset,
                             float* M);
// [r1 r2 r3 | t] from M = [m1 m2 m3] up to scale; the sign puts the target
// at negative camera z.
void poseFromHomography(const float* M, float* pose);
// Symmetric orthonormalisation of the first two columns; r3 = r1 x r2.
void orthonormalizeRotationColumns(float* r1, float* r2, float* r3);

}  // namespace tracking

namespace optimization {

// Linear pose of planar model points from normalised image points.
class PlanarPoseInitializer {
public:
    virtual ~PlanarPoseInitializer() = default;

    // Keeps the pointers (not owned): n image pairs, n model triples (z unused).
    void setPoints(const float* imagePoints, const float* modelPoints, int32_t n);
    // Homography, then decomposition. false, pose untouched, when the
    // homography cannot be solved or the result is not finite.
    bool estimate(float* pose);

private:
    int32_t m_count = 0;
    const float* m_imagePoints = nullptr;
    const float* m_modelPoints = nullptr;
};

}  // namespace optimization
}  // namespace trelvo

#endif
