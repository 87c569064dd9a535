/*
 * Maps between image pixels and directions for cameras that look along negative z: a pinhole
 * model, and a Scaramuzza model with an affine term and two polynomials. A model needs both its
 * parameters and its image size before project can accept a point, since a size of 0 puts every
 * pixel outside. The Scaramuzza project confirms a pixel by mapping it back to a direction. Its
 * projectWithJacobian reuses the intermediate values that project leaves in m_scratch, so calls on
 * one instance must not overlap.
 */
#include "Common/Camera/CameraModel.h"

#include <cmath>

#include "Common/System/Logging.h"

namespace trelvo {

namespace {

const float kFloatEpsilon = 1.1920929e-7f;
// Points closer to the plane z = 0 than this are not in front of the camera.
const float kMinDepth = -1e-6f;
// Below this squared radius the direction's distance from the axis is smoothed.
const float kRhoSmoothingStart = 0.001f;
const float kPi = 3.14159265358979f;

// About 0.2588: directions up to 75 degrees from the viewing axis count as visible.
float maxAxisAngleCosine()
{
    static const float value = std::cos(75.0f * kPi / 180.0f);
    return value;
}

// Pixel centres lie on whole numbers, so a width of 640 accepts u strictly between -0.5 and 639.5.
// NaN fails the comparisons and counts as outside.
bool insideBounds(float u, float v, int width, int height)
{
    const float maxU = static_cast<float>(width - 0.5);
    const float maxV = static_cast<float>(height - 0.5);
    return u > -0.5f && v > -0.5f && u < maxU && v < maxV;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pinhole

PinholeCameraModel::PinholeCameraModel()
    : fx(0), fy(0), cx(0), cy(0), invFx(0), invFy(0), offsetX(0), offsetY(0), width(0), height(0)
{
}

bool PinholeCameraModel::init(float newFx, float newFy, float newCx, float newCy)
{
    // Tested before anything is assigned, so a refused call keeps the earlier parameters and the
    // reciprocals below stay finite.
    if (std::fabs(newFx) < kFloatEpsilon || std::fabs(newFy) < kFloatEpsilon)
        return false;
    fx = newFx;
    fy = newFy;
    cx = newCx;
    cy = newCy;
    invFx = 1.0f / fx;
    invFy = 1.0f / fy;
    // Through the reciprocals, so the principal point maps to exactly (0, 0).
    offsetX = -cx * invFx;
    offsetY = -cy * invFy;
    return true;
}

// The result is x/z and y/z of the viewing direction. With fx = -800 and cx = 320, invFx is
// -0.00125 and offsetX 0.4, so pixel 400 gives -0.1. Pixels outside the image are accepted too.
bool PinholeCameraModel::imageToNormalized(const Eigen::Vector2f& pixel, Eigen::Vector2f& normalized) const
{
    const float x = invFx * pixel.x() + offsetX;
    const float y = invFy * pixel.y() + offsetY;
    normalized = Eigen::Vector2f(x, y);
    return true;
}

bool PinholeCameraModel::normalizedToImage(const Eigen::Vector2f& normalized, Eigen::Vector2f& pixel) const
{
    const float u = fx * normalized.x() + cx;
    const float v = fy * normalized.y() + cy;
    pixel = Eigen::Vector2f(u, v);
    return true;
}

bool PinholeCameraModel::imageToRay(const Eigen::Vector2f& pixel, Eigen::Vector3f& ray) const
{
    const float x = invFx * pixel.x() + offsetX;
    const float y = invFy * pixel.y() + offsetY;
    // Negative, so the unit ray points to negative z. It also undoes the sign that dividing by a
    // negative z gave x and y.
    const float k = -1.0f / std::sqrt(x * x + y * y + 1.0f);
    ray = Eigen::Vector3f(k * x, k * y, k);
    return true;
}

// With fx = -800 and cx = 640 the point (1, 0, -2) gives w = -0.5 and u = 400 + 640 = 1040. A
// point outside the image returns false but still writes its pixel; one that fails the depth test
// leaves pixel alone.
bool PinholeCameraModel::project(const Eigen::Vector3f& point, Eigen::Vector2f& pixel) const
{
    if (point.z() > kMinDepth)
        return false;
    const float w = 1.0f / point.z();
    pixel = Eigen::Vector2f(fx * point.x() * w + cx, fy * point.y() * w + cy);
    return isInImage(pixel);
}

bool PinholeCameraModel::isInImage(const Eigen::Vector2f& pixel) const
{
    return insideBounds(pixel.x(), pixel.y(), width, height);
}

bool PinholeCameraModel::projectWithJacobian(const Eigen::Vector3f& point, Eigen::Vector2f& pixel,
                                             Eigen::Matrix<float, 2, 3>& jacobian) const
{
    // Success means z is at most -1e-6, so the division below is finite. On failure jacobian is
    // not written.
    if (!project(point, pixel))
        return false;
    const float w = 1.0f / point.z();
    const float w2 = w * w;
    jacobian << -fx * w, 0.0f, fx * point.x() * w2, 0.0f, -fy * w, fy * point.y() * w2;
    return true;
}

// The caller owns the copy and must delete it.
ICameraModel* PinholeCameraModel::clone() const
{
    PinholeCameraModel* copy = new PinholeCameraModel(*this);
    return copy;
}

void PinholeCameraModel::setImageSize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
}

// ---------------------------------------------------------------------------
// Scaramuzza

ScaramuzzaCameraModel::ScaramuzzaCameraModel()
    : M(Eigen::Matrix2f::Zero()), C(0), D(0), E(0), cx(0), cy(0), width(0), height(0), maxDistanceSquared(1e10f)
{
    m_scratch.normSquared = 0;
    m_scratch.norm = 0;
    m_scratch.invNorm = 0;
    m_scratch.n.setZero();
    m_scratch.rhoSquared = 0;
    m_scratch.rho = 0;
    m_scratch.invRho = 0;
    m_scratch.smoothedRho = false;
    m_scratch.theta = 0;
    m_scratch.r = 0;
    m_scratch.q.setZero();
}

bool ScaramuzzaCameraModel::setParameters(float newC, float newD, float newE, float newCx, float newCy,
                                          const std::vector<float>& newCam2world,
                                          const std::vector<float>& newWorld2cam, float maxDistance)
{
    // Refused before any assignment, so a model keeps its earlier parameters when a polynomial is
    // missing. A short inverse polynomial only brings a warning.
    if (newCam2world.empty() || newWorld2cam.empty())
        return false;
    if (newWorld2cam.size() < newCam2world.size())
        logWarning("Inverse polynomial is shorter than the original? Please check if these are not accidentally "
                   "switched.");
    C = newC;
    D = newD;
    E = newE;
    cx = newCx;
    cy = newCy;
    // Row by row this is [1 E; D C], the affine step from the ideal plane to pixels. backProject
    // inverts it with C - D * E as its determinant, so the two must change together.
    M << 1.0f, E, D, C;
    cam2world = newCam2world;
    world2cam = newWorld2cam;
    maxDistanceSquared = maxDistance * maxDistance;
    return true;
}

// Coefficients start with the constant term: {1, 2, 3} at x = 2 gives 1 + 4 + 12 = 17. An empty
// list gives 0.
float ScaramuzzaCameraModel::evaluatePolynomial(const std::vector<float>& coefficients, float x)
{
    float result = 0.0f;
    float power = 1.0f;
    for (float c : coefficients) {
        result += c * power;
        power *= x;
    }
    return result;
}

float ScaramuzzaCameraModel::evaluatePolynomialDerivative(const std::vector<float>& coefficients, float x)
{
    float result = 0.0f;
    float power = 1.0f;
    // Starts at 1 because the constant term drops out: {1, 2, 3} at x = 2 gives 2 + 12 = 14.
    for (std::size_t i = 1; i < coefficients.size(); ++i) {
        result += static_cast<float>(i) * coefficients[i] * power;
        power *= x;
    }
    return result;
}

// The direction is not normalised. Its z comes from cam2world at the radius in the ideal plane,
// after the affine step is undone.
Eigen::Vector3f ScaramuzzaCameraModel::backProject(const Eigen::Vector2f& pixel) const
{
    const float dx = pixel.x() - cx;
    const float dy = pixel.y() - cy;
    const float det = C - D * E;
    const float x = (C * dx - E * dy) / det;
    const float y = (dy - D * dx) / det;
    const float z = evaluatePolynomial(cam2world, std::sqrt(x * x + y * y));
    return Eigen::Vector3f(x, y, z);
}

bool ScaramuzzaCameraModel::isInImage(const Eigen::Vector2f& pixel) const
{
    if (!std::isfinite(pixel.x()) || !std::isfinite(pixel.y()))
        return false;
    const float dx = pixel.x() - cx;
    const float dy = pixel.y() - cy;
    // Written as a negated "less than" so that a NaN distance is rejected as well.
    if (!(dx * dx + dy * dy < maxDistanceSquared))
        return false;
    if (!insideBounds(pixel.x(), pixel.y(), width, height))
        return false;
    const Eigen::Vector3f direction = backProject(pixel);
    const Eigen::Vector3f n = direction / direction.norm();
    // A singular affine term or a zero direction gives no usable direction.
    if (!std::isfinite(n.x()) || !std::isfinite(n.y()) || !std::isfinite(n.z()))
        return false;
    // A direction 60 degrees off the axis gives 0.5 and passes; one at 80 degrees gives about 0.17
    // and is refused.
    return -n.z() >= maxAxisAngleCosine();
}

bool ScaramuzzaCameraModel::imageToNormalized(const Eigen::Vector2f& pixel, Eigen::Vector2f& normalized) const
{
    if (!isInImage(pixel))
        return false;
    const Eigen::Vector3f d = backProject(pixel);
    // The division cannot meet a zero z, because isInImage accepted only directions that lean
    // clearly towards negative z.
    normalized = Eigen::Vector2f(d.x() / d.z(), d.y() / d.z());
    return true;
}

bool ScaramuzzaCameraModel::imageToRay(const Eigen::Vector2f& pixel, Eigen::Vector3f& ray) const
{
    if (!isInImage(pixel))
        return false;
    const Eigen::Vector3f d = backProject(pixel);
    ray = d / d.norm();
    return true;
}

bool ScaramuzzaCameraModel::normalizedToImage(const Eigen::Vector2f& normalized, Eigen::Vector2f& pixel) const
{
    // The signs put the point on the plane z = -1 in front of the camera, where x/z and y/z equal
    // the given values again.
    return project(Eigen::Vector3f(-normalized.x(), -normalized.y(), -1.0f), pixel);
}

bool ScaramuzzaCameraModel::project(const Eigen::Vector3f& point, Eigen::Vector2f& pixel) const
{
    Scratch& s = m_scratch;
    s.normSquared = point.x() * point.x() + point.y() * point.y() + point.z() * point.z();
    s.norm = std::sqrt(s.normSquared);
    // For a zero point this is infinite and n becomes NaN; isInImage then rejects the candidate.
    s.invNorm = 1.0f / s.norm;
    s.n = point * s.invNorm;

    s.rhoSquared = s.n.x() * s.n.x() + s.n.y() * s.n.y();
    // Smoothing starts below a radius of 0.001. On the axis rho is 0.0005 and not 0, so the
    // divisions hold, and at 0.001 both formulas give 0.001, so there is no jump.
    s.smoothedRho = s.rhoSquared < kRhoSmoothingStart * kRhoSmoothingStart;
    if (s.smoothedRho)
        s.rho = (s.rhoSquared / kRhoSmoothingStart + kRhoSmoothingStart) / 2.0f;
    else
        s.rho = std::sqrt(s.rhoSquared);
    s.invRho = 1.0f / s.rho;

    // Measured from the plane z = 0, so a point straight ahead comes close to -90 degrees.
    // world2cam has to be fitted to this angle.
    s.theta = std::atan2(s.n.z(), s.rho);
    s.r = evaluatePolynomial(world2cam, s.theta);
    s.q = (M * Eigen::Vector2f(s.n.x(), s.n.y())) / s.rho;

    const Eigen::Vector2f candidate(s.q.x() * s.r + cx, s.q.y() * s.r + cy);
    // Checked on a local value, so a refused point leaves the caller's pixel unchanged, unlike in
    // the pinhole model.
    if (!isInImage(candidate))
        return false;
    pixel = candidate;
    return true;
}

bool ScaramuzzaCameraModel::projectWithJacobian(const Eigen::Vector3f& point, Eigen::Vector2f& pixel,
                                                Eigen::Matrix<float, 2, 3>& jacobian) const
{
    if (!project(point, pixel))
        return false;
    // Holds the values of the project call just made; another projection in between would mix two
    // points.
    const Scratch& s = m_scratch;
    const Eigen::Vector3f& n = s.n;

    // n = p / |p|: exact derivative at any distance.
    const Eigen::Matrix3f dnDp = (Eigen::Matrix3f::Identity() - n * n.transpose()) * s.invNorm;

    // rho and theta with respect to n.
    const float rhoFactor = s.smoothedRho ? 1.0f / kRhoSmoothingStart : s.invRho;
    const Eigen::RowVector3f dRhoDn(n.x() * rhoFactor, n.y() * rhoFactor, 0.0f);
    const float denominator = s.rho * s.rho + n.z() * n.z();
    const Eigen::RowVector3f dThetaDn =
        dRhoDn * (-n.z() / denominator) + Eigen::RowVector3f(0.0f, 0.0f, s.rho / denominator);

    // r = world2cam(theta).
    const Eigen::RowVector3f dRDn = dThetaDn * evaluatePolynomialDerivative(world2cam, s.theta);

    // (nx, ny) / rho.
    const Eigen::Vector2f q0(n.x() * s.invRho, n.y() * s.invRho);
    Eigen::Matrix<float, 2, 3> dQ0Dn;
    dQ0Dn << s.invRho, 0.0f, 0.0f, 0.0f, s.invRho, 0.0f;
    dQ0Dn -= (Eigen::Vector2f(n.x(), n.y()) * dRhoDn) * (s.invRho * s.invRho);

    // Product rule for r * q0, followed by the affine step. The principal point is constant and
    // adds nothing.
    const Eigen::Matrix<float, 2, 3> dUvDn = M * (q0 * dRDn + s.r * dQ0Dn);
    jacobian = dUvDn * dnDp;
    return true;
}

ICameraModel* ScaramuzzaCameraModel::clone() const
{
    ScaramuzzaCameraModel* copy = new ScaramuzzaCameraModel();
    copy->setImageSize(width, height);
    copy->setParameters(C, D, E, cx, cy, cam2world, world2cam, 0.0f);
    // Copied as the square, replacing the one that setParameters made from the 0 above, so no
    // square root can round the limit.
    copy->maxDistanceSquared = maxDistanceSquared;
    return copy;
}

void ScaramuzzaCameraModel::setImageSize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
}

}  // namespace trelvo
