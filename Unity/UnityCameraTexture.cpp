// The camera texture protocol: sizes, the render event, the upload of the
// camera frame into Unity's texture, the plane scale and the projection.

#include "Android/SystemInfo.h"
#include "Common/System/Logging.h"
#include "Unity/UnityCallbacks.h"
#include "Unity/UnityExports.h"
#include "Unity/UnityPlugin.h"

#include <GL/gl.h>

#include <mutex>

namespace trelvo {
namespace unity {

unsigned int requiredTextureSize(int width, int height)
{
    int side = width > height ? width : height;
    if (side <= 0)
        return 0;
    unsigned int v = static_cast<unsigned int>(side) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

void recordImageSize(int width, int height)
{
    PluginState& p = plugin();
    p.imageWidth = width;
    p.imageHeight = height;
    p.textureSize = requiredTextureSize(width, height);
}

void clearImageSize()
{
    PluginState& p = plugin();
    p.imageWidth = 0;
    p.imageHeight = 0;
    p.textureSize = 0;
}

namespace {

bool uploadWanted(const TrelvoSDKCallback& callback, const ImageStruct* image)
{
    int target = callback.textureTarget.load();
    if (!image || !image->buffer || target == 0)
        return false;
    PluginState& p = plugin();
    if (p.seeThrough.load() && !p.textureUpdate.load())
        return target != callback.lastUploadedTexture.load();
    return true;
}

}  // namespace

void TrelvoSDKCallback::onNewCameraFrame(ImageStruct* image)
{
    if (!uploadWanted(*this, image))
        return;
    int target = textureTarget.load();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(target));
    GLenum format;
    int channels;
    switch (image->colorFormat) {
    case common::ECF_RGB8: format = GL_RGB; channels = 3; break;
    case common::ECF_BGR8: format = 0x80E0; channels = 3; break;
    case common::ECF_RGBA8: format = GL_RGBA; channels = 4; break;
    case common::ECF_BGRA8: format = 0x80E1; channels = 4; break;
    default:
        trelvo::logError("onNewCameraFrame: unsupported color format: %i", static_cast<int>(image->colorFormat));
        return;
    }
    PluginState& p = plugin();
    GLint x = p.offsetX.load(), y = p.offsetY.load();
    // Rows of any length: byte alignment, and one row at a time where the
    // stride is not the packed row size.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const long packed = static_cast<long>(image->width) * channels;
    const long stride = image->stride != 0 ? image->stride : packed;
    if (stride == packed) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, image->width, image->height, format, GL_UNSIGNED_BYTE, image->buffer);
    } else {
        for (int row = 0; row < image->height; ++row)
            glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + row, image->width, 1, format, GL_UNSIGNED_BYTE,
                            image->buffer + row * stride);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    lastUploadedTexture = target;
    p.textureUpdate = false;
}

namespace {

bool same(float value, float expected) { return value == expected; }

}  // namespace

}  // namespace unity
}  // namespace trelvo

using trelvo::unity::plugin;

void UnityRenderEvent(int eventID)
{
    trelvo::unity::PluginState& p = plugin();
    std::lock_guard<trelvo::common::Mutex> lock(p.mutex);
    if (p.sdkCallback)
        p.sdkCallback->textureTarget = eventID;
    unsigned int t = p.textureSize.load();
    unsigned int w = static_cast<unsigned int>(p.imageWidth.load());
    unsigned int h = static_cast<unsigned int>(p.imageHeight.load());
    p.offsetX = t != 0 ? static_cast<int>((t - w) >> 1) : 0;
    p.offsetY = t != 0 ? static_cast<int>((t - h) >> 1) : 0;
    if (trelvo::ITrelvoSDK* sdk = trelvo::unity::sdk()) {
        sdk->requestCameraImage();
        sdk->render();
    }
}

void UnitySetGraphicsDevice(void*, int, int eventType)
{
    // 1 is the device's shutdown; initialisation and resets keep the SDK.
    if (eventType != 1)
        return;
    deleteTrelvoSDKUnity();
    trelvo::ITrelvoSDK::shutdownLibrary();
}

int getRequiredTextureSize() { return static_cast<int>(plugin().textureSize.load()); }

float getCameraPlaneScale()
{
    using trelvo::unity::same;
    trelvo::unity::PluginState& p = plugin();
    int w = p.imageWidth.load(), h = p.imageHeight.load();
    unsigned int t = p.textureSize.load();
    if (w == 0 || h == 0) {
        trelvo::logError("getCameraPlaneScale used before calling startCamera or setImage");
        return 0.0f;
    }
    float a = static_cast<float>(w) / static_cast<float>(h);
    float r = static_cast<float>(t - static_cast<unsigned int>(w)) / static_cast<float>(t - static_cast<unsigned int>(h));
    struct Row {
        float a, r, scale;
    };
    static const Row rows[] = {
        {11.0f / 9.0f, 5.0f / 7.0f, 0.292f},  {5.0f / 4.0f, 19.0f / 28.0f, 0.285f},
        {25.0f / 19.0f, 7.0f / 13.0f, 0.256f}, {4.0f / 3.0f, 4.0f / 19.0f, 0.214f},
        {4.0f / 3.0f, 0.0f, 0.2f},             {4.0f / 3.0f, 12.0f / 17.0f, 0.32f},
        {4.0f / 3.0f, 4.0f / 7.0f, 0.267f},    {3.0f / 2.0f, 1.0f / 6.0f, 0.214f},
        {3.0f / 2.0f, 19.0f / 34.0f, 0.285f},  {5.0f / 3.0f, 7.0f / 17.0f, 0.256f},
        {5.0f / 3.0f, 3.0f / 5.0f, 0.32f},
    };
    for (const Row& row : rows)
        if (same(a, row.a) && same(r, row.r))
            return row.scale;
    if (same(a, 16.0f / 9.0f) && same(r, 48.0f / 83.0f)) {
        int type = trelvo::android::SystemInfo::getDeviceType();
        return type >= 13 && type <= 20 ? 0.427f : 0.321f;
    }
    trelvo::logWarning("Camera plane scale could not be determined, using default value");
    return 0.32f;
}

void getProjectionMatrixInternal(float* out, int cameraType)
{
    trelvo::unity::PluginState& p = plugin();
    if (p.imageWidth.load() == 0 && p.imageHeight.load() == 0)
        return;
    std::lock_guard<trelvo::common::Mutex> lock(p.mutex);
    if (out && trelvo::unity::sdk())
        trelvo::unity::sdk()->getProjectionMatrix(out, true, cameraType);
}
