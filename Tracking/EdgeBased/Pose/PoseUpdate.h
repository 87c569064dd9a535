#ifndef TRELVO_TRACKING_EDGEBASED_POSEUPDATE_H
#define TRELVO_TRACKING_EDGEBASED_POSEUPDATE_H

// A six-parameter pose update: translation, then rotation vector; turned
// into a rigid transform by the exact SE(3) exponential.

#include "Common/Math/Matrix.h"

namespace trelvo {
namespace tracking {

class IUpdate {
public:
    virtual ~IUpdate() = default;
    virtual void negate() = 0;
    virtual float squaredNorm() const = 0;
};

class PoseUpdate : public IUpdate {
public:
    PoseUpdate() = default;
    PoseUpdate(float tx, float ty, float tz, float wx, float wy, float wz) : values{tx, ty, tz, wx, wy, wz} {}

    void negate() override {
        for (float& v : values) v = -v;
    }
    float squaredNorm() const override {
        float s = 0.f;
        for (float v : values) s += v * v;
        return s;
    }
    void setZero() {
        for (float& v : values) v = 0.f;
    }
    // Row-major 4x4 rigid transform.
    math::FMatrix toMatrix() const;
    void toMatrix(float* out16) const;

    float values[6] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
};

// out = a * b for row-major 4x4 matrices (out may alias neither).
void multiplyPoses(const float* a, const float* b, float* out);
// The rigid inverse of a row-major 4x4 [R t; 0 0 0 1].
void invertRigidPose(const float* pose, float* out);

}  // namespace tracking
}  // namespace trelvo

#endif
