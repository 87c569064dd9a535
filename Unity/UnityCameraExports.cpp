// Camera and image exports: they start the camera or set images and keep the
// image size the camera texture is made for.

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"
#include "Unity/UnityExports.h"
#include "Unity/UnityPlugin.h"
#include "Unity/UnityCommunication.pb.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <string>

using trelvo::unity::plugin;
namespace pb = trelvo::unitycommunication;

namespace {

const char* const kNoInstance = ": Trelvo SDK is not yet created or null";

int64_t packSize(int width, int height)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(height)) << 32) |
                                static_cast<uint32_t>(width));
}

void fromMessage(const pb::Camera& in, trelvo::Camera& out)
{
    out.index = in.index();
    out.friendlyName = trelvo::stlcompat::String(in.friendlyname().c_str());
    out.resolution = trelvo::Vector2di(in.resolution().x(), in.resolution().y());
    out.fps = trelvo::Vector2d(in.fps().x(), in.fps().y());
    out.downsample = static_cast<int>(in.downsample());
    out.yuvPipeline = in.yuvpipeline();
    out.facing = static_cast<int>(in.facing());
    out.flip = static_cast<int>(in.flip());
}

void toMessage(const trelvo::Camera& in, pb::Camera& out)
{
    out.set_index(in.index);
    out.set_friendlyname(std::string(in.friendlyName.c_str(), in.friendlyName.size()));
    out.mutable_resolution()->set_x(in.resolution.x);
    out.mutable_resolution()->set_y(in.resolution.y);
    out.mutable_fps()->set_x(in.fps.x);
    out.mutable_fps()->set_y(in.fps.y);
    out.set_downsample(static_cast<uint32_t>(in.downsample));
    out.set_yuvpipeline(in.yuvPipeline);
    out.set_facing(static_cast<pb::Camera_Facing>(in.facing));
    out.set_flip(static_cast<pb::Camera_Flip>(in.flip));
}

}  // namespace

void startCamera(int index)
{
    trelvo::unity::PluginState& p = plugin();
    std::lock_guard<trelvo::common::Mutex> lock(p.mutex);
    trelvo::unity::clearImageSize();
    trelvo::ITrelvoSDK* sdk = trelvo::unity::sdk();
    if (!sdk) {
        trelvo::logError("startCamera%s", kNoInstance);
        return;
    }
    if (!sdk->startCamera(index))
        return;
    trelvo::Camera camera = sdk->getCamera();
    if (camera.resolution.x > 0 && camera.resolution.y > 0)
        trelvo::unity::recordImageSize(camera.resolution.x, camera.resolution.y);
}

int64_t startCameraInternal(const unsigned char* bytes, int length)
{
    if (!bytes) {
        trelvo::logError("startCamera: Received NULL pointer (out of memory?, length=%u)",
                         static_cast<unsigned int>(length));
        return 0;
    }
    trelvo::Camera camera;
    try {
        pb::StartCameraProtocol message;
        if (length < 0 || !message.ParseFromArray(bytes, length)) {
            trelvo::logError("startCamera: Failed to unserialize communication");
            return 0;
        }
        fromMessage(message.camera(), camera);
    } catch (const std::exception& e) {
        trelvo::logError("startCamera: Failed to unserialize communication (%s)", e.what());
        return 0;
    }
    trelvo::unity::PluginState& p = plugin();
    std::lock_guard<trelvo::common::Mutex> lock(p.mutex);
    trelvo::unity::clearImageSize();
    trelvo::ITrelvoSDK* sdk = trelvo::unity::sdk();
    if (!sdk) {
        trelvo::logError("startCamera%s", kNoInstance);
        return 0;
    }
    if (camera.yuvPipeline)
        trelvo::logWarning("YUV pipeline currently not implemented for Unity");
    const trelvo::Vector2di requested = camera.resolution;
    if (!sdk->startCamera(camera)) {
        trelvo::logError("startCamera: Failed to start camera, see previous errors");
        return 0;
    }
    if (requested.x >= 1 && requested.y >= 1)
        trelvo::unity::recordImageSize(requested.x, requested.y);
    return packSize(p.imageWidth.load(), p.imageHeight.load());
}

unsigned char* listCamerasInternal(int* length)
{
    if (length)
        *length = 0;
    trelvo::stlcompat::Vector<trelvo::Camera> cameras;
    {
        std::lock_guard<trelvo::common::Mutex> lock(plugin().mutex);
        if (trelvo::ITrelvoSDK* sdk = trelvo::unity::sdk())
            cameras = sdk->getCameraList();
        else
            trelvo::logError("listCamerasInternal%s", kNoInstance);
    }
    try {
        pb::ListCamerasProtocol message;
        for (unsigned long i = 0; i < cameras.size(); ++i)
            toMessage(cameras[i], *message.add_cameras());
        std::string bytes;
        if (!message.SerializeToString(&bytes)) {
            trelvo::logError("listCamerasInternal: Failed to serialize communication");
            return nullptr;
        }
        unsigned char* out = new unsigned char[bytes.size() + 1];
        std::memcpy(out, bytes.data(), bytes.size());
        out[bytes.size()] = 0;
        if (length)
            *length = static_cast<int>(bytes.size());
        return out;
    } catch (const std::exception& e) {
        trelvo::logError("listCamerasInternal: Failed to serialize communication: %s", e.what());
        return nullptr;
    }
}

void setImageInternal(unsigned char* pixels, int width, int height, int colorFormat, int originIsUpperLeft,
                      int stride)
{
    std::lock_guard<trelvo::common::Mutex> lock(plugin().mutex);
    trelvo::ITrelvoSDK* sdk = trelvo::unity::sdk();
    if (!sdk) {
        trelvo::logError("setImage%s", kNoInstance);
        return;
    }
    trelvo::ImageStruct image(pixels, width, height, static_cast<trelvo::common::ECOLOR_FORMAT>(colorFormat),
                              originIsUpperLeft != 0, trelvo::common::getSystemTimeSeconds(), nullptr,
                              stride > 0 ? stride : 0);
    trelvo::unity::recordImageSize(width, height);
    sdk->setImage(image, true);
}

void setImageInternalFromImage(const char* path, int* width, int* height)
{
    std::lock_guard<trelvo::common::Mutex> lock(plugin().mutex);
    trelvo::ITrelvoSDK* sdk = trelvo::unity::sdk();
    if (!sdk) {
        trelvo::logError("setImage%s", kNoInstance);
        return;
    }
    trelvo::Vector2di size = sdk->setImage(trelvo::stlcompat::String(path ? path : ""));
    if (width)
        *width = size.x;
    if (height)
        *height = size.y;
    if ((size.x > size.y ? size.x : size.y) > 0)
        trelvo::unity::recordImageSize(size.x, size.y);
}
