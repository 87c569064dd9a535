// What docs/conventions.md tells users, checked through the public interface:
// the shipped print of ID marker 3 reads with the documented axes, units and
// image coordinates, and the matrix form of the tracking values has the
// documented layout.
#include "FacadeTestSupport.h"

#include "Common/Images/ImageIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace facadetest {
namespace {

// The print, grey, top row first, optionally turned a quarter turn
// counter-clockwise, pasted into the middle of a 640 x 480 frame.
struct PrintFrame {
    std::vector<unsigned char> pixels;
    int printSide = 0;
    int left = 0;
    int top = 0;
};

// The print with only quietPixels of its quiet zone left (-1: all of it), on
// a surround of that grey value.
PrintFrame printFrame(bool quarterTurn, int quietPixels = -1, unsigned char surround = 255)
{
    PrintFrame f;
    const Path file = Path::fromUTF8((sourceDir() + "/docs/images/marker-id-3.png").c_str());
    std::unique_ptr<graphics::Image> picture(ImageIO::loadImage(file, common::ECF_GRAY8));
    if (!picture || picture->getWidth() != picture->getHeight())
        return f;
    const int n = picture->getWidth();
    const bool upperLeft = picture->isOriginUpperLeft();
    auto at = [&](int row, int column) {
        const int r = upperLeft ? row : n - 1 - row;
        return picture->getData()[r * picture->getStride() + column];
    };
    f.printSide = n;
    f.left = (640 - n) / 2;
    f.top = (480 - n) / 2;
    f.pixels.assign(640 * 480, surround);
    const int cut = quietPixels < 0 ? 0 : std::max(0, 24 - quietPixels);
    for (int row = cut; row < n - cut; ++row)
        for (int column = cut; column < n - cut; ++column)
            f.pixels[(f.top + row) * 640 + f.left + column] =
                quarterTurn ? at(column, n - 1 - row) : at(row, column);
    return f;
}

class DocumentedConventionsTest : public ::testing::Test {
protected:
    void SetUp() override { setGlobalLogLevel(1); }

    // Tracks the frame under "MARKER ID=3 SIZE=60" and answers the values of
    // coordinate system 1.
    TrackingValues track(PrintFrame& frame)
    {
        EXPECT_TRUE(sdk.setTrackingConfiguration(stlcompat::String("MARKER ID=3 SIZE=60"), false));
        ImageStruct image(frame.pixels.data(), 640, 480, common::ECF_GRAY8, true, 1.0, nullptr, 640);
        sdk.setImage(image, true);
        for (int i = 0; i < 3; ++i)
            sdk.render();
        return sdk.getTrackingValues(1);
    }

    LogLevelGuard guard;
    TestSDK sdk;
};

// Module 12 px, quiet zone 2 modules: the outer black square is 144 px of the
// 192 px picture, 60 mm at the default camera's 612.2 px for 640 x 480.
TEST_F(DocumentedConventionsTest, ThePrintReadsWithTheDocumentedAxesAndUnits)
{
    struct Case {
        const char* label;
        bool quarterTurn;
        float R[9];  // row-major
    };
    const Case cases[] = {
        {"upright", false, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // Turned counter-clockwise: the print's x axis points up, its y axis left.
        {"quarter turn", true, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PrintFrame frame = printFrame(c.quarterTurn);
        ASSERT_EQ(frame.printSide, 192) << "docs/images/marker-id-3.png is missing or not the documented print";
        const TrackingValues values = track(frame);
        ASSERT_TRUE(values.isTrackingState());
        const float distance = 612.2f * 60.0f / 144.0f;
        EXPECT_NEAR(values.translation.x, 0.0f, 1.0f);
        EXPECT_NEAR(values.translation.y, 0.0f, 1.0f);
        EXPECT_NEAR(values.translation.z, -distance, 0.01f * distance);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(values.rotation.m[i], c.R[i], 0.03f) << "element " << i;
        // The print's top-right corner (30, 30, 0) on its pixel, counted from
        // the top-left of the frame.
        const Vector2d corner = sdk.getCameraImageCoordinatesFrom3DPosition(1, Vector3d(30, 30, 0));
        const float half = 72.0f;
        const float cx = 320.0f, cy = 240.0f;
        const float ex = c.quarterTurn ? cx - half : cx + half;
        EXPECT_NEAR(corner.x, ex, 1.5f);
        EXPECT_NEAR(corner.y, cy - half, 1.5f);
    }
}

// The quiet zone: with two modules of bright margin the outer border of the
// frame is found on any surround (the quality then grows with the marker's
// share of the image); with less margin on a surround darker than the
// threshold only the inner border is left (quality 0.5). The marker is read
// and placed either way.
TEST_F(DocumentedConventionsTest, TheQuietZoneKeepsTheOuterBorder)
{
    struct Case {
        int quietPixels;  // 12 px per module
        unsigned char surround;
        bool outerBorder;
    };
    const Case cases[] = {
        {24, 255, true}, {24, 40, true}, {12, 140, true}, {0, 140, true},
        {12, 40, false}, {6, 40, false}, {0, 40, false},
    };
    const float distance = 612.2f * 60.0f / 144.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quiet zone " << c.quietPixels << " px, surround " << int(c.surround));
        PrintFrame frame = printFrame(false, c.quietPixels, c.surround);
        const TrackingValues v = track(frame);
        ASSERT_TRUE(v.isTrackingState());
        EXPECT_NEAR(v.translation.z, -distance, 0.01f * distance);
        EXPECT_EQ(v.quality > 0.5f, c.outerBorder) << v.quality;
    }
}

TEST_F(DocumentedConventionsTest, MatrixFormsHaveTheDocumentedLayout)
{
    PrintFrame frame = printFrame(false);
    ASSERT_EQ(frame.printSide, 192);
    const TrackingValues v = track(frame);
    ASSERT_TRUE(v.isTrackingState());
    const float* R = v.rotation.m;
    const float t[3] = {v.translation.x, v.translation.y, v.translation.z};
    struct Case {
        bool preMultiply, rightHanded;
        float rowSign[3], columnSign[3];  // written: diag(rowSign, 1) M diag(columnSign, 1)
    };
    const Case cases[] = {
        {true, true, {1, 1, 1}, {1, 1, 1}},
        {false, true, {1, 1, 1}, {1, 1, 1}},
        {false, false, {-1, 1, 1}, {-1, 1, 1}},
        {true, false, {1, 1, -1}, {-1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preMultiply " << c.preMultiply << " rightHanded " << c.rightHanded);
        float m[16];
        for (float& x : m)
            x = 12345.0f;
        sdk.getTrackingValues(1, m, c.preMultiply, c.rightHanded);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(m[column * 4 + row], c.rowSign[row] * R[row * 3 + column] * c.columnSign[column], 1e-4)
                    << row << "," << column;
            EXPECT_NEAR(m[12 + row], c.rowSign[row] * t[row], 1e-3) << "translation " << row;
            EXPECT_EQ(m[row * 4 + 3], 0.0f);
        }
        EXPECT_EQ(m[15], 1.0f);
    }
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
