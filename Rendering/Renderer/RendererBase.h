#ifndef TRELVO_RENDERING_RENDERERBASE_H
#define TRELVO_RENDERING_RENDERERBASE_H

// The state both renderers keep and the accessors that only store and return
// it: cameras, clipping planes, colours, stereo, environment map and the
// post-processing settings. A renderer overrides an accessor where it does
// more than store.

#include "Rendering/Renderer/IRenderer.h"

#include "Common/System/Mutex.h"

namespace trelvo {

class RendererBase : public IRenderer {
public:
    RendererBase(int screenRotation, ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate);
    ~RendererBase() override;

    MobileCamera getRenderingCamera() override;
    void setStereoLeftCamera(const MobileCamera& camera) override;
    void setStereoRightCamera(const MobileCamera& camera) override;
    MobileCamera getStereoLeftCamera() override;
    MobileCamera getStereoRightCamera() override;
    void setClippingPlaneLimits(float nearLimit, float farLimit) override;
    void getClippingPlaneLimits(float& nearLimit, float& farLimit) override;
    void setClearColor(int red, int green, int blue, int alpha) override;
    uint32_t getClearColor() override;
    void restoreClearColor() override;
    void setSeeThroughColor(int red, int green, int blue, int alpha) override;
    uint32_t getSeeThroughColor() override;
    Path getEnvironmentMapPath() override;
    bool loadEnvironmentMap(const Path& path, int kind) override;
    void setAdvancedRenderingFeatures(bool enable) override;
    bool isAdvancedRenderingEnabled() override;
    void setDepthOfFieldParameters(float a, float b, float c) override;
    Vector3d getDepthOfFieldParameters() override;
    void setMotionBlurIntensity(float intensity) override;
    float getMotionBlurIntensity() override;
    void setConstantBlur(bool enable) override;
    bool isConstantBlurEnabled() override;
    void setConstantBlurIntensity(float intensity) override;
    float getConstantBlurIntensity() override;
    void setStereoRendering(bool enable) override;
    void setStereoRenderingMask(int mask) override;
    int getStereoRenderingMask() override;
    void setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation,
                               unsigned int cameraTypes) override;
    void getHandEyeCalibration(Vector3d* translation, Rotation* rotation, int cameraType) override;

    bool isStereoRenderingEnabled() const { return stereoRendering; }
    int getCameraDownsample() const { return cameraDownsample; }

protected:
    // False (and an error logged) for limits that are not positive or are equal.
    bool storeClippingPlaneLimits(float nearValue, float farValue);

    float nearLimit;
    float farLimit;
    int screenRotation;
    MobileCamera monoCamera;
    MobileCamera leftCamera;
    MobileCamera rightCamera;
    Path environmentMapPath;
    common::Mutex colorMutex;
    // Packed ARGB.
    uint32_t clearColor;
    uint32_t seeThroughColor;
    bool stereoRendering;
    int stereoMask;
    int cameraDownsample;
    bool advancedRendering;
    bool constantBlur;
    Vector3d depthOfField;
    float motionBlurIntensity;
    float constantBlurIntensity;
};

// What the facade carries from one renderer to the next, read and written
// through the IRenderer accessors so that each renderer's own setters run.
struct CarriedRendererSettings {
    MobileCamera monoCamera;
    MobileCamera leftCamera;
    MobileCamera rightCamera;
    int stereoMask = 0;
    uint32_t clearColor = 0;
    uint32_t seeThroughColor = 0;
    bool advancedRendering = false;
    Vector3d depthOfField;
    float motionBlurIntensity = 0.0f;
    bool constantBlur = false;
    float constantBlurIntensity = 0.0f;
    Path environmentMapPath;

    static CarriedRendererSettings readFrom(IRenderer& renderer);
    // Stereo rendering and the camera downsample are the facade's own.
    void applyTo(IRenderer& renderer, bool stereoRendering, int cameraDownsample) const;
};

}  // namespace trelvo

#endif
