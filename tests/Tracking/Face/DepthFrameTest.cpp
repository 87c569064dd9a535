// The depth frame: far cut-off, invalid mask, integral images and buffers
// that follow the image size.
#include "Tracking/Face/DepthFrame.h"

#include "Common/Images/Image.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/FaceForestFiles.h"

#include <gtest/gtest.h>

using namespace trelvo;
using namespace trelvo::tracking::face;
using trelvo::testsupport::depthImage;

namespace {

// The values are given row by row and must number width * height. Rows are addressed through the
// stride in bytes, so padding at the end of a row is stepped over.
graphics::Image depthPixels(int width, int height, const std::vector<uint16_t>& values)
{
    graphics::Image image(width, height, common::ECF_D16);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint16_t*>(image.getData() + y * image.getStride())[x] = values[y * width + x];
    return image;
}

TEST(DepthFrame, IntegralOfTwoByTwo)
{
    FloatMatrix source(2, 2);
    source << 1, 2, 3, 4;
    FloatMatrix integral;
    ASSERT_TRUE(computeIntegralImage(source, integral));
    FloatMatrix expected(3, 3);
    expected << 0, 0, 0, 0, 1, 3, 0, 4, 10;
    EXPECT_EQ(integral, expected);
    // The integral has an extra zero row and column. The arguments are top, left, bottom and
    // right, the last two exclusive: 10 - 3 - 0 + 0 = 7 for the lower row, and 10 - 0 - 4 + 0 = 6
    // for the right column below.
    EXPECT_EQ(integralSum(integral, 1, 0, 2, 2), 7.0f);
    EXPECT_EQ(integralSum(integral, 0, 1, 2, 2), 6.0f);

    // An empty target is given the padded size, but one that already has the size of the source is
    // refused, since it has no room for the zero row and column.
    FloatMatrix wrong(2, 2);
    const std::string log = codetest::capturedLog([&] { EXPECT_FALSE(computeIntegralImage(source, wrong)); });
    EXPECT_EQ(log, "ERROR: Error cannot compute integral image. No padding in integral image\n");
}

TEST(DepthFrame, FarAndNearPixelsAreCutOrMarkedInvalid)
{
    // Depths from the cut-off of 1500 upwards become 0 and invalid. Below 50 the pixel is invalid
    // too but keeps its depth, so 49 still adds to the depth sum.
    struct Case {
        uint16_t raw;
        float depth;
        float invalid;
    } cases[] = {{1500, 0, 1}, {1499, 1499, 0}, {49, 49, 1}, {50, 50, 0}, {0, 0, 1}, {65535, 0, 1}};
    std::vector<uint16_t> values;
    for (const Case& c : cases)
        values.push_back(c.raw);
    DepthFrame frame;
    EXPECT_FALSE(frame.isAllocated());
    ASSERT_TRUE(frame.update(depthPixels(static_cast<int>(values.size()), 1, values), 1500.0f));
    EXPECT_TRUE(frame.isAllocated());
    float depthSum = 0.0f, invalidSum = 0.0f;
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(cases[i].raw);
        EXPECT_EQ(frame.getDepth16()(0, static_cast<Eigen::Index>(i)), cases[i].raw);
        EXPECT_EQ(frame.getDepth()(0, static_cast<Eigen::Index>(i)), cases[i].depth);
        EXPECT_EQ(frame.getInvalidMask()(0, static_cast<Eigen::Index>(i)), cases[i].invalid);
        depthSum += cases[i].depth;
        invalidSum += cases[i].invalid;
    }
    // The last element of the integral is the total of the row: 1499 + 49 + 50 = 1598 for depth,
    // and 4 invalid pixels.
    EXPECT_EQ(frame.getDepthIntegral()(1, static_cast<Eigen::Index>(values.size())), depthSum);
    EXPECT_EQ(frame.getInvalidIntegral()(1, static_cast<Eigen::Index>(values.size())), invalidSum);
}

TEST(DepthFrame, ValidPixelsOfARectangleFromTheIntegral)
{
    // 10 x 5 at depth 800 with one pixel of 49: 49 of the 50 pixels are valid.
    graphics::Image image = depthImage(10, 5, 800);
    reinterpret_cast<uint16_t*>(image.getData() + 2 * image.getStride())[3] = 49;
    DepthFrame frame;
    ASSERT_TRUE(frame.update(image, 1500.0f));
    const float invalid = integralSum(frame.getInvalidIntegral(), 0, 0, 5, 10);
    EXPECT_EQ(invalid, 1.0f);
    EXPECT_EQ(50.0f - invalid, 49.0f);
    // The invalid pixel's own depth is part of this sum: 39200 + 49 = 39249. A mean over valid
    // pixels has to allow for that.
    EXPECT_EQ(integralSum(frame.getDepthIntegral(), 0, 0, 5, 10), 49.0f * 800.0f + 49.0f);
}

TEST(DepthFrame, AllZeroAndResizedImages)
{
    DepthFrame frame;
    ASSERT_TRUE(frame.update(depthImage(4, 3, 0), 1500.0f));
    EXPECT_EQ(frame.getDepthIntegral().sum(), 0.0f);
    // Each of the 4 * 3 zero pixels counts as invalid.
    EXPECT_EQ(frame.getInvalidIntegral()(3, 4), 12.0f);

    // A larger image later: buffers follow it.
    ASSERT_TRUE(frame.update(depthImage(640, 480, 700), 1500.0f));
    EXPECT_EQ(frame.rows(), 480);
    EXPECT_EQ(frame.cols(), 640);
    EXPECT_EQ(frame.getInvalidIntegral()(480, 640), 0.0f);
    EXPECT_EQ(frame.getDepthIntegral().rows(), 481);
    // Single-precision sums: far from the origin a rectangle's sum is good to a few ulps of the total.
    EXPECT_NEAR(integralSum(frame.getDepthIntegral(), 470, 630, 480, 640), 100.0f * 700.0f, 256.0f);
    // Near the origin the sums reach at most 70000 and are exact in a float. The whole image adds
    // up to 215040000, where neighbouring floats are 16 apart, hence the margin of 256 above.
    EXPECT_EQ(integralSum(frame.getDepthIntegral(), 0, 0, 10, 10), 100.0f * 700.0f);

    // Not a depth image, or no pixels: the frame stays as it was.
    graphics::Image grey(8, 8, common::ECF_GRAY8);
    // Refused images return false before the buffers are touched, so the last good frame remains
    // readable.
    EXPECT_FALSE(frame.update(grey, 1500.0f));
    EXPECT_FALSE(frame.update(graphics::Image(), 1500.0f));
    EXPECT_EQ(frame.rows(), 480);
}

}  // namespace
