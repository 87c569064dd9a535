/*
 * Exercises the steps that find a keyframe patch again in a new view: choosing a pyramid level
 * from the change in area, predicting position and warp from two poses, and warping and searching
 * near the prediction. Most tests look at a textured plane from camera poses with known geometry,
 * so expected pixels can be computed by hand. A warper needs its camera and both poses set before
 * predict, and warpAndSearch takes the prediction that predict filled in. The static correlation
 * and rectangle sum are checked on their own, flat and out-of-image windows included.
 */
#include "Tracking/SLAM/PointTracking/PatchWarper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/Tracking/SLAM/MapPointFixtures.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::overheadPose;
using testsupport::planeCamera;

TEST(PatchWarper, ChoosesTheLevelThatKeepsTheAreaWithinOneStep)
{
    PatchWarper warper;
    EXPECT_FLOAT_EQ(warper.getMaxAreaScale(), 1.5f);
    // One level shrinks each side by 1.5 and so the area by 2.25; the lower limit is 1 / 2.25 =
    // 0.4444.
    EXPECT_NEAR(warper.getInverseAreaScale(), 0.444444f, 1e-6f);
    const struct {
        float s;
        int level;
    } cases[] = {{1.5f, 0}, {1.6f, 1}, {7.f, 2}, {20.f, -1}, {0.44f, -1}, {0.45f, 0}, {3.375f, 1}};
    // The area is divided by 2.25 per level until it is at most 1.5. For 7 that gives 3.11, then
    // 1.38, so level 2. For 20 it is still 1.76 after three steps, and no level is left. 3.375
    // lands exactly on 1.5 and still counts as level 1, while 0.44 is under the lower limit and
    // gets none.
    for (const auto& c : cases)
        EXPECT_EQ(warper.levelForAreaScale(c.s), c.level) << "s = " << c.s;
}

TEST(PatchWarper, ViewAngleOutsideZeroToNinetyAcceptsEveryFacingPlane)
{
    const struct {
        float degrees;
        float cosine;
        float sine;
    } cases[] = {{95.f, 0.f, 1.f},
                 {-1.f, 0.f, 1.f},
                 {70.f, static_cast<float>(std::cos(70.f * M_PI / 180.f)), static_cast<float>(std::cos(20.f * M_PI / 180.f))},
                 {0.f, 1.f, 0.f}};
    // Angles outside 0 to 90 act like 90 degrees: cosine 0, sine 1.
    for (const auto& c : cases) {
        PatchWarper warper;
        warper.setMaxViewAngle(c.degrees);
        EXPECT_NEAR(warper.getMinViewCosine(), c.cosine, 1e-6f) << c.degrees;
        EXPECT_NEAR(warper.getMaxViewSine(), c.sine, 1e-6f) << c.degrees;
    }
}

struct Predicted {
    bool ok;
    PatchPrediction prediction;
    PatchPlane plane;
};

// The patch of the plane point under the keyframe pixel (160, 120) of a
// camera 400 above the plane, predicted for the current pose.
Predicted predictCentre(PatchWarper& warper, const Eigen::Matrix4f& current, float levelScale = 1.f)
{
    const MobileCamera camera = planeCamera();
    // Camera and poses must be in place before predict, which combines them with the keyframe's
    // own camera model passed below.
    warper.setCamera(camera.getCameraModel());
    const Eigen::Matrix4f reference = overheadPose(0, 0, 400);
    warper.setPoses(reference.data(), current.data());
    const float point[3] = {0.f, 0.f, 0.f};
    const float centre[2] = {160.f, 120.f};
    const float size[2] = {8.f, 8.f};
    Predicted p{};
    p.ok = warper.predict(*camera.getCameraModel(), centre, size, levelScale, point, p.prediction, p.plane);
    return p;
}

TEST(PatchWarper, SameViewPredictsTheKeyframePatchAtLevelZero)
{
    PatchWarper warper;
    const Predicted p = predictCentre(warper, overheadPose(0, 0, 400));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.prediction.level, 0);
    EXPECT_EQ(p.prediction.x, 160);
    EXPECT_EQ(p.prediction.y, 120);
    EXPECT_NEAR(p.prediction.warp[0], 1.f, 1e-4f);
    EXPECT_NEAR(p.prediction.warp[1], 0.f, 1e-4f);
    EXPECT_NEAR(p.prediction.warp[2], 0.f, 1e-4f);
    EXPECT_NEAR(p.prediction.warp[3], 1.f, 1e-4f);
    // The offset is the patch's top-left corner in the keyframe: 160 - 8 / 2 = 156 and 120 - 8 / 2
    // = 116.
    EXPECT_NEAR(p.prediction.offset[0], 156.f, 1e-3f);
    EXPECT_NEAR(p.prediction.offset[1], 116.f, 1e-3f);
}

TEST(PatchWarper, CloserViewUsesACoarserLevelAndScalesTheWarpToIt)
{
    // Twice as close: four times the area, level 2, image motion 2 / 2.25 per level pixel.
    PatchWarper warper;
    const Predicted p = predictCentre(warper, overheadPose(0, 0, 200));
    ASSERT_TRUE(p.ok);
    // 4 / 2.25 = 1.78 is still above 1.5, a second division gives 0.79. The warp leads from level
    // pixels back to patch pixels, hence 2.25 / 2 = 1.125.
    EXPECT_EQ(p.prediction.level, 2);
    EXPECT_NEAR(p.prediction.warp[0], 1.125f, 1e-3f);
    EXPECT_NEAR(p.prediction.warp[3], 1.125f, 1e-3f);
    // A patch cut at keyframe level 1 spans 1.5 level-0 pixels per pixel.
    const Predicted q = predictCentre(warper, overheadPose(0, 0, 400), 1.5f);
    ASSERT_TRUE(q.ok);
    // The area ratio is 1.5 * 1.5 = 2.25, one level brings it to 1, and patch and level pixels
    // then have the same size.
    EXPECT_EQ(q.prediction.level, 1);
    EXPECT_NEAR(q.prediction.warp[0], 1.f, 1e-3f);
}

TEST(PatchWarper, FacingTestRejectsEdgeOnAndTooObliqueViews)
{
    // Turned about the world y axis through the point by the angle.
    // (Closer, so that the foreshortened patch keeps a pyramid level.)
    auto turned = [](float degrees, float distance) {
        const float a = degrees * static_cast<float>(M_PI) / 180.f;
        const Eigen::Matrix3f R = Eigen::AngleAxisf(a, Eigen::Vector3f::UnitY()).toRotationMatrix();
        return testsupport::poseFrom(R * Eigen::Vector3f(0, 0, distance), R);
    };
    PatchWarper warper;
    // Foreshortening at 60 degrees leaves an area of 0.5, just above the lower limit of 0.444.
    EXPECT_TRUE(predictCentre(warper, turned(60.f, 400)).ok);
    EXPECT_FALSE(predictCentre(warper, turned(75.f, 250)).ok);
    warper.setMaxViewAngle(95.f);
    // The same view passes once the limit is opened, so it was the angle that rejected it before.
    // Its area is (400 / 250)^2 * cos 75 = 0.66; from a distance of 400 it would be 0.26 and fail
    // for want of a level.
    EXPECT_TRUE(predictCentre(warper, turned(75.f, 250)).ok);

    // Exactly edge-on: the viewing axis lies in the plane.
    Eigen::Matrix4f edgeOn = Eigen::Matrix4f::Identity();
    // This rotation takes the plane normal (0, 0, 1) to (1, 0, 0), at right angles to the viewing
    // axis. The limit is still the widest one here, yet the view must be refused.
    edgeOn.topLeftCorner<3, 3>() << 0, 0, 1, 0, 1, 0, -1, 0, 0;
    edgeOn.topRightCorner<3, 1>() << 0, 0, -400;
    EXPECT_FALSE(predictCentre(warper, edgeOn).ok);
}

// A patch buffer holding w x h pixels of an image at top-left (x0, y0).
PatchBuffer cut(const graphics::Image& image, int x0, int y0, int w = 8, int h = 8)
{
    // Nothing is clipped, so the caller has to choose a rectangle that lies inside the image.
    PatchBuffer patch;
    patch.width = w;
    patch.height = h;
    patch.stride = w;
    patch.data.resize(static_cast<std::size_t>(w * h));
    int sum = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const uint8_t v = image.getData()[(y0 + r) * image.getStride() + x0 + c];
            patch.data[static_cast<std::size_t>(r * w + c)] = v;
            sum += v;
        }
    // Template and window start out as the same pixels, so both sums are equal.
    patch.templateSum = patch.windowSum = sum;
    return patch;
}

TEST(PatchWarper, FlatPatchesAndWindowsCorrelateZero)
{
    const testsupport::TexturedPlane plane;
    const graphics::Image textured = plane.render(planeCamera(), overheadPose(0, 0, 400));
    graphics::Image flat(320, 240, common::ECF_GRAY8);
    std::memset(flat.getData(), 77, static_cast<std::size_t>(flat.getStride() * 240));
    const vision::ImageU8 texturedView = imageView(textured), flatView = imageView(flat);
    const int32_t at[2] = {100, 80};
    const PatchBuffer own = cut(textured, 96, 76);
    const PatchBuffer blank = cut(flat, 96, 76);
    // The position is the window's centre, so (100, 80) matches the cut at (96, 76). The caller
    // supplies both sums; a patch against its own pixels gives 1.
    EXPECT_NEAR(PatchWarper::correlation(own, own.templateSum, texturedView, own.templateSum, at), 1.f, 1e-5f);
    // A flat side has no variance to divide by, and the result is 0 whichever side is flat.
    EXPECT_EQ(PatchWarper::correlation(blank, blank.templateSum, texturedView, own.templateSum, at), 0.f);
    EXPECT_EQ(PatchWarper::correlation(own, own.templateSum, flatView, blank.templateSum, at), 0.f);
}

TEST(PatchWarper, RectangleSumOfAWindowOutsideTheImageIsTheLargestInt)
{
    const testsupport::TexturedPlane plane;
    const graphics::Image image = plane.render(planeCamera(), overheadPose(0, 0, 400));
    const vision::ImageU8 view = imageView(image);
    const int32_t size[2] = {8, 8};
    const int32_t inside[2] = {100, 80};
    EXPECT_EQ(PatchWarper::rectangleSum(view, inside, size), cut(image, 96, 76).templateSum);
    // An 8 x 8 window reaches from 4 before the centre to 3 after it: 3 starts at -1, 317 ends at
    // column 320 and 237 at row 240. A real sum is at most 64 * 255 = 16320, so the largest int
    // cannot be mistaken for one.
    const int32_t cases[][2] = {{3, 80}, {317, 80}, {100, 3}, {100, 237}};
    for (const auto& c : cases)
        EXPECT_EQ(PatchWarper::rectangleSum(view, c, size), 2147483647) << c[0] << "," << c[1];
}

TEST(PatchWarper, WarpAndSearchFindsTheKeyframePatchInAMovedView)
{
    const testsupport::TexturedPlane plane;
    const MobileCamera camera = planeCamera();
    const Eigen::Matrix4f reference = overheadPose(0, 0, 400);
    const Eigen::Matrix4f current = overheadPose(-5, 2.5f, 400, 3.f);
    const graphics::Image keyframe = plane.render(camera, reference);
    const auto pyramid = testsupport::makePyramid(plane.render(camera, current));

    PatchWarper warper;
    warper.setCamera(camera.getCameraModel());
    warper.setSearchRadius(5);
    warper.setPoses(reference.data(), current.data());
    const float point[3] = {10.f, 5.f, 0.f};
    const float centre[2] = {170.f, 125.f};
    const float size[2] = {8.f, 8.f};
    PatchPrediction prediction;
    PatchPlane patchPlane;
    ASSERT_TRUE(warper.predict(*camera.getCameraModel(), centre, size, 1.f, point, prediction, patchPlane));
    // Where the point really lies, and a prediction two pixels off.
    Eigen::Vector2f truth;
    ASSERT_TRUE(camera.project((current * Eigen::Vector4f(10, 5, 0, 1)).head<3>(), truth));
    // Two pixels off in both directions stays within the search radius of 5 set above.
    prediction.x = static_cast<int>(truth.x() + 0.5f) + 2;
    prediction.y = static_cast<int>(truth.y() + 0.5f) - 2;

    // The corner is the centre (170, 125) less 4.
    PatchBuffer patch = cut(keyframe, 166, 121);
    int32_t position[2];
    ASSERT_TRUE(warper.warpAndSearch(prediction, imageView(keyframe), *pyramid, position, patch));
    EXPECT_NEAR(position[0], truth.x(), 1.01f);
    EXPECT_NEAR(position[1], truth.y(), 1.01f);
    // The sums are read from the patch after the search, so they belong to the position it
    // returned.
    const float score = PatchWarper::correlation(patch, patch.templateSum, imageView(*pyramid->getLevel(0)),
                                                 patch.windowSum, position);
    EXPECT_GT(score, 0.9f);
}

// Still a pinhole model by inheritance, so a dynamic_cast would accept it; only the type number
// sets it apart.
class OtherModel : public PinholeCameraModel
{
public:
    int getType() const override { return 7; }
    ICameraModel* clone() const override { return new OtherModel(*this); }
};

TEST(PatchWarper, AnotherCameraModelTypeKeepsTheWarpAndWarns)
{
    PatchWarper warper;
    const MobileCamera camera = planeCamera();
    warper.setCamera(camera.getCameraModel());
    const IPatchWarp* before = warper.getWarpModel();
    ASSERT_NE(before, nullptr);
    OtherModel other;
    ::testing::internal::CaptureStderr();
    warper.setCamera(&other);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The old warp object stays in use; it is neither replaced nor dropped to null.
    EXPECT_EQ(warper.getWarpModel(), before);
    EXPECT_NE(err.find("Warning: Unknown camera model is loaded; tracking will not work correctly"), std::string::npos)
        << err;
}

TEST(PatchWarper, ScaleTableClampsLevelsOutsideItself)
{
    const PyramidScaleTable table(4, 1.5f);
    // Four levels are 0 to 3, and 1.5^3 = 3.375. Level 9 is read as 3 and level -2 as 0.
    EXPECT_FLOAT_EQ(table.scale(3), 3.375f);
    EXPECT_FLOAT_EQ(table.scale(9), 3.375f);
    EXPECT_FLOAT_EQ(table.scale(-2), 1.f);
    EXPECT_FLOAT_EQ(table.inverseScale(5), 1.f / 3.375f);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
