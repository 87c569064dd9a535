/*
 * Tests how a Frame manages the images derived from one captured picture, and how drawFace turns a
 * Face into lines and points. CapturedFrame supplies the pixels, the capture record and the Frame
 * pointing at it; tests then hand over tracking and rendering images that view the same pixels.
 * From these the Frame makes a grey copy per capture timestamp and a flipped rendering image on
 * request. Several tests change the shared pixels or the timestamp to see when work is repeated,
 * and release() ends the life of the derived images.
 */
#include "Common/Types/Face.h"
#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace trelvo {
namespace {

using graphics::Image;

// Row y of a w x h RGB8 picture holds bytes y * 10 + x.
std::vector<unsigned char> rgbPixels(int w, int h)
{
    // A row takes w * 3 bytes with no padding, so 4 x 3 pixels need 36 bytes.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * 3 * h);
    // The inner loop counts bytes, not pixels. Values above 255 wrap in the cast, which happens
    // for the 64 x 48 picture; in the small ones each row starts with a different byte.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            pixels[static_cast<std::size_t>(y) * w * 3 + x] = static_cast<unsigned char>(y * 10 + x);
    return pixels;
}

// Captured points into pixels and frame points at captured, so an object has to stay where it was
// built: a copy would still refer to the source's members.
struct CapturedFrame {
    std::vector<unsigned char> pixels;
    ImageStruct captured;
    Frame frame;

    CapturedFrame(int w, int h, double timestamp) : pixels(rgbPixels(w, h))
    {
        captured = ImageStruct(pixels.data(), w, h, common::ECF_RGB8, true, timestamp, nullptr, 0);
        frame.capturedImage = &captured;
    }
    // The destructor body runs before the members are destroyed, so the frame drops its views
    // while the pixels they refer to still exist.
    ~CapturedFrame() { frame.release(); }

    // Makes a heap Image that shares the captured bytes instead of copying them. The flag labels
    // the row order without moving a byte. Callers pass the result to a frame and do not delete
    // it.
    Image* viewOfCaptured(bool upperLeft)
    {
        Image* image = new Image(Image::view(pixels.data(), captured.width, captured.height, captured.width * 3,
                                             common::ECF_RGB8));
        image->setOriginIsUpperLeft(upperLeft);
        return image;
    }
};

TEST(FrameTest, NewFrameIsEmpty)
{
    Frame frame;
    EXPECT_EQ(frame.index, -1);
    EXPECT_EQ(frame.capturedImage, nullptr);
    EXPECT_EQ(frame.getCapturedImageTimestamp(), 0.0);
    EXPECT_FALSE(frame.isTrackable());
    EXPECT_FALSE(frame.isRenderable());
    // Without a tracking image there is nothing to convert, so the result is null, not an empty
    // image.
    EXPECT_EQ(frame.getGrayImage(), nullptr);
    EXPECT_FALSE(frame.metaData.isFocusing);
    EXPECT_EQ(frame.screenRotation, 0);
    EXPECT_EQ(frame.capturedImageFlip, 0);
    EXPECT_FALSE(frame.realTimeFaceDetection);
    EXPECT_FALSE(frame.shouldUseForRenderingOnly);
    EXPECT_TRUE(frame.detectedFaces.empty());
    EXPECT_TRUE(frame.getTrackingValues().empty());
    EXPECT_EQ(frame.getComponentImage(), nullptr);
}

TEST(FrameTest, TrackableAndRenderable)
{
    // Trackable needs a tracking image with pixel data and ignores the timestamp; renderable needs
    // a rendering image with pixel data and a timestamp other than 0. The second row separates the
    // two: at 0.0 the frame is trackable but not renderable.
    struct Case {
        double timestamp;
        bool tracking;
        bool rendering;
        bool emptyImages;
        bool trackable;
        bool renderable;
    } cases[] = {
        {1.0, true, true, false, true, true},
        {0.0, true, true, false, true, false},   // nothing captured yet
        {1.0, false, true, false, false, true},
        {1.0, true, false, false, true, false},
        {1.0, true, true, true, false, false},   // images without pixel data
    };
    for (const Case& c : cases) {
        // A new object per row keeps images set for one case out of the next.
        CapturedFrame f(4, 3, c.timestamp);
        if (c.tracking)
            f.frame.setTrackingImage(c.emptyImages ? new Image() : f.viewOfCaptured(true));
        if (c.rendering)
            f.frame.setRenderingImage(c.emptyImages ? new Image() : f.viewOfCaptured(true));
        EXPECT_EQ(f.frame.getCapturedImageTimestamp(), c.timestamp);
        EXPECT_EQ(f.frame.isTrackable(), c.trackable);
        EXPECT_EQ(f.frame.isRenderable(), c.renderable);
    }
}

TEST(FrameTest, GreyCopyIsMadeOncePerCaptureAndStoredBottomUp)
{
    CapturedFrame f(4, 3, 5.0);
    f.frame.setTrackingImage(f.viewOfCaptured(true));

    Image* grey = f.frame.getGrayImage();
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->getColorFormat(), common::ECF_GRAY8);
    EXPECT_FALSE(grey->isOriginUpperLeft());
    Image expected;
    // Converting with false keeps the source's row order, so row 0 of the copy is compared with
    // row 2 here. Each row is reached through its image's own stride, and 4 bytes cover its 4 grey
    // pixels.
    expected.convertToGray(*f.frame.getTrackingImage(), false);
    for (int y = 0; y < 3; ++y)  // row 0 of the copy is the bottom row
        EXPECT_EQ(0, std::memcmp(grey->getData() + y * grey->getStride(),
                                 expected.getData() + (2 - y) * expected.getStride(), 4));

    // Same capture: no new conversion (a changed source is not picked up).
    const unsigned char before = grey->getData()[0];
    // The tracking image views these bytes, so its content changes at once. The first grey pixel
    // came from bytes 20, 21 and 22; a fresh conversion would turn it into 200.
    std::fill(f.pixels.begin(), f.pixels.end(), 200);
    EXPECT_EQ(f.frame.getGrayImage(), grey);
    EXPECT_EQ(grey->getData()[0], before);

    // A capture with timestamp 0 keeps the earlier copy.
    f.captured.timestamp = 0.0;
    EXPECT_EQ(f.frame.getGrayImage(), grey);
    EXPECT_EQ(grey->getData()[0], before);

    // A new capture converts again into the same object.
    f.captured.timestamp = 6.0;
    // The pointer stays the same across captures, so a caller holding it sees the content change
    // when a later capture is converted.
    EXPECT_EQ(f.frame.getGrayImage(), grey);
    EXPECT_EQ(grey->getData()[0], 200);
}

// Eight threads ask for the grey copy of one capture at once and must receive the same object.
TEST(FrameTest, GreyCopyFromSeveralThreads)
{
    CapturedFrame f(64, 48, 1.0);
    f.frame.setTrackingImage(f.viewOfCaptured(true));
    std::vector<Image*> results(8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. Each thread
    // writes its own element of a vector that is already full size, so the results need no lock.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { results[i] = f.frame.getGrayImage(); });
    for (std::thread& t : threads)
        t.join();
    for (Image* r : results)
        EXPECT_EQ(r, results[0]);
    // Eight null pointers would also pass the equality loop, so this check is needed as well.
    ASSERT_NE(results[0], nullptr);
}

// Converted images are looked up by format and scale together: D16 at scales 1 and 2 are separate
// entries, and UV32 at scale 1 does not answer for scale 2.
TEST(FrameTest, ConvertedImagesByFormatAndScale)
{
    Frame frame;
    Image* depth = new Image(2, 2, common::ECF_D16);
    Image* uv = new Image(2, 2, common::ECF_UV32);
    Image* halfDepth = new Image(1, 1, common::ECF_D16);
    EXPECT_TRUE(frame.addConvertedImage(common::ECF_D16, 1, depth));
    EXPECT_TRUE(frame.addConvertedImage(common::ECF_UV32, 1, uv));
    EXPECT_TRUE(frame.addConvertedImage(common::ECF_D16, 2, halfDepth));

    // Lives on the stack, so the frame must not keep it. The key D16 at scale 1 is taken, the add
    // returns false, and depth stays registered.
    Image other(2, 2, common::ECF_D16);
    EXPECT_FALSE(frame.addConvertedImage(common::ECF_D16, 1, &other));  // stays with the caller
    EXPECT_EQ(frame.getConvertedImage(common::ECF_D16, 1), depth);
    EXPECT_EQ(frame.getConvertedImage(common::ECF_D16, 2), halfDepth);
    EXPECT_EQ(frame.getConvertedImage(common::ECF_UV32, 1), uv);
    EXPECT_EQ(frame.getConvertedImage(common::ECF_UV32, 2), nullptr);
    EXPECT_TRUE(frame.hasConvertedImage(common::ECF_D16, 2));
    EXPECT_FALSE(frame.hasConvertedImage(common::ECF_GRAY8, 1));

    EXPECT_TRUE(frame.removeConvertedImage(common::ECF_D16, 2));
    // The entry is already gone, so a repeated removal reports false.
    EXPECT_FALSE(frame.removeConvertedImage(common::ECF_D16, 2));
    EXPECT_FALSE(frame.hasConvertedImage(common::ECF_D16, 2));
    frame.release();
    EXPECT_FALSE(frame.hasConvertedImage(common::ECF_D16, 1));
    EXPECT_FALSE(frame.hasConvertedImage(common::ECF_UV32, 1));
}

TEST(FrameTest, ReleaseFreesDerivedImagesOnly)
{
    CapturedFrame f(4, 3, 2.0);
    ImageStruct component;
    f.frame.setComponentImage(&component);
    f.frame.setTrackingImage(f.viewOfCaptured(true));
    f.frame.setRenderingImage(f.viewOfCaptured(true));
    f.frame.addConvertedImage(common::ECF_D16, 1, new Image(4, 3, common::ECF_D16));
    f.frame.getTrackingValues()[1] = TrackingValues();
    f.frame.getVisualization().addPoint(1, 2, 3, 4, 5, 6);
    f.frame.detectedFaces.push_back(Face());
    f.frame.realTimeFaceDetection = true;
    // Made before the release so that there is a grey copy to drop; the pointer must not be used
    // afterwards.
    Image* grey = f.frame.getGrayImage();
    ASSERT_NE(grey, nullptr);

    // Clears derived images and tracking values but keeps the capture, component image,
    // visualization and faces. The fixture's destructor calls it again, so a second call has to
    // work.
    f.frame.release();
    EXPECT_FALSE(f.frame.isTrackable());
    EXPECT_FALSE(f.frame.isRenderable());
    EXPECT_TRUE(f.frame.getTrackingValues().empty());
    EXPECT_FALSE(f.frame.hasConvertedImage(common::ECF_D16, 1));
    EXPECT_EQ(f.frame.capturedImage, &f.captured);
    EXPECT_EQ(f.frame.getComponentImage(), &component);
    EXPECT_EQ(f.frame.getVisualization().points.size(), 1u);
    EXPECT_EQ(f.frame.detectedFaces.size(), 1u);
    EXPECT_TRUE(f.frame.realTimeFaceDetection);
    EXPECT_EQ(f.frame.getGrayImage(), nullptr);  // no tracking image to convert

    // The same capture converts again once a tracking image is back.
    f.frame.setTrackingImage(f.viewOfCaptured(true));
    // The timestamp is still 2.0, so the once-per-capture rule must not block this conversion
    // after a release.
    EXPECT_NE(f.frame.getGrayImage(), nullptr);
}

TEST(FrameTest, RenderingViewAndFlip)
{
    CapturedFrame f(3, 4, 7.0);
    // Keeps a private copy for the comparisons, since f.pixels is the shared buffer that a flip in
    // place would alter.
    const std::vector<unsigned char> original = f.pixels;
    ImageStruct component;
    f.frame.setComponentImage(&component);
    // Tracking and rendering both view the captured pixels, stored bottom-up.
    f.frame.setTrackingImage(f.viewOfCaptured(false));
    f.frame.setRenderingImage(f.viewOfCaptured(false));

    // Without a flip the result points straight at the captured bytes. Its timestamp is 0.0
    // although the capture has 7.0, and userData carries the component image.
    const ImageStruct plain = f.frame.getRenderingImageAsImageStruct();
    EXPECT_EQ(plain.buffer, f.pixels.data());
    EXPECT_FALSE(plain.originIsUpperLeft);
    EXPECT_EQ(plain.timestamp, 0.0);
    EXPECT_EQ(plain.userData, &component);
    EXPECT_EQ(plain.width, 3);
    EXPECT_EQ(plain.height, 4);
    EXPECT_EQ(plain.colorFormat, common::ECF_RGB8);

    // The tracking image shares the pixels, so the flip has to go into a new buffer.
    const ImageStruct flipped = f.frame.getRenderingImageAsImageStruct(true);
    EXPECT_TRUE(flipped.originIsUpperLeft);
    EXPECT_EQ(flipped.timestamp, 0.0);
    EXPECT_EQ(flipped.userData, &component);
    ASSERT_NE(flipped.buffer, nullptr);
    EXPECT_NE(flipped.buffer, f.pixels.data());
    // A row is 9 bytes, so flipped row 0 is compared with the original from byte 27 on.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(flipped.buffer + y * flipped.stride, original.data() + (3 - y) * 9, 9)) << y;
    // The pixels the tracking image views are untouched.
    EXPECT_EQ(f.pixels, original);
    EXPECT_EQ(f.frame.getTrackingImage()->getData(), f.pixels.data());

    // Later readers see the flipped image; a second flip changes nothing.
    const ImageStruct later = f.frame.getRenderingImageAsImageStruct(false);
    EXPECT_TRUE(later.originIsUpperLeft);
    EXPECT_EQ(later.buffer, flipped.buffer);
    const ImageStruct again = f.frame.getRenderingImageAsImageStruct(true);
    EXPECT_EQ(again.buffer, flipped.buffer);
    EXPECT_EQ(0, std::memcmp(again.buffer, original.data() + 27, 9));

    // An upper-left rendering image is passed on as it is.
    f.frame.setRenderingImage(f.viewOfCaptured(true));
    // The rows are already top-down, so even a flip request returns the captured buffer.
    EXPECT_EQ(f.frame.getRenderingImageAsImageStruct(true).buffer, f.pixels.data());
}

TEST(FrameTest, FlipOfPlanarRenderingImageKeepsPlanesApart)
{
    // 4 x 4 NV21: 4 Y rows, then 2 chroma rows; row r holds bytes r * 16 + x.
    std::vector<unsigned char> pixels(4 * 6);
    for (int r = 0; r < 6; ++r)
        for (int x = 0; x < 4; ++x)
            pixels[r * 4 + x] = static_cast<unsigned char>(r * 16 + x);
    ImageStruct captured(pixels.data(), 4, 4, common::ECF_NV21, false, 1.0, nullptr, 0);
    Frame frame;
    frame.capturedImage = &captured;
    frame.setRenderingImage(new Image(Image::view(pixels.data(), 4, 4, 4, common::ECF_NV21)));
    const ImageStruct flipped = frame.getRenderingImageAsImageStruct(true);
    ASSERT_NE(flipped.buffer, nullptr);
    // The luma rows reverse among themselves and so do the two chroma rows. Reversing the buffer
    // as one block would give 5, 4, 3, 2, 1, 0 and put chroma where luma belongs.
    const int expectedRows[6] = {3, 2, 1, 0, 5, 4};
    for (int r = 0; r < 6; ++r)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(flipped.buffer[r * 4 + x], expectedRows[r] * 16 + x) << r << "," << x;
    // No CapturedFrame wraps this Frame, so the test releases it, after the last read of
    // flipped.buffer.
    frame.release();
}

TEST(FaceDrawingTest, OutlineAndLandmarksInImagePixels)
{
    Frame frame;
    Face face;
    face.setBounds(0.25f, 0.75f, 0.5f, 1.0f);
    face.hasMouthCenter = true;
    face.mouthCenter = Vector2d(0.5f, 0.25f);
    face.hasLeftEyeCenter = true;
    face.leftEyeCenter = Vector2d(0.1f, 0.5f);
    // Scales the 0 to 1 coordinates by 200 x 100 and turns y over: the mouth at (0.5, 0.25) lands
    // at (100, 75), because 100 - 25 is 75. The bounds' y values 0.5 and 1.0 become 50 and 0,
    // which makes the height negative.
    drawFace(face, 200.0f, 100.0f, Vector4d(1, 2, 3, 4), frame);

    const auto& lines = frame.getVisualization().lines;
    ASSERT_EQ(lines.size(), 4u);
    struct Seg {
        float x1, y1, x2, y2;
    } expected[] = {
        {50, 50, 150, 50},  // (x, y) to (x + width, y)
        {50, 50, 50, 0},    // (x, y) to (x, y + height)
        {50, 0, 150, 0},    // (x, y + height) to (x + width, y + height)
        {150, 50, 150, 0},  // (x + width, y) to (x + width, y + height)
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(lines[i].start.x, expected[i].x1) << i;
        EXPECT_FLOAT_EQ(lines[i].start.y, expected[i].y1) << i;
        EXPECT_FLOAT_EQ(lines[i].end.x, expected[i].x2) << i;
        EXPECT_FLOAT_EQ(lines[i].end.y, expected[i].y2) << i;
        EXPECT_EQ(lines[i].red, 1.0f);
        EXPECT_EQ(lines[i].alpha, 4.0f);
    }
    const auto& points = frame.getVisualization().points;
    ASSERT_EQ(points.size(), 2u);  // landmark order: left eye before mouth
    EXPECT_FLOAT_EQ(points[0].position.x, 20.0f);
    EXPECT_FLOAT_EQ(points[0].position.y, 50.0f);
    EXPECT_FLOAT_EQ(points[1].position.x, 100.0f);
    EXPECT_FLOAT_EQ(points[1].position.y, 75.0f);
    EXPECT_EQ(points[1].blue, 3.0f);

    // A default Face has neither bounds nor landmarks set, so a separate, untouched frame must
    // stay without lines and points.
    Frame none;
    drawFace(Face(), 10, 10, Vector4d(1, 1, 1, 1), none);
    EXPECT_TRUE(none.getVisualization().lines.empty());
    EXPECT_TRUE(none.getVisualization().points.empty());
}

}  // namespace
}  // namespace trelvo
