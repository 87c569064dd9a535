/*
 * Checks a ring of three capture slots through a producer that the tests drive, then the images
 * derived from a delivered frame, and last the dummy component. A push asks for a free slot, sets
 * its image and publishes it; getNextFrame then shows it to the rendering side, and the slot comes
 * back only when doneWithFrame has had both the rendering and the tracking bit. Frames keep bare
 * pointers to images the tests own, so an image must stay in place while its slot is in use. Tests
 * that need camera settings pass them to initialize before the first push.
 */
#include "TrelvoSDK/Capture/ImageCaptureComponentBase.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentDummy.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFactory.h"

#include "Common/Images/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using trelvo::Camera;
using trelvo::Frame;
using trelvo::ImageStruct;
using trelvo::capture::IImageCaptureComponent;
using trelvo::capture::ImageCaptureComponentBase;
namespace common = trelvo::common;

namespace {

// Bits for doneWithFrame, one for each side that holds a frame; kAll gives back both in one call.
const int kRendering = IImageCaptureComponent::THREAD_MASK_RENDERING;
const int kTracking = IImageCaptureComponent::THREAD_MASK_TRACKING;
const int kAll = IImageCaptureComponent::THREAD_MASK_ALL;

// A producer driven by the test: each push fills a free slot with an image.
class TestComponent : public ImageCaptureComponentBase {
public:
    // The tests declare the component before their images, so the images are already gone when
    // this runs. The pointers are cleared here, ahead of the base destructor, so that it finds no
    // dangling one.
    ~TestComponent() override
    {
        for (int i = 0; i < getBuffersCount(); ++i)
            getFrameAt(i)->capturedImage = nullptr;
    }

    // Returns the slot written, or -1 when the ring is full.
    int push(ImageStruct* image)
    {
        Frame* frame = nextWriteFrame();
        if (!frame)
            return -1;
        // The image goes in before writeFinished, because from that call on getNextFrame may hand
        // the slot out.
        frame->capturedImage = image;
        writeFinished(frame->index);
        return frame->index;
    }
    // Reads the age table without a range check, so slot must be an index that push really
    // returned, not its -1.
    int32_t ageOf(int slot) const { return m_frameMonotonicIndices[slot]; }
};

// An image with its own pixels. The descriptor points into the vector of the same object, so a
// copy would still refer to the first object's bytes.
struct Picture {
    std::vector<unsigned char> pixels;
    ImageStruct image;

    Picture(int width, int height, common::ECOLOR_FORMAT format, int stride = 0)
    {
        image.width = width;
        image.height = height;
        image.colorFormat = format;
        image.stride = stride;
        image.originIsUpperLeft = true;
        image.timestamp = 1.0;
        // getBufferSize works from the descriptor, so the fields are set first; the buffer pointer
        // comes last, as resize decides where the bytes live.
        pixels.resize(image.getBufferSize());
        // The step 7 is odd, so 256 bytes in a row all differ (3, 10, 17 and so on) and a pixel
        // that lands in the wrong place shows up.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7 + 3);
        image.buffer = pixels.data();
    }
};

TEST(CaptureRing, FullRingDropsUntilBothSidesRelease)
{
    TestComponent c;
    Picture p(4, 4, common::ECF_GRAY8);
    EXPECT_EQ(c.push(&p.image), 0);
    EXPECT_EQ(c.push(&p.image), 1);
    EXPECT_EQ(c.push(&p.image), 2);
    // With no free slot the push is refused and no waiting frame is overwritten: slot 0 is still
    // the first to come out below.
    EXPECT_EQ(c.push(&p.image), -1);

    Frame* oldest = c.getNextFrame();
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->index, 0);
    // Rendering alone does not free the slot.
    EXPECT_FALSE(c.doneWithFrame(0, kRendering));
    EXPECT_EQ(c.push(&p.image), -1);
    // The result is true only for the call that takes away the last holder, here tracking; the
    // next push then gets slot 0 again.
    EXPECT_TRUE(c.doneWithFrame(0, kTracking));
    EXPECT_EQ(c.push(&p.image), 0);
}

TEST(CaptureRing, ReleaseOrderDoesNotMatter)
{
    TestComponent c;
    Picture p(4, 4, common::ECF_GRAY8);
    c.push(&p.image);
    ASSERT_NE(c.getNextFrame(), nullptr);
    EXPECT_FALSE(c.doneWithFrame(0, kTracking));
    EXPECT_TRUE(c.doneWithFrame(0, kRendering));
    // Slots 1 and 2 are free as well, so the test counts on the lowest free index being taken, not
    // the next one in turn.
    EXPECT_EQ(c.push(&p.image), 0);
}

TEST(CaptureRing, FramesAreShownOldestFirstAndOnce)
{
    TestComponent c;
    Picture p(4, 4, common::ECF_GRAY8);
    c.push(&p.image);
    c.push(&p.image);
    Frame* a = c.getNextFrame();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->index, 0);
    // Only rendering lets go, so slot 0 stays occupied for tracking while the next frame is shown.
    c.doneWithFrame(a->index, kRendering);
    Frame* b = c.getNextFrame();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->index, 1);
    c.doneWithFrame(b->index, kRendering);
    // Both slots are still held for tracking, yet neither is offered a second time: being shown
    // and being free are separate states.
    EXPECT_EQ(c.getNextFrame(), nullptr);

    // Slot 0 freed by tracking is reused, and is now the youngest.
    c.doneWithFrame(0, kTracking);
    // Slot 1 is still held for tracking, so these two pushes can only land in slots 0 and 2.
    c.push(&p.image);  // slot 0
    c.push(&p.image);  // slot 2
    Frame* next = c.getNextFrame();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->index, 0);
    c.doneWithFrame(next->index, kRendering);
    next = c.getNextFrame();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->index, 2);
}

TEST(CaptureRing, RenderingOnlyWhenTrackingIsTwoFramesBehind)
{
    struct Case {
        int framesWaitingForTracking;
        bool renderingOnly;
    };
    // Two is the highest backlog that can be tried: with three frames waiting for tracking the
    // ring would be full and the push after the loop would return -1.
    for (const Case& k : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(k.framesWaitingForTracking);
        TestComponent c;
        Picture p(4, 4, common::ECF_GRAY8);
        for (int i = 0; i < k.framesWaitingForTracking; ++i) {
            c.push(&p.image);
            Frame* shown = c.getNextFrame();
            ASSERT_NE(shown, nullptr);
            // Giving back only the rendering bit leaves the frame in tracking's backlog. In the
            // last case slots 0 and 1 are held this way, and the frame in slot 2 is the one
            // flagged for rendering only.
            c.doneWithFrame(shown->index, kRendering);
        }
        c.push(&p.image);
        Frame* f = c.getNextFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->shouldUseForRenderingOnly, k.renderingOnly);
    }
}

TEST(CaptureRing, AgesWrapWithoutChangingOrder)
{
    TestComponent c;
    Picture p(2, 2, common::ECF_GRAY8);
    // Each round writes, shows and fully releases one frame, so the ring is empty again after the
    // loop while the ages have moved on by 10001 writes.
    for (int i = 0; i < 10001; ++i) {
        ASSERT_GE(c.push(&p.image), 0);
        Frame* f = c.getNextFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(c.doneWithFrame(f->index, kAll));
    }
    // Two waiting frames across the wrap keep their order.
    int first = c.push(&p.image);
    int second = c.push(&p.image);
    // An age below 10000 after more than 10000 writes shows that ages do not simply count up. The
    // second comparison would fail if the wrap fell between the two frames or were handled for one
    // of them alone.
    EXPECT_LT(c.ageOf(first), 10000);
    EXPECT_LT(c.ageOf(first), c.ageOf(second));
    Frame* f = c.getNextFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->index, first);
}

// A producer thread, the rendering side and the tracking side on threads of
// their own: every frame is shown at most once, in writing order, and slots
// come back only after both sides let go.
TEST(CaptureRing, ThreeThreadsShareTheRing)
{
    TestComponent c;
    const int kFrames = 2000;
    std::vector<unsigned char> pixels(3 * 16, 0);
    ImageStruct images[3];
    for (int i = 0; i < 3; ++i) {
        // Each slot gets an image of its own, 4 x 4 grey pixels in 16 bytes, so slot 2 starts at
        // byte 32. Sharing one image would let the producer change a timestamp while another frame
        // is being read.
        images[i] = ImageStruct(pixels.data() + 16 * i, 4, 4, common::ECF_GRAY8, true, 0.0, nullptr, 4);
    }
    std::atomic<bool> producing(true);
    std::atomic<int> written(0);
    std::thread producer([&] {
        // k moves on only after a successful write. A full ring means another try with the same k,
        // so no number is skipped and the reader can expect all 2000.
        for (int k = 1; k <= kFrames;) {
            Frame* f = c.nextWriteFrame();
            if (!f) {
                std::this_thread::yield();
                continue;
            }
            // The producer touches this image only between nextWriteFrame and writeFinished, while
            // the slot is its own, so the timestamp needs no lock. Numbers start at 1 to lie above
            // the reader's initial 0.
            images[f->index].timestamp = k;
            f->capturedImage = &images[f->index];
            c.writeFinished(f->index);
            ++written;
            ++k;
        }
        producing = false;
    });

    std::mutex queueMutex;
    std::deque<int> toTrack;
    std::atomic<bool> rendering(true);
    std::atomic<int> tracked(0);
    std::thread tracker([&] {
        for (;;) {
            int index = -1;
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                if (!toTrack.empty()) {
                    index = toTrack.front();
                    toTrack.pop_front();
                }
            }
            if (index < 0) {
                if (!rendering)
                    break;
                std::this_thread::yield();
                continue;
            }
            c.doneWithFrame(index, kTracking);
            ++tracked;
        }
    });

    double last = 0.0;
    int shown = 0;
    bool ordered = true;
    for (;;) {
        Frame* f = c.getNextFrame();
        if (!f) {
            // The producer may write its last frame and clear the flag between the empty
            // getNextFrame above and this test. Leaving here therefore does not prove that the
            // ring is empty, which is why a second loop follows.
            if (!producing)
                break;
            std::this_thread::yield();
            continue;
        }
        // The comparison is strict, so a frame shown twice fails as surely as one out of order.
        ordered = ordered && f->capturedImage->timestamp > last;
        last = f->capturedImage->timestamp;
        ++shown;
        {
            // The index is queued before rendering lets go, so the two releases may come in either
            // order. The slot cannot be refilled until rendering has released it too, so f can
            // still be read below.
            std::lock_guard<std::mutex> lock(queueMutex);
            toTrack.push_back(f->index);
        }
        c.doneWithFrame(f->index, kRendering);
    }
    // Whatever the producer wrote last is still there to show.
    while (Frame* f = c.getNextFrame()) {
        ordered = ordered && f->capturedImage->timestamp > last;
        last = f->capturedImage->timestamp;
        ++shown;
        std::lock_guard<std::mutex> lock(queueMutex);
        toTrack.push_back(f->index);
        c.doneWithFrame(f->index, kRendering);
    }
    rendering = false;
    producer.join();
    tracker.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(written.load(), kFrames);
    EXPECT_EQ(shown, kFrames);
    EXPECT_EQ(tracked.load(), shown);
    // Timestamps that rise strictly from 1, a count of 2000 and a last value of 2000 together mean
    // that no frame was lost.
    EXPECT_EQ(last, kFrames);
    // All slots free again.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(c.push(&images[0]), 0);
}

TEST(CaptureRing, IndexOutsideRingIsRefused)
{
    TestComponent c;
    // Valid indices are 0 to 2, so -1 and 3 are the nearest misses on either side; -1 is also what
    // push returns for a full ring.
    for (int index : {-1, 3, 100})
        EXPECT_FALSE(c.doneWithFrame(index, kAll)) << index;
    EXPECT_EQ(c.getFrameAt(3), nullptr);
}

TEST(CaptureRing, ResetFreesAllSlots)
{
    TestComponent c;
    Picture p(2, 2, common::ECF_GRAY8);
    for (int i = 0; i < 3; ++i)
        c.push(&p.image);
    EXPECT_EQ(c.push(&p.image), -1);
    c.resetBuffers();
    // None of the three frames had been shown, so null here means that the reset drops waiting
    // frames as well as freeing their slots.
    EXPECT_EQ(c.getNextFrame(), nullptr);
    EXPECT_GE(c.push(&p.image), 0);
}

TEST(CaptureFrame, FlipBothTurnsImageInPlace)
{
    TestComponent c;
    Camera cam;
    cam.flip = Camera::FLIP_BOTH;
    c.initialize(cam);
    Picture p(3, 2, common::ECF_GRAY8);
    // The flip works on the caller's pixels, so the comparison needs a copy taken before the push.
    const std::vector<unsigned char> before = p.pixels;
    c.push(&p.image);
    Frame* f = c.getNextFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->capturedImageFlip, 3);
    EXPECT_TRUE(p.image.originIsUpperLeft);
    // With one byte a pixel and no padding, a half turn simply reverses the six bytes: 3, 10, 17,
    // 24, 31, 38 becomes 38, 31, 24, 17, 10, 3.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(p.pixels[i], before[before.size() - 1 - i]) << i;
}

TEST(CaptureFrame, DerivedImagesByPathAndDownsample)
{
    struct Case {
        common::ECOLOR_FORMAT format;
        bool yuvPipeline;
        int downsample;
        common::ECOLOR_FORMAT trackingFormat;
        int trackingWidth;
        common::ECOLOR_FORMAT renderingFormat;
        bool trackingIsView;
    };
    // In this table the tracking image shares the captured pixels at downsample 1 and is a
    // separate, smaller image at 2. NV21 stays as it is for rendering only with yuvPipeline set,
    // while YV12 is converted to RGBA8 even then.
    const Case cases[] = {
        {common::ECF_BGR8, false, 2, common::ECF_BGR8, 320, common::ECF_BGR8, false},
        {common::ECF_BGR8, true, 2, common::ECF_GRAY8, 320, common::ECF_BGR8, false},
        {common::ECF_BGR8, false, 1, common::ECF_BGR8, 640, common::ECF_BGR8, true},
        {common::ECF_NV21, false, 2, common::ECF_GRAY8, 320, common::ECF_RGBA8, false},
        {common::ECF_NV21, false, 1, common::ECF_NV21, 640, common::ECF_RGBA8, true},
        {common::ECF_NV21, true, 1, common::ECF_NV21, 640, common::ECF_NV21, true},
        {common::ECF_YV12, true, 2, common::ECF_GRAY8, 320, common::ECF_RGBA8, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.format << " yuv " << k.yuvPipeline << " d " << k.downsample);
        TestComponent c;
        Camera cam;
        cam.yuvPipeline = k.yuvPipeline;
        cam.downsample = k.downsample;
        c.initialize(cam);
        Picture p(640, 480, k.format);
        c.push(&p.image);
        Frame* f = c.getNextFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->getTrackingImage(), nullptr);
        ASSERT_NE(f->getRenderingImage(), nullptr);
        EXPECT_EQ(f->getTrackingImage()->getColorFormat(), k.trackingFormat);
        EXPECT_EQ(f->getTrackingImage()->getWidth(), k.trackingWidth);
        EXPECT_EQ(f->getTrackingImage()->getHeight(), k.trackingWidth * 3 / 4);
        EXPECT_EQ(f->getRenderingImage()->getColorFormat(), k.renderingFormat);
        EXPECT_EQ(f->getRenderingImage()->getWidth(), 640);
        EXPECT_EQ(f->getTrackingImage()->getData() == p.pixels.data(), k.trackingIsView);
        if (k.trackingFormat == common::ECF_GRAY8 && k.downsample == 2) {
            // Grey reduction: origin lower left, rows from the bottom of the luma plane.
            EXPECT_FALSE(f->getTrackingImage()->isOriginUpperLeft());
            // The expected byte has index 479 * 640 = 306560, where the fill pattern gives 131.
            // The buffer's first byte is 3, so a reduction that began there would fail.
            EXPECT_EQ(f->getTrackingImage()->getData()[0], p.pixels[479 * 640]);
        }
    }
}

TEST(CaptureFrame, SizeChangeRebuildsImages)
{
    TestComponent c;
    Camera cam;
    cam.yuvPipeline = false;
    c.initialize(cam);
    Picture big(640, 480, common::ECF_NV21);
    Picture small(320, 240, common::ECF_NV21);
    c.push(&big.image);
    Frame* f = c.getNextFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getRenderingImage()->getWidth(), 640);
    // Releasing both sides makes the small picture land in slot 0 again, whose images were built
    // for 640 x 480. In another slot the test would not meet any old images.
    c.doneWithFrame(f->index, kAll);
    c.push(&small.image);
    f = c.getNextFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->index, 0);
    EXPECT_EQ(f->getRenderingImage()->getWidth(), 320);
    EXPECT_EQ(f->getRenderingImage()->getHeight(), 240);
}

TEST(CaptureFrame, YuvRenderingImageIsConverted)
{
    TestComponent c;
    Camera cam;
    cam.yuvPipeline = false;
    c.initialize(cam);
    Picture p(8, 4, common::ECF_NV21);
    // Chroma 128 is neutral, so red, green and blue follow from luma alone: 128 with full-range
    // luma, or (128 - 16) * 255 / 219, about 130, with video range. The tolerance of 2 admits
    // both.
    std::fill(p.pixels.begin(), p.pixels.end(), 128);
    c.push(&p.image);
    Frame* f = c.getNextFrame();
    ASSERT_NE(f, nullptr);
    const unsigned char* rgba = f->getRenderingImage()->getData();
    ASSERT_NE(rgba, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rgba[i], 128, 2) << i;
    // NV21 carries no alpha, so the conversion has to supply an opaque one.
    EXPECT_EQ(rgba[3], 255);
    EXPECT_TRUE(f->getRenderingImage()->isOriginUpperLeft());
}

TEST(CaptureFrame, ZeroStrideGetsRowSize)
{
    struct Case {
        common::ECOLOR_FORMAT format;
        int stride;
    };
    // The expected strides are ten pixels times the bytes of one pixel: 30 for BGR8 and 40 for
    // RGBA8. For NV21 it is the luma row, 10 bytes, with chroma not counted. The value is written
    // into the caller's own descriptor.
    for (const Case& k : {Case{common::ECF_BGR8, 30}, Case{common::ECF_RGBA8, 40}, Case{common::ECF_NV21, 10}}) {
        TestComponent c;
        Picture p(10, 4, k.format);
        c.push(&p.image);
        ASSERT_NE(c.getNextFrame(), nullptr);
        EXPECT_EQ(p.image.stride, k.stride) << k.format;
    }
}

TEST(DummyCapture, DeliversEmptyFramesWithFreshTimestamps)
{
    std::unique_ptr<IImageCaptureComponent> c(trelvo::createImageCaptureComponent(true, 0));
    ASSERT_NE(c, nullptr);
    double last = 0.0;
    for (int i = 0; i < 3; ++i) {
        Frame* f = c->getNextFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->capturedImage, nullptr);
        EXPECT_EQ(f->capturedImage->buffer, nullptr);
        EXPECT_EQ(f->capturedImage->colorFormat, common::ECF_UNKNOWN);
        EXPECT_GT(f->capturedImage->timestamp, last);
        EXPECT_FALSE(f->isTrackable());
        last = f->capturedImage->timestamp;
        // Tracking never gives its bit back in this test, and after three frames the request below
        // the loop is expected to return null.
        c->doneWithFrame(f->index, kRendering);
        // The pause lets the clock move on, since the timestamps are compared with a strict
        // greater-than.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(c->getNextFrame(), nullptr);
    EXPECT_FALSE(c->start());
    EXPECT_FALSE(c->providesSensorValues());
}

}  // namespace
