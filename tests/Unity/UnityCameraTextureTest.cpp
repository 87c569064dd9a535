/*
 * Feeds camera frames to the Unity plugin and checks what comes out on both sides of a render
 * event. An image goes in through setImageInternal, the caller asks for the texture side and plane
 * scale, and UnityRenderEvent then publishes the offsets and uploads the pixels to the texture
 * whose id it is given. Some tests need plugin state alone. Those that read pixels back run with
 * an EGL pbuffer context and a GL texture, and one of them calls the SDK callback directly to
 * reach the single upload rules.
 */
#include "tests/Unity/UnityPluginFixture.h"

#include "platform/egl/EglContext.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

namespace trelvo {
namespace unitytest {

namespace {

// Unity's part: a GL context and a square texture of the required size.
class TextureHost : public UnityPluginTest {
protected:
    void SetUp() override
    {
        // The plugin fixture is set up before the context and torn down before the context is
        // released, so a GL context still exists while the plugin shuts down. The texture is
        // deleted first of all, because glDeleteTextures needs that context too.
        UnityPluginTest::SetUp();
        ASSERT_TRUE(context.create(platform::egl::PbufferRequest()));
    }
    void TearDown() override
    {
        if (texture)
            glDeleteTextures(1, &texture);
        UnityPluginTest::TearDown();
        context.release();
    }
    // Zero filling lets a test tell texels that no upload reached. The id goes into the single
    // member that TearDown deletes, so a test that calls this again has to delete the previous
    // texture first.
    GLuint makeTexture(int side)
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        std::vector<unsigned char> zero(static_cast<size_t>(side) * side * 4, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }
    // The side must be the one given to makeTexture, since glGetTexImage writes the whole level
    // into a buffer of that size. Texel (x, y) starts at byte (y * side + x) * 4. The texture
    // stays bound afterwards.
    std::vector<unsigned char> readTexture(int side)
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(side) * side * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    platform::egl::PbufferContext context;
    GLuint texture = 0;
};

// A frame of distinct pixels, rows padded by 'pad' bytes of noise.
std::vector<unsigned char> makeFrame(int width, int height, int channels, int pad)
{
    // Each byte depends on column, row and channel: pixel (1, 2), channel 1 is 7 + 26 + 71 = 104.
    // A wrong stride or swapped channels therefore shows up as different values, and padding read
    // as pixels shows up as 0xEE.
    const int stride = width * channels + pad;
    std::vector<unsigned char> frame(static_cast<size_t>(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                frame[y * stride + x * channels + c] = static_cast<unsigned char>((x * 7 + y * 13 + c * 71) & 0xFF);
    return frame;
}

}  // namespace

using CameraTexture = UnityPluginTest;

TEST_F(CameraTexture, TextureSizeOffsetAndPlaneScaleFollowTheImage)
{
    adopt();
    struct Case {
        int width, height;
        int texture, offsetX, offsetY;
        float scale;
    };
    // The offsets centre the image in the square: 640x480 in 1024 gives (1024 - 640) / 2 = 192 and
    // (1024 - 480) / 2 = 272. The scale does not follow from the width ratio alone, as 640 in 1024
    // and 1280 in 2048 share the ratio 1.6 but expect 0.32 and 0.321.
    const Case cases[] = {
        {640, 480, 1024, 192, 272, 0.32f},  {1280, 720, 2048, 384, 664, 0.321f}, {1024, 768, 1024, 0, 128, 0.2f},
        {352, 288, 512, 80, 112, 0.292f},   {720, 480, 1024, 152, 272, 0.285f},  {640, 384, 1024, 192, 320, 0.32f},
        {1920, 1440, 2048, 64, 304, 0.214f}, {800, 480, 1024, 112, 272, 0.256f},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> pixels(static_cast<size_t>(c.width) * c.height * 3, 0);
        setImageInternal(pixels.data(), c.width, c.height, common::ECF_RGB8, 1, 0);
        EXPECT_EQ(getRequiredTextureSize(), c.texture) << c.width;
        // The offsets are read after this event, while the required size is already available
        // before it.
        UnityRenderEvent(0);
        EXPECT_EQ(unity::plugin().offsetX.load(), c.offsetX) << c.width;
        EXPECT_EQ(unity::plugin().offsetY.load(), c.offsetY) << c.width;
        EXPECT_EQ(getCameraPlaneScale(), c.scale) << c.width;
    }
    // Emptying the queue here means that the warning looked for below can only come from the
    // 500x500 image, a size with no scale of its own.
    drainEvents();
    std::vector<unsigned char> square(500 * 500 * 3, 0);
    setImageInternal(square.data(), 500, 500, common::ECF_RGB8, 1, 0);
    EXPECT_EQ(getCameraPlaneScale(), 0.32f);
    EXPECT_TRUE(hasEvent(drainEvents(), 2, "Camera plane scale could not be determined, using default value"));

    stopCamera();
    EXPECT_EQ(getRequiredTextureSize(), 0);
    EXPECT_EQ(getCameraPlaneScale(), 0.0f);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "getCameraPlaneScale used before calling startCamera or setImage"));
    // After the stop a render event has to leave offsetX at 0, not at the 112 of the last case in
    // the table.
    UnityRenderEvent(5);
    EXPECT_EQ(unity::plugin().offsetX.load(), 0);
}

TEST(CameraTextureSize, NextPowerOfTwoOfTheLargerSide)
{
    // A side that already is a power of two stays as it is (1024), one more doubles it (1025 gives
    // 2048), the height counts when it is larger (3x700 gives 1024), and 0x0 gives 0.
    const int cases[][3] = {{640, 480, 1024}, {1024, 1, 1024}, {1, 1, 1}, {0, 0, 0}, {1025, 3, 2048}, {3, 700, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(unity::requiredTextureSize(c[0], c[1]), static_cast<unsigned int>(c[2])) << c[0] << "x" << c[1];
}

TEST_F(TextureHost, TheRenderEventUploadsTheFramePixelForPixelWithPaddedStrides)
{
    adopt();
    struct Case {
        int width, height, channels, pad;
        common::ECOLOR_FORMAT format;
    };
    // The padded rows include lengths that are no multiple of four, such as 640 * 3 + 5 = 1925 and
    // 99 * 3 + 1 = 298 bytes, so an upload relying on GL's default row alignment of 4 would shear
    // the picture.
    const Case cases[] = {
        {640, 480, 3, 0, common::ECF_RGB8},  {640, 360, 3, 5, common::ECF_RGB8},
        {321, 240, 4, 12, common::ECF_BGRA8}, {200, 150, 4, 0, common::ECF_RGBA8},
        {99, 70, 3, 1, common::ECF_BGR8},
    };
    for (const Case& c : cases) {
        const int side = static_cast<int>(unity::requiredTextureSize(c.width, c.height));
        makeTexture(side);
        std::vector<unsigned char> frame = makeFrame(c.width, c.height, c.channels, c.pad);
        const int stride = c.width * c.channels + c.pad;
        // Stride 0 stands for rows without padding, so both ways of passing a stride are covered.
        setImageInternal(frame.data(), c.width, c.height, c.format, 1, c.pad ? stride : 0);
        frame.assign(frame.size(), 0);  // the SDK copied the pixels
        frame = makeFrame(c.width, c.height, c.channels, c.pad);
        UnityRenderEvent(static_cast<int>(texture));

        std::vector<unsigned char> pixels = readTexture(side);
        // Integer division rounds the border down: 99x70 in a side of 128 starts at (14, 29),
        // which leaves 15 columns on the right and 29 rows below.
        const int ox = (side - c.width) / 2, oy = (side - c.height) / 2;
        // The texture is read back as RGBA, so for the BGR formats source bytes 0 and 2 change
        // places. Alpha is not compared.
        const bool bgr = c.format == common::ECF_BGR8 || c.format == common::ECF_BGRA8;
        // Stops after five mismatches, so that a shifted image does not flood the output.
        int wrong = 0;
        for (int y = 0; y < c.height && wrong < 5; ++y) {
            for (int x = 0; x < c.width && wrong < 5; ++x) {
                const unsigned char* src = &frame[y * stride + x * c.channels];
                const unsigned char* dst = &pixels[((oy + y) * side + ox + x) * 4];
                const unsigned char r = bgr ? src[2] : src[0], b = bgr ? src[0] : src[2];
                if (dst[0] != r || dst[1] != src[1] || dst[2] != b) {
                    ADD_FAILURE() << c.width << "x" << c.height << " pixel " << x << "," << y;
                    ++wrong;
                }
            }
        }
        // Outside the image the texture is untouched.
        EXPECT_EQ(pixels[((oy > 0 ? oy - 1 : side - 1) * side) * 4 + 1], 0) << c.width;
        // Clearing the id keeps TearDown from deleting the same name again if this was the last
        // case.
        glDeleteTextures(1, &texture);
        texture = 0;
    }
}

TEST_F(TextureHost, UploadRulesTargetsSeeThroughAndUnsupportedFormats)
{
    adopt();
    unity::TrelvoSDKCallback* callback = unity::plugin().sdkCallback;
    unity::plugin().offsetX = 0;
    unity::plugin().offsetY = 0;
    ASSERT_NE(callback, nullptr);
    makeTexture(4);
    unsigned char px[2 * 2 * 4];
    // The struct refers to px instead of holding a copy, which is why each memset below changes
    // the frame that the next call delivers.
    ImageStruct image(px, 2, 2, common::ECF_RGBA8, true, 0, nullptr, 0);

    // Texture id 0 uploads nothing.
    callback->onNewCameraFrame(&image);
    // The value -1 means that no upload has taken place yet.
    EXPECT_EQ(callback->lastUploadedTexture.load(), -1);
    callback->textureTarget = static_cast<int>(texture);
    callback->onNewCameraFrame(nullptr);
    EXPECT_EQ(callback->lastUploadedTexture.load(), -1);

    drainEvents();
    ImageStruct grey(px, 2, 2, common::ECF_GRAY8, true, 0, nullptr, 0);
    callback->onNewCameraFrame(&grey);
    EXPECT_EQ(callback->lastUploadedTexture.load(), -1);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "onNewCameraFrame: unsupported color format: 11"));

    // See-through: once per texture unless an update is pending.
    std::memset(px, 10, sizeof(px));
    setSeeThrough(1);
    callback->onNewCameraFrame(&image);
    EXPECT_EQ(callback->lastUploadedTexture.load(), static_cast<int>(texture));
    EXPECT_EQ(readTexture(4)[4 * 5], 10);  // (1, 1) lies in the centred image
    std::memset(px, 20, sizeof(px));
    callback->onNewCameraFrame(&image);
    EXPECT_EQ(readTexture(4)[4 * 5], 10);
    // A rotation change raises textureUpdate, which lets exactly one more frame through: the
    // upload of the 20s clears the flag again. Resuming the application has the same effect on the
    // next frame.
    setScreenRotation(0);
    EXPECT_TRUE(unity::plugin().textureUpdate.load());
    callback->onNewCameraFrame(&image);
    EXPECT_EQ(readTexture(4)[4 * 5], 20);
    EXPECT_FALSE(unity::plugin().textureUpdate.load());
    std::memset(px, 30, sizeof(px));
    onResumeApplication();
    callback->onNewCameraFrame(&image);
    EXPECT_EQ(readTexture(4)[4 * 5], 30);
    std::memset(px, 40, sizeof(px));
    callback->lastUploadedTexture = 999;  // another texture was the last one
    callback->onNewCameraFrame(&image);
    EXPECT_EQ(readTexture(4)[4 * 5], 40);
    setSeeThrough(0);
}

TEST_F(CameraTexture, GraphicsDeviceShutdownDeletesTheInstanceResetsDoNot)
{
    adopt();
    // These three events keep the instance, event 1 deletes it. Queries must still work without an
    // instance, hence the size 0 at the end.
    for (int event : {0, 2, 3}) {
        UnitySetGraphicsDevice(nullptr, 8, event);
        EXPECT_NE(unity::plugin().instance, nullptr) << event;
    }
    UnitySetGraphicsDevice(nullptr, 8, 1);
    EXPECT_EQ(unity::plugin().instance, nullptr);
    EXPECT_EQ(getRequiredTextureSize(), 0);
}

}  // namespace unitytest
}  // namespace trelvo
