#ifndef TRELVO_RENDERING_ENGINERENDERER_H
#define TRELVO_RENDERING_ENGINERENDERER_H

// The renderer that draws with the scene engine and its OpenGL driver: the
// engine device, the fixed node tree every content hangs under, the built-in
// textures, frames and screenshots. Render system 2 draws into the context
// current on the constructing thread; 1 and 3 bring their own EGL context and
// present at every endFrame.

#include "Rendering/Shaders/BuiltInShaders.h"
#include "Rendering/Renderer/CompanionNames.h"
#include "Rendering/Renderer/GeometryList.h"
#include "Rendering/Renderer/PickOwners.h"
#include "Rendering/Renderer/RendererBase.h"
#include "Rendering/Renderer/TextureUseIndex.h"
#include "Rendering/Shaders/ShaderMaterial.h"

#include "Common/System/Mutex.h"
#include "Common/Types/VisualizationLines.h"
#include "engine/core/quaternion.h"
#include "engine/core/triangle3d.h"
#include "engine/scene/collision/CSceneRayCache.h"
#include "engine/scene/nodes/IDummyTransformationSceneNode.h"
#include "platform/egl/EglContext.h"

#include <memory>
#include <set>
#include <string>
#include <thread>

namespace vela {
class IEngineDevice;
struct SDeviceCreationParameters;
namespace video {
class IVideoDriver;
class ITexture;
class IImage;
class IMaterialRendererServices;
}  // namespace video
namespace scene {
class ISceneManager;
class ISceneNode;
class ICameraSceneNode;
class IAnimatedMesh;
class IAnimatedMeshSceneNode;
}  // namespace scene
namespace io {
class IFileList;
}  // namespace io
}  // namespace vela

namespace trelvo {

class CameraSceneNode;
class EngineLight;
class Geometry;
class GeometryRadar;
class ImageBillboard;
class Radar;
class MultiPassRendering;
namespace xml {
class IXml;
}
namespace common {
class DirectoryNames;
}
class LineRenderNode;
class PointRenderNode;

class EngineRenderer : public RendererBase {
public:
    // Node ids of the fixed tree.
    static constexpr int NODE_ID_CAMERA = 666;
    static constexpr int NODE_ID_CONTENT_ROOT = 118;
    static constexpr int NODE_ID_SCREEN = 120;
    static constexpr int NODE_ID_SCREEN_ROTATION = 122;
    static constexpr int NODE_ID_HAND_EYE = 124;
    // The two nodes of a light; even, so picking skips them.
    static constexpr int NODE_ID_LIGHT_TRANSFORMATION = 224;
    static constexpr int NODE_ID_LIGHT = 226;

    EngineRenderer(int width, int height, int screenRotation, void* window, ITrelvoSDK* sdk,
                   ITrelvoSDKPrivate* sdkPrivate, bool useCurrentContext);
    ~EngineRenderer() override;

    // False when the engine device could not be made; such a renderer draws nothing.
    bool isValid() const { return driver != nullptr; }
    vela::IEngineDevice* getDevice() { return device; }
    ITrelvoSDKPrivate* getSDKPrivate() { return sdkPrivate; }
    vela::video::IVideoDriver* getVideoDriver() { return driver; }
    vela::scene::ISceneManager* getSceneManager() { return sceneManager; }
    // True when endFrame presents the frame (render systems 1 and 3).
    bool presentsFrames() const { return presentsOwnFrames; }
    vela::scene::ISceneNode* getContentRootNode() { return contentRootNode; }
    CameraSceneNode* getCameraNode() { return cameraNode; }
    LineRenderNode* getLineRenderNode() { return lineNode; }
    PointRenderNode* getPointRenderNode() { return pointNode; }

    // List helpers the facade reaches through its private interface; each
    // does nothing without its node.
    void addLinesToList(const char* name, const std::vector<VisualizationLines::Line>& lines);
    void addPointsToList(const char* name, const std::vector<VisualizationLines::Point>& points);
    void clearLineList(const char* name);
    void clearPointList(const char* name);
    void createLineList(const char* name, int cosId, float width, bool depthTest, bool depthWrite);
    void createPointList(const char* name, int cosId, bool depthTest, bool depthWrite);
    // Before the scene is drawn: node matrices from the camera, "geometries" emptied.
    void refreshDebugLists();
    vela::video::ITexture* getCameraTexture() { return cameraTexture; }
    vela::video::ITexture* getChromaTexture() { return chromaTexture; }

    // Built-in shaders.
    const BuiltInShader& getBuiltInShader(int index) const { return builtInShaders[static_cast<size_t>(index)]; }
    void compileShader(int index, bool force);
    void compileBuiltInShaders(bool reload);
    int getBuiltInShaderMaterial(int index, bool* usedFallback = nullptr);
    void applyBuiltInShaderToNode(vela::scene::ISceneNode* node, int index);
    void updateCameraBackgroundShader();
    int refreshShaderMaterials();
    // Whether a refresh pass now would choose nothing new, when nothing was drawn
    // since the last one: that one changed nothing and saw the same lights.
    bool shaderRefreshWouldRepeat() const;
    // Whether drawing the node runs only the renderer's and the engine's own code,
    // which sets no material type and no input of the shader choice: the content
    // root, the line and point nodes, or a geometry's node whose materials all
    // hold built-in programs.
    bool drawsQuietly(vela::scene::ISceneNode* node);
    // The transparent material type published by the last refresh pass.
    int getTransparentMaterialType() const { return transparentMaterialType; }
    // The trelvo_* uniforms of one draw.
    void setShaderConstants(vela::video::IMaterialRendererServices* services, int userData);

    // Shader-material documents (no renderer state; any thread).
    static bool loadShaderMaterialsFromPath(const Path& path, std::vector<ShaderMaterialDefinition>& definitions);
    static bool loadShaderMaterialsFromString(const std::string& text,
                                              std::vector<ShaderMaterialDefinition>& definitions);
    static bool loadShaderMaterialsFromDocument(xml::IXml& document,
                                                std::vector<ShaderMaterialDefinition>& definitions);
    static bool parseShaderMaterial(xml::IXml& document, const std::string& path,
                                    ShaderMaterialDefinition& definition);
    static bool parseShaderMaterialPass(xml::IXml& document, const std::string& path, ShaderMaterialPass& pass);
    static bool pairShaders(const std::vector<ShaderSource>& vertexShaders,
                            const std::vector<ShaderSource>& fragmentShaders, ShaderMaterialPass& pass);
    // The whole file (also inside a mounted archive); empty on failure.
    static std::string readShaderFile(const Path& path);
    // Custom materials.
    bool setShaderMaterial(Geometry* geometry, const std::string& name, bool allowForcingSoftwareSkinning);
    void recompileCustomShaderMaterials();
    const std::vector<CustomShaderMaterial>& getCustomShaderMaterials() const { return customShaderMaterials; }
    // For tests that stand in for a driver refusing a stored program.
    std::vector<CustomShaderMaterial>& editCustomShaderMaterials() { return customShaderMaterials; }
    bool customShaderMaterialsHaveChanged() const { return customShaderMaterialsChanged; }
    // Base type of the custom program of that material type, or -1.
    int customShaderMaterialBase(int materialType) const;

    // Post effects (created on first use).
    MultiPassRendering* getPostEffects();

    // Environment map.
    void releaseEnvironmentMap();
    // After a lost context: the map's GL name belongs to the old context and
    // is not deleted in the new one (it may name another texture there).
    void forgetStaleEnvironmentMap();
    vela::video::ITexture* getEnvironmentMapTexture() const { return environmentMapTexture; }
    int getEnvironmentMapType() const { return environmentMapType; }

    // Coordinate systems. Engine node id of a coordinate system: 2 x id + 124
    // in wrapping 32-bit arithmetic.
    static int cosNodeId(int id);
    static constexpr int RADAR_COS_ID = 2147483645;
    // The viewport answer (both coordinates) for a point behind the camera or
    // beside it (in the camera's plane): it has no place in the viewport.
    static constexpr float NOT_PROJECTABLE = -10000.0f;
    vela::scene::IDummyTransformationSceneNode* getCOSNode(int id);
    // The node of id, or null when it was never made.
    vela::scene::IDummyTransformationSceneNode* findCOSNode(int id) const;
    // Rotation of id's content last tracked (x, y, z, w); false when never tracked.
    bool getCOSRotation(int id, float out[4]) const;
    const std::map<int, vela::core::CMatrix4>& getCOSPoses() const { return cosPoses; }
    Vector4d projectPointInCOS(int id, const Vector3d& point);
    // Mono camera, background layout, projection, hand-eye node; -1 for the render target's width.
    void applyCameraParameters(int renderWidth);
    void applyScreenRotation(int rotation);
    vela::scene::IDummyTransformationSceneNode* getScreenRotationNode() { return screenRotationNode; }
    vela::scene::IDummyTransformationSceneNode* getHandEyeNode() { return handEyeNode; }
    const vela::core::CMatrix4& getCentredProjection() const { return centredProjection; }
    vela::scene::ISceneNode* getNodeBeingDrawn() const { return nodeBeingDrawn; }

    vela::scene::ISceneNode* getScreenNode() { return screenNode; }
    // Parents the light's transformation node to its coordinate system's node.
    void attachLightToCOS(EngineLight* light);

    int getRendererType() override;
    bool loadShaderMaterials(const std::vector<ShaderMaterialDefinition>& materials) override;
    void reloadOpenGLResources() override;
    void setScreenRotation(int rotation) override;
    bool setTexture(IGeometry* geometry, const stlcompat::String& textureName, const unsigned char* pixels,
                    int width, int height, common::ECOLOR_FORMAT colorFormat, bool updateable) override;
    bool setTexture(IGeometry* geometry, const stlcompat::String& textureName, const graphics::Image& image) override;
    bool setTexture(IGeometry* geometry, const Path& textureFile) override;
    void setRenderingCamera(const MobileCamera& camera) override;
    void getProjectionMatrix(float* matrix) override;
    void setClippingPlaneLimits(float nearLimit, float farLimit) override;
    ImageStruct* getScreenshot(int frameBuffer, int renderBuffer) override;
    int saveScreenshot(const Path& path, int frameBuffer, int renderBuffer) override;
    Vector3d get3DPositionFromViewportCoordinates(int coordinateSystemID, int x, int y, const Vector3d& planePoint,
                                                  const Vector3d& planeNormal) override;
    Vector3d get3DWorldPositionFromScreenCoordinates(int x, int y, const Vector3d& a, const Vector3d& b,
                                                     const Vector3d& c) override;
    Vector2d getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point,
                                                  bool centred) override;
    stlcompat::Vector<GeometryHit> getAllGeometriesFromViewportCoordinates(
        int x, int y, bool testTriangles, unsigned int maxNumberOfHits,
        const stlcompat::Vector<IGeometry*>* geometries) override;
    bool releaseGeometry(IGeometry* geometry) override;
    void setAnnotatedGeometriesGroup(IAnnotatedGeometriesGroup* group) override;
    void beginFrame() override;
    void drawFrame(ITrelvoSDKCallback* callback) override;
    void endFrame() override;
    void setVisualizationLines(const VisualizationLines* lines) override;
    void updateCameraImage(Frame* frame, bool showCameraImage, bool* imageChanged) override;
    void setTrackingValues(const std::map<int32_t, TrackingValues>& values, bool configurationLoaded) override;
    IGeometry* createGeometry(const Path& modelPath, const Path& archivePath) override;
    IGeometry* createBillboard(const stlcompat::String& name, const unsigned char* pixels, int width, int height,
                               common::ECOLOR_FORMAT colorFormat, bool flag) override;
    IGeometry* createBillboard(const stlcompat::String& name, const graphics::Image& image) override;
    IGeometry* createBillboard(const Path& imagePath) override;
    ILight* createLight() override;
    IGeometry* createPlaneGeometry(float width, float height, bool flag) override;
    IRadar* createRadar(float size) override;
    Vector3d getAmbientLight() override;
    stlcompat::Vector<IGeometry*> getLoadedGeometries() override;
    IRadar* getRadar() override;
    void removeLight(ILight* light) override;
    void setAmbientLight(const Vector3d& color) override;
    bool unloadGeometry(IGeometry* geometry) override;
    graphics::Image* loadImage(const Path& file) override;
    bool addArchive(const Path& archive) override;
    void setViewport(int x, int y, int width, int height) override;
    Vector2di getRenderSize() override;
    bool loadEnvironmentMap(const Path& path, int kind) override;
    void setAdvancedRenderingFeatures(bool enable) override;
    void setDepthOfFieldParameters(float a, float b, float c) override;
    Vector3d getDepthOfFieldParameters() override;
    void setMotionBlurIntensity(float intensity) override;
    float getMotionBlurIntensity() override;
    void setConstantBlur(bool enable) override;
    void setConstantBlurIntensity(float intensity) override;
    float getConstantBlurIntensity() override;
    void setStereoRendering(bool enable) override;
    void setCameraDownsample(int factor) override;
    void setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation,
                               unsigned int cameraTypes) override;

    // Whether the caller runs on the thread the renderer was made on.
    bool isRendererThread() const { return std::this_thread::get_id() == rendererThread; }
    // Movie frames: the texture of layer 0 of the node's first material takes
    // the image's contents.
    void updateNodeTexture(vela::scene::ISceneNode* node, const graphics::Image& image);
    // Answers false and no target.
    bool getMovieTarget(vela::scene::ISceneNode* node, int textureId, void** target);

    // Geometries (EngineRendererGeometries.cpp).
    // Hangs the geometry's transformation node under its coordinate system
    // (or the screen node); nothing for a negative id.
    void attachGeometryNode(IGeometry* geometry);
    // Whether a mounted archive at that path was unmounted.
    bool removeArchive(const Path& archive);
    // The listing of the archive mounted at that path, or null.
    const vela::io::IFileList* findArchiveForPath(const Path& archive);
    // A new list (caller drops it) of the members under folder; empty when
    // the archive is not mounted.
    vela::io::IFileList* listArchiveFolder(const Path& archive, const char* folder);
    // Per-frame geometry work of drawFrame: updates, then visibility events.
    void updateGeometries(ITrelvoSDKCallback* callback);
    // Rendered geometries' selection boxes into the "geometries" lists; no walk
    // over the geometries while none has drawn a box since the last one.
    void appendGeometryDebugLists();
    // A geometry drew its selection box into its lines for the next frame.
    void noteGeometryLines() { geometryLinesWaiting = true; }
    bool isTearingDown() const { return tearingDown; }
    // The annotated-geometries group's frame steps (EngineRendererAnnotations.cpp).
    void updateAnnotations();
    void drawAnnotations(bool stereo);
    void forgetAnnotatedGeometry(IGeometry* geometry);

    // Planes and image billboards (EngineRendererBillboards.cpp).
    // A plane of that size; listed and attached to its coordinate system when registered.
    IGeometry* createPlaneGeometry(float width, float height, bool worldSpaceFacing, bool registered);
    // The driver texture of an engine image under that name (the image is dropped).
    vela::video::ITexture* addBillboardTexture(const stlcompat::String& name, vela::video::IImage* engineImage);
    // Textures a new billboard and lists it; without a texture it is deleted with an error line.
    IGeometry* adoptBillboard(ImageBillboard* billboard, vela::video::ITexture* texture, const char* name);

    // Radar (EngineRendererRadar.cpp).
    // The radar's drawing, listed and attached; null without a scene.
    GeometryRadar* createRadarNodes(float size);
    // Before a geometry is unloaded: true when it was the radar's drawing
    // (the radar is gone with it), else it leaves the radar.
    bool takeRadarFor(IGeometry* geometry);

    // Picking (Picking.cpp).
    // node's transformation relative to coordinate system id's node (the
    // screen node for 0 and the radar's id); matrix is left alone without one.
    void getNodeTransformInCOS(int id, vela::scene::ISceneNode* node, vela::core::CMatrix4& matrix);
    // The point under a viewport pixel on the z plane of the geometry's parent frame; (0, 0, 0) without one.
    Vector3d getNodePlanePointFromViewport(IGeometry* geometry, const Vector2di& point);

    // Textures (EngineRendererTextures.cpp).
    vela::video::ITexture* getDefaultTexture() const { return defaultTexture; }
    // A 1 x 1 texture of one pixel (red, green, blue, alpha bytes).
    vela::video::ITexture* createSolidTexture(const char* name, const unsigned char pixel[4]);
    void addManagedTexture(vela::video::ITexture* texture);
    bool releaseManagedTexture(vela::video::ITexture* texture);
    bool isManagedTexture(const vela::video::ITexture* texture) const;
    bool isTextureUsedInNodeTree(const vela::video::ITexture* texture, vela::scene::ISceneNode* node) const;
    // Used by a cached mesh's buffer (layers 0-7) or by a node of the scene
    // (layers 0-4), found by walking the whole scene.
    bool isTextureUsedInScene(const vela::video::ITexture* texture) const;
    // The same answer from the texture-use index.
    bool isTextureInUse(const vela::video::ITexture* texture);
    // Counts the textures of the geometry's node again; call after any change
    // of its materials' textures.
    void countGeometryTextures(Geometry* geometry);
    void countAllGeometryTextures();
    TextureUseIndex& getTextureUseIndex() { return textureUses; }
    // The driver's cached texture of that name, else the file loaded; null
    // (and no driver warning) when neither exists.
    vela::video::ITexture* lookUpTexture(const std::string& name);
    vela::video::ITexture* lookUpTexture(const vela::io::path& path);
    // With the listing of the file's folder and its name there.
    vela::video::ITexture* lookUpTexture(const vela::io::path& path, const common::DirectoryNames& folder,
                                         const std::string& name);
    // Removes a texture from the driver when nothing uses it and it is not managed.
    void removeTextureIfUnused(vela::video::ITexture* texture);
    // The same on the renderer thread for a texture no counted node has.
    void removeUncountedTextureIfUnused(vela::video::ITexture* texture);
    // Layer textures of a loaded model from companion files; true when a
    // reflective map was found.
    bool applyModelTextures(Geometry* geometry, vela::scene::ISceneNode* node, const std::string& textureBase,
                            bool modelFlag);
    void applyTextureTransparency(Geometry* geometry, vela::scene::ISceneNode* node, vela::video::ITexture* texture);
    // The texture's alpha (true) decides the material types; anyAlpha (an
    // earlier texture's alpha) sets the colour masks as well.
    void applyTransparency(Geometry* geometry, vela::scene::ISceneNode* node, bool alpha, bool anyAlpha);
    static bool hasAlphaFormat(vela::video::ITexture* texture);
    // Built-in program of each of the geometry's materials (or its shader material again).
    void applyBuiltInShaders(IGeometry* geometry, bool force);
    // The refresh pass's step for one geometry: chooses again only when what
    // the choice depends on changed since the last refresh (lights: a dynamic
    // light is in the driver).
    // True when it chose anew.
    bool refreshBuiltInShaders(IGeometry* geometry, bool lights);
    void setMipMapCreation(bool enable);

private:
    class ShaderCallback;
    class ShaderMaterialShaderConstantSetCallback;
    class LightManagerHook;
    friend class LightManagerHook;

    void createBuiltInTextures();
    void removeAllLights();
    void setupScene();
    void applyClearColorLocked(uint32_t color);
    // Frames of the engine image, ECF_UNKNOWN for formats the facade has no name for.
    static common::ECOLOR_FORMAT toColorFormat(unsigned int engineFormat);
    // A wrapper (or a scaled copy when too large for a texture); one reference for the caller.
    vela::video::IImage* toEngineImage(const graphics::Image& image);
    void uploadYUVCameraImage(const graphics::Image& image, vela::video::IImage*& engineImage);
    void removeCameraTextures();
    void chooseCameraShader(unsigned int engineFormat);
    // Hooks of the custom materials, post effects and environment map.
    void createShaderMaterialCallback();
    void dropShaderMaterialCallback();
    void runApplicationShaderCallback(vela::video::IMaterialRendererServices* services, int userData);
    // Whether the frame went through the post effects.
    bool drawWithPostEffects();
    void rebuildPostEffects();
    void deletePostEffects();
    void setTrackingInvToCube(vela::video::IMaterialRendererServices* services, IGeometry* geometry);

    std::thread::id rendererThread;
    std::unique_ptr<platform::egl::PbufferContext> ownContext;
    bool presentsOwnFrames = false;
    // Render systems 1 and 3: the device on a context of the renderer's own
    // (EngineRendererContext.cpp).
    static vela::IEngineDevice* createOwnContextDevice(vela::SDeviceCreationParameters& params,
                                                       std::unique_ptr<platform::egl::PbufferContext>& pbuffer);
    vela::IEngineDevice* device;
    vela::video::IVideoDriver* driver;
    vela::scene::ISceneManager* sceneManager;
    CameraSceneNode* cameraNode;
    LineRenderNode* lineNode;
    PointRenderNode* pointNode;
    vela::video::ITexture* cameraTexture;
    vela::video::ITexture* chromaTexture;
    // 1 when the chroma plane stores V first (NV21), 0 for U first (NV12).
    float chromaVFirst;
    std::vector<BuiltInShader> builtInShaders;
    ShaderCallback* shaderCallback;
    LightManagerHook* lightManagerHook;
    vela::scene::ISceneNode* nodeBeingDrawn;
    bool forceShaderRefresh;
    // Goes up whenever an entry of the built-in table gets compiled (or marked not to be).
    unsigned long builtInShaderStamp = 1;
    // What the last refresh pass saw and did.
    bool lastRefreshLights = false;
    bool lastRefreshChanged = true;
    // 1 at the material type of every built-in program, as of the table stamp kept with it.
    std::vector<unsigned char> builtInTypes;
    unsigned long builtInTypesStamp = 0;
    int transparentMaterialType;
    vela::scene::ISceneNode* contentRootNode;
    vela::scene::IDummyTransformationSceneNode* screenNode;
    vela::scene::IDummyTransformationSceneNode* screenRotationNode;
    vela::scene::IDummyTransformationSceneNode* handEyeNode;
    std::vector<vela::video::ITexture*> managedTextures;
    std::map<int, vela::scene::IDummyTransformationSceneNode*> cosNodes;
    std::map<int, vela::core::CMatrix4> cosPoses;
    std::map<int, vela::core::quaternion> cosRotations;
    vela::core::CMatrix4 centredProjection;
    vela::scene::CSceneRayCache pickCache;  // the scene walk of picks, kept while the scene holds still (Picking.cpp)
    PickOwners pickOwners;     // the candidates of the last pick by their nodes
    PickOwners allPickOwners;  // all geometries by their nodes (picks among given candidates)
    std::vector<EngineLight*> lights;

    std::vector<CustomShaderMaterial> customShaderMaterials;
    int customShaderMaterialCounter = 1000;
    bool customShaderMaterialsChanged = true;
    ShaderMaterialShaderConstantSetCallback* shaderMaterialCallback = nullptr;
    MultiPassRendering* postEffects = nullptr;
    vela::video::ITexture* environmentMapTexture = nullptr;
    unsigned int environmentMapGLName = 0;
    int environmentMapType = 0;
    // Geometries in creation order; each is owned by the renderer.
    GeometryList geometries;
    TextureUseIndex textureUses;
    // The companion names of the last texture base a model load looked at.
    CompanionNames companionNames;
    unsigned long long geometriesRemoved = 0;  // geometries taken out of the list so far
    bool tearingDown = false;
    // Some geometry holds selection-box lines the next frame hands over.
    bool geometryLinesWaiting = false;
    // releaseGeometry of the geometry at that place of the list.
    bool releaseListed(IGeometry* geometry, std::size_t place, bool onRendererThread);
    // Nothing of a geometry stays bound in the driver (on the renderer thread).
    void unbindGeometryState(bool onRendererThread);
    // Not owned.
    IAnnotatedGeometriesGroup* annotatedGroup = nullptr;
    Radar* radar = nullptr;
    vela::video::ITexture* defaultTexture = nullptr;
    // Loads a model mesh (cache, loaders, then through a memory file for archives).
    vela::scene::IAnimatedMesh* loadMesh(const Path& modelPath, const Path& archivePath);
    // Reads a tfbx file; null (nothing cached) when the reader refuses it.
    vela::scene::IAnimatedMesh* loadTfbx(const Path& modelPath, const Path& archivePath,
                                         std::vector<vela::video::ITexture*>& textures,
                                         std::vector<std::string>& materialIds);
    vela::scene::IAnimatedMeshSceneNode* createMeshNode(vela::scene::IAnimatedMesh* mesh, const Path& modelPath);
    void releaseAllGeometries();
    GeometryHit makeHit(IGeometry* geometry, vela::scene::ISceneNode* node, bool testTriangles,
                        const vela::core::vector3df& point, const vela::core::triangle3df& triangle);
    // What tracking found or lost does to each geometry: animation pause, fade-in, placement.
    void applyPosesToGeometries(const std::map<int32_t, TrackingValues>& values);
};

}  // namespace trelvo

#endif
