/*
 * Exercises MobileCamera, which keeps calibration intrinsics, working intrinsics derived from
 * them, a pose and a camera model that does the projecting. Setters store the calibration values
 * and derive the working ones with the sign convention of a camera looking along negative z; a
 * resolution change derives them again from the calibration. With a pinhole model those working
 * values must also reach the model, so many tests compare both. The later tests cover deep copies,
 * pose shapes, projection in both directions, failure outputs and the projection matrix.
 */
#include "Common/Camera/MobileCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using trelvo::ICameraModel;
using trelvo::MobileCamera;
using trelvo::PinholeCameraModel;
using trelvo::Rotation;
using trelvo::ScaramuzzaCameraModel;
using trelvo::Vector3d;
using trelvo::Vector4d;
using trelvo::math::FMatrix;

namespace {

// The cast is unchecked and relies on type 2 meaning a pinhole model. The reference points into
// the camera's model, so it must not be used once the camera or that model is gone.
const PinholeCameraModel& pinholeOf(const MobileCamera& camera)
{
    EXPECT_EQ(2, camera.getCameraModel()->getType());
    return static_cast<const PinholeCameraModel&>(*camera.getCameraModel());
}

void expectWorking(const MobileCamera& camera, float fx, float fy, float cx, float cy, uint32_t w, uint32_t h)
{
    EXPECT_FLOAT_EQ(fx, camera.fx);
    EXPECT_FLOAT_EQ(fy, camera.fy);
    EXPECT_FLOAT_EQ(cx, camera.cx);
    EXPECT_FLOAT_EQ(cy, camera.cy);
    EXPECT_EQ(w, camera.width);
    EXPECT_EQ(h, camera.height);
    // These derived values are compared exactly because they come from the working values by the
    // same expressions. They let u * invFx + offsetX stand for (u - cx) / fx: with fx -500 and cx
    // 320, u = 820 gives -1.64 + 0.64 = -1.
    EXPECT_EQ(1.0f / camera.fx, camera.invFx);
    EXPECT_EQ(1.0f / camera.fy, camera.invFy);
    EXPECT_EQ(-camera.cx * camera.invFx, camera.offsetX);
    EXPECT_EQ(-camera.cy * camera.invFy, camera.offsetY);
}

TEST(MobileCameraTest, DefaultConstruction)
{
    MobileCamera camera;
    EXPECT_EQ(0.0f, camera.calibFx);
    EXPECT_EQ(0.0f, camera.fx);
    // A camera without intrinsics holds 0 here, not the infinity of 1 / 0, so expectWorking()
    // can't be used on it.
    EXPECT_EQ(0.0f, camera.invFx);
    EXPECT_EQ(0.0f, camera.skew);
    EXPECT_EQ(0u, camera.calibWidth);
    EXPECT_EQ(0u, camera.width);
    const Vector4d d = camera.getDistortion();
    EXPECT_EQ(0.0f, d.x);
    EXPECT_EQ(0.0f, d.w);
    // These must be fatal: the loop below indexes a full 4 by 4 matrix.
    ASSERT_EQ(4u, camera.pose.rows);
    ASSERT_EQ(4u, camera.pose.cols);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(r == c ? 1.0f : 0.0f, camera.pose(r, c));
    const PinholeCameraModel& model = pinholeOf(camera);
    EXPECT_EQ(0.0f, model.fx);
    EXPECT_EQ(0, model.width);
}

TEST(MobileCameraTest, SetDefault)
{
    MobileCamera camera;
    camera.setDefault();
    EXPECT_EQ(306.1f, camera.calibFx);
    EXPECT_EQ(306.1f, camera.calibFy);
    EXPECT_EQ(160.0f, camera.calibCx);
    EXPECT_EQ(120.0f, camera.calibCy);
    EXPECT_EQ(320u, camera.calibWidth);
    EXPECT_EQ(240u, camera.calibHeight);
    // Calibration focal lengths are positive but the working ones negative. A visible point has
    // negative z, so fx * x / z + cx grows with x: for x = 1 and z = -1, -306.1 / -1 adds 306.1
    // pixels.
    expectWorking(camera, -306.1f, -306.1f, 160.0f, 120.0f, 320, 240);
    const PinholeCameraModel& model = pinholeOf(camera);
    EXPECT_EQ(-306.1f, model.fx);
    EXPECT_EQ(-306.1f, model.fy);
    EXPECT_EQ(160.0f, model.cx);
    EXPECT_EQ(120.0f, model.cy);
    EXPECT_EQ(320, model.width);
    EXPECT_EQ(240, model.height);
}

TEST(MobileCameraTest, SetIntrinsicsNegatesOnTheSignOfFx)
{
    // The sign of fx decides for both values. A positive fx negates both, so (500, -400) becomes
    // (-500, 400) with a positive fy; a negative fx leaves both as they are, whatever the sign of
    // fy.
    struct Case {
        float fx, fy, workingFx, workingFy;
    } cases[] = {
        {500, 400, -500, -400},
        {-500, 400, -500, 400},
        {-500, -400, -500, -400},
        {500, -400, -500, 400},
    };
    for (const Case& c : cases) {
        MobileCamera camera;
        camera.setIntrinsics(c.fx, c.fy, 10, 20);
        EXPECT_EQ(c.fx, camera.calibFx);
        EXPECT_EQ(c.fy, camera.calibFy);
        EXPECT_EQ(c.workingFx, camera.fx);
        EXPECT_EQ(c.workingFy, camera.fy);
        // The model has to receive the working values too, since projection goes through it.
        EXPECT_EQ(c.workingFx, pinholeOf(camera).fx);
        EXPECT_EQ(c.workingFy, pinholeOf(camera).fy);
        EXPECT_EQ(10.0f, camera.cx);
        EXPECT_EQ(20.0f, camera.cy);
    }
}

TEST(MobileCameraTest, SetResolutionRescalesFromCalibration)
{
    // One scale serves both focal lengths. 640x360 takes 640 / 320 = 2, giving -612.2; 320x320
    // takes 320 / 240 = 1.3333, giving -408.13. The calibrated principal point is the image
    // centre, so it lands at half the new size in the rows that change. The current size and a
    // zero width or height return false.
    struct Case {
        uint32_t w, h;
        bool changed;
        float fx, cx, cy;
    } cases[] = {
        {640, 480, true, -612.2f, 320, 240},
        {640, 360, true, -612.2f, 320, 180},  // wider: the width decides
        {320, 320, true, -408.13333f, 160, 160},  // narrower: the height decides
        {160, 240, true, -306.1f, 80, 120},
        {640, 240, true, -612.2f, 320, 120},
        {320, 240, false, -306.1f, 160, 120},
        {0, 240, false, -306.1f, 160, 120},
        {640, 0, false, -306.1f, 160, 120},
    };
    for (const Case& c : cases) {
        MobileCamera camera;
        camera.setDefault();
        EXPECT_EQ(c.changed, camera.setResolution(c.w, c.h)) << c.w << "x" << c.h;
        // After a refusal the camera must still have the size given by setDefault().
        const uint32_t w = c.changed ? c.w : 320;
        const uint32_t h = c.changed ? c.h : 240;
        expectWorking(camera, c.fx, c.fx, c.cx, c.cy, w, h);
        // The calibration must stay as it was, because later calls scale from it.
        EXPECT_EQ(320u, camera.calibWidth);
        EXPECT_EQ(306.1f, camera.calibFx);
        const PinholeCameraModel& model = pinholeOf(camera);
        EXPECT_EQ(camera.fx, model.fx);
        EXPECT_EQ(camera.cy, model.cy);
        EXPECT_EQ(static_cast<int>(w), model.width);
        EXPECT_EQ(static_cast<int>(h), model.height);
    }
}

TEST(MobileCameraTest, SetResolutionDoesNotAccumulate)
{
    MobileCamera camera;
    camera.setDefault();
    EXPECT_TRUE(camera.setResolution(640, 480));
    // Asking again for the current size reports no change.
    EXPECT_FALSE(camera.setResolution(640, 480));
    EXPECT_TRUE(camera.setResolution(1000, 700));
    EXPECT_TRUE(camera.setResolution(320, 240));
    // The values match the start again after three resizes, which works because each one scales
    // from the calibration and not from the previous working values.
    expectWorking(camera, -306.1f, -306.1f, 160, 120, 320, 240);

    // A negative calibration focal length still gives negative working ones.
    MobileCamera negative(-300, -300, 160, 120, 320, 240);
    // The scale is 2, so -300 becomes -600; the sign is not turned a second time.
    EXPECT_TRUE(negative.setResolution(640, 480));
    EXPECT_FLOAT_EQ(-600.0f, negative.fx);
}

TEST(MobileCameraTest, SetResolutionWithoutCalibrationSizeChangesNothing)
{
    MobileCamera camera;
    camera.setIntrinsics(300, 300, 160, 120);
    // setIntrinsics() sets no calibration size, so it is still 0 and there is nothing to divide
    // by. The call must refuse before a division by zero can put infinities into the working
    // values.
    EXPECT_FALSE(camera.setResolution(640, 480));
    expectWorking(camera, -300, -300, 160, 120, 0, 0);
    EXPECT_TRUE(std::isfinite(camera.fx));
}

TEST(MobileCameraTest, SetResolutionLeavesOtherModelsAlone)
{
    MobileCamera camera;
    camera.setDefault();
    ScaramuzzaCameraModel model;
    model.setImageSize(320, 240);
    ASSERT_TRUE(model.setParameters(1, 0, 0, 160, 120, {-100.0f}, {0.0f, 100.0f}, 1e10f));
    camera.setCameraModel(model);
    EXPECT_TRUE(camera.setResolution(640, 480));
    // Looks at the camera's model, not at the local one passed in, since a resize could alter just
    // the former. Its size and centre must stay as set, although the camera itself went to
    // 640x480.
    const ScaramuzzaCameraModel& kept = static_cast<const ScaramuzzaCameraModel&>(*camera.getCameraModel());
    EXPECT_EQ(320, kept.width);
    EXPECT_EQ(160.0f, kept.cx);
}

TEST(MobileCameraTest, IntrinsicMatrix)
{
    FMatrix K(3, 3, 0.0f);
    K(0, 0) = 400;
    K(0, 1) = 2.5f;
    K(0, 2) = 310;
    K(1, 1) = 410;
    K(1, 2) = 230;
    K(2, 2) = 1;
    MobileCamera camera;
    camera.setIntrinsicMatrix(K);
    // The setter takes calibration values but the getter below returns working ones, so 400 goes
    // in and -400 comes out. The skew and the principal point keep their sign.
    EXPECT_EQ(400.0f, camera.calibFx);
    EXPECT_EQ(2.5f, camera.skew);

    FMatrix out;
    camera.getIntrinsicMatrix(out);
    ASSERT_EQ(3u, out.rows);
    ASSERT_EQ(3u, out.cols);
    // Listed row by row, the order in which FMatrix stores its data.
    const float expected[9] = {-400, 2.5f, 310, 0, -410, 230, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i], out.data[i]) << i;

    // A matrix too small to hold the intrinsics is ignored.
    const FMatrix small[] = {FMatrix(), FMatrix(2, 2, 7.0f), FMatrix(3, 2, 7.0f)};
    // A 3 by 2 matrix has enough rows but no third column for the principal point. The fill value
    // 7 would show up if part of a small matrix were taken over.
    for (const FMatrix& m : small) {
        camera.setIntrinsicMatrix(m);
        EXPECT_EQ(-400.0f, camera.fx);
        EXPECT_EQ(2.5f, camera.skew);
    }
}

TEST(MobileCameraTest, CopiesAreDeep)
{
    // Held on the heap so that it can be destroyed while its copies live on; a shared model would
    // then dangle.
    std::unique_ptr<MobileCamera> source(new MobileCamera(500, 500, 320, 240, 640, 480));
    ScaramuzzaCameraModel model;
    model.setImageSize(640, 480);
    ASSERT_TRUE(model.setParameters(1, 0, 0, 320, 240, {-200.0f}, {0.0f, 200.0f}, 1e10f));
    source->setCameraModel(model);
    source->setDistortion(Vector4d(0.1f, 0.2f, 0.3f, 0.4f));
    source->setTranslation(Vector3d(1, 2, 3));

    MobileCamera copy(*source);
    MobileCamera assigned;
    assigned = *source;
    std::unique_ptr<MobileCamera> cloned(source->clone());
    // Kept for comparing addresses after the reset below; it must not be dereferenced there.
    ICameraModel* sourceModel = source->getCameraModel();
    source.reset();

    // One pass each for the copy constructor, assignment and clone().
    for (const MobileCamera* c : {&copy, &assigned, cloned.get()}) {
        ASSERT_NE(sourceModel, c->getCameraModel());
        EXPECT_EQ(3, c->getCameraModel()->getType());
        EXPECT_EQ(-500.0f, c->fx);
        EXPECT_EQ(640u, c->width);
        EXPECT_EQ(0.3f, c->getDistortion().z);
        EXPECT_EQ(3.0f, c->getTranslation().z);
        Eigen::Vector2f pixel;
        // A point straight ahead lands on the model's centre, (320, 240). This makes the copied
        // model do real work after the source is gone.
        EXPECT_TRUE(c->project(Eigen::Vector3f(0, 0, -1), pixel));
        EXPECT_EQ(Eigen::Vector2f(320, 240), pixel);
    }

    // Changing a copy leaves the others alone; self-assignment changes nothing.
    copy.setTranslation(Vector3d(9, 9, 9));
    EXPECT_EQ(3.0f, assigned.getTranslation().z);
    ICameraModel* before = assigned.getCameraModel();
    MobileCamera& self = assigned;
    assigned = self;
    // The same pointer shows that self-assignment did not replace the model.
    EXPECT_EQ(before, assigned.getCameraModel());
    EXPECT_EQ(-500.0f, assigned.fx);

    // Setting the camera's own model again keeps a valid model.
    assigned.setCameraModel(*assigned.getCameraModel());
    // The argument refers to the very model being replaced, so the copy has to be taken before the
    // old one is freed.
    EXPECT_EQ(3, assigned.getCameraModel()->getType());
}

TEST(MobileCameraTest, Pose)
{
    MobileCamera camera;
    const Rotation rotation(0.1f, -0.2f, 0.3f);
    camera.setRotation(rotation);
    camera.setTranslation(Vector3d(4, 5, 6));
    const Rotation back = camera.getRotation();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Exact comparison is right here: the values are stored and read back without
            // arithmetic.
            EXPECT_EQ(rotation(r, c), back(r, c));
            EXPECT_EQ(rotation(r, c), camera.pose(r, c));
        }
    EXPECT_EQ(4.0f, camera.pose(0, 3));
    EXPECT_EQ(6.0f, camera.getTranslation().z);
    EXPECT_EQ(1.0f, camera.pose(3, 3));

    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<float>(i);
    camera.setPose(values);
    // The array is row by row, so element (1, 3) is index 1 * 4 + 3 = 7. The translation is the
    // last column of the first three rows: 3, 7 and 11.
    EXPECT_EQ(7.0f, camera.pose(1, 3));
    EXPECT_EQ(Vector3d(3, 7, 11), camera.getTranslation());

    // Any other shape fills the overlapping part of the identity.
    FMatrix rt(3, 4, 0.0f);
    rt(0, 0) = rt(1, 1) = rt(2, 2) = 1.0f;
    rt(2, 3) = -5.0f;
    camera.setPose(rt);
    ASSERT_EQ(4u, camera.pose.rows);
    ASSERT_EQ(4u, camera.pose.cols);
    EXPECT_EQ(-5.0f, camera.getTranslation().z);
    // The 3 by 4 input has no fourth row, so this 1 comes from the identity; the array pose before
    // it had 15 here.
    EXPECT_EQ(1.0f, camera.pose(3, 3));
    camera.setPose(FMatrix());
    ASSERT_EQ(4u, camera.pose.rows);
    // An empty matrix overlaps nothing, so the whole pose becomes the identity and the earlier -5
    // is gone.
    EXPECT_EQ(0.0f, camera.getTranslation().z);
}

TEST(MobileCameraTest, ProjectionThroughTheModel)
{
    MobileCamera camera(500, 500, 320, 240, 640, 480);

    // Pose [R t]: camera point = (Z, Y, -X - 3).
    const float pose[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, -3};
    // The point (0.3, 0.6, 0.3) becomes (0.3, 0.6, -3.3) in the camera frame and lands near
    // (365.5, 330.9). With Z = 10, u is about 1987, beyond the width of 640. With X = -4 the
    // camera z is +1, which is behind a camera looking along negative z.
    struct Case {
        float X, Y, Z;
        bool result;
    } cases[] = {
        {0, 0, 0, true},
        {0.3f, 0.6f, 0.3f, true},
        {-1.0f, -0.2f, 0.1f, true},
        {0, 0, 10, false},  // in front but outside the image
        {-4, 0, 0, false},  // behind the camera
    };
    for (const Case& c : cases) {
        const float x = c.Z, y = c.Y, z = -c.X - 3.0f;
        float u = -1, v = -1;
        // The -1 in u and v must survive a refused projection.
        EXPECT_EQ(c.result, camera.projectWithPose(&u, &v, &c.X, &c.Y, &c.Z, pose)) << c.X << " " << c.Z;
        EXPECT_FLOAT_EQ(c.result ? -500.0f * x / z + 320.0f : -1.0f, u);
        EXPECT_FLOAT_EQ(c.result ? -500.0f * y / z + 240.0f : -1.0f, v);
    }

    // In place: outputs may be the inputs.
    float a = 820, b = 240;
    // (820 - 320) / -500 = -1. Column 820 lies outside the 640 pixel image and still converts in
    // both directions, so unlike projectWithPose() these two calls do not check the image bounds.
    EXPECT_TRUE(camera.imageToNormalized(&a, &b, &a, &b));
    EXPECT_FLOAT_EQ(-1.0f, a);
    EXPECT_FLOAT_EQ(0.0f, b);
    float u = 0, v = 0;
    EXPECT_TRUE(camera.normalizedToImage(a, b, &u, &v));
    EXPECT_FLOAT_EQ(820.0f, u);
    EXPECT_FLOAT_EQ(240.0f, v);

    float ray[3];
    camera.imageToRay(ray, 320, 240);
    // The principal point looks straight along negative z.
    EXPECT_EQ(0.0f, ray[0]);
    EXPECT_EQ(0.0f, ray[1]);
    EXPECT_EQ(-1.0f, ray[2]);
}

TEST(MobileCameraTest, ProjectionOutputsUntouchedOnFailure)
{
    MobileCamera camera;
    ScaramuzzaCameraModel model;
    model.setImageSize(640, 480);
    ASSERT_TRUE(model.setParameters(1, 0, 0, 320, 240, {-200.0f}, {0.0f, 200.0f}, 10.0f));
    camera.setCameraModel(model);

    float x = 7, y = 7;
    // The pixel is 80 and 60 away from the centre (320, 240), which makes a distance of 100.
    const float u = 400, v = 300;  // farther than 10 pixels from the centre
    EXPECT_FALSE(camera.imageToNormalized(&u, &v, &x, &y));
    EXPECT_EQ(7.0f, x);
    EXPECT_EQ(7.0f, y);

    float ou = 7, ov = 7;
    EXPECT_FALSE(camera.normalizedToImage(0.9f, 0.9f, &ou, &ov));
    EXPECT_EQ(7.0f, ou);

    Vector3d out(7, 7, 7);
    // A valid rotation, so the failure below can come from the pixel alone.
    FMatrix identity(3, 3, 0.0f);
    identity.setDiagonal(1.0f);
    EXPECT_FALSE(camera.pixelToRay(out, u, v, identity));
    EXPECT_EQ(Vector3d(7, 7, 7), out);

    float ray[3] = {7, 7, 7};
    camera.imageToRay(ray, u, v);
    // Unlike the calls above, imageToRay() does write on failure: the ray becomes zero, which no
    // real direction can be.
    EXPECT_EQ(0.0f, ray[0]);
    EXPECT_EQ(0.0f, ray[1]);
    EXPECT_EQ(0.0f, ray[2]);
}

TEST(MobileCameraTest, PixelToRayTurnsIntoWorldFrame)
{
    MobileCamera camera(500, 500, 320, 240, 640, 480);
    Eigen::Vector3f expected;
    // The model's ray is in the camera frame and serves as the reference for both rotations below.
    ASSERT_TRUE(camera.getCameraModel()->imageToRay(Eigen::Vector2f(100, 400), expected));

    // A 4 by 4 matrix is accepted as well as the 3 by 3 one further down. With the identity the
    // ray must pass through unchanged, hence the exact comparison.
    FMatrix identity(4, 4, 0.0f);
    identity.setDiagonal(1.0f);
    Vector3d out;
    ASSERT_TRUE(camera.pixelToRay(out, 100, 400, identity));
    EXPECT_EQ(Vector3d(expected.x(), expected.y(), expected.z()), out);

    const Rotation rotation(0.4f, 0.1f, -0.7f);
    FMatrix R(3, 3, 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            R(r, c) = rotation(r, c);
    ASSERT_TRUE(camera.pixelToRay(out, 100, 400, R));
    // The matrix passed in turns world into camera directions, so the expected ray is turned by
    // its inverse. A tolerance is needed because the two ways of computing it may round
    // differently.
    const Vector3d turned = rotation.inverse().rotatePoint(Vector3d(expected.x(), expected.y(), expected.z()));
    EXPECT_NEAR(turned.x, out.x, 1e-6f);
    EXPECT_NEAR(turned.y, out.y, 1e-6f);
    EXPECT_NEAR(turned.z, out.z, 1e-6f);

    Vector3d untouched(7, 7, 7);
    // Two rows can't hold a rotation, so the call fails and writes nothing.
    EXPECT_FALSE(camera.pixelToRay(untouched, 100, 400, FMatrix(2, 3, 1.0f)));
    EXPECT_EQ(Vector3d(7, 7, 7), untouched);
}

TEST(MobileCameraTest, ProjectionMatrixOfDefaultCamera)
{
    MobileCamera camera;
    camera.setDefault();
    float m[16];
    camera.getProjectionMatrix(1, 100, m, 0, true);
    // Stored column by column. The first entry is 2 * 306.1 / 320, and the third column starts
    // with -(2 * 160.5 / 320 - 1) = -0.003125. Near 1 and far 100 give -(100 + 1) / 99 and -2 *
    // 100 / 99.
    const float expected[16] = {1.913125f, 0, 0, 0, 0, 2.5508333f, 0, 0, -0.003125f, -0.0041666f, -101.0f / 99.0f, -1,
                                0, 0, -200.0f / 99.0f, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], m[i], 1e-6f) << i;

    // Without the flip the third column, entries 8 to 11, changes sign and the rest stays.
    camera.getProjectionMatrix(1, 100, m, 0, false);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i >= 8 && i < 12 ? -expected[i] : expected[i], m[i], 1e-6f) << i;
}

TEST(MobileCameraTest, ProjectionMatrixMapsPixelsToDeviceCoordinates)
{
    // (2u + 1) / W - 1 in x and (2v + 1) / H - 1 in y for the pixel (u, v).
    MobileCamera camera(520, 480, 300.5f, 210.25f, 640, 480);
    float m[16];
    camera.getProjectionMatrix(0.5f, 50, m, 0, true);
    const Eigen::Vector3f points[] = {{0, 0, -1}, {0.3f, -0.2f, -2}, {-1, 0.5f, -4}};
    for (const Eigen::Vector3f& p : points) {
        Eigen::Vector2f pixel(0, 0);
        camera.project(p, pixel);
        // Column-major product with a fourth coordinate of 1, so each row takes every fourth
        // entry.
        const float clipX = m[0] * p.x() + m[4] * p.y() + m[8] * p.z() + m[12];
        const float clipY = m[1] * p.x() + m[5] * p.y() + m[9] * p.z() + m[13];
        const float clipZ = m[2] * p.x() + m[6] * p.y() + m[10] * p.z() + m[14];
        const float clipW = m[3] * p.x() + m[7] * p.y() + m[11] * p.z() + m[15];
        // The added 1 moves from the pixel's index to its middle, half a pixel on. The point on
        // the axis lands at u = 300.5, so x is 602 / 640 - 1 = -0.059375.
        EXPECT_NEAR((2 * pixel.x() + 1) / 640 - 1, clipX / clipW, 1e-5f);
        EXPECT_NEAR((2 * pixel.y() + 1) / 480 - 1, clipY / clipW, 1e-5f);
        // The points lie 1, 2 and 4 in front of the camera, between near 0.5 and far 50. So clip w
        // is positive and the depth stays inside the open range from -1 to 1.
        EXPECT_GT(clipW, 0.0f);
        EXPECT_LT(std::fabs(clipZ / clipW), 1.0f);
    }
}

TEST(MobileCameraTest, ProjectionMatrixScreenRotations)
{
    MobileCamera camera(500, 400, 300, 200, 640, 480);
    FMatrix K(3, 3, 0.0f);
    camera.getIntrinsicMatrix(K);
    K(0, 1) = 8.0f;
    // The matrix read back holds the working values -500 and -400. A negative fx is not negated
    // again, so this round trip changes just the skew.
    camera.setIntrinsicMatrix(K);
    camera.setImageSize(640, 480);
    // Rotations 1 and 3 swap the image sides and the focal lengths, and mirrored positions count
    // from the last pixel: 479 - 200 = 279. Values outside 0 to 3 act as 0 and are not wrapped, as
    // -1 shows: wrapped, it would be 3.
    struct Case {
        int rotation;
        float W, H, Fx, Fy, Px, Py;
    } cases[] = {
        {0, 640, 480, 500, 400, 300, 200},
        {1, 480, 640, 400, 500, 479 - 200, 300},
        {2, 640, 480, 500, 400, 639 - 300, 479 - 200},
        {3, 480, 640, 400, 500, 200, 639 - 300},
        {4, 640, 480, 500, 400, 300, 200},
        {-1, 640, 480, 500, 400, 300, 200},
    };
    for (const Case& c : cases) {
        for (bool flip : {true, false}) {
            const float t = flip ? -1.0f : 1.0f;
            float m[16];
            camera.getProjectionMatrix(2, 40, m, c.rotation, flip);
            EXPECT_FLOAT_EQ(2 * c.Fx / c.W, m[0]) << c.rotation;
            // The skew is not turned with the image; just its divisor changes, giving 16 / 640 =
            // 0.025 or 16 / 480 = 0.0333.
            EXPECT_FLOAT_EQ(2 * 8.0f / c.W, m[4]) << c.rotation;
            EXPECT_FLOAT_EQ(2 * c.Fy / c.H, m[5]) << c.rotation;
            EXPECT_FLOAT_EQ(t * (2 * (c.Px + 0.5f) / c.W - 1), m[8]) << c.rotation;
            EXPECT_FLOAT_EQ(t * (2 * (c.Py + 0.5f) / c.H - 1), m[9]) << c.rotation;
            // Near 2 and far 40 give (40 + 2) / (40 - 2) here and -2 * 40 * 2 / 38 in entry 14.
            // The flip changes the sign of the third column, not of entry 14.
            EXPECT_FLOAT_EQ(t * 42.0f / 38.0f, m[10]);
            EXPECT_EQ(t, m[11]);
            EXPECT_FLOAT_EQ(-160.0f / 38.0f, m[14]);
            for (int i : {1, 2, 3, 6, 7, 12, 13, 15})
                EXPECT_EQ(0.0f, m[i]) << i;
        }
    }
}

}  // namespace
