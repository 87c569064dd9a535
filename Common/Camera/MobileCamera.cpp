/*
 * Keeps calibration intrinsics apart from the working ones derived from them, and hands the
 * mapping between pixels and directions to an owned camera model. A change of intrinsics or
 * resolution flows from the calibration values to the working values, then to the cached inverse
 * terms and, for a pinhole model, to the model's own copy. Other model types keep their own
 * parameters. The stored pose takes no part in the projection and ray methods, so callers supply
 * camera-frame points or pass a matrix.
 */
#include "Common/Camera/MobileCamera.h"

#include <cmath>

namespace trelvo {

namespace {

math::FMatrix identity4()
{
    math::FMatrix m(4, 4, 0.0f);
    m.setDiagonal(1.0f);
    return m;
}

}  // namespace

// A model exists from the start, so the methods can call through m_model without a null test. The
// zero calibration size makes setResolution refuse until setImageSize has run.
MobileCamera::MobileCamera()
    : calibFx(0), calibFy(0), calibCx(0), calibCy(0), fx(0), fy(0), cx(0), cy(0), invFx(0), invFy(0), offsetX(0),
      offsetY(0), skew(0), calibWidth(0), calibHeight(0), width(0), height(0), pose(identity4()),
      distortion(0, 0, 0, 0), m_model(new PinholeCameraModel())
{
}

// Delegating first creates the model, which both setters below dereference.
MobileCamera::MobileCamera(float newFx, float newFy, float newCx, float newCy, int newWidth, int newHeight)
    : MobileCamera()
{
    setIntrinsics(newFx, newFy, newCx, newCy);
    setImageSize(newWidth, newHeight);
}

MobileCamera::MobileCamera(const MobileCamera& other)
    : calibFx(other.calibFx), calibFy(other.calibFy), calibCx(other.calibCx), calibCy(other.calibCy), fx(other.fx),
      fy(other.fy), cx(other.cx), cy(other.cy), invFx(other.invFx), invFy(other.invFy), offsetX(other.offsetX),
      offsetY(other.offsetY), skew(other.skew), calibWidth(other.calibWidth), calibHeight(other.calibHeight),
      width(other.width), height(other.height), pose(other.pose), distortion(other.distortion),
      m_model(other.m_model->clone())
{
}

MobileCamera& MobileCamera::operator=(const MobileCamera& other)
{
    if (this == &other)
        return *this;
    calibFx = other.calibFx;
    calibFy = other.calibFy;
    calibCx = other.calibCx;
    calibCy = other.calibCy;
    fx = other.fx;
    fy = other.fy;
    cx = other.cx;
    cy = other.cy;
    invFx = other.invFx;
    invFy = other.invFy;
    offsetX = other.offsetX;
    offsetY = other.offsetY;
    skew = other.skew;
    calibWidth = other.calibWidth;
    calibHeight = other.calibHeight;
    width = other.width;
    height = other.height;
    pose = other.pose;
    distortion = other.distortion;
    // The clone is made before the old model is deleted, so m_model still points to a live object
    // if cloning throws.
    ICameraModel* copy = other.m_model->clone();
    delete m_model;
    m_model = copy;
    return *this;
}

MobileCamera::~MobileCamera()
{
    delete m_model;
}

MobileCamera* MobileCamera::clone() const
{
    return new MobileCamera(*this);
}

// Assigning a whole new camera also resets the pose to the identity, skew and distortion to zero,
// and the model to a pinhole.
void MobileCamera::setDefault()
{
    *this = MobileCamera(306.1f, 306.1f, 160.0f, 120.0f, 320, 240);
}

// Caches (u - cx) / fx as u * invFx + offsetX, and likewise for v. With fx = -306.1 and cx = 160,
// offsetX is about 0.5227, so u = 160 gives 0. Must run after each change of the working values.
void MobileCamera::updateInverseTerms()
{
    invFx = 1.0f / fx;
    offsetX = -cx * invFx;
    invFy = 1.0f / fy;
    offsetY = -cy * invFy;
}

// Passes on the working values with their sign, so fx, fy, cx and cy must be final before the
// call.
void MobileCamera::initPinholeModel()
{
    if (m_model->getType() != ICameraModel::TYPE_PINHOLE)
        return;
    if (PinholeCameraModel* pinhole = dynamic_cast<PinholeCameraModel*>(m_model))
        pinhole->init(fx, fy, cx, cy);
}

void MobileCamera::setIntrinsics(float newFx, float newFy, float newCx, float newCy)
{
    calibFx = newFx;
    calibFy = newFy;
    calibCx = newCx;
    calibCy = newCy;
    // The sign of newFx alone decides for both axes: 306.1 is stored as -306.1, while values
    // already negative are kept. The calibration copies above keep the sign they came with.
    if (newFx > 0) {
        fx = -newFx;
        fy = -newFy;
    } else {
        fx = newFx;
        fy = newFy;
    }
    cx = newCx;
    cy = newCy;
    initPinholeModel();
    updateInverseTerms();
}

void MobileCamera::setImageSize(int newWidth, int newHeight)
{
    m_model->setImageSize(newWidth, newHeight);
    calibWidth = static_cast<uint32_t>(newWidth);
    calibHeight = static_cast<uint32_t>(newHeight);
    width = static_cast<uint32_t>(newWidth);
    height = static_cast<uint32_t>(newHeight);
}

bool MobileCamera::setResolution(uint32_t newWidth, uint32_t newHeight)
{
    if ((newWidth == width && newHeight == height) || newWidth == 0 || newHeight == 0)
        return false;
    // Without a calibration size there is nothing to scale from.
    if (calibWidth == 0 || calibHeight == 0)
        return false;
    // Scaling starts from the calibration values, not the working ones, so repeated size changes
    // do not accumulate rounding.
    const float sx = static_cast<float>(newWidth) / static_cast<float>(calibWidth);
    const float sy = static_cast<float>(newHeight) / static_cast<float>(calibHeight);
    const float newAspect = static_cast<float>(newWidth) / static_cast<float>(newHeight);
    const float calibAspect = static_cast<float>(calibWidth) / static_cast<float>(calibHeight);
    // Picks the larger of sx and sy for both focal lengths, which keeps their ratio. From 320 x
    // 240 to 640 x 360, sx is 2 and sy 1.5; the aspect grows from 1.33 to 1.78, so s is 2 and a
    // focal length of 306.1 becomes -612.2.
    const float s = newAspect < calibAspect ? sy : sx;
    fx = -std::fabs(calibFx) * s;
    fy = -std::fabs(calibFy) * s;
    width = newWidth;
    height = newHeight;
    // The principal point scales per axis and so keeps its relative place in the image: (160, 120)
    // becomes (320, 180) in the same example.
    cx = calibCx * sx;
    cy = calibCy * sy;
    // A model of another type keeps both its parameters and its image size here.
    if (m_model->getType() == ICameraModel::TYPE_PINHOLE) {
        m_model->setImageSize(static_cast<int>(newWidth), static_cast<int>(newHeight));
        initPinholeModel();
    }
    updateInverseTerms();
    return true;
}

void MobileCamera::setIntrinsicMatrix(const math::FMatrix& K)
{
    if (K.rows < 3 || K.cols < 3 || !K.data)
        return;
    // A matrix from getIntrinsicMatrix normally holds negative focal lengths, which setIntrinsics
    // takes as they are. Skew is set separately because setIntrinsics does not touch it.
    setIntrinsics(K(0, 0), K(1, 1), K(0, 2), K(1, 2));
    skew = K(0, 1);
}

void MobileCamera::getIntrinsicMatrix(math::FMatrix& K) const
{
    K = math::FMatrix(3, 3, 0.0f);
    if (!K.data)
        return;
    K(0, 0) = fx;
    K(0, 1) = skew;
    K(0, 2) = cx;
    K(1, 1) = fy;
    K(1, 2) = cy;
    K(2, 2) = 1.0f;
}

void MobileCamera::setCameraModel(const ICameraModel& cameraModel)
{
    // Clone before delete: the argument may be this camera's own model, obtained from
    // getCameraModel, and would otherwise be destroyed before it is copied.
    ICameraModel* copy = cameraModel.clone();
    delete m_model;
    m_model = copy;
}

void MobileCamera::setPose(const math::FMatrix& matrix)
{
    if (matrix.rows == 4 && matrix.cols == 4) {
        pose = matrix;
        return;
    }
    // A 3x4 [R t] thus gets the bottom row 0, 0, 0, 1, and a bare 3x3 rotation gets a zero
    // translation.
    math::FMatrix m = identity4();
    for (uint32_t r = 0; r < 4 && r < matrix.rows; ++r)
        for (uint32_t c = 0; c < 4 && c < matrix.cols; ++c)
            m(r, c) = matrix(r, c);
    pose = m;
}

void MobileCamera::setPose(const float* rowMajor16)
{
    if (!rowMajor16)
        return;
    pose.setFromArray(rowMajor16);
}

// Sets t of the world-to-camera transform, not the camera's position, which is -R^T t. For the
// same reason setRotation, which leaves t alone, moves the camera centre when t is not zero.
void MobileCamera::setTranslation(const Vector3d& translation)
{
    pose(0, 3) = translation.x;
    pose(1, 3) = translation.y;
    pose(2, 3) = translation.z;
}

Vector3d MobileCamera::getTranslation() const
{
    return Vector3d(pose(0, 3), pose(1, 3), pose(2, 3));
}

void MobileCamera::setRotation(const Rotation& rotation)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose(r, c) = rotation(r, c);
}

Rotation MobileCamera::getRotation() const
{
    float m[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[3 * r + c] = pose(r, c);
    return Rotation(m);
}

// The point is in the camera frame; neither the pose nor the distortion coefficients enter here.
bool MobileCamera::project(const Eigen::Vector3f& point, Eigen::Vector2f& pixel) const
{
    return m_model->project(point, pixel);
}

bool MobileCamera::projectWithPose(float* u, float* v, const float* X, const float* Y, const float* Z,
                                   const float* p) const
{
    if (!u || !v || !X || !Y || !Z || !p)
        return false;
    const Eigen::Vector3f point(p[0] * *X + p[1] * *Y + p[2] * *Z + p[3],
                                p[4] * *X + p[5] * *Y + p[6] * *Z + p[7],
                                p[8] * *X + p[9] * *Y + p[10] * *Z + p[11]);
    // The model can write a pixel and still return false, as the pinhole does for a point outside
    // the image, so the result goes through a local.
    Eigen::Vector2f pixel;
    if (!m_model->project(point, pixel))
        return false;
    *u = pixel.x();
    *v = pixel.y();
    return true;
}

bool MobileCamera::imageToNormalized(const float* u, const float* v, float* x, float* y) const
{
    if (!u || !v || !x || !y)
        return false;
    Eigen::Vector2f normalized;
    // Both inputs are copied into a vector before either output is written, which is what lets x
    // and y alias u and v.
    if (!m_model->imageToNormalized(Eigen::Vector2f(*u, *v), normalized))
        return false;
    *x = normalized.x();
    *y = normalized.y();
    return true;
}

bool MobileCamera::normalizedToImage(float x, float y, float* u, float* v) const
{
    if (!u || !v)
        return false;
    Eigen::Vector2f pixel;
    if (!m_model->normalizedToImage(Eigen::Vector2f(x, y), pixel))
        return false;
    *u = pixel.x();
    *v = pixel.y();
    return true;
}

void MobileCamera::imageToRay(float* ray, float u, float v) const
{
    if (!ray)
        return;
    Eigen::Vector3f direction;
    // With no return value to report a rejected pixel, the zero vector marks it, since a unit ray
    // cannot be zero.
    if (!m_model->imageToRay(Eigen::Vector2f(u, v), direction))
        direction.setZero();
    ray[0] = direction.x();
    ray[1] = direction.y();
    ray[2] = direction.z();
}

// Turns the camera-frame ray into the world frame using the R passed in, not the stored pose. A
// 4x4 pose works as R because only its upper-left 3x3 is read.
bool MobileCamera::pixelToRay(Vector3d& out, float u, float v, const math::FMatrix& R) const
{
    if (R.rows < 3 || R.cols < 3 || !R.data)
        return false;
    Eigen::Vector3f ray;
    if (!m_model->imageToRay(Eigen::Vector2f(u, v), ray))
        return false;
    // R^T ray: column c of R dotted with the ray.
    out.x = R(0, 0) * ray.x() + R(1, 0) * ray.y() + R(2, 0) * ray.z();
    out.y = R(0, 1) * ray.x() + R(1, 1) * ray.y() + R(2, 1) * ray.z();
    out.z = R(0, 2) * ray.x() + R(1, 2) * ray.y() + R(2, 2) * ray.z();
    return true;
}

void MobileCamera::getProjectionMatrix(float nearPlane, float farPlane, float* out, int screenRotation,
                                       bool flip) const
{
    if (!out)
        return;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    float focalX = -fx;
    float focalY = -fy;
    float W = w;
    float H = h;
    float px = cx;
    float py = cy;
    // Quarter turns swap the image sides and focal lengths and move the principal point with the
    // pixels. Mirrored coordinates use w - 1 or h - 1 because pixel centres run from 0 to w - 1.
    // For 320 x 240 with centre (160, 120), case 1 gives (119, 160) and case 3 gives (120, 159).
    switch (screenRotation) {
    case 1:
        W = h;
        H = w;
        focalX = -fy;
        focalY = -fx;
        px = (h - 1.0f) - cy;
        py = cx;
        break;
    case 2:
        px = (w - 1.0f) - cx;
        py = (h - 1.0f) - cy;
        break;
    case 3:
        W = h;
        H = w;
        focalX = -fy;
        focalY = -fx;
        px = cy;
        py = (w - 1.0f) - cx;
        break;
    default:
        break;
    }
    const float t = flip ? -1.0f : 1.0f;
    out[0] = 2.0f * focalX / W;
    out[1] = 0.0f;
    out[2] = 0.0f;
    out[3] = 0.0f;
    out[4] = 2.0f * skew / W;
    out[5] = 2.0f * focalY / H;
    out[6] = 0.0f;
    out[7] = 0.0f;
    // The half pixel accounts for the image starting at -0.5: with W = 320, px = 159.5 gives 0 and
    // px = 160 gives 0.003125. The factor t cancels against w in the perspective division.
    out[8] = t * (2.0f * (px + 0.5f) / W - 1.0f);
    out[9] = t * (2.0f * (py + 0.5f) / H - 1.0f);
    // Together with out[14] this maps the near plane to -1 and the far plane to 1. For planes 1
    // and 3, the terms at depth d are 2d - 3 over d: -1 at 1 and 1 at 3. The planes must differ.
    out[10] = t * (farPlane + nearPlane) / (farPlane - nearPlane);
    out[11] = t;
    out[12] = 0.0f;
    out[13] = 0.0f;
    out[14] = -2.0f * nearPlane * farPlane / (farPlane - nearPlane);
    out[15] = 0.0f;
}

}  // namespace trelvo
