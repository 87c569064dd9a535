#ifndef TRELVO_ANDROID_UNITYMOVIETEXTUREGEOMETRY_H
#define TRELVO_ANDROID_UNITYMOVIETEXTUREGEOMETRY_H

// The movie geometry the Android null renderer hands out while Unity draws
// the scene: it owns a movie decoder and copies each presented frame into an
// OpenGL texture that Unity created. Operations that would need a scene node
// only log that they are not implemented.
//
// The target texture id is written on Unity's script thread and read on the
// rendering thread, the frame size the other way round: both are atomic.

#include <trelvo/IGeometry.h>
#include <trelvo/IMovieTextureCallback.h>

#include "Rendering/Media/MovieFrameSink.h"

#include <atomic>

namespace trelvo {

class IMovieTexture;
class NullRendererAndroid;

class UnityMovieTextureGeometry : public IGeometry, public IMovieFrameSink {
public:
    // No target texture.
    static constexpr int kNoTarget = -999999;

    explicit UnityMovieTextureGeometry(NullRendererAndroid* renderer);
    ~UnityMovieTextureGeometry() override;

    bool isBillboardModeEnabled() const override;
    void setBillboardModeEnabled(bool enable) override;
    bool isDynamicLightingEnabled() const override;
    void setDynamicLightingEnabled(bool enable) override;
    void setRelativeToScreen(int anchor, int flags = FLAG_NONE) override;
    int getRelativeToScreen() const override;
    bool isRelativeToScreen() const override;
    void setTranslation(const Vector3d& translation, bool concat = false) override;
    Vector3d getTranslation() const override;
    void setTranslationLLA(LLACoordinate llaCoorindate) override;
    LLACoordinate getTranslationLLA() const override;
    Vector3d getTranslationLLACartesian() const override;
    void setScale(const float scale, bool concat = false) override;
    void setScale(const Vector3d& scale, bool concat = false) override;
    Vector3d getScale() const override;
    void setRotation(const Rotation& rotation, bool concat = false) override;
    Rotation getRotation() const override;
    void setParentGeometry(IGeometry* parent) override;
    IGeometry* getParentGeometry() const override;
    stlcompat::String getShaderMaterial() const override;
    bool setShaderMaterial(const stlcompat::String& shaderMaterialName) override;
    void setShaderMaterialOnSetConstantsCallback(IShaderMaterialOnSetConstantsCallback* callback) override;
    void unsetShaderMaterial() override;
    bool getIsRendered() const override;
    bool isVisible() const override;
    void onApplicationPause() override;
    void onApplicationResume() override;
    void setVisible(bool visible) override;
    void setRenderOption(ERENDER_OPTION option, int value) override;
    int getRenderOption(ERENDER_OPTION option) const override;
    unsigned int getTriangleCount() const override;
    void setRenderOrder(int level, bool disableDepth = false, bool clearDepth = false) override;
    int getRenderOrder() const override;
    void setOcclusionMode(bool occlude) override;
    bool isOccluded() const override;
    void setTransparency(float transparency) override;
    float getTransparency() const override;
    void setFadeInTime(float duration) override;
    float getFadeInTime() const override;
    void startAnimation(const stlcompat::String& animationName = "", bool loop = false) override;
    void startAnimationRange(unsigned int startFrame, unsigned int stopFrame, bool loop = false) override;
    void stopAnimation() override;
    void setAnimationSpeed(float fps) override;
    void pauseAnimation() override;
    stlcompat::Vector<stlcompat::String> getAnimationNames(EANIMATION_TYPE animType = EAT_ALL) const override;
    bool setCustomAnimation(const stlcompat::String& name, const CustomAnimation& animation) override;
    CustomAnimation getCustomAnimation(const stlcompat::String& name) const override;
    bool removeCustomAnimation(const stlcompat::String& name) override;
    void setCurrentFrame(float frameNr, EANIMATION_TYPE animType = EAT_MODEL_ONLY) override;
    float getCurrentFrame(EANIMATION_TYPE animType = EAT_MODEL_ONLY) const override;
    BoundingBox getBoundingBox(bool inObjectCoordinates = true) const override;
    BoundingBox getBoundingBox2D() override;
    void setCoordinateSystemID(int coordinateSystemID) override;
    int getCoordinateSystemID() const override;
    void setName(const stlcompat::String& name) override;
    stlcompat::String getName() const override;
    EGEOMETRY_TYPE getType() const override;
    void setLLALimitsEnabled(bool enabled) override;
    void setPickingEnabled(bool enabled) override;
    bool isPickingEnabled() const override;
    // Only records the image's size (the blank picture a movie sends while
    // it opens); uploads nothing.
    bool setTexture(const stlcompat::String& textureName, const ImageStruct& image, bool updateable) override;
    bool setTexture(const Path& texturePath) override;
    bool setTexture(const stlcompat::String& texturePath) override;
    // Replaces the decoder; the first frame is presented and the movie stands
    // stopped at its start. False (without a decoder) when the movie cannot
    // be opened.
    bool setMovieTexture(const Path& moviePath, bool transparent = false) override;
    bool setMovieTexture(const stlcompat::String& moviePath, bool transparent = false) override;
    void removeMovieTexture() override;
    void stopMovieTexture() override;
    void startMovieTexture(bool loop = false) override;
    void pauseMovieTexture() override;
    MovieTextureStatus getMovieTextureStatus() override;
    bool getRadarVisibility() const override;
    void setRadarVisibility(bool visible) override;
    EDEBUG_VISIBILITY getDebugDataVisibility() const override;
    void setDebugDataVisibility(EDEBUG_VISIBILITY debugVisibilityFlags) override;
    bool getSelectionBoxVisibility() const override;
    void setSelectionBoxVisibility(bool visible) override;
    bool isHardwareSkinning() const override;
    bool setHardwareSkinning(bool hardwareSkinning) override;

    // Size of the last texture image or frame seen.
    int getMovieTextureHeight();
    // The decoder's display aspect; 0 without a decoder.
    float getMovieTextureDisplayAspect();
    int getMovieTextureWidth();
    void setMovieTextureCallback(IMovieTextureCallback* callback);
    // The OpenGL texture name that receives the frames.
    void setMovieTextureTargetTextureID(int textureID);
    // One playback step of the decoder (on the rendering thread).
    void updateMovieTexture();
    // Copies the frame into the target texture, when one is set.
    void uploadMovieFrame(const graphics::Image& frame) override;

    IMovieTexture* getMovie() const { return movie; }
    bool isStorageAllocated() const { return storageAllocated; }

private:
    IMovieTexture* movie = nullptr;
    IMovieTextureCallback* callback = nullptr;
    NullRendererAndroid* renderer;
    std::atomic<int> targetTextureId{kNoTarget};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    bool storageAllocated = false;
};

}  // namespace trelvo

#endif
