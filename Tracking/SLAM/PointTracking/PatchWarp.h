#ifndef TRELVO_TRACKING_SLAM_PATCHWARP_H
#define TRELVO_TRACKING_SLAM_PATCHWARP_H

// The affine warp of a small planar patch around a 3D point: the derivative
// of the camera projection along the patch's two axes, per camera model.

#include <vector>

#include <trelvo/Vectors.h>

namespace trelvo {

class ICameraModel;

namespace tracking {

// Square of the single-precision machine epsilon (2^-46): below it a length is
// taken as (e + s / e) / 2 instead of the square root of its square s.
extern const float EPSILON_SQUARED;

// c0 + c1 x + c2 x^2 + ... with a running float power; at least one
// coefficient. The omnidirectional camera model evaluates the same way.
float evaluatePolynomial(float x, const std::vector<float>& coefficients);

class IPatchWarp {
public:
    virtual ~IPatchWarp() = default;
    // pose: column-major 4x4 camera pose; point: the patch centre; axes in
    // world coordinates. out = (du/da1, dv/da1, du/da2, dv/da2).
    virtual bool computeWarp(const float* pose, const float* point, const Vector3d& axis1, const Vector3d& axis2,
                             float* out) = 0;
};

class PinholePatchWarp : public IPatchWarp {
public:
    // The focal lengths as the pinhole model stores them.
    PinholePatchWarp(float fx, float fy) : fx(fx), fy(fy) {}
    bool computeWarp(const float* pose, const float* point, const Vector3d& axis1, const Vector3d& axis2,
                     float* out) override;

    float fx;
    float fy;
};

class alignas(16) OmniPatchWarp : public IPatchWarp {
public:
    OmniPatchWarp() = default;
    bool computeWarp(const float* pose, const float* point, const Vector3d& axis1, const Vector3d& axis2,
                     float* out) override;
    // Pixel of a camera-frame point; keeps the intermediate values.
    void project(const float* cameraPoint, float* pixel);

    // Affine matrix, row-major [a00 a01; a10 a11].
    float affine[4] = {0.f, 0.f, 0.f, 0.f};
    float center[2] = {0.f, 0.f};
    // World-to-image polynomial, ascending powers.
    std::vector<float> coefficients;

private:
    float m_norm = 0.f;
    float m_normalized[3] = {0.f, 0.f, 0.f};
    float m_rho = 0.f;
    float m_inverseRho = 0.f;
    bool m_smallRho = false;
    float m_theta = 0.f;
    float m_r = 0.f;
    float m_direction[2] = {0.f, 0.f};
};

// The warp for a pinhole (type 2) or omnidirectional (type 3) model; null
// for any other type. The caller owns the result.
IPatchWarp* createPatchWarp(const ICameraModel& model);

}  // namespace tracking
}  // namespace trelvo

#endif
