/*
 * Stores the settings that renderers have in common and answers the getters for them; nothing is
 * drawn here. The two colours are read and written under colorMutex, while the other settings are
 * plain members without a lock. CarriedRendererSettings moves the settings between renderers:
 * readFrom collects them through the public getters, and applyTo replays them through the setters
 * of the target. Because it uses only the IRenderer interface, the two renderers may be of
 * different classes. The stereo switch and the camera downsample are not in the snapshot, so the
 * caller of applyTo passes them in.
 */
#include "Rendering/Renderer/RendererBase.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"

namespace trelvo {

namespace {

// Layout is 0xAARRGGBB: (255, 128, 0, 255) becomes 0xFFFF8000. Channels are masked, not clamped,
// so 256 turns into 0 and -1 into 255.
uint32_t packARGB(int red, int green, int blue, int alpha)
{
    // The cast comes before the shift because an alpha of 128 or more, shifted by 24, does not fit
    // a signed int.
    return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (static_cast<uint32_t>(red & 0xFF) << 16) |
           (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
}

}  // namespace

// Both colours start at 0, which in packARGB's layout is black with alpha 0. The cameras get their
// defaults in the body, so the getters and a settings snapshot have defined cameras before any
// setter has run.
RendererBase::RendererBase(int screenRotation, ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate)
    : IRenderer(sdk, sdkPrivate),
      nearLimit(50.0f),
      farLimit(30000.0f),
      screenRotation(screenRotation),
      colorMutex(false),
      clearColor(0),
      seeThroughColor(0),
      stereoRendering(false),
      stereoMask(12),
      cameraDownsample(1),
      advancedRendering(false),
      constantBlur(false),
      depthOfField(0.05f, 0.6f, 0.2f),
      motionBlurIntensity(1.0f),
      constantBlurIntensity(1.0f)
{
    monoCamera.setDefault();
    leftCamera.setDefault();
    rightCamera.setDefault();
}

RendererBase::~RendererBase()
{
}

MobileCamera RendererBase::getRenderingCamera()
{
    return monoCamera;
}

void RendererBase::setStereoLeftCamera(const MobileCamera& camera)
{
    leftCamera = camera;
}

void RendererBase::setStereoRightCamera(const MobileCamera& camera)
{
    rightCamera = camera;
}

MobileCamera RendererBase::getStereoLeftCamera()
{
    return leftCamera;
}

MobileCamera RendererBase::getStereoRightCamera()
{
    return rightCamera;
}

// Both limits must be above zero and must differ: (0, 1000) and (50, 50) are refused. A refused
// pair changes neither member, so the previous limits stay in force together. The result tells the
// caller whether the pair was taken; setClippingPlaneLimits drops it, and there a refusal shows
// only in the log.
bool RendererBase::storeClippingPlaneLimits(float nearValue, float farValue)
{
    if (nearValue <= 0.0f || farValue <= 0.0f || farValue == nearValue) {
        logError("Invalid clipping plane limits: %f, %f", nearValue, farValue);
        return false;
    }
    nearLimit = nearValue;
    farLimit = farValue;
    return true;
}

void RendererBase::setClippingPlaneLimits(float nearValue, float farValue)
{
    storeClippingPlaneLimits(nearValue, farValue);
}

void RendererBase::getClippingPlaneLimits(float& nearValue, float& farValue)
{
    nearValue = nearLimit;
    farValue = farLimit;
}

// Leaves seeThroughColor alone, which is what lets restoreClearColor undo this call.
void RendererBase::setClearColor(int red, int green, int blue, int alpha)
{
    colorMutex.lock();
    clearColor = packARGB(red, green, blue, alpha);
    colorMutex.unlock();
}

uint32_t RendererBase::getClearColor()
{
    colorMutex.lock();
    // Copied while locked, so the mutex can be released before returning.
    const uint32_t color = clearColor;
    colorMutex.unlock();
    return color;
}

// Goes back to the last see-through colour, not to the previous clear colour. After
// setSeeThroughColor(0, 0, 0, 0) and setClearColor(255, 0, 0, 255), this takes clearColor from
// 0xFFFF0000 to 0.
void RendererBase::restoreClearColor()
{
    colorMutex.lock();
    clearColor = seeThroughColor;
    colorMutex.unlock();
}

// Sets both colours under a single lock, so no other colour setter can slip in between. Any clear
// colour set earlier is overwritten.
void RendererBase::setSeeThroughColor(int red, int green, int blue, int alpha)
{
    colorMutex.lock();
    seeThroughColor = packARGB(red, green, blue, alpha);
    clearColor = seeThroughColor;
    colorMutex.unlock();
}

uint32_t RendererBase::getSeeThroughColor()
{
    colorMutex.lock();
    const uint32_t color = seeThroughColor;
    colorMutex.unlock();
    return color;
}

Path RendererBase::getEnvironmentMapPath()
{
    return environmentMapPath;
}

// Checks that the path exists and records it; the file is not opened here. On failure the path
// recorded earlier stays.
bool RendererBase::loadEnvironmentMap(const Path& path, int)
{
    if (!common::pathExists(path)) {
        logError("Environment map path does not exist: %s", path.asStringForLogging());
        return false;
    }
    environmentMapPath = path;
    return true;
}

void RendererBase::setAdvancedRenderingFeatures(bool enable)
{
    advancedRendering = enable;
}

bool RendererBase::isAdvancedRenderingEnabled()
{
    return advancedRendering;
}

void RendererBase::setDepthOfFieldParameters(float a, float b, float c)
{
    depthOfField = Vector3d(a, b, c);
}

Vector3d RendererBase::getDepthOfFieldParameters()
{
    return depthOfField;
}

void RendererBase::setMotionBlurIntensity(float intensity)
{
    motionBlurIntensity = intensity;
}

float RendererBase::getMotionBlurIntensity()
{
    return motionBlurIntensity;
}

void RendererBase::setConstantBlur(bool enable)
{
    constantBlur = enable;
}

bool RendererBase::isConstantBlurEnabled()
{
    return constantBlur;
}

void RendererBase::setConstantBlurIntensity(float intensity)
{
    constantBlurIntensity = intensity;
}

float RendererBase::getConstantBlurIntensity()
{
    return constantBlurIntensity;
}

void RendererBase::setStereoRendering(bool enable)
{
    stereoRendering = enable;
}

void RendererBase::setStereoRenderingMask(int mask)
{
    stereoMask = mask;
}

int RendererBase::getStereoRenderingMask()
{
    return stereoMask;
}

// One call can set several cameras: mono and left together leave the right one as it was. Unknown
// bits are ignored as long as one known bit is set; with none, a warning is logged and nothing
// changes.
void RendererBase::setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation,
                                         unsigned int cameraTypes)
{
    if (!(cameraTypes & (ECT_RENDERING_MONO | ECT_RENDERING_STEREO_LEFT | ECT_RENDERING_STEREO_RIGHT))) {
        logWarning("setHandEyeCalibration: Invalid camera type (%u)", cameraTypes);
        return;
    }
    MobileCamera* cameras[3] = {&monoCamera, &leftCamera, &rightCamera};
    // Must stay in the same order as cameras, since the loop pairs the two arrays by index.
    const unsigned int bits[3] = {ECT_RENDERING_MONO, ECT_RENDERING_STEREO_LEFT, ECT_RENDERING_STEREO_RIGHT};
    for (int i = 0; i < 3; ++i) {
        if (cameraTypes & bits[i]) {
            cameras[i]->setTranslation(translation);
            cameras[i]->setRotation(rotation);
        }
    }
}

// Reads one camera, so cameraType is compared as a whole value and not bit by bit as in the
// setter. Either output pointer may be null when that part is not wanted; on an invalid type
// neither output is written.
void RendererBase::getHandEyeCalibration(Vector3d* translation, Rotation* rotation, int cameraType)
{
    MobileCamera* camera = nullptr;
    if (cameraType == ECT_RENDERING_MONO)
        camera = &monoCamera;
    else if (cameraType == ECT_RENDERING_STEREO_LEFT)
        camera = &leftCamera;
    else if (cameraType == ECT_RENDERING_STEREO_RIGHT)
        camera = &rightCamera;
    if (!camera) {
        logError("getHandEyeCalibration: Invalid camera type (%d)", cameraType);
        return;
    }
    if (translation)
        *translation = camera->getTranslation();
    if (rotation)
        *rotation = camera->getRotation();
}

// The clipping plane limits are not collected. The hand-eye calibration has no field of its own
// because it is stored in the three cameras.
CarriedRendererSettings CarriedRendererSettings::readFrom(IRenderer& renderer)
{
    CarriedRendererSettings settings;
    settings.monoCamera = renderer.getRenderingCamera();
    settings.leftCamera = renderer.getStereoLeftCamera();
    settings.rightCamera = renderer.getStereoRightCamera();
    settings.stereoMask = renderer.getStereoRenderingMask();
    settings.clearColor = renderer.getClearColor();
    settings.seeThroughColor = renderer.getSeeThroughColor();
    settings.advancedRendering = renderer.isAdvancedRenderingEnabled();
    settings.depthOfField = renderer.getDepthOfFieldParameters();
    settings.motionBlurIntensity = renderer.getMotionBlurIntensity();
    settings.constantBlur = renderer.isConstantBlurEnabled();
    settings.constantBlurIntensity = renderer.getConstantBlurIntensity();
    settings.environmentMapPath = renderer.getEnvironmentMapPath();
    return settings;
}

void CarriedRendererSettings::applyTo(IRenderer& renderer, bool stereoRendering, int cameraDownsample) const
{
    // Undoes packARGB one channel at a time: for 0x80FF4020, shift 16 gives 255, 8 gives 64, 0
    // gives 32 and 24 gives 128. The target thus receives the same channel values the source had
    // packed.
    auto channel = [](uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); };
    renderer.setRenderingCamera(monoCamera);
    renderer.setStereoLeftCamera(leftCamera);
    renderer.setStereoRightCamera(rightCamera);
    renderer.setStereoRenderingMask(stereoMask);
    // The see-through colour also sets the fill colour: the clear colour comes after it.
    renderer.setSeeThroughColor(channel(seeThroughColor, 16), channel(seeThroughColor, 8),
                                channel(seeThroughColor, 0), channel(seeThroughColor, 24));
    renderer.setClearColor(channel(clearColor, 16), channel(clearColor, 8), channel(clearColor, 0),
                           channel(clearColor, 24));
    renderer.setStereoRendering(stereoRendering);
    renderer.setCameraDownsample(cameraDownsample);
    // With an empty path the target keeps whatever map it has. The result of loading is not
    // checked, so the settings below are applied even if the file has gone since the snapshot.
    if (!environmentMapPath.empty())
        renderer.loadEnvironmentMap(environmentMapPath, 0);
    renderer.setAdvancedRenderingFeatures(advancedRendering);
    renderer.setDepthOfFieldParameters(depthOfField.x, depthOfField.y, depthOfField.z);
    renderer.setMotionBlurIntensity(motionBlurIntensity);
    renderer.setConstantBlur(constantBlur);
    renderer.setConstantBlurIntensity(constantBlurIntensity);
}

}  // namespace trelvo
