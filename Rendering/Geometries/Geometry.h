#ifndef TRELVO_RENDERING_GEOMETRY_H
#define TRELVO_RENDERING_GEOMETRY_H

// The geometry behind IGeometry: one engine scene node that the engine
// renderer draws. Positions and rotations cross this boundary in the SDK's
// right-handed frame; the engine frame mirrors x.

#include <trelvo/IGeometry.h>

#include "Rendering/Geometries/GeometryStorage.h"
#include "Rendering/Media/MovieFrameSink.h"

#include "Common/Types/VisualizationLines.h"
#include "Rendering/Shaders/ShaderChoiceMemo.h"

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vela {
namespace scene {
class IAnimationEndCallBack;
class IAnimatedMesh;
class ISceneNode;
}  // namespace scene
namespace video {
class ITexture;
}  // namespace video
}  // namespace vela

namespace trelvo {

class EngineRenderer;
class ICustomAnimationCallback;
class IMovieTexture;
class IMovieTextureCallback;
namespace graphics {
class Image;
}
class ICustomAnimationCallback;

// Node identifiers: bit 0 set marks a pickable node.
const int kPickableNodeID = 667;
const int kUnpickableNodeID = 666;

// SDK position <-> engine position (x mirrored).
vela::core::vector3df toEnginePosition(const Vector3d& v);
Vector3d fromEnginePosition(const vela::core::vector3df& v);
// SDK rotation <-> engine quaternion: (x, y, z, w) <-> (x, -y, -z, w).
vela::core::quaternion toEngineQuaternion(const Rotation& rotation);
Rotation fromEngineQuaternion(const vela::core::quaternion& q);
// Engine Euler angles (degrees) of an engine quaternion; the half-turn case
// (-0.5, -0.5, -0.5, 0.5) gives exactly (-90, -90, 0).
vela::core::vector3df engineEulerDegrees(const vela::core::quaternion& q);

class Geometry : public IGeometry, public IMovieFrameSink {
public:
    // Takes a reference on node and points the node back at this geometry.
    Geometry(EngineRenderer* renderer, vela::scene::ISceneNode* node);
    ~Geometry() override;

    // Unloaded geometries leave their storage to the next ones of their size.
    static void* operator new(std::size_t size) { return geometrystorage::allocate(size); }
    static void operator delete(void* block, std::size_t size) { geometrystorage::release(block, size); }

    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    bool isBillboardModeEnabled() const override { return billboardMode; }
    void setBillboardModeEnabled(bool enable) override;
    bool isDynamicLightingEnabled() const override;
    void setDynamicLightingEnabled(bool enable) override;
    void setRelativeToScreen(int anchor, int flags = FLAG_NONE) override;
    int getRelativeToScreen() const override { return screenAnchor; }
    bool isRelativeToScreen() const override { return coordinateSystemID == 0 || screenAnchor != 0; }
    void setTranslation(const Vector3d& translation, bool concat = false) override;
    Vector3d getTranslation() const override { return translation; }
    void setTranslationLLA(LLACoordinate llaCoorindate) override;
    LLACoordinate getTranslationLLA() const override { return llaCoordinate; }
    Vector3d getTranslationLLACartesian() const override { return llaCartesian; }
    void setScale(const float scale, bool concat = false) override;
    void setScale(const Vector3d& scale, bool concat = false) override;
    Vector3d getScale() const override;
    void setRotation(const Rotation& rotation, bool concat = false) override;
    Rotation getRotation() const override { return rotation; }
    void setParentGeometry(IGeometry* parent) override;
    IGeometry* getParentGeometry() const override { return parentGeometry; }
    stlcompat::String getShaderMaterial() const override;
    bool setShaderMaterial(const stlcompat::String& shaderMaterialName) override;
    void setShaderMaterialOnSetConstantsCallback(IShaderMaterialOnSetConstantsCallback* callback) override
    {
        shaderConstantsCallback = callback;
    }
    void unsetShaderMaterial() override;
    IShaderMaterialOnSetConstantsCallback* getShaderMaterialOnSetConstantsCallback() const
    {
        return shaderConstantsCallback;
    }
    bool getIsRendered() const override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    void setRenderOption(ERENDER_OPTION option, int value) override;
    int getRenderOption(ERENDER_OPTION option) const override;
    unsigned int getTriangleCount() const override;
    void setRenderOrder(int level, bool disableDepth = false, bool clearDepth = false) override;
    int getRenderOrder() const override;
    void setOcclusionMode(bool) override {}
    bool isOccluded() const override { return false; }
    void setTransparency(float transparency) override;
    float getTransparency() const override { return transparency; }
    void setFadeInTime(float duration) override;
    float getFadeInTime() const override { return fadeInTime; }
    void startAnimation(const stlcompat::String& animationName = "", bool loop = false) override;
    void startAnimationRange(unsigned int, unsigned int, bool = false) override {}  // models only
    void stopAnimation() override;
    void setAnimationSpeed(float) override {}  // models only
    void pauseAnimation() override;
    stlcompat::Vector<stlcompat::String> getAnimationNames(EANIMATION_TYPE animType = EAT_ALL) const override;
    bool setCustomAnimation(const stlcompat::String& name, const CustomAnimation& animation) override;
    CustomAnimation getCustomAnimation(const stlcompat::String& name) const override;
    bool removeCustomAnimation(const stlcompat::String& name) override;
    void setCurrentFrame(float frameNr, EANIMATION_TYPE animType = EAT_MODEL_ONLY) override;
    float getCurrentFrame(EANIMATION_TYPE animType = EAT_MODEL_ONLY) const override;
    BoundingBox getBoundingBox(bool inObjectCoordinates = true) const override;
    // The viewport box of the geometry's corners, recomputed.
    BoundingBox getBoundingBox2D() override;
    void setCoordinateSystemID(int id) override;
    int getCoordinateSystemID() const override { return coordinateSystemID; }
    void setName(const stlcompat::String& name) override;
    stlcompat::String getName() const override;
    EGEOMETRY_TYPE getType() const override { return EGEOMETRY_TYPE_GEOMETRY; }
    void setLLALimitsEnabled(bool enabled) override { llaLimitsEnabled = enabled; }
    void setPickingEnabled(bool enabled) override;
    bool isPickingEnabled() const override;
    bool setTexture(const stlcompat::String& textureName, const ImageStruct& image, bool updateable) override;
    bool setTexture(const Path& texturePath) override;
    bool setTexture(const stlcompat::String& texturePath) override;
    bool setMovieTexture(const Path& moviePath, bool transparent = false) override;
    bool setMovieTexture(const stlcompat::String& moviePath, bool transparent = false) override;
    void removeMovieTexture() override;
    void stopMovieTexture() override;
    void startMovieTexture(bool loop = false) override;
    void pauseMovieTexture() override;
    MovieTextureStatus getMovieTextureStatus() override;
    void onApplicationPause() override;
    void onApplicationResume() override;
    bool getRadarVisibility() const override;
    void setRadarVisibility(bool visible) override { radarVisibility = visible; }
    EDEBUG_VISIBILITY getDebugDataVisibility() const override;
    void setDebugDataVisibility(EDEBUG_VISIBILITY flags) override;
    bool getSelectionBoxVisibility() const override { return selectionBoxVisible; }
    void setSelectionBoxVisibility(bool visible) override;
    bool isHardwareSkinning() const override;
    bool setHardwareSkinning(bool hardwareSkinning) override;

    vela::scene::ISceneNode* getSceneNode() const { return node; }
    // What the renderer's texture-use index answered when it last counted the node.
    void setTextureUseTicket(uint32_t ticket) { textureUseTicket = ticket; }

    // Placement by location and on the screen (GeometryPlacement.cpp).
    // The offset from the device before the distance limits (translation
    // included), whatever coordinate system the geometry hangs on.
    virtual Vector3d getTranslationLLACartesianUnclamped() const { return llaCartesianUnclamped; }
    // The point under a viewport position on the plane z = translation.z of its coordinate system.
    virtual Vector3d get3DPositionFromViewportCoordinates(const Vector2d& viewport);
    virtual bool hasTranslationLLA() const { return hasLLA; }
    // Where the device stands in the frame of the geometry's coordinate
    // system (millimetres): (0, 0, 0) unless that system's origin lies
    // elsewhere, such as a location origin the device is measured from.
    void setLLADevicePosition(const Vector3d& position);
    // Places the geometry at its location as seen from the device at reference,
    // in its coordinate system; near and far in metres (0 for none) limit the
    // distance from the device.
    virtual void updateTranslationLLA(const LLACoordinate& reference, bool valid, int nearLimit, int farLimit);
    void resetTranslationLLA();
    // A one-time warning when a location-placed geometry at this distance (mm)
    // lies beyond the renderer's far plane.
    void warnIfBeyondFarPlane(float distance) const;
    // Anchored geometries: the "RTS" node's pixel scale and position at the screen edge.
    virtual void updateRelativeToScreen();

    // Animations (GeometryAnimation.cpp).
    int getCustomAnimationStartFrame() const { return customStartFrame; }
    int getCustomAnimationEndFrame() const { return customEndFrame; }
    float getCustomAnimationFrame() const { return customFrame; }
    // Kind 1: the model animation last started, kind 2: the custom one; "" otherwise.
    stlcompat::String getCurrentAnimationName(int kind) const;
    void clearCurrentAnimationName();
    virtual void setAnimationEndCallback(vela::scene::IAnimationEndCallBack* callback)
    {
        animationEndCallback = callback;
    }
    virtual void setCustomAnimationCallback(ICustomAnimationCallback* callback) { customAnimationCallback = callback; }
    virtual void setMovieTextureCallback(IMovieTextureCallback* callback) { movieTextureCallback = callback; }
    // The speed captured by the last start or speed change; 0 while paused.
    float getSpeedAtStart() const { return speedAtStart; }
    // Set while the pose code holds a model animation for lost tracking.
    bool isPausedForTracking() const { return pausedForTracking; }
    void setPausedForTracking(bool paused) { pausedForTracking = paused; }
    // One custom animation per XML file; the file name is the animation's name.
    virtual bool loadCustomAnimations(const Path& file);
    bool saveCustomAnimations(const stlcompat::String& name, const Path& folder) const;
    virtual bool loadAllCustomAnimations(const Path& folder);
    virtual bool saveAllCustomAnimations(const Path& folder) const;
    // One step of the running custom animation at the engine's time.
    void updateCustomAnimation();
    // The billboard node's up vector (image billboards only).
    virtual void setBillboardUpVector(const Vector3d&) {}
    // Movie textures: the target hook (no effect, false) and a frame upload.
    virtual bool setMovieTextureTarget(int textureId);
    void uploadMovieFrame(const graphics::Image& image) override;
    // setMovieTexture, then texture coordinates stretched to the picture and
    // the node scaled to the movie's pixel size.
    virtual bool setMovieTextureAndFit(const Path& moviePath, bool transparent);
    // Names of the base textures of the node's materials.
    virtual stlcompat::Vector<stlcompat::String> getTextureNames() const;
    // Whether some geometry has this one as its parent geometry.
    bool hasChildGeometries() const { return childGeometries > 0; }
    // getParentGeometry without the virtual call.
    IGeometry* parent() const { return parentGeometry; }
    // Whether a node picked in the scene belongs to this geometry.
    virtual bool ownsSceneNode(const vela::scene::ISceneNode* candidate) const;
    // Every node ownsSceneNode answers true for (it answers false for all
    // others), as long as the scene's shape stays the same; picking looks the
    // owners of a node up by them.
    virtual void appendOwnedSceneNodes(std::vector<const vela::scene::ISceneNode*>& out) const;
    // Puts texture into layer 0 of every material of node (null: the
    // geometry's node), drops the old one from the driver when unused and
    // applies the transparency rule.
    virtual void setSceneNodeTexture(vela::video::ITexture* texture, vela::scene::ISceneNode* targetNode = nullptr);
    // Called once a frame on the renderer's thread.
    virtual void update();

    // The node the renderer hangs under a coordinate system (or a parent
    // geometry): the node's parent, or the one above for screen anchoring.
    vela::scene::ISceneNode* getAttachmentNode() const;
    // This frame's selection-box lines (screen space).
    const VisualizationLines& getVisualizationLines() const
    {
        static const VisualizationLines none;
        const Extras* e = extrasIfAny();
        return e ? e->visualizationLines : none;
    }
    void clearVisualizationLines()
    {
        if (Extras* e = extrasIfAny())
            e->visualizationLines.clear();
    }
    bool getShaderMaterialName(stlcompat::String* out) const;
    void setShaderMaterialName(bool has, const stlcompat::String& name);
    void setTransparentTexture(bool transparent) { transparentTexture = transparent; }
    bool hasTransparentTexture() const { return transparentTexture; }
    void setShaderLevel(int level) { shaderLevel = level; }
    int getShaderLevel() const { return shaderLevel; }
    bool hasShaderMaterialName() const { return hasShaderMaterial; }
    // The renderer's shader refresh keeps its last choice here.
    ShaderChoiceMemo& getShaderChoiceMemo() { return shaderChoiceMemo; }
    IMovieTexture* getMovieTexture() const { return movieTexture; }
    // The movie's per-frame step; a movie removed meanwhile (say from its end
    // callback) is deleted once the step has returned.
    void updateMovieTexture();
    // Sizes the geometry to a movie picture of width x height scene units:
    // planes and image billboards take it as their size, others ignore it.
    void fitToMovie(float width, float height) override;

    // Transparency and fade-in as driven by the pose code.
    void applyTransparency(float transparency, bool startFade);
    bool isFadingIn() const { return fadingIn; }
    void setFadingIn(bool fading) { fadingIn = fading; }
    float getFadeTargetTransparency() const { return fadeTarget; }
    bool consumeTransparencyChanged();

    // Whether an image handed in from another thread awaits the next update.
    bool hasPendingTexture();

protected:
    // The model mesh whose buffers the triangle count sums (type 0 only), as
    // the mesh cache keeps it.
    virtual const vela::scene::IAnimatedMesh* getModelMesh() const { return nullptr; }
    // Takes the node (and the renderer's nodes above it) out of the scene and
    // drops the textures nothing uses any more. Subclasses call it first in
    // their destructors, so that their mesh is still known.
    void releaseNode();
    // boundingBox2D from what the geometry shows in the viewport.
    virtual void updateBoundingBox2D();
    // boundingBox2D := the viewport box of these points of the coordinate
    // system; points the camera cannot project are left out, and with none
    // left both corners are the renderer's NOT_PROJECTABLE.
    void setBoundingBox2DFromPoints(const Vector3d* points, int count);
    // The viewport box as dashed screen lines into visualizationLines.
    void drawSelectionBox();
    // Applies an image on the renderer's thread.
    virtual bool applyTexture(const stlcompat::String& textureName, const ImageStruct& image, bool updateable);

    // What a geometry rarely has: made on first use (from any thread), freed
    // with the geometry. Unloading a geometry without it touches none of it.
    struct PendingTexture {
        std::string name;
        ImageStruct image;
        std::vector<unsigned char> pixels;
        bool updateable = false;
        bool present = false;
    };
    struct Extras {
        std::string name;
        std::string modelAnimationName;
        std::string customAnimationName;
        std::string shaderMaterialName;
        std::map<std::string, CustomAnimation> customAnimations;
        VisualizationLines visualizationLines;
        // An image handed in from another thread, under the mutex.
        std::mutex pendingTextureMutex;
        PendingTexture pendingTexture;
    };
    Extras& extrasForWriting();
    Extras* extrasIfAny() { return extras.load(std::memory_order_acquire); }
    const Extras* extrasIfAny() const { return extras.load(std::memory_order_acquire); }
    // The string of an extra, "" while there are no extras.
    const std::string& extraString(std::string Extras::*member) const;

    EngineRenderer* renderer;
    vela::scene::ISceneNode* node;
    // What every frame's update and shader refresh read, side by side, with
    // what unloading reads of them first, next to the node.
    std::atomic<Extras*> extras{nullptr};
    IMovieTexture* movieTexture = nullptr;
    uint32_t textureUseTicket = UINT32_MAX;
    int screenAnchor = 0;
    // The node between the transformation node and the node while anchored.
    vela::scene::ISceneNode* rtsNode = nullptr;
    float transparency = 0.0f;
    bool transparencyChanged = false;
    bool selectionBoxVisible = false;
    bool billboardMode = false;
    bool customFinished = true;
    bool hasShaderMaterial = false;
    // Set with the pending texture's present: an update finds no image waiting without the lock.
    std::atomic<bool> textureWaiting{false};
    int shaderLevel = 0;
    float speedAtStart = 0.0f;
    unsigned int lastUpdateTime = 0;
    Rotation rotation;
    // The last rotation set without concatenation outside billboard mode: what
    // was given, what it was kept as and the node angles it gave.
    struct HeldRotation {
        bool valid = false;
        float given[9] = {};
        Rotation kept;
        vela::core::vector3df degrees;
    };
    HeldRotation heldRotation;
    // What the node's absolute position was last made from here: its parent, the
    // change stamps of both after it, and the node's position, rotation and
    // scale bit for bit.
    struct HeldPlace {
        bool valid = false;
        const vela::scene::ISceneNode* parent = nullptr;
        vela::u64 parentStamp = 0;
        vela::u64 nodeStamp = 0;
        float inputs[9] = {};
    };
    HeldPlace heldPlace;
    // Updates the node's absolute position and keeps what it was made from.
    void placeNode();
    // The same, unless none of that changed since (it would come out as it is).
    void keepNodePlace();
    int coordinateSystemID = 1;
    int screenFlags = 0;
    Vector3d translation;
    LLACoordinate llaCoordinate;
    Vector3d llaCartesian;
    // The device-to-geometry position before the limits; getTranslationLLACartesian
    // answers the geographic offset after them, which the transformation node
    // carries (the node itself carries the translation).
    Vector3d llaCartesianUnclamped;
    Vector3d llaDevicePosition;
    bool llaLimitsEnabled = false;
    bool hasLLA = false;
    bool llaDirty = false;
    LLACoordinate lastReference;
    int lastNear = 0;
    int lastFar = 0;
    int savedCoordinateSystemID = 1;
    // Animation state.
    void applyCustomAnimationFrame(const stlcompat::Vector<AnimationKeyFrame>& keyframes);
    unsigned int engineTime() const;
    float animationSpeed = 25.0f;
    // The flags side by side, so that the fields unloading reads at the end
    // share a cache line with a subclass's first ones.
    bool pausedForTracking = false;
    bool customLoop = false;
    bool movieLooping = false;
    float customFrame = 0.0f;
    int customStartFrame = 0;
    int customEndFrame = 0;
    vela::scene::IAnimationEndCallBack* animationEndCallback = nullptr;
    ICustomAnimationCallback* customAnimationCallback = nullptr;
    IMovieTextureCallback* movieTextureCallback = nullptr;
    IShaderMaterialOnSetConstantsCallback* shaderConstantsCallback = nullptr;
    bool fadingIn = false;
    float fadeTarget = 0.0f;
    float fadeInTime = 0.0f;
    bool radarVisibility = true;
    BoundingBox initialBoundingBox;
    BoundingBox boundingBox2D;
    void countAsChildOf(Geometry* parent);
    bool transparentTexture = false;
    bool constructed = false;
    // Unloading reads these besides the first line: they lie together at the
    // end, next to a subclass's first fields (a model's). The memo's last
    // field, which its destruction reads, comes right before them.
    ShaderChoiceMemo shaderChoiceMemo;
    IMovieTexture* retiredMovieTexture = nullptr;
    IGeometry* parentGeometry = nullptr;
    // The parent as a Geometry, which counts this one among its child geometries.
    Geometry* countedParent = nullptr;
    int childGeometries = 0;
    bool updatingMovieTexture = false;
    // The node's parent when the geometry was made is the renderer's
    // transformation node for it (an "RTS" node goes between the two).
    bool madeUnderHolder = false;
};

// An entry of the renderer's geometry list as its implementation: every entry
// is one of the Geometry classes (each loader lists the Geometry it made), so
// the frame's walks over the list need no checked cast.
inline Geometry* listedGeometry(IGeometry* geometry)
{
    return static_cast<Geometry*>(geometry);
}

}  // namespace trelvo

#endif
