#include "Common/Camera/CameraModel.h"
#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using trelvo::ICameraModel;
using trelvo::PinholeCameraModel;
using trelvo::ScaramuzzaCameraModel;

namespace {

typedef Eigen::Matrix<float, 2, 3> Jacobian;

const float kPi = 3.14159265358979f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

PinholeCameraModel makePinhole()
{
    PinholeCameraModel model;
    EXPECT_TRUE(model.init(-500.0f, -500.0f, 320.0f, 240.0f));
    model.setImageSize(640, 480);
    return model;
}

// Equidistant fisheye (r = f * angle off the axis) with focal length f and an
// affine term; cam2world is the series of -r cot(r / f), so the two
// polynomials are inverse to each other within a small fraction of a pixel.
std::unique_ptr<ScaramuzzaCameraModel> makeFisheye(float C = 1.0f, float D = 0.0f, float E = 0.0f)
{
    const float f = 300.0f;
    std::unique_ptr<ScaramuzzaCameraModel> model(new ScaramuzzaCameraModel());
    model->setImageSize(640, 480);
    // r cot(r / f) = f (1 - x^2/3 - x^4/45 - 2x^6/945 - x^8/4725 - 2x^10/93555), x = r / f.
    std::vector<float> cam2world(11, 0.0f);
    const double series[] = {1.0, 1.0 / 3.0, 1.0 / 45.0, 2.0 / 945.0, 1.0 / 4725.0, 2.0 / 93555.0};
    for (int k = 0; k < 6; ++k)
        cam2world[2 * k] = static_cast<float>(-series[k] * (k == 0 ? 1.0 : -1.0) / std::pow(double(f), 2 * k - 1));
    std::vector<float> world2cam(11, 0.0f);
    world2cam[0] = f * kPi / 2.0f;
    world2cam[1] = f;
    EXPECT_TRUE(model->setParameters(C, D, E, 320.0f, 240.0f, cam2world, world2cam, 0.0f));
    model->maxDistanceSquared = 1e20f;
    return model;
}

// A model whose back-projection is the pinhole direction (dx, dy, c0).
std::unique_ptr<ScaramuzzaCameraModel> makeFlat(float maxDistance, float c0)
{
    std::unique_ptr<ScaramuzzaCameraModel> model(new ScaramuzzaCameraModel());
    model->setImageSize(1000, 1000);
    EXPECT_TRUE(model->setParameters(1.0f, 0.0f, 0.0f, 500.0f, 500.0f, {c0}, {1.0f}, maxDistance));
    return model;
}

// Central differences of the model's projection.
Jacobian numericJacobian(const ICameraModel& model, const Eigen::Vector3f& p, float h)
{
    Jacobian j;
    for (int k = 0; k < 3; ++k) {
        Eigen::Vector3f a = p;
        Eigen::Vector3f b = p;
        a[k] += h;
        b[k] -= h;
        Eigen::Vector2f ua(0, 0);
        Eigen::Vector2f ub(0, 0);
        EXPECT_TRUE(model.project(a, ua));
        EXPECT_TRUE(model.project(b, ub));
        j.col(k) = (ua - ub) / (2.0f * h);
    }
    return j;
}

bool bitEqual(const Eigen::Vector2f& a, const Eigen::Vector2f& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(float) * 2) == 0;
}

// ---------------------------------------------------------------------------
// Pinhole

TEST(PinholeCameraModelTest, NewModelIsZero)
{
    PinholeCameraModel model;
    EXPECT_EQ(0.0f, model.fx);
    EXPECT_EQ(0.0f, model.fy);
    EXPECT_EQ(0.0f, model.cx);
    EXPECT_EQ(0.0f, model.cy);
    EXPECT_EQ(0.0f, model.invFx);
    EXPECT_EQ(0.0f, model.offsetY);
    EXPECT_EQ(0, model.width);
    EXPECT_EQ(0, model.height);
    EXPECT_EQ(2, model.getType());
}

TEST(PinholeCameraModelTest, InitRefusesFocalLengthsBelowEpsilon)
{
    const float eps = 1.1920929e-7f;
    struct Case {
        float fx, fy;
        bool accepted;
    } cases[] = {
        {0.0f, -500.0f, false},     {-500.0f, 0.0f, false},     {eps * 0.5f, 1.0f, false},
        {1.0f, -eps * 0.5f, false}, {eps, eps, true},           {-eps, -eps, true},
        {-400.0f, -300.0f, true},
    };
    for (const Case& c : cases) {
        PinholeCameraModel model = makePinhole();
        EXPECT_EQ(c.accepted, model.init(c.fx, c.fy, 10.0f, 20.0f)) << c.fx << " " << c.fy;
        if (c.accepted) {
            EXPECT_EQ(c.fx, model.fx);
            EXPECT_EQ(c.fy, model.fy);
            EXPECT_EQ(10.0f, model.cx);
            EXPECT_FLOAT_EQ(1.0f / c.fx, model.invFx);
            EXPECT_FLOAT_EQ(-10.0f / c.fx, model.offsetX);
            EXPECT_FLOAT_EQ(-20.0f / c.fy, model.offsetY);
        } else {
            EXPECT_EQ(-500.0f, model.fx);
            EXPECT_EQ(-500.0f, model.fy);
            EXPECT_EQ(320.0f, model.cx);
            EXPECT_EQ(240.0f, model.cy);
            EXPECT_EQ(1.0f / -500.0f, model.invFx);
        }
    }
}

TEST(PinholeCameraModelTest, ProjectWritesPixelForEveryPointInFront)
{
    const PinholeCameraModel model = makePinhole();
    struct Case {
        Eigen::Vector3f point;
        bool result;
        bool written;
        Eigen::Vector2f pixel;
    } cases[] = {
        {{0, 0, -1}, true, true, {320, 240}},
        {{0, 0, 1}, false, false, {}},
        {{0, 0, 0}, false, false, {}},
        {{0, 0, -0.5e-6f}, false, false, {}},
        {{0, 0, -1e-6f}, true, true, {320, 240}},
        {{1, 0, -1}, false, true, {820, 240}},
        {{0.2f, -0.1f, -2}, true, true, {370, 215}},
        {{-1, 0, -1}, false, true, {-180, 240}},
    };
    for (const Case& c : cases) {
        Eigen::Vector2f pixel(-7.0f, -7.0f);
        EXPECT_EQ(c.result, model.project(c.point, pixel)) << c.point.transpose();
        if (c.written) {
            EXPECT_FLOAT_EQ(c.pixel.x(), pixel.x()) << c.point.transpose();
            EXPECT_FLOAT_EQ(c.pixel.y(), pixel.y()) << c.point.transpose();
        } else {
            EXPECT_EQ(Eigen::Vector2f(-7.0f, -7.0f), pixel) << c.point.transpose();
        }
    }
}

TEST(PinholeCameraModelTest, IsInImageExcludesBothBounds)
{
    const PinholeCameraModel model = makePinhole();
    struct Case {
        float u, v;
        bool inside;
    } cases[] = {
        {-0.5f, 0, false},   {-0.49f, 0, true},   {639.5f, 0, false},  {639.49f, 0, true}, {0, -0.5f, false},
        {0, 479.5f, false},  {0, 479.49f, true},  {320, 240, true},    {kNaN, 0, false},   {0, kInf, false},
        {-kInf, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, model.isInImage(Eigen::Vector2f(c.u, c.v))) << c.u << " " << c.v;
}

TEST(PinholeCameraModelTest, NormalizedCoordinatesAndRays)
{
    const PinholeCameraModel model = makePinhole();
    struct Case {
        Eigen::Vector2f pixel;
        Eigen::Vector2f normalized;
    } cases[] = {
        {{320, 240}, {0, 0}},
        {{820, 240}, {-1, 0}},
        {{70, 490}, {0.5f, -0.5f}},
    };
    for (const Case& c : cases) {
        Eigen::Vector2f n;
        ASSERT_TRUE(model.imageToNormalized(c.pixel, n));
        EXPECT_FLOAT_EQ(c.normalized.x(), n.x());
        EXPECT_FLOAT_EQ(c.normalized.y(), n.y());

        Eigen::Vector2f back;
        ASSERT_TRUE(model.normalizedToImage(n, back));
        EXPECT_FLOAT_EQ(c.pixel.x(), back.x());
        EXPECT_FLOAT_EQ(c.pixel.y(), back.y());

        // The ray is the unit direction -(x, y, 1) / |(x, y, 1)|.
        Eigen::Vector3f ray;
        ASSERT_TRUE(model.imageToRay(c.pixel, ray));
        const Eigen::Vector3f expected = -Eigen::Vector3f(n.x(), n.y(), 1.0f).normalized();
        EXPECT_NEAR(expected.x(), ray.x(), 1e-6f);
        EXPECT_NEAR(expected.y(), ray.y(), 1e-6f);
        EXPECT_NEAR(expected.z(), ray.z(), 1e-6f);
    }
    Eigen::Vector3f axis;
    ASSERT_TRUE(model.imageToRay(Eigen::Vector2f(320, 240), axis));
    EXPECT_EQ(Eigen::Vector3f(0, 0, -1), axis);
}

TEST(PinholeCameraModelTest, JacobianIsNegatedDerivative)
{
    const PinholeCameraModel model = makePinhole();
    Eigen::Vector2f pixel;
    Jacobian j;
    ASSERT_TRUE(model.projectWithJacobian(Eigen::Vector3f(0, 0, -2), pixel, j));
    Jacobian expected;
    expected << -250, 0, 0, 0, -250, 0;
    EXPECT_EQ(expected, j);

    const Eigen::Vector3f points[] = {{0.3f, -0.2f, -2.0f}, {-1.0f, 0.5f, -3.0f}, {0.01f, 0.02f, -0.5f}};
    for (const Eigen::Vector3f& p : points) {
        ASSERT_TRUE(model.projectWithJacobian(p, pixel, j)) << p.transpose();
        const Jacobian numeric = -numericJacobian(model, p, 1e-3f);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(numeric(r, c), j(r, c), 1e-2f * (1.0f + std::fabs(numeric(r, c)))) << p.transpose();
    }
}

TEST(PinholeCameraModelTest, JacobianUntouchedWhenProjectionFails)
{
    const PinholeCameraModel model = makePinhole();
    const Eigen::Vector3f points[] = {{0, 0, 1}, {1, 0, -1}};
    for (const Eigen::Vector3f& p : points) {
        Jacobian j = Jacobian::Constant(3.0f);
        Eigen::Vector2f pixel;
        EXPECT_FALSE(model.projectWithJacobian(p, pixel, j));
        EXPECT_EQ(Jacobian::Constant(3.0f), j);
    }
}

TEST(PinholeCameraModelTest, CloneProjectsBitIdentically)
{
    PinholeCameraModel model;
    ASSERT_TRUE(model.init(-512.3f, -498.7f, 318.9f, 241.3f));
    model.setImageSize(640, 480);
    std::unique_ptr<ICameraModel> copy(model.clone());
    ASSERT_EQ(2, copy->getType());
    const Eigen::Vector3f points[] = {{0.1f, 0.2f, -1.3f}, {-0.7f, 0.3f, -2.9f}, {0.0f, 0.0f, -1.0f}};
    for (const Eigen::Vector3f& p : points) {
        Eigen::Vector2f a(0, 0);
        Eigen::Vector2f b(1, 1);
        EXPECT_EQ(model.project(p, a), copy->project(p, b));
        EXPECT_TRUE(bitEqual(a, b));
    }
    const PinholeCameraModel& pinhole = static_cast<const PinholeCameraModel&>(*copy);
    EXPECT_EQ(640, pinhole.width);
    EXPECT_EQ(480, pinhole.height);
    EXPECT_EQ(model.offsetX, pinhole.offsetX);
}

// ---------------------------------------------------------------------------
// Scaramuzza

TEST(ScaramuzzaCameraModelTest, NewModel)
{
    std::unique_ptr<ScaramuzzaCameraModel> model(new ScaramuzzaCameraModel());
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(model.get()) % 16);
    EXPECT_EQ(3, model->getType());
    EXPECT_EQ(1e10f, model->maxDistanceSquared);
    EXPECT_TRUE(model->cam2world.empty());
    EXPECT_TRUE(model->world2cam.empty());
    EXPECT_EQ(0, model->width);
    EXPECT_EQ(0.0f, model->C);
}

TEST(ScaramuzzaCameraModelTest, Polynomials)
{
    struct Case {
        std::vector<float> c;
        float x, value, derivative;
    } cases[] = {
        {{}, 2.0f, 0.0f, 0.0f},
        {{3.0f}, 2.0f, 3.0f, 0.0f},
        {{1.0f, 2.0f}, 3.0f, 7.0f, 2.0f},
        {{1.0f, -2.0f, 0.5f, 1.0f}, 2.0f, 7.0f, 12.0f},
        {{-4.0f, 0.0f, 1.0f}, -0.5f, -3.75f, -1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.value, ScaramuzzaCameraModel::evaluatePolynomial(c.c, c.x));
        EXPECT_FLOAT_EQ(c.derivative, ScaramuzzaCameraModel::evaluatePolynomialDerivative(c.c, c.x));
    }
}

TEST(ScaramuzzaCameraModelTest, SetParameters)
{
    ScaramuzzaCameraModel model;
    ASSERT_TRUE(model.setParameters(1.5f, 0.25f, -0.5f, 10.0f, 20.0f, {-1.0f}, {2.0f, 3.0f}, 30.0f));
    Eigen::Matrix2f m;
    m << 1.0f, -0.5f, 0.25f, 1.5f;
    EXPECT_EQ(m, model.M);
    EXPECT_EQ(10.0f, model.cx);
    EXPECT_EQ(20.0f, model.cy);
    EXPECT_EQ(900.0f, model.maxDistanceSquared);
    EXPECT_EQ(std::vector<float>({-1.0f}), model.cam2world);
    EXPECT_EQ(std::vector<float>({2.0f, 3.0f}), model.world2cam);

    // Empty polynomials are refused and change nothing.
    EXPECT_FALSE(model.setParameters(9, 9, 9, 9, 9, {}, {1.0f}, 1.0f));
    EXPECT_FALSE(model.setParameters(9, 9, 9, 9, 9, {1.0f}, {}, 1.0f));
    EXPECT_EQ(m, model.M);
    EXPECT_EQ(10.0f, model.cx);
    EXPECT_EQ(900.0f, model.maxDistanceSquared);

    // A shorter inverse polynomial is suspicious but accepted.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(model.setParameters(1, 0, 0, 0, 0, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f}, 5.0f));
    EXPECT_EQ("Warning: Inverse polynomial is shorter than the original? Please check if these are not "
              "accidentally switched.\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(25.0f, model.maxDistanceSquared);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(model.setParameters(1, 0, 0, 0, 0, {1.0f, 2.0f}, {1.0f, 2.0f}, 5.0f));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(ScaramuzzaCameraModelTest, ProjectOnOpticalAxisGivesCentre)
{
    std::unique_ptr<ScaramuzzaCameraModel> model = makeFisheye(1.1f, 0.05f, 0.02f);
    Eigen::Vector2f pixel(0, 0);
    ASSERT_TRUE(model->project(Eigen::Vector3f(0, 0, -1), pixel));
    EXPECT_EQ(Eigen::Vector2f(320.0f, 240.0f), pixel);

    // The centre only counts when its back-projection points along -z (c0 < 0).
    ScaramuzzaCameraModel behind;
    behind.setImageSize(640, 480);
    ASSERT_TRUE(behind.setParameters(1, 0, 0, 320, 240, {300.0f}, {0.0f, 300.0f}, 1e10f));
    pixel = Eigen::Vector2f(-3, -3);
    EXPECT_FALSE(behind.project(Eigen::Vector3f(0, 0, -1), pixel));
    EXPECT_EQ(Eigen::Vector2f(-3, -3), pixel);
}

TEST(ScaramuzzaCameraModelTest, ProjectFollowsEquidistantLens)
{
    // With M = I and world2cam = f (angle + pi/2) a point at angle a off the
    // axis lands f a pixels from the centre, in the direction of its x, y.
    std::unique_ptr<ScaramuzzaCameraModel> model = makeFisheye();
    struct Case {
        float angleDegrees, azimuthDegrees;
    } cases[] = {{10, 0}, {30, 90}, {45, 200}, {60, -30}};
    for (const Case& c : cases) {
        const float a = c.angleDegrees * kPi / 180.0f;
        const float b = c.azimuthDegrees * kPi / 180.0f;
        const Eigen::Vector3f p(std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), -std::cos(a));
        for (float distance : {1.0f, 4.0f}) {
            Eigen::Vector2f pixel;
            const bool inside = model->project(p * distance, pixel);
            const Eigen::Vector2f expected(320.0f + 300.0f * a * std::cos(b), 240.0f + 300.0f * a * std::sin(b));
            const bool expectInside = expected.x() > -0.5f && expected.x() < 639.5f && expected.y() > -0.5f &&
                                      expected.y() < 479.5f;
            ASSERT_EQ(expectInside, inside) << c.angleDegrees << " " << c.azimuthDegrees;
            if (inside) {
                EXPECT_NEAR(expected.x(), pixel.x(), 2e-3f) << c.angleDegrees << " " << c.azimuthDegrees;
                EXPECT_NEAR(expected.y(), pixel.y(), 2e-3f) << c.angleDegrees << " " << c.azimuthDegrees;
            }
        }
    }
}

TEST(ScaramuzzaCameraModelTest, BackProjectionInvertsProjection)
{
    std::unique_ptr<ScaramuzzaCameraModel> model = makeFisheye(1.02f, 0.03f, -0.04f);
    const Eigen::Vector2f pixels[] = {{320, 240}, {400, 260}, {100, 50}, {560, 400}, {321, 239}};
    for (const Eigen::Vector2f& pixel : pixels) {
        Eigen::Vector3f ray;
        ASSERT_TRUE(model->imageToRay(pixel, ray)) << pixel.transpose();
        EXPECT_NEAR(1.0f, ray.norm(), 1e-6f);
        Eigen::Vector2f back;
        ASSERT_TRUE(model->project(ray, back)) << pixel.transpose();
        EXPECT_NEAR(pixel.x(), back.x(), 0.05f) << pixel.transpose();
        EXPECT_NEAR(pixel.y(), back.y(), 0.05f) << pixel.transpose();

        Eigen::Vector2f n;
        ASSERT_TRUE(model->imageToNormalized(pixel, n));
        EXPECT_NEAR(ray.x() / ray.z(), n.x(), 1e-5f);
        EXPECT_NEAR(ray.y() / ray.z(), n.y(), 1e-5f);
        // normalizedToImage projects (-x, -y, -1): the same direction.
        ASSERT_TRUE(model->normalizedToImage(n, back));
        EXPECT_NEAR(pixel.x(), back.x(), 0.05f);
        EXPECT_NEAR(pixel.y(), back.y(), 0.05f);
    }
}

TEST(ScaramuzzaCameraModelTest, BackProjectionUsesInverseAffineTerm)
{
    ScaramuzzaCameraModel model;
    ASSERT_TRUE(model.setParameters(2.0f, 0.5f, 1.0f, 10.0f, 20.0f, {-5.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0.0f));
    // det = C - D E = 1.5; (x, y) = ((2 dx - dy), (dy - 0.5 dx)) / 1.5.
    const Eigen::Vector3f d = model.backProject(Eigen::Vector2f(13.0f, 23.0f));
    EXPECT_FLOAT_EQ(2.0f, d.x());
    EXPECT_FLOAT_EQ(1.0f, d.y());
    EXPECT_FLOAT_EQ(0.0f, d.z());  // -5 + (sqrt 5)^2
}

TEST(ScaramuzzaCameraModelTest, IsInImageLimits)
{
    // Directions (dx, dy, c0): with c0 = -100 the 75 degree limit lies at
    // 373.2 pixels from the centre (500, 500), with c0 = -5000 far outside.
    struct Case {
        float maxDistance, c0;
        float u, v;
        bool inside;
    } cases[] = {
        {250, -100, 500, 500, true},          {250, -100, 700, 500, true},
        {250, -100, 676, 676, true},          {250, -100, 677, 677, false},  // 250.3 pixels away
        {250, -100, 800, 500, false},         {1e10f, -100, 800, 500, true},
        {1e10f, -100, 873, 500, true},        {1e10f, -100, 874, 500, false},  // 75 degrees
        {1e10f, -100, 763, 763, true},        {1e10f, -100, 765, 765, false},
        {1e10f, -5000, -0.49f, 500, true},    {1e10f, -5000, -0.5f, 500, false},
        {1e10f, -5000, 999.49f, 999.49f, true}, {1e10f, -5000, 999.5f, 500, false},
        {1e10f, -5000, 500, 999.5f, false},   {1e10f, -5000, kNaN, 500, false},
        {1e10f, -5000, 500, kInf, false},     {1e10f, -5000, -kInf, 500, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ScaramuzzaCameraModel> model = makeFlat(c.maxDistance, c.c0);
        const Eigen::Vector2f pixel(c.u, c.v);
        EXPECT_EQ(c.inside, model->isInImage(pixel)) << c.maxDistance << " " << c.u << " " << c.v;
        // Every operation that needs the test refuses a rejected pixel.
        Eigen::Vector2f n(7, 7);
        Eigen::Vector3f ray(7, 7, 7);
        EXPECT_EQ(c.inside, model->imageToNormalized(pixel, n));
        EXPECT_EQ(c.inside, model->imageToRay(pixel, ray));
        if (!c.inside) {
            EXPECT_EQ(Eigen::Vector2f(7, 7), n);
            EXPECT_EQ(Eigen::Vector3f(7, 7, 7), ray);
        } else {
            EXPECT_FLOAT_EQ((c.u - 500.0f) / c.c0, n.x());
            EXPECT_FLOAT_EQ((c.v - 500.0f) / c.c0, n.y());
        }
    }
}

TEST(ScaramuzzaCameraModelTest, NonFiniteDirectionsAreRejected)
{
    // A singular affine term (C = D E) and a back-projection of length 0 give
    // no direction; such pixels are not in the image.
    struct Case {
        float C, D, E;
        std::vector<float> cam2world;
        float u, v;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, {-100.0f}, 320, 240},
        {0.0f, 0.0f, 0.0f, {-100.0f}, 400, 200},
        {2.0f, 1.0f, 2.0f, {-100.0f}, 330, 250},
        {1.0f, 0.0f, 0.0f, {0.0f}, 320, 240},
        {1.0f, 0.0f, 0.0f, {kInf}, 330, 240},
        {1.0f, 0.0f, 0.0f, {kNaN}, 330, 240},
    };
    for (const Case& c : cases) {
        ScaramuzzaCameraModel model;
        model.setImageSize(640, 480);
        ASSERT_TRUE(model.setParameters(c.C, c.D, c.E, 320, 240, c.cam2world, {100.0f, 100.0f}, 0.0f));
        model.maxDistanceSquared = 1e20f;
        const Eigen::Vector2f pixel(c.u, c.v);
        EXPECT_FALSE(model.isInImage(pixel)) << c.C << " " << c.u;
        Eigen::Vector3f ray(7, 7, 7);
        EXPECT_FALSE(model.imageToRay(pixel, ray));
        EXPECT_EQ(Eigen::Vector3f(7, 7, 7), ray);
        Eigen::Vector2f out(7, 7);
        EXPECT_FALSE(model.project(Eigen::Vector3f(0.01f, 0.0f, -1.0f), out));
        EXPECT_EQ(Eigen::Vector2f(7, 7), out);
    }
}

TEST(ScaramuzzaCameraModelTest, JacobianMatchesNumericDerivative)
{
    std::unique_ptr<ScaramuzzaCameraModel> model = makeFisheye(1.05f, 0.02f, -0.03f);
    const Eigen::Vector3f points[] = {
        {0.2f, 0.1f, -1.0f},   {0.2f, 0.1f, -1.0f},  {-0.5f, 0.3f, -0.8f}, {1.0f, -0.6f, -2.5f},
        {3.0f, 2.0f, -7.0f},   {0.05f, 0.0f, -0.3f},
        // Near the axis, where rho is smoothed.
        {1e-5f, 2e-5f, -1.0f}, {0.0f, 0.0f, -3.0f},
    };
    for (const Eigen::Vector3f& p : points) {
        Eigen::Vector2f pixel;
        Jacobian j;
        ASSERT_TRUE(model->projectWithJacobian(p, pixel, j)) << p.transpose();
        Eigen::Vector2f plain;
        ASSERT_TRUE(model->project(p, plain));
        EXPECT_TRUE(bitEqual(plain, pixel));
        const float h = 1e-4f * p.norm();
        const Jacobian numeric = numericJacobian(*model, p, h);
        const float scale = numeric.cwiseAbs().maxCoeff();
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(numeric(r, c), j(r, c), 2e-2f * scale) << p.transpose() << " (" << r << "," << c << ")";
    }

    // Outside the image: false, derivative untouched.
    Jacobian j = Jacobian::Constant(5.0f);
    Eigen::Vector2f pixel;
    EXPECT_FALSE(model->projectWithJacobian(Eigen::Vector3f(1.0f, 0.0f, 0.2f), pixel, j));
    EXPECT_EQ(Jacobian::Constant(5.0f), j);
}

TEST(ScaramuzzaCameraModelTest, CloneProjectsBitIdentically)
{
    std::unique_ptr<ScaramuzzaCameraModel> model = makeFisheye(1.01f, 0.02f, 0.005f);
    model->maxDistanceSquared = 12345.678f;  // not a square of a float the clone could recompute
    std::unique_ptr<ICameraModel> copy(model->clone());
    ASSERT_EQ(3, copy->getType());
    const ScaramuzzaCameraModel& s = static_cast<const ScaramuzzaCameraModel&>(*copy);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(&s) % 16);
    EXPECT_EQ(model->maxDistanceSquared, s.maxDistanceSquared);
    EXPECT_EQ(model->M, s.M);
    EXPECT_EQ(640, s.width);
    EXPECT_EQ(480, s.height);
    const Eigen::Vector3f points[] = {{0.01f, 0.02f, -1.0f}, {0.1f, -0.05f, -1.0f}, {0, 0, -1}, {0.3f, 0, -1}};
    for (const Eigen::Vector3f& p : points) {
        Eigen::Vector2f a(0, 0);
        Eigen::Vector2f b(1, 1);
        EXPECT_EQ(model->project(p, a), copy->project(p, b));
        EXPECT_TRUE(bitEqual(a, b));
    }
}

}  // namespace
