/*
 * Combines the scene's public interface, the root node of its graph and the per-frame render lists
 * in one class. Nodes added without a parent can hang directly under the manager, and drawing
 * starts from it by ordinary node calls. Three small entry types pair a node with a sort key taken
 * at registration, so sorting a list does not have to work the key out again. Most render state
 * lasts for one drawAll, while the helpers, loaders and factories are held by reference until
 * destruction.
 */
#ifndef VELA_SCENE_C_SCENE_MANAGER_H
#define VELA_SCENE_C_SCENE_MANAGER_H

#include "engine/io/CAttributes.h"
#include "engine/io/IXMLReader.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/nodes/ILightManager.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

// The scene manager is itself the root node of its graph.
class CSceneManager : public ISceneManager, public ISceneNode {
 public:
  // Without a mesh cache the manager makes its own.
  CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fs, gui::ICursorControl* cursorControl,
                gui::IGUIEnvironment* guiEnvironment = nullptr, IMeshCache* cache = nullptr);
  ~CSceneManager() override;
  // No materials, ever.
  u32 getMaterialCount() const final { return 0; }
  // With a count of 0 no index is in range. Loops bounded by getMaterialCount(), like the one in
  // registerNodeForRendering, do not get here for the root.
  video::SMaterial& getMaterial(u32 num) final { return ISceneNode::getMaterial(num); }
  bool hasFixedMaterials() const final { return true; }

  IAnimatedMesh* getMesh(io::IReadFile* file) override;
  IAnimatedMesh* getMesh(const io::path& filename) override;
  // Hands out the manager's own pointer without adding a reference; grab the cache to keep it
  // longer than the manager.
  IMeshCache* getMeshCache() override { return MeshCache; }
  // C++ takes default arguments from the static type of the call. This declaration has none, so a
  // call through a CSceneManager pointer must spell out every argument.
  IVolumeLightSceneNode* addVolumeLightSceneNode(ISceneNode* parent, s32 id, u32 subdivU, u32 subdivV,
                                                 const video::SColor foot, const video::SColor tail,
                                                 const core::vector3df& position, const core::vector3df& rotation,
                                                 const core::vector3df& scale) override;
  IMeshSceneNode* addCubeSceneNode(f32 size, ISceneNode* parent, s32 id, const core::vector3df& position,
                                   const core::vector3df& rotation, const core::vector3df& scale) override;
  IMeshSceneNode* addSphereSceneNode(f32 radius, s32 polyCount, ISceneNode* parent, s32 id,
                                     const core::vector3df& position, const core::vector3df& rotation,
                                     const core::vector3df& scale) override;
  IAnimatedMeshSceneNode* addAnimatedMeshSceneNode(IAnimatedMesh* mesh, ISceneNode* parent, s32 id,
                                                   const core::vector3df& position, const core::vector3df& rotation,
                                                   const core::vector3df& scale, bool alsoAddIfMeshPointerZero) override;
  IMeshSceneNode* addMeshSceneNode(IMesh* mesh, ISceneNode* parent, s32 id, const core::vector3df& position,
                                   const core::vector3df& rotation, const core::vector3df& scale,
                                   bool alsoAddIfMeshPointerZero) override;
  ISceneNode* addWaterSurfaceSceneNode(IMesh* mesh, f32 waveHeight, f32 waveSpeed, f32 waveLength, ISceneNode* parent,
                                       s32 id, const core::vector3df& position, const core::vector3df& rotation,
                                       const core::vector3df& scale) override;
  IMeshSceneNode* addOctreeSceneNode(IMesh* mesh, ISceneNode* parent, s32 id, s32 minimalPolysPerNode,
                                     bool alsoAddIfMeshPointerZero) override;
  // An IAnimatedMesh pointer picks this overload and an IMesh pointer the one above. A bare
  // nullptr fits both and does not compile, so a null mesh needs a typed pointer.
  IMeshSceneNode* addOctreeSceneNode(IAnimatedMesh* mesh, ISceneNode* parent, s32 id, s32 minimalPolysPerNode,
                                     bool alsoAddIfMeshPointerZero) override;
  ICameraSceneNode* addCameraSceneNodeMaya(ISceneNode* parent, f32 rotateSpeed, f32 zoomSpeed, f32 translationSpeed,
                                           s32 id, bool makeActive) override;
  ICameraSceneNode* addCameraSceneNodeFPS(ISceneNode* parent, f32 rotateSpeed, f32 moveSpeed, s32 id,
                                          SKeyMap* keyMapArray, s32 keyMapSize, bool noVerticalMovement,
                                          f32 jumpSpeed, bool invertMouse, bool makeActive) override;
  ILightSceneNode* addLightSceneNode(ISceneNode* parent, const core::vector3df& position, video::SColorf color,
                                     f32 radius, s32 id) override;
  IBillboardSceneNode* addBillboardSceneNode(ISceneNode* parent, const core::dimension2d<f32>& size,
                                             const core::vector3df& position, s32 id, video::SColor colorTop,
                                             video::SColor colorBottom) override;
  ISceneNode* addSkyBoxSceneNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                                 video::ITexture* right, video::ITexture* front, video::ITexture* back,
                                 ISceneNode* parent, s32 id) override;
  ISceneNode* addSkyDomeSceneNode(video::ITexture* texture, u32 horiRes, u32 vertRes, f32 texturePercentage,
                                  f32 spherePercentage, f32 radius, ISceneNode* parent, s32 id) override;
  IParticleSystemSceneNode* addParticleSystemSceneNode(bool withDefaultEmitter, ISceneNode* parent, s32 id,
                                                       const core::vector3df& position,
                                                       const core::vector3df& rotation,
                                                       const core::vector3df& scale) override;
  ITerrainSceneNode* addTerrainSceneNode(io::IReadFile* heightMapFile, ISceneNode* parent, s32 id,
                                         const core::vector3df& position, const core::vector3df& rotation,
                                         const core::vector3df& scale, video::SColor vertexColor, s32 maxLOD,
                                         s32 patchSize, s32 smoothFactor, bool addAlsoIfHeightmapEmpty) override;
  ITerrainSceneNode* addTerrainSceneNode(const io::path& heightMapFileName, ISceneNode* parent, s32 id,
                                         const core::vector3df& position, const core::vector3df& rotation,
                                         const core::vector3df& scale, video::SColor vertexColor, s32 maxLOD,
                                         s32 patchSize, s32 smoothFactor, bool addAlsoIfHeightmapEmpty) override;
  // Adds nothing and returns null whatever the arguments, so the result must not be used as a
  // node.
  ISceneNode* addReservedSceneNode(const void*, ISceneNode*, s32, u32) override { return nullptr; }
  ISceneNode* addEmptySceneNode(ISceneNode* parent, s32 id) override;
  IDummyTransformationSceneNode* addDummyTransformationSceneNode(ISceneNode* parent, s32 id) override;
  ITextSceneNode* addTextSceneNode(gui::IGUIFont* font, const wchar_t* text, video::SColor color, ISceneNode* parent,
                                   const core::vector3df& position, s32 id) override;
  IBillboardTextSceneNode* addBillboardTextSceneNode(gui::IGUIFont* font, const wchar_t* text, ISceneNode* parent,
                                                     const core::dimension2d<f32>& size,
                                                     const core::vector3df& position, s32 id, video::SColor colorTop,
                                                     video::SColor colorBottom) override;
  IAnimatedMesh* addHillPlaneMesh(const io::path& name, const core::dimension2d<f32>& tileSize,
                                  const core::dimension2d<u32>& tileCount, video::SMaterial* material, f32 hillHeight,
                                  const core::dimension2d<f32>& countHills,
                                  const core::dimension2d<f32>& textureRepeatCount) override;
  IAnimatedMesh* addTerrainMesh(const io::path& meshname, video::IImage* texture, video::IImage* heightmap,
                                const core::dimension2d<f32>& stretchSize, f32 maxHeight,
                                const core::dimension2d<u32>& defaultVertexBlockSize) override;
  IAnimatedMesh* addArrowMesh(const io::path& name, video::SColor vtxColorCylinder, video::SColor vtxColorCone,
                              u32 tesselationCylinder, u32 tesselationCone, f32 height, f32 cylinderHeight,
                              f32 widthCylinder, f32 widthCone) override;
  IAnimatedMesh* addSphereMesh(const io::path& name, f32 radius, u32 polyCountX, u32 polyCountY) override;
  IAnimatedMesh* addVolumeLightMesh(const io::path& name, const u32 SubdivideU, const u32 SubdivideV,
                                    const video::SColor FootColor, const video::SColor TailColor) override;
  ISceneNodeAnimator* createRotationAnimator(const core::vector3df& rotationSpeed) override;
  ISceneNodeAnimator* createFlyCircleAnimator(const core::vector3df& center, f32 radius, f32 speed,
                                              const core::vector3df& direction, f32 startPosition,
                                              f32 radiusEllipsoid) override;
  ISceneNodeAnimator* createFlyStraightAnimator(const core::vector3df& startPoint, const core::vector3df& endPoint,
                                                u32 timeForWay, bool loop, bool pingpong) override;
  ISceneNodeAnimator* createTextureAnimator(const core::array<video::ITexture*>& textures, s32 timePerFrame,
                                            bool loop) override;
  ISceneNodeAnimator* createDeleteAnimator(u32 timeMs) override;
  ISceneNodeAnimatorCollisionResponse* createCollisionResponseAnimator(ITriangleSelector* world,
                                                                       ISceneNode* sceneNode,
                                                                       const core::vector3df& ellipsoidRadius,
                                                                       const core::vector3df& gravityPerSecond,
                                                                       const core::vector3df& ellipsoidTranslation,
                                                                       f32 slidingValue) override;
  ISceneNodeAnimator* createFollowSplineAnimator(s32 startTime, const core::array<core::vector3df>& points, f32 speed,
                                                 f32 tightness, bool loop, bool pingpong) override;
  ITriangleSelector* createTriangleSelector(IAnimatedMeshSceneNode* node) override;
  ITriangleSelector* createTriangleSelector(IMesh* mesh, ISceneNode* node) override;
  ITriangleSelector* createTriangleSelectorFromBoundingBox(ISceneNode* node) override;
  ITriangleSelector* createBillboardTriangleSelector(IBillboardSceneNode* node) override;
  ITriangleSelector* createOctreeTriangleSelector(IMesh* mesh, ISceneNode* node, s32 minimalPolysPerNode) override;
  IMetaTriangleSelector* createMetaTriangleSelector() override;
  ITriangleSelector* createTerrainTriangleSelector(ITerrainSceneNode* node, s32 LOD) override;
  void addExternalMeshLoader(IMeshLoader* externalLoader) override;
  ISceneNodeFactory* getDefaultSceneNodeFactory() override;
  // The constructor registers the engine's own factory through this before a caller can add
  // another. The destructor drops each listed factory once, so the list has to hold a reference of
  // its own.
  void registerSceneNodeFactory(ISceneNodeFactory* factoryToAdd) override;
  u32 getRegisteredSceneNodeFactoryCount() const override { return SceneNodeFactoryList.size(); }
  ISceneNodeFactory* getSceneNodeFactory(u32 index) override;
  ISceneNodeAnimatorFactory* getDefaultSceneNodeAnimatorFactory() override;
  void registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factoryToAdd) override;
  u32 getRegisteredSceneNodeAnimatorFactoryCount() const override { return SceneNodeAnimatorFactoryList.size(); }
  ISceneNodeAnimatorFactory* getSceneNodeAnimatorFactory(u32 index) override;
  const c8* getSceneNodeTypeName(ESCENE_NODE_TYPE type) override;
  const c8* getAnimatorTypeName(ESCENE_NODE_ANIMATOR_TYPE type) override;
  ISceneNode* addSceneNode(const char* sceneNodeTypeName, ISceneNode* parent = nullptr) override;
  bool saveScene(const io::path& filename, ISceneUserDataHandler* userDataSerializer = nullptr) override;
  bool saveScene(io::IWriteFile* file, ISceneUserDataHandler* userDataSerializer = nullptr) override;
  bool loadScene(const io::path& filename, ISceneUserDataHandler* userDataSerializer = nullptr) override;
  bool loadScene(io::IReadFile* file, ISceneUserDataHandler* userDataSerializer = nullptr) override;
  // Yields null for every argument; there is no object to drop.
  IReferenceCounted* createReservedWriter(s32) override { return nullptr; }
  ISkinnedMesh* createSkinnedMesh() override;
  const IGeometryCreator* getGeometryCreator() const override;

  // Start time of a fly-circle animator made at now: startPosition circles
  // ahead. A speed of 0 (no circle time) starts now.
  static u32 flyCircleStartTime(u32 now, f32 speed, f32 startPosition);

  // May be null, since the constructor accepts a missing driver. As with the two getters below, no
  // reference is added for the caller.
  video::IVideoDriver* getVideoDriver() override { return Driver; }
  gui::IGUIEnvironment* getGUIEnvironment() override { return GUIEnvironment; }
  io::IFileSystem* getFileSystem() override { return FileSystem; }
  // With the defaults the camera hangs under the root at the origin, looks along positive z and
  // replaces the active camera. Pass makeActive as false to add a second camera without switching
  // to it.
  ICameraSceneNode* addCameraSceneNode(ISceneNode* parent = nullptr,
                                       const core::vector3df& position = core::vector3df(0, 0, 0),
                                       const core::vector3df& lookat = core::vector3df(0, 0, 100), s32 id = -1,
                                       bool makeActive = true) override;
  // The root and the manager are the same object, so removing the root's children empties the
  // scene.
  ISceneNode* getRootSceneNode() override { return this; }
  ISceneCollisionManager* getSceneCollisionManager() override { return CollisionManager; }
  // A null start searches the whole graph, the manager included. Ids need not be unique, so only
  // the first match is returned.
  ISceneNode* getSceneNodeFromId(s32 id, ISceneNode* start = nullptr) override;
  ISceneNode* getSceneNodeFromName(const c8* name, ISceneNode* start = nullptr) override;
  ISceneNode* getSceneNodeFromType(ESCENE_NODE_TYPE type, ISceneNode* start = nullptr) override;
  void getSceneNodesFromType(ESCENE_NODE_TYPE type, core::array<ISceneNode*>& outNodes,
                             ISceneNode* start = nullptr) override;
  // Can be null, for instance after removeAll. Grab the camera to keep it past the next change.
  ICameraSceneNode* getActiveCamera() const override { return ActiveCamera; }
  // Null is allowed and leaves the scene without a camera: nothing is culled then, and distances
  // are measured from the origin.
  void setActiveCamera(ICameraSceneNode* camera) override;
  // Alpha comes first, so the default is a partly transparent black, the same value the
  // constructor sets. drawAll reads it in the shadow pass, so a change shows from the next such
  // pass on.
  void setShadowColor(video::SColor color = video::SColor(150, 0, 0, 0)) override { ShadowColor = color; }
  video::SColor getShadowColor() const override { return ShadowColor; }
  // Meant to be called while drawAll collects nodes. A node registered between frames stays listed
  // until the next drawAll, and a transparent one is then sorted by the camera position of the
  // frame before.
  u32 registerNodeForRendering(ISceneNode* node, E_SCENE_NODE_RENDER_PASS pass = ESNRP_AUTOMATIC) override;
  void drawAll() override;
  IMeshManipulator* getMeshManipulator() override;
  // The node stays in the graph until the end of the next drawAll or the destruction of the
  // manager. A node or animator can therefore ask for removal in the middle of a frame without
  // breaking the loops that run over it.
  void addToDeletionQueue(ISceneNode* node) override;
  // Only the active camera sees the event; the result is its answer, or false when there is none.
  bool postEventFromUser(const SEvent& event) override;
  // Empties the graph only. Mesh cache, loaders, factories and parameters stay in place for the
  // next scene.
  void clear() override { removeAll(); }
  // Carries settings in and statistics out. drawAll reads "Allow_ZWrite_On_Transparent" each
  // frame, and resets "calls", "culled" and the "drawn_" counters at its start, so they can be
  // read until the next frame.
  io::IAttributes* getParameters() override { return &Parameters; }
  // Lets a node that registers for several passes find out in render() which one is running. It is
  // ESNRP_NONE while nodes animate and register.
  E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const override { return CurrentRendertime; }
  ISceneManager* createNewSceneManager(bool cloneContent = false) override;
  // Only stored here; the driver receives it in the light pass of the next drawAll, before the
  // lights are rendered.
  void setAmbientLight(const video::SColorf& ambientColor) override { AmbientLight = ambientColor; }
  const video::SColorf& getAmbientLight() const override { return AmbientLight; }
  // Null returns to the built-in handling. While a manager is set, drawAll neither sorts the
  // lights by distance nor limits their number.
  void setLightManager(ILightManager* lightManager) override;
  bool isCulled(const ISceneNode* node) const override;

  // Root node part.
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override;
  // Being a type of its own, the root can itself be the result of a search by type.
  ESCENE_NODE_TYPE getType() const override { return ESNT_SCENE_MANAGER; }
  // Also clears the active camera and hands the driver a default material.
  void removeAll() override;
  // Name, id, ambient light and the driver's fog.
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

 private:
  // Puts solid nodes with the same first texture next to each other, which spares texture changes
  // while drawing.
  struct DefaultNodeEntry {
    DefaultNodeEntry() : Node(nullptr), TextureValue(0) {}
    explicit DefaultNodeEntry(ISceneNode* n);
    // The order of the addresses means nothing in itself; what counts is that equal values end up
    // together. Nodes with equal values have no defined order among themselves.
    bool operator<(const DefaultNodeEntry& other) const { return TextureValue < other.TextureValue; }
    ISceneNode* Node;
    // The texture of layer 0 of material 0 as a number (0 without material).
    uintptr_t TextureValue;
  };

  struct TransparentNodeEntry {
    // Such an entry must not be compared, because operator< reads RenderOrder through Node.
    TransparentNodeEntry() : Node(nullptr), Distance(0) {}
    // The squared distance sorts like the real one and needs no root: a node at (3,4,0) with the
    // camera at the origin gets 25. It is measured to the node's origin, not to its nearest
    // surface.
    TransparentNodeEntry(ISceneNode* n, const core::vector3df& camera)
        : Node(n), Distance(n->getAbsoluteTransformation().getTranslation().getDistanceFromSQ(camera)) {}
    // Render order ascending, then far to near.
    bool operator<(const TransparentNodeEntry& other) const {
      // Blending needs whatever lies behind to be drawn first. Entries (order 0, 25), (order 1,
      // 400) and (order 0, 100) come out as 100, 25, 400: the order decides first, the distance
      // only among equals.
      if (Node->RenderOrder != other.Node->RenderOrder) return Node->RenderOrder < other.Node->RenderOrder;
      return Distance > other.Distance;
    }
    ISceneNode* Node;
    f64 Distance;
  };

  // Sorts lights nearest first, with a bonus for large ones, so that a wide light can come before
  // a small one that is closer.
  struct DistanceNodeEntry {
    DistanceNodeEntry() : Node(nullptr), Distance(0) {}
    DistanceNodeEntry(ISceneNode* n, const core::vector3df& camera) : Node(n) {
      Distance = n->getAbsoluteTransformation().getTranslation().getDistanceFromSQ(camera);
      // Takes off half the squared box diagonal. At distance 10 a box of 2 by 2 by 2 gives 100 - 6
      // = 94, and one of 10 by 10 by 10 gives 100 - 150 = -50, so keys can be negative. The box is
      // the untransformed one, so the node's scale does not count.
      Distance -= n->getBoundingBox().getExtent().getLengthSQ() * 0.5;
    }
    bool operator<(const DistanceNodeEntry& other) const { return Distance < other.Distance; }
    ISceneNode* Node;
    f64 Distance;
  };

  // Must not run while a render list is being walked, as it can destroy nodes the list still
  // points to.
  void clearDeletionList();
  // Wraps a generated mesh and caches it under the name (null stays null).
  IAnimatedMesh* cacheGenerated(const io::path& name, IMesh* mesh);
  void writeSceneNode(io::IXMLWriter* writer, ISceneNode* node, ISceneUserDataHandler* handler,
                      io::IAttributes* attr);
  void readSceneNode(io::IXMLReaderW* reader, ISceneNode* parent, ISceneUserDataHandler* handler, u32 depth);
  void readMaterials(io::IXMLReaderW* reader, ISceneNode* node);
  void readAnimators(io::IXMLReaderW* reader, ISceneNode* node);
  void readUserData(io::IXMLReaderW* reader, ISceneNode* node, ISceneUserDataHandler* handler);
  // Reads the value as an integer and writes it back one higher; drawAll sets the counters to 0
  // first.
  void countParameter(const c8* name);
  // Uses Driver without a check, so it may be called only after drawAll has made sure there is
  // one. Each call is matched by endPass with the same pass, so that a light manager sees both
  // ends.
  void beginPass(E_SCENE_NODE_RENDER_PASS pass);
  void endPass(E_SCENE_NODE_RENDER_PASS pass);
  // Tells the light manager before and after the node is drawn. Cameras and lights are rendered
  // directly and do not go through here.
  void renderNode(ISceneNode* node);

  // Either null or held by one reference. Without a driver drawAll does nothing and
  // getMeshManipulator returns null.
  video::IVideoDriver* Driver;
  // Set to null here because the constructor's initializer list leaves it out; the object is made
  // in the constructor body, once the driver is stored.
  ISceneCollisionManager* CollisionManager = nullptr;
  io::IFileSystem* FileSystem;
  // Not reference counted by the manager, unlike the driver, file system and cursor control.
  gui::IGUIEnvironment* GUIEnvironment;
  gui::ICursorControl* CursorControl;

  // The render lists hold plain pointers without references. A listed node has to live until its
  // pass has been drawn, which is why removals during a frame belong in the deletion queue.
  core::array<ISceneNode*> CameraList;
  core::array<ISceneNode*> LightList;
  core::array<ISceneNode*> ShadowNodeList;
  core::array<ISceneNode*> SkyBoxList;
  core::array<DefaultNodeEntry> SolidNodeList;
  core::array<TransparentNodeEntry> TransparentNodeList;
  // Kept apart from the ordinary transparent nodes so that effects are drawn after all of them,
  // however far away they are.
  core::array<TransparentNodeEntry> TransparentEffectNodeList;
  // Unlike the render lists, each entry here owns a reference, released by clearDeletionList.
  core::array<ISceneNode*> DeletionList;

  // Holds a reference, so the camera stays usable even after it has been taken out of the graph.
  ICameraSceneNode* ActiveCamera;
  // Refreshed in drawAll before nodes register; it is the origin when there is no active camera.
  core::vector3df CamWorldPos;
  video::SColor ShadowColor;
  video::SColorf AmbientLight;
  io::CAttributes Parameters;
  // Set by beginPass and put back to ESNRP_NONE at the end of drawAll.
  E_SCENE_NODE_RENDER_PASS CurrentRendertime;
  ILightManager* LightManager;

  // Owns the creation reference of each loader the constructor adds. The position matters: a
  // loader added later is asked earlier and so takes precedence.
  core::array<IMeshLoader*> MeshLoaderList;
  core::array<ISceneNodeFactory*> SceneNodeFactoryList;
  core::array<ISceneNodeAnimatorFactory*> SceneNodeAnimatorFactoryList;
  // Not null once the constructor is done. It may be shared with other managers, as
  // createNewSceneManager passes it on, so a change to its contents is visible to them too.
  IMeshCache* MeshCache;
  IGeometryCreator* GeometryCreator;
};

// A new manager holding one reference for the caller.
ISceneManager* createSceneManager(video::IVideoDriver* driver, io::IFileSystem* fs,
                                  gui::ICursorControl* cursorControl, gui::IGUIEnvironment* guiEnvironment);

}  // namespace scene
}  // namespace vela

#endif
