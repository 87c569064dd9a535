// The camera background: frames into textures, shader choice, layout.
#include "Rendering/Renderer/CameraSceneNode.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Effects/PostEffects.h"

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"

#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <cstring>

namespace trelvo {

namespace {

// Both formats hold a full-size plane of one byte a pixel, followed by a half-size plane of
// two-byte colour pairs. toEngineImage singles them out because its row copy and its scaling treat
// a picture as a single plane.
bool isYUV(common::ECOLOR_FORMAT format)
{
    return format == common::ECF_NV21 || format == common::ECF_NV12;
}

}  // namespace

// The caller owns the returned image and must drop it; null means the engine could not make one.
// Packed pictures, YUV pictures and those with a stride of 0 are handed over by pointer, others
// are copied row by row. A picture larger than the largest texture is replaced by a smaller one of
// the same proportions, except for YUV.
vela::video::IImage* EngineRenderer::toEngineImage(const graphics::Image& image)
{
    // Grey pictures go to OpenGL as luminance: one byte a pixel, read as (L, L, L, 1).
    const vela::video::ECOLOR_FORMAT format = image.getColorFormat() == common::ECF_GRAY8
                                                  ? vela::video::ECF_L8
                                                  : ImageIO::toEngineFormat(image.getColorFormat());
    const vela::u32 w = static_cast<vela::u32>(image.getWidth());
    const vela::u32 h = static_cast<vela::u32>(image.getHeight());
    unsigned char* pixels = const_cast<unsigned char*>(image.getData());
    // Bytes of real pixels in a row, without padding. A picture 638 pixels wide with 3 bytes a
    // pixel has 1914; with a stride of 1920 it takes the copying branch below.
    const int rowBytes = image.getWidth() * image.getBytesPerPixel();
    vela::video::IImage* wrapped = nullptr;
    if (isYUV(image.getColorFormat()) || image.getStride() == rowBytes || image.getStride() == 0) {
        wrapped = driver->createImageFromData(format, vela::core::dimension2du(w, h), pixels, true, false);
    } else {
        // Rows with padding: a packed copy the engine image owns.
        wrapped = driver->createImage(format, vela::core::dimension2du(w, h));
        if (wrapped) {
            unsigned char* out = static_cast<unsigned char*>(wrapped->lock());
            // The source advances by its stride and the target by its own pitch, which may differ,
            // so one memcpy over the whole picture would shear it.
            for (vela::u32 y = 0; y < h; ++y)
                std::memcpy(out + y * wrapped->getPitch(), pixels + static_cast<size_t>(y) * image.getStride(),
                            static_cast<size_t>(rowBytes));
            wrapped->unlock();
        }
    }
    if (!wrapped)
        return nullptr;
    const vela::core::dimension2du max = driver->getMaxTextureSize();
    // A limit of 0 on a side counts as no limit for that side.
    if ((max.Width == 0 || w <= max.Width) && (max.Height == 0 || h <= max.Height))
        return wrapped;
    // uploadYUVCameraImage takes its pixels from the frame and not from this image, so a scaled
    // copy made here would never reach the textures.
    if (isYUV(image.getColorFormat())) {
        logError("Camera image %ux%u is larger than the largest texture", w, h);
        return wrapped;
    }
    // 64 bits keep the products below from overflowing. With a limit of 2048 x 2048, 4000 x 3000
    // becomes 2048 x 1536, since 3000 * 2048 / 4000 = 1536.
    unsigned long long nw = w;
    unsigned long long nh = h;
    if (nw > max.Width) {
        // The height comes first because it divides by the width that the next line overwrites. A
        // tall picture may need the second step: 3000 x 4000 becomes 2048 x 2730, then 1536 x
        // 2048.
        nh = nh * max.Width / nw;
        nw = max.Width;
        if (nh > max.Height) {
            nw = nw * max.Height / nh;
            nh = max.Height;
        }
    } else {
        nw = nw * max.Height / nh;
        nh = max.Height;
        if (nw > max.Width) {
            nh = nh * max.Width / nw;
            nw = max.Width;
        }
    }
    vela::video::IImage* scaled = driver->createImage(
        format, vela::core::dimension2du(static_cast<vela::u32>(nw), static_cast<vela::u32>(nh)));
    if (scaled)
        wrapped->copyScaledTo(scaled);
    wrapped->drop();
    return scaled;
}

// Fills two textures, luma in layer 0 and colour pairs in layer 1, making each on first use. The
// engineImage reference passed in is dropped and replaced by the luma image, so the caller still
// has exactly one image to drop afterwards.
void EngineRenderer::uploadYUVCameraImage(const graphics::Image& image, vela::video::IImage*& engineImage)
{
    const vela::u32 w = static_cast<vela::u32>(image.getWidth());
    const vela::u32 h = static_cast<vela::u32>(image.getHeight());
    unsigned char* pixels = const_cast<unsigned char*>(image.getData());
    if (engineImage)
        engineImage->drop();
    engineImage = driver->createImageFromData(vela::video::ECF_L8, vela::core::dimension2du(w, h), pixels, true, false);
    if (cameraTexture)
        cameraTexture->uploadImage(engineImage);
    else
        cameraTexture = driver->addTexture("camera_textureY", engineImage);
    cameraNode->getMaterial(0).setTexture(0, cameraTexture);

    // The colour plane starts after the luma rows plus the plane padding. For 640 x 480 with a
    // stride of 640 and no padding that is byte 307200, and the plane is read as 320 x 240 texels
    // of two bytes.
    vela::video::IImage* chroma = driver->createImageFromData(
        vela::video::ECF_L8A8, vela::core::dimension2du(w / 2, h / 2),
        pixels + static_cast<size_t>(image.getStride() > 0 ? image.getStride() : static_cast<int>(w)) * h +
            static_cast<size_t>(image.getPlanePaddingOffset()), true, false);
    if (chromaTexture) {
        chromaTexture->uploadImage(chroma);
    } else {
        chromaTexture = driver->addTexture("camera_textureUV", chroma);
        // A full upload: the two bytes of every texel.
        if (chromaTexture)
            chromaTexture->uploadImage(chroma);
    }
    cameraNode->getMaterial(0).setTexture(1, chromaTexture);
    chroma->drop();
    // NV21 stores V before U and NV12 the reverse. The texture looks the same either way, so the
    // order has to travel separately.
    chromaVFirst = image.getColorFormat() == common::ECF_NV21 ? 1.0f : 0.0f;
}

// Expects the engine's format number, not the common one of the frame. A format outside these
// groups leaves the material type as it was.
void EngineRenderer::chooseCameraShader(unsigned int engineFormat)
{
    int index = -1;
    if (engineFormat == 2 || engineFormat == 4 || engineFormat == vela::video::ECF_L8)
        index = EBS_CAMERA_RGB;
    else if (engineFormat == 3 || engineFormat == 11)
        index = EBS_CAMERA_BGR;
    else if (engineFormat == 12)
        index = EBS_CAMERA_YUV;
    if (index >= 0)
        cameraNode->getMaterial(0).MaterialType =
            static_cast<vela::video::E_MATERIAL_TYPE>(getBuiltInShaderMaterial(index));
}

void EngineRenderer::removeCameraTextures()
{
    vela::video::SMaterial& material = cameraNode->getMaterial(0);
    if (cameraTexture) {
        // The material layers are cleared right after the textures go, and the driver gets a
        // default material last, so that neither keeps pointing at a removed texture.
        driver->removeTexture(cameraTexture);
        cameraTexture = nullptr;
    }
    material.setTexture(0, nullptr);
    if (chromaTexture) {
        driver->removeTexture(chromaTexture);
        chromaTexture = nullptr;
    }
    material.setTexture(1, nullptr);
    driver->setMaterial(vela::video::SMaterial());
}

// Takes one frame to the screen: wrap it, discard textures that no longer fit, then upload into
// the existing ones or create new ones. The shader is chosen on creation, not on every upload.
void EngineRenderer::updateCameraImage(Frame* frame, bool showCameraImage, bool* imageChanged)
{
    if (imageChanged)
        *imageChanged = true;
    if (!isRendererThread() || !cameraNode || !driver)
        return;
    cameraNode->setBackgroundHidden(!showCameraImage);
    // Runs ahead of the visibility test, so the effects get the frame even while the camera
    // picture is hidden.
    if (postEffects && frame)
        postEffects->updateCameraFrame(*frame);
    if (!showCameraImage || !frame || !frame->isTrackable())
        return;
    const graphics::Image* image = frame->getRenderingImage();
    if (!image || !image->getData())
        return;
    vela::video::IImage* engineImage = toEngineImage(*image);
    if (!engineImage)
        return;
    const unsigned int format = engineImage->getColorFormat();
    const bool yuv = format == vela::video::ECF_NV21;

    if (cameraTexture) {
        // The luma plane of a YUV picture is an L8 texture too: a grey picture after
        // a YUV one (or the other way round) needs new textures and program.
        const bool lumaWithYUV = yuv && cameraTexture->getColorFormat() == vela::video::ECF_L8 && chromaTexture;
        const bool greyAfterYUV = !yuv && chromaTexture;
        if (greyAfterYUV || (!lumaWithYUV && (cameraTexture->getColorFormat() != format ||
                                              cameraTexture->getImageSize() != engineImage->getDimension()))) {
            chooseCameraShader(format);
            // Leaves cameraTexture null, which sends this same frame into the creation branch
            // below.
            removeCameraTextures();
        }
    }
    if (cameraTexture) {
        if (yuv)
            uploadYUVCameraImage(*image, engineImage);
        else
            cameraTexture->uploadImage(engineImage);
    } else {
        // Mip maps are switched off only while the camera textures are made; the driver's former
        // setting is put back for whatever is created next.
        const bool mipMaps = driver->getTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS);
        driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, false);
        if (yuv) {
            uploadYUVCameraImage(*image, engineImage);
        } else {
            cameraTexture = driver->addTexture("camera_texture", engineImage);
            cameraNode->getMaterial(0).setTexture(0, cameraTexture);
        }
        driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, mipMaps);
        chooseCameraShader(format);
        applyCameraParameters(static_cast<int>(driver->getCurrentRenderTargetSize().Width));
    }
    cameraNode->setImageFlip(image->isOriginUpperLeft() ? CameraSceneNode::FLIP_VERTICAL : 0);
    // Releases either the image from toEngineImage or the luma image that uploadYUVCameraImage put
    // in its place.
    engineImage->drop();
}

void EngineRenderer::setCameraDownsample(int factor)
{
    // Zero and negative factors become 1, so a division by the factor stays defined.
    cameraDownsample = factor < 1 ? 1 : factor;
}

}  // namespace trelvo
