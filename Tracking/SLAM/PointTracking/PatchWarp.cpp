/*
 * Computes how a small step along each patch axis moves the projected pixel, for two camera
 * models. Both warps first bring the point and the axes into the camera frame through transform,
 * then apply the derivative of their projection. The omnidirectional warp does this in two stages:
 * project stores its intermediate values in members, and computeWarp builds the chain rule from
 * them. createPatchWarp selects the class and copies the camera parameters into it.
 */
#include "Tracking/SLAM/PointTracking/PatchWarp.h"

#include <cmath>

#include "Common/Camera/CameraModel.h"

namespace trelvo {
namespace tracking {

namespace {

const float EPSILON = 1.1920929e-7f;

}  // namespace

const float EPSILON_SQUARED = EPSILON * EPSILON;

namespace {

// Camera-frame point and rotated axes from a column-major pose.
void transform(const float* pose, const float* point, const Vector3d& a1, const Vector3d& a2, float* pc, float* d1,
               float* d2) {
    const float p[3] = {point[0], point[1], point[2]};
    const float u[3] = {a1.x, a1.y, a1.z};
    const float v[3] = {a2.x, a2.y, a2.z};
    for (int i = 0; i < 3; ++i) {
        // These three are row i of the rotation. The translation is added to the point only, since
        // the axes are directions.
        const float r0 = pose[i], r1 = pose[4 + i], r2 = pose[8 + i];
        pc[i] = r0 * p[0] + r1 * p[1] + r2 * p[2] + pose[12 + i];
        d1[i] = r0 * u[0] + r1 * u[1] + r2 * u[2];
        d2[i] = r0 * v[0] + r1 * v[1] + r2 * v[2];
    }
}

}  // namespace

float evaluatePolynomial(float x, const std::vector<float>& coefficients) {
    return ScaramuzzaCameraModel::evaluatePolynomial(coefficients, x);
}

bool PinholePatchWarp::computeWarp(const float* pose, const float* point, const Vector3d& axis1,
                                   const Vector3d& axis2, float* out) {
    float pc[3], d1[3], d2[3];
    transform(pose, point, axis1, axis2, pc, d1, d2);
    // Quotient rule for x / z, which needs a non-zero depth. With fx = 500 and a point at (1, 0,
    // 2), an axis (0.01, 0, 0) gives du = 2.5, while (0, 0, 0.01) gives -1.25.
    const float xz = pc[0] / pc[2], yz = pc[1] / pc[2];
    out[0] = fx * (d1[0] - xz * d1[2]) / pc[2];
    out[1] = fy * (d1[1] - yz * d1[2]) / pc[2];
    out[2] = fx * (d2[0] - xz * d2[2]) / pc[2];
    out[3] = fy * (d2[1] - yz * d2[2]) / pc[2];
    return true;
}

void OmniPatchWarp::project(const float* pc, float* pixel) {
    m_norm = std::sqrt(pc[0] * pc[0] + pc[1] * pc[1] + pc[2] * pc[2]);
    for (int i = 0; i < 3; ++i) m_normalized[i] = pc[i] / m_norm;
    const float rho2 = m_normalized[0] * m_normalized[0] + m_normalized[1] * m_normalized[1];
    m_smallRho = rho2 < EPSILON_SQUARED;
    // Near the optical axis the smoothed form keeps rho at or above EPSILON / 2, so its inverse
    // stays finite. At rho2 = EPSILON_SQUARED it equals EPSILON, which joins the square root
    // without a jump.
    m_rho = m_smallRho ? 0.5f * (EPSILON + rho2 / EPSILON) : std::sqrt(rho2);
    m_inverseRho = 1.f / m_rho;
    // The angle is measured from the xy plane, so a point straight ahead on the z axis lies near
    // pi / 2, not 0.
    m_theta = std::atan2(m_normalized[2], m_rho);
    m_r = evaluatePolynomial(m_theta, coefficients);
    m_direction[0] = m_normalized[0] * m_inverseRho;
    m_direction[1] = m_normalized[1] * m_inverseRho;
    pixel[0] = center[0] + m_r * (affine[0] * m_direction[0] + affine[1] * m_direction[1]);
    pixel[1] = center[1] + m_r * (affine[2] * m_direction[0] + affine[3] * m_direction[1]);
}

bool OmniPatchWarp::computeWarp(const float* pose, const float* point, const Vector3d& axis1, const Vector3d& axis2,
                                float* out) {
    float pc[3], d1[3], d2[3], pixel[2];
    transform(pose, point, axis1, axis2, pc, d1, d2);
    // Has to run before anything below, because the derivatives read the members it fills. One
    // object therefore cannot serve two threads at once.
    project(pc, pixel);
    const float* n = m_normalized;
    // dn/dP = (I - n n^T) / |P|.
    float dn[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) dn[i][j] = ((i == j ? 1.f : 0.f) - n[i] * n[j]) / m_norm;
    // rho against n: (px, py, 0) / rho, or / eps on the smoothed branch.
    const float rhoFactor = m_smallRho ? 1.f / EPSILON : m_inverseRho;
    const float drho[3] = {n[0] * rhoFactor, n[1] * rhoFactor, 0.f};
    // theta = atan2(pz, rho).
    const float denom = m_rho * m_rho + n[2] * n[2];
    float dtheta[3];
    for (int j = 0; j < 3; ++j) dtheta[j] = (m_rho * (j == 2 ? 1.f : 0.f) - n[2] * drho[j]) / denom;
    const float drdtheta = ScaramuzzaCameraModel::evaluatePolynomialDerivative(coefficients, m_theta);
    // Direction (px / rho, py / rho) against n.
    float ddir[2][3];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j)
            ddir[k][j] = ((k == j ? 1.f : 0.f) - n[k] * m_inverseRho * drho[j]) * m_inverseRho;
    const float q[2] = {affine[0] * m_direction[0] + affine[1] * m_direction[1],
                        affine[2] * m_direction[0] + affine[3] * m_direction[1]};
    // d(pixel)/dn, then through dn/dP.
    float dpdn[2][3];
    // Product rule: the first term is the change of the radius through theta at a fixed direction,
    // the second the change of direction at a fixed radius.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j)
            dpdn[k][j] = drdtheta * dtheta[j] * q[k] +
                         m_r * (affine[2 * k] * ddir[0][j] + affine[2 * k + 1] * ddir[1][j]);
    float J[2][3];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j) J[k][j] = dpdn[k][0] * dn[0][j] + dpdn[k][1] * dn[1][j] + dpdn[k][2] * dn[2][j];
    out[0] = J[0][0] * d1[0] + J[0][1] * d1[1] + J[0][2] * d1[2];
    out[1] = J[1][0] * d1[0] + J[1][1] * d1[1] + J[1][2] * d1[2];
    out[2] = J[0][0] * d2[0] + J[0][1] * d2[1] + J[0][2] * d2[2];
    out[3] = J[1][0] * d2[0] + J[1][1] * d2[1] + J[1][2] * d2[2];
    return true;
}

// The parameters are copied, so the warp does not depend on the model's lifetime. A model whose
// type tag does not match its actual class fails the cast and yields null.
IPatchWarp* createPatchWarp(const ICameraModel& model) {
    if (model.getType() == ICameraModel::TYPE_PINHOLE) {
        const PinholeCameraModel* p = dynamic_cast<const PinholeCameraModel*>(&model);
        return p ? new PinholePatchWarp(p->fx, p->fy) : nullptr;
    }
    if (model.getType() == ICameraModel::TYPE_SCARAMUZZA) {
        const ScaramuzzaCameraModel* s = dynamic_cast<const ScaramuzzaCameraModel*>(&model);
        if (!s) return nullptr;
        OmniPatchWarp* w = new OmniPatchWarp();
        w->affine[0] = s->M(0, 0);
        w->affine[1] = s->M(0, 1);
        w->affine[2] = s->M(1, 0);
        w->affine[3] = s->M(1, 1);
        w->center[0] = s->cx;
        w->center[1] = s->cy;
        w->coefficients = s->world2cam;
        return w;
    }
    return nullptr;
}

}  // namespace tracking
}  // namespace trelvo
