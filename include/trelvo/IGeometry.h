#ifndef TRELVO_IGEOMETRY_H
#define TRELVO_IGEOMETRY_H

// One piece of content drawn over the camera image: a model, an image
// billboard, a plane or the radar. Positions and rotations are in the SDK's
// right-handed frame of the geometry's coordinate system.

#include <trelvo/Config.h>
#include <trelvo/GeometryTypes.h>
#include <trelvo/IShaderMaterialOnSetConstantsCallback.h>
#include <trelvo/Path.h>
#include <trelvo/Rotation.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

/// A model, image, movie, plane or billboard drawn on a coordinate system. Made by the
/// ITrelvoSDK::createGeometry... operations and owned by the SDK: release it with ITrelvoSDK::unloadGeometry,
/// never delete it. Call its operations on the rendering thread (setTexture with an image also from other
/// threads). Lengths are millimetres of the coordinate system.
class TRELVO_API IGeometry {
public:
    /// Screen anchors of setRelativeToScreen (bits).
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
    /// Flags of setRelativeToScreen (bits).
    enum {
        FLAG_NONE = 0,
        FLAG_IGNORE_ROTATION = 1,
        FLAG_IGNORE_ANIMATIONS = 2,
        FLAG_MATCH_DISPLAY = 4,
        FLAG_AUTOSCALE = 8
    };

    virtual ~IGeometry();

    /// Whether the geometry always faces the camera.
    virtual bool isBillboardModeEnabled() const = 0;
    /// Makes the geometry always face the camera (true) or keep its rotation.
    virtual void setBillboardModeEnabled(bool enable) = 0;
    /// Whether the scene lights shade the geometry.
    virtual bool isDynamicLightingEnabled() const = 0;
    /// Lets the scene lights shade the geometry (true) or draws it unlit.
    virtual void setDynamicLightingEnabled(bool enable) = 0;
    /// Pins the geometry to the screen instead of a coordinate system: anchor is a set of ANCHOR_* bits
    /// (ANCHOR_NONE undoes it), flags FLAG_* bits.
    virtual void setRelativeToScreen(int anchor, int flags = FLAG_NONE) = 0;
    /// The ANCHOR_* bits of setRelativeToScreen (0: not pinned).
    virtual int getRelativeToScreen() const = 0;
    /// Whether the geometry is pinned to the screen.
    virtual bool isRelativeToScreen() const = 0;
    /// Position of the geometry's origin in its coordinate system, millimetres; with concat added to the
    /// current one.
    virtual void setTranslation(const Vector3d& translation, bool concat = false) = 0;
    /// The position set by setTranslation, millimetres.
    virtual Vector3d getTranslation() const = 0;
    /// Anchors the geometry at a geographic position (degrees, altitude in metres); it is then placed
    /// relative to the device's location.
    virtual void setTranslationLLA(LLACoordinate llaCoorindate) = 0;
    /// The geographic anchor (a null coordinate when none is set).
    virtual LLACoordinate getTranslationLLA() const = 0;
    /// The offset of the geographic anchor from the device, millimetres.
    virtual Vector3d getTranslationLLACartesian() const = 0;
    /// Uniform scale factor; with concat multiplied with the current scale.
    virtual void setScale(const float scale, bool concat = false) = 0;
    /// Scale factors per axis; with concat multiplied with the current scale.
    virtual void setScale(const Vector3d& scale, bool concat = false) = 0;
    /// The scale factors per axis.
    virtual Vector3d getScale() const = 0;
    /// Rotation of the geometry in its coordinate system; with concat applied after the current one.
    virtual void setRotation(const Rotation& rotation, bool concat = false) = 0;
    /// The geometry's rotation.
    virtual Rotation getRotation() const = 0;
    /// Makes the geometry move with parent (its pose is then relative to the parent); null detaches it. The
    /// parent is not owned.
    virtual void setParentGeometry(IGeometry* parent) = 0;
    /// The parent geometry, or null.
    virtual IGeometry* getParentGeometry() const = 0;
    /// The name of the custom shader material in use, "" without one.
    virtual stlcompat::String getShaderMaterial() const = 0;
    /// Draws the geometry with a shader material loaded by ITrelvoSDK::loadShaderMaterials; false for an
    /// unknown name.
    virtual bool setShaderMaterial(const stlcompat::String& shaderMaterialName) = 0;
    /// The callback that sets the material's uniforms each time the geometry is drawn; not owned, must
    /// outlive its registration; null removes it.
    virtual void setShaderMaterialOnSetConstantsCallback(IShaderMaterialOnSetConstantsCallback* callback) = 0;
    /// Goes back to the geometry's own materials.
    virtual void unsetShaderMaterial() = 0;
    /// Whether the geometry was drawn in the last frame (visible and inside the view).
    virtual bool getIsRendered() const = 0;
    /// Whether the geometry is switched visible (setVisible).
    virtual bool isVisible() const = 0;
    /// Called by the SDK when the application pauses; the default does nothing.
    virtual void onApplicationPause() {}
    /// Called by the SDK when the application resumes; the default does nothing.
    virtual void onApplicationResume() {}
    /// Shows or hides the geometry.
    virtual void setVisible(bool visible) = 0;
    /// Sets one drawing option (ERENDER_OPTION) to value.
    virtual void setRenderOption(ERENDER_OPTION option, int value) = 0;
    /// The value of one drawing option.
    virtual int getRenderOption(ERENDER_OPTION option) const = 0;
    /// The number of triangles of the geometry's meshes.
    virtual unsigned int getTriangleCount() const = 0;
    /// Draw order: higher levels are drawn later; disableDepth stops the geometry from writing depth,
    /// clearDepth clears the depth buffer before the first geometry of this level.
    virtual void setRenderOrder(int level, bool disableDepth = false, bool clearDepth = false) = 0;
    /// The draw-order level.
    virtual int getRenderOrder() const = 0;
    /// Makes the geometry an occluder that hides what lies behind it without being drawn itself (where
    /// supported).
    virtual void setOcclusionMode(bool occlude) = 0;
    /// Whether the geometry is an occluder.
    virtual bool isOccluded() const = 0;
    /// Transparency from 0 (opaque) to 1 (invisible), clamped; with a fade-in time set, the geometry fades to
    /// it.
    virtual void setTransparency(float transparency) = 0;
    /// The current transparency, 0 to 1.
    virtual float getTransparency() const = 0;
    /// Seconds the geometry takes to fade in when its coordinate system is found; 0 or less: no fade.
    virtual void setFadeInTime(float duration) = 0;
    /// The fade-in time, seconds.
    virtual float getFadeInTime() const = 0;
    /// Plays the model's animation of that name (empty: the first one), once or in a loop.
    virtual void startAnimation(const stlcompat::String& animationName = "", bool loop = false) = 0;
    /// Plays the model's frames startFrame to stopFrame, once or in a loop.
    virtual void startAnimationRange(unsigned int startFrame, unsigned int stopFrame, bool loop = false) = 0;
    /// Stops the animation.
    virtual void stopAnimation() = 0;
    /// Animation speed, frames per second.
    virtual void setAnimationSpeed(float fps) = 0;
    /// Pauses the animation at its current frame.
    virtual void pauseAnimation() = 0;
    /// The names of the geometry's animations of that kind.
    virtual stlcompat::Vector<stlcompat::String> getAnimationNames(EANIMATION_TYPE animType = EAT_ALL) const = 0;
    /// Adds or replaces a key-frame animation of that name; false when it cannot be used.
    virtual bool setCustomAnimation(const stlcompat::String& name, const CustomAnimation& animation) = 0;
    /// The custom animation of that name (empty when there is none).
    virtual CustomAnimation getCustomAnimation(const stlcompat::String& name) const = 0;
    /// Removes the custom animation of that name; false when there is none.
    virtual bool removeCustomAnimation(const stlcompat::String& name) = 0;
    /// Jumps to an animation frame.
    virtual void setCurrentFrame(float frameNr, EANIMATION_TYPE animType = EAT_MODEL_ONLY) = 0;
    /// The current animation frame.
    virtual float getCurrentFrame(EANIMATION_TYPE animType = EAT_MODEL_ONLY) const = 0;
    /// The geometry's bounding box, in its own (object) coordinates or, with false, in its coordinate system;
    /// millimetres.
    virtual BoundingBox getBoundingBox(bool inObjectCoordinates = true) const = 0;
    /// The geometry's box in the viewport after the last frame.
    virtual BoundingBox getBoundingBox2D() = 0;
    /// Puts the geometry on a coordinate system (ids from 1; 0: none, not drawn).
    virtual void setCoordinateSystemID(int coordinateSystemID) = 0;
    /// The geometry's coordinate system.
    virtual int getCoordinateSystemID() const = 0;
    /// A name of the application's choice.
    virtual void setName(const stlcompat::String& name) = 0;
    /// The geometry's name.
    virtual stlcompat::String getName() const = 0;
    /// What kind of geometry it is (EGEOMETRY_TYPE).
    virtual EGEOMETRY_TYPE getType() const = 0;
    /// Whether the SDK's distance limits for location-anchored geometries apply to this one.
    virtual void setLLALimitsEnabled(bool enabled) = 0;
    /// Whether the picking operations can find the geometry.
    virtual void setPickingEnabled(bool enabled) = 0;
    /// Whether picking finds the geometry.
    virtual bool isPickingEnabled() const = 0;
    /// Replaces the geometry's texture by the image's pixels, named textureName;
    /// updateable keeps the texture ready for frequent replacement. The pixels
    /// are copied; the caller keeps its buffer. Safe from any thread: off the
    /// renderer's thread the image is copied and shown from the next frame on.
    virtual bool setTexture(const stlcompat::String& textureName, const ImageStruct& image, bool updateable) = 0;
    /// Replaces the geometry's texture by an image file; false when it cannot be loaded.
    virtual bool setTexture(const Path& texturePath) = 0;
    /// As above with the file name as text.
    virtual bool setTexture(const stlcompat::String& texturePath) = 0;
    /// Plays a movie file as the geometry's texture (with sound); transparent: the movie carries its alpha
    /// beside its colour. False when it cannot be opened.
    virtual bool setMovieTexture(const Path& moviePath, bool transparent = false) = 0;
    /// As above with the file name as text.
    virtual bool setMovieTexture(const stlcompat::String& moviePath, bool transparent = false) = 0;
    /// Stops and removes the movie texture.
    virtual void removeMovieTexture() = 0;
    /// Stops the movie and rewinds it.
    virtual void stopMovieTexture() = 0;
    /// Starts the movie, once or in a loop.
    virtual void startMovieTexture(bool loop = false) = 0;
    /// Pauses the movie.
    virtual void pauseMovieTexture() = 0;
    /// The movie's state, position and length.
    virtual MovieTextureStatus getMovieTextureStatus() = 0;
    /// Whether the geometry shows on the radar.
    virtual bool getRadarVisibility() const = 0;
    /// Shows the geometry on the radar or not.
    virtual void setRadarVisibility(bool visible) = 0;
    /// The debug drawings shown for the geometry (EDEBUG_VISIBILITY bits).
    virtual EDEBUG_VISIBILITY getDebugDataVisibility() const = 0;
    /// Shows debug drawings of the geometry (EDEBUG_VISIBILITY bits).
    virtual void setDebugDataVisibility(EDEBUG_VISIBILITY debugVisibilityFlags) = 0;
    /// Whether the selection box is shown.
    virtual bool getSelectionBoxVisibility() const = 0;
    /// Shows a box around the geometry.
    virtual void setSelectionBoxVisibility(bool visible) = 0;
    /// Whether a skinned model is animated on the GPU.
    virtual bool isHardwareSkinning() const = 0;
    /// Animates a skinned model on the GPU (true) or the CPU; false when that is not possible.
    virtual bool setHardwareSkinning(bool hardwareSkinning) = 0;
};

}  // namespace trelvo

#endif
