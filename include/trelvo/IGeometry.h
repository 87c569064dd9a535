#ifndef TRELVO_IGEOMETRY_H
#define TRELVO_IGEOMETRY_H

// One piece of content drawn over the camera image: a model, an image
// billboard, a plane or the radar. Positions and rotations are in the SDK's
// right-handed frame of the geometry's coordinate system.

#include <trelvo/Config.h>
#include <trelvo/GeometryTypes.h>
#include <trelvo/Path.h>
#include <trelvo/Rotation.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

class IShaderMaterialOnSetConstantsCallback;

class TRELVO_API IGeometry {
public:
    // Screen anchors of setRelativeToScreen (bits).
    enum {
        ANCHOR_NONE = 0,
        ANCHOR_LEFT = 1,
        ANCHOR_RIGHT = 2,
        ANCHOR_BOTTOM = 4,
        ANCHOR_TOP = 8,
        ANCHOR_CENTER_H = 16,
        ANCHOR_CENTER_V = 32,
        ANCHOR_TL = 9,
        ANCHOR_TC = 24,
        ANCHOR_TR = 10,
        ANCHOR_CL = 33,
        ANCHOR_CC = 48,
        ANCHOR_CR = 34,
        ANCHOR_BL = 5,
        ANCHOR_BC = 20,
        ANCHOR_BR = 6
    };
    // Flags of setRelativeToScreen (bits).
    enum {
        FLAG_NONE = 0,
        FLAG_IGNORE_ROTATION = 1,
        FLAG_IGNORE_ANIMATIONS = 2,
        FLAG_MATCH_DISPLAY = 4,
        FLAG_AUTOSCALE = 8
    };

    virtual ~IGeometry();

    virtual bool isBillboardModeEnabled() const = 0;
    virtual void setBillboardModeEnabled(bool enable) = 0;
    virtual bool isDynamicLightingEnabled() const = 0;
    virtual void setDynamicLightingEnabled(bool enable) = 0;
    virtual void setRelativeToScreen(int anchor, int flags = FLAG_NONE) = 0;
    virtual int getRelativeToScreen() const = 0;
    virtual bool isRelativeToScreen() const = 0;
    virtual void setTranslation(const Vector3d& translation, bool concat = false) = 0;
    virtual Vector3d getTranslation() const = 0;
    virtual void setTranslationLLA(LLACoordinate llaCoorindate) = 0;
    virtual LLACoordinate getTranslationLLA() const = 0;
    virtual Vector3d getTranslationLLACartesian() const = 0;
    virtual void setScale(const float scale, bool concat = false) = 0;
    virtual void setScale(const Vector3d& scale, bool concat = false) = 0;
    virtual Vector3d getScale() const = 0;
    virtual void setRotation(const Rotation& rotation, bool concat = false) = 0;
    virtual Rotation getRotation() const = 0;
    virtual void setParentGeometry(IGeometry* parent) = 0;
    virtual IGeometry* getParentGeometry() const = 0;
    virtual stlcompat::String getShaderMaterial() const = 0;
    virtual bool setShaderMaterial(const stlcompat::String& shaderMaterialName) = 0;
    virtual void setShaderMaterialOnSetConstantsCallback(IShaderMaterialOnSetConstantsCallback* callback) = 0;
    virtual void unsetShaderMaterial() = 0;
    virtual bool getIsRendered() const = 0;
    virtual bool isVisible() const = 0;
    virtual void onApplicationPause() {}
    virtual void onApplicationResume() {}
    virtual void setVisible(bool visible) = 0;
    virtual void setRenderOption(ERENDER_OPTION option, int value) = 0;
    virtual int getRenderOption(ERENDER_OPTION option) const = 0;
    virtual unsigned int getTriangleCount() const = 0;
    virtual void setRenderOrder(int level, bool disableDepth = false, bool clearDepth = false) = 0;
    virtual int getRenderOrder() const = 0;
    virtual void setOcclusionMode(bool occlude) = 0;
    virtual bool isOccluded() const = 0;
    virtual void setTransparency(float transparency) = 0;
    virtual float getTransparency() const = 0;
    virtual void setFadeInTime(float duration) = 0;
    virtual float getFadeInTime() const = 0;
    virtual void startAnimation(const stlcompat::String& animationName = "", bool loop = false) = 0;
    virtual void startAnimationRange(unsigned int startFrame, unsigned int stopFrame, bool loop = false) = 0;
    virtual void stopAnimation() = 0;
    virtual void setAnimationSpeed(float fps) = 0;
    virtual void pauseAnimation() = 0;
    virtual stlcompat::Vector<stlcompat::String> getAnimationNames(EANIMATION_TYPE animType = EAT_ALL) const = 0;
    virtual bool setCustomAnimation(const stlcompat::String& name, const CustomAnimation& animation) = 0;
    virtual CustomAnimation getCustomAnimation(const stlcompat::String& name) const = 0;
    virtual bool removeCustomAnimation(const stlcompat::String& name) = 0;
    virtual void setCurrentFrame(float frameNr, EANIMATION_TYPE animType = EAT_MODEL_ONLY) = 0;
    virtual float getCurrentFrame(EANIMATION_TYPE animType = EAT_MODEL_ONLY) const = 0;
    virtual BoundingBox getBoundingBox(bool inObjectCoordinates = true) const = 0;
    virtual BoundingBox getBoundingBox2D() = 0;
    virtual void setCoordinateSystemID(int coordinateSystemID) = 0;
    virtual int getCoordinateSystemID() const = 0;
    virtual void setName(const stlcompat::String& name) = 0;
    virtual stlcompat::String getName() const = 0;
    virtual EGEOMETRY_TYPE getType() const = 0;
    virtual void setLLALimitsEnabled(bool enabled) = 0;
    virtual void setPickingEnabled(bool enabled) = 0;
    virtual bool isPickingEnabled() const = 0;
    // Safe from any thread: off the renderer's thread the image is copied and
    // shown from the next frame on.
    virtual bool setTexture(const stlcompat::String& textureName, const ImageStruct& image, bool updateable) = 0;
    virtual bool setTexture(const Path& texturePath) = 0;
    virtual bool setTexture(const stlcompat::String& texturePath) = 0;
    virtual bool setMovieTexture(const Path& moviePath, bool transparent = false) = 0;
    virtual bool setMovieTexture(const stlcompat::String& moviePath, bool transparent = false) = 0;
    virtual void removeMovieTexture() = 0;
    virtual void stopMovieTexture() = 0;
    virtual void startMovieTexture(bool loop = false) = 0;
    virtual void pauseMovieTexture() = 0;
    virtual MovieTextureStatus getMovieTextureStatus() = 0;
    virtual bool getRadarVisibility() const = 0;
    virtual void setRadarVisibility(bool visible) = 0;
    virtual EDEBUG_VISIBILITY getDebugDataVisibility() const = 0;
    virtual void setDebugDataVisibility(EDEBUG_VISIBILITY debugVisibilityFlags) = 0;
    virtual bool getSelectionBoxVisibility() const = 0;
    virtual void setSelectionBoxVisibility(bool visible) = 0;
    virtual bool isHardwareSkinning() const = 0;
    virtual bool setHardwareSkinning(bool hardwareSkinning) = 0;
};

}  // namespace trelvo

#endif
