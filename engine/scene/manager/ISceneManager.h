/*
 * Gives callers one abstract interface for filling a scene graph, searching it, drawing it and
 * storing it. Nodes enter through the add operations or through loadScene, which finds node and
 * animator types by name in the registered factories, so custom factories have to be registered
 * before a file that uses them is loaded. Nodes then sign up for render passes, and drawAll draws
 * them and afterwards carries out queued removals. Each operation is pure virtual, so an
 * implementing class must define the full set before it can be created. Default arguments are
 * taken from the type a call is made through, so an override that repeats them must use the same
 * values.
 */
#ifndef VELA_SCENE_I_SCENE_MANAGER_H
#define VELA_SCENE_I_SCENE_MANAGER_H

#include "engine/ICursorControl.h"
#include "engine/IEventReceiver.h"
#include "engine/core/vector3d.h"
#include "engine/core/velaArray.h"
#include "engine/io/IFileSystem.h"
#include "engine/core/dimension2d.h"
#include "engine/scene/nodes/ESceneNodeTypes.h"
#include "engine/scene/animators/ISceneNodeAnimator.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace gui {
// The types declared ahead here appear below only as pointers or references, so their headers are
// not needed. Code that calls their members has to include them itself.
class IGUIFont;
}  // namespace gui

namespace io {
class IReadFile;
class IWriteFile;
}  // namespace io

namespace video {
class IImage;
class ITexture;
class IVideoDriver;
class SMaterial;
}  // namespace video

namespace scene {
struct SKeyMap;
class IAnimatedMesh;
class IAnimatedMeshSceneNode;
class IBillboardSceneNode;
class IBillboardTextSceneNode;
class ICameraSceneNode;
class IDummyTransformationSceneNode;
class IGeometryCreator;
class ILightManager;
class ILightSceneNode;
class IMesh;
class IMeshCache;
class IMeshLoader;
class IMeshManipulator;
class IMeshSceneNode;
class IMetaTriangleSelector;
class IParticleSystemSceneNode;
// While only the names are known, the compiler knows no base class of the node types. Passing a
// camera or light pointer as an ISceneNode parent therefore needs the header of that type as well.
class ISceneNode;
class ISceneNodeAnimatorCollisionResponse;
class ISceneCollisionManager;
class ISceneNodeAnimatorFactory;
class ISceneNodeFactory;
class ISceneUserDataHandler;
class ISkinnedMesh;
class ITerrainSceneNode;
class ITextSceneNode;
class ITriangleSelector;
class IVolumeLightSceneNode;

// Keeps the scene graph and draws it pass by pass, builds meshes, nodes,
// animators and selectors, and reads and writes scene files.
//
// add... operations answer objects owned elsewhere (the node by its parent,
// a mesh by the mesh cache); create... operations answer one reference that
// the caller drops. A null parent means the root.
class ISceneManager : public virtual IReferenceCounted {
 public:
  // Through the mesh cache: a file already loaded is not opened again.
  virtual IAnimatedMesh* getMesh(io::IReadFile* file) = 0;
  virtual IAnimatedMesh* getMesh(const io::path& filename) = 0;
  // Managers made by createNewSceneManager work on the same cache, so a change made to it through
  // one of them shows in the others.
  virtual IMeshCache* getMeshCache() = 0;
  // Scene files can be written and read without a driver; fog and materials are then left out.
  virtual video::IVideoDriver* getVideoDriver() = 0;
  virtual gui::IGUIEnvironment* getGUIEnvironment() = 0;
  // Both saveScene and loadScene answer false when there is no file system, since their XML writer
  // and reader come from it.
  virtual io::IFileSystem* getFileSystem() = 0;

  // A camera held by its parent (the root when none is given); answered without a reference.
  virtual ICameraSceneNode* addCameraSceneNode(ISceneNode* parent = nullptr,
                                               const core::vector3df& position = core::vector3df(0, 0, 0),
                                               const core::vector3df& lookat = core::vector3df(0, 0, 100),
                                               s32 id = -1, bool makeActive = true) = 0;

  // Subdivisions and colours have the same defaults as addVolumeLightMesh; changing one side alone
  // makes node and mesh differ for callers that rely on them.
  virtual IVolumeLightSceneNode* addVolumeLightSceneNode(
      ISceneNode* parent = nullptr, s32 id = -1, u32 subdivU = 32, u32 subdivV = 32,
      const video::SColor foot = video::SColor(51, 0, 230, 180), const video::SColor tail = video::SColor(0, 0, 0, 0),
      const core::vector3df& position = core::vector3df(0, 0, 0),
      const core::vector3df& rotation = core::vector3df(0, 0, 0),
      const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f)) = 0;
  virtual IMeshSceneNode* addCubeSceneNode(f32 size = 10.0f, ISceneNode* parent = nullptr, s32 id = -1,
                                           const core::vector3df& position = core::vector3df(0, 0, 0),
                                           const core::vector3df& rotation = core::vector3df(0, 0, 0),
                                           const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f)) = 0;
  // The count is signed here but unsigned in addSphereMesh, where a negative value would turn into
  // a very large one, so keep it positive.
  virtual IMeshSceneNode* addSphereSceneNode(f32 radius = 5.0f, s32 polyCount = 16, ISceneNode* parent = nullptr,
                                             s32 id = -1, const core::vector3df& position = core::vector3df(0, 0, 0),
                                             const core::vector3df& rotation = core::vector3df(0, 0, 0),
                                             const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f)) = 0;
  // The last flag covers the case of a null mesh and is off by default. A caller whose mesh may be
  // null, for instance after getMesh on a missing file, should test the answer before using it.
  virtual IAnimatedMeshSceneNode* addAnimatedMeshSceneNode(
      IAnimatedMesh* mesh, ISceneNode* parent = nullptr, s32 id = -1,
      const core::vector3df& position = core::vector3df(0, 0, 0),
      const core::vector3df& rotation = core::vector3df(0, 0, 0),
      const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f), bool alsoAddIfMeshPointerZero = false) = 0;
  virtual IMeshSceneNode* addMeshSceneNode(IMesh* mesh, ISceneNode* parent = nullptr, s32 id = -1,
                                           const core::vector3df& position = core::vector3df(0, 0, 0),
                                           const core::vector3df& rotation = core::vector3df(0, 0, 0),
                                           const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f),
                                           bool alsoAddIfMeshPointerZero = false) = 0;
  // Parent and id come after the three wave values, so naming a parent means writing out the waves
  // too. Unlike the other mesh nodes, it has no flag for a null mesh.
  virtual ISceneNode* addWaterSurfaceSceneNode(IMesh* mesh, f32 waveHeight = 2.0f, f32 waveSpeed = 300.0f,
                                               f32 waveLength = 10.0f, ISceneNode* parent = nullptr, s32 id = -1,
                                               const core::vector3df& position = core::vector3df(0, 0, 0),
                                               const core::vector3df& rotation = core::vector3df(0, 0, 0),
                                               const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f)) = 0;
  // The two overloads differ only in the type of the mesh pointer, so a literal nullptr is
  // ambiguous and has to be cast to one of them.
  virtual IMeshSceneNode* addOctreeSceneNode(IMesh* mesh, ISceneNode* parent = nullptr, s32 id = -1,
                                             s32 minimalPolysPerNode = 512, bool alsoAddIfMeshPointerZero = false) = 0;
  // Chosen for the result of getMesh, whose static type is IAnimatedMesh.
  virtual IMeshSceneNode* addOctreeSceneNode(IAnimatedMesh* mesh, ISceneNode* parent = nullptr, s32 id = -1,
                                             s32 minimalPolysPerNode = 512, bool alsoAddIfMeshPointerZero = false) = 0;
  // The default rotation speed is negative here and positive for the FPS camera, and the sizes
  // differ widely, so speeds cannot be carried over from one camera to the other.
  virtual ICameraSceneNode* addCameraSceneNodeMaya(ISceneNode* parent = nullptr, f32 rotateSpeed = -1500.f,
                                                   f32 zoomSpeed = 200.f, f32 translationSpeed = 1500.f, s32 id = -1,
                                                   bool makeActive = true) = 0;
  // The key map is a plain array with a separate count, which the compiler cannot check against
  // each other. The defaults, null and 0, belong together: whoever passes an array must also pass
  // its number of elements.
  virtual ICameraSceneNode* addCameraSceneNodeFPS(ISceneNode* parent = nullptr, f32 rotateSpeed = 100.0f,
                                                  f32 moveSpeed = 0.5f, s32 id = -1, SKeyMap* keyMapArray = nullptr,
                                                  s32 keyMapSize = 0, bool noVerticalMovement = false,
                                                  f32 jumpSpeed = 0.f, bool invertMouse = false,
                                                  bool makeActive = true) = 0;
  // Takes a floating-point colour, unlike the SColor of billboards and text. An SColor can be
  // turned into one with SColorf(color), as is done when fog is saved.
  virtual ILightSceneNode* addLightSceneNode(ISceneNode* parent = nullptr,
                                             const core::vector3df& position = core::vector3df(0, 0, 0),
                                             video::SColorf color = video::SColorf(1.0f, 1.0f, 1.0f),
                                             f32 radius = 100.0f, s32 id = -1) = 0;
  // The colour defaults are packed 32-bit values that rely on an implicit conversion to SColor;
  // making that constructor explicit would stop these declarations from compiling.
  virtual IBillboardSceneNode* addBillboardSceneNode(ISceneNode* parent = nullptr,
                                                     const core::dimension2d<f32>& size = core::dimension2d<f32>(10.0f,
                                                                                                                 10.0f),
                                                     const core::vector3df& position = core::vector3df(0, 0, 0),
                                                     s32 id = -1, video::SColor colorTop = 0xFFFFFFFF,
                                                     video::SColor colorBottom = 0xFFFFFFFF) = 0;
  // Six parameters of one type in a fixed order: top, bottom, left, right, front, back. Swapped
  // textures compile without notice and show only in the picture.
  virtual ISceneNode* addSkyBoxSceneNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                                         video::ITexture* right, video::ITexture* front, video::ITexture* back,
                                         ISceneNode* parent = nullptr, s32 id = -1) = 0;
  // The two percentages are factors and not parts of a hundred, as the defaults 0.9 and 2.0 show.
  virtual ISceneNode* addSkyDomeSceneNode(video::ITexture* texture, u32 horiRes = 16, u32 vertRes = 8,
                                          f32 texturePercentage = 0.9f, f32 spherePercentage = 2.0f,
                                          f32 radius = 1000.f, ISceneNode* parent = nullptr, s32 id = -1) = 0;
  // The flag comes before the parent, and a pointer converts silently to bool: a call with only a
  // parent would be taken as "true" and leave the parent at its null default, which means the
  // root. Write the flag out whenever a parent is given.
  virtual IParticleSystemSceneNode* addParticleSystemSceneNode(
      bool withDefaultEmitter = true, ISceneNode* parent = nullptr, s32 id = -1,
      const core::vector3df& position = core::vector3df(0, 0, 0),
      const core::vector3df& rotation = core::vector3df(0, 0, 0),
      const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f)) = 0;
  virtual ITerrainSceneNode* addTerrainSceneNode(io::IReadFile* heightMapFile, ISceneNode* parent = nullptr,
                                                 s32 id = -1, const core::vector3df& position = core::vector3df(0, 0, 0),
                                                 const core::vector3df& rotation = core::vector3df(0, 0, 0),
                                                 const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f),
                                                 video::SColor vertexColor = video::SColor(255, 255, 255, 255),
                                                 s32 maxLOD = 5, s32 patchSize = 17, s32 smoothFactor = 0,
                                                 bool addAlsoIfHeightmapEmpty = false) = 0;
  // The parameters after the height map and their defaults equal those of the overload above. Keep
  // them in step, or a switch from an open file to a file name would quietly change the terrain.
  virtual ITerrainSceneNode* addTerrainSceneNode(const io::path& heightMapFileName, ISceneNode* parent = nullptr,
                                                 s32 id = -1, const core::vector3df& position = core::vector3df(0, 0, 0),
                                                 const core::vector3df& rotation = core::vector3df(0, 0, 0),
                                                 const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f),
                                                 video::SColor vertexColor = video::SColor(255, 255, 255, 255),
                                                 s32 maxLOD = 5, s32 patchSize = 17, s32 smoothFactor = 0,
                                                 bool addAlsoIfHeightmapEmpty = false) = 0;
  // Reserved: always null.
  virtual ISceneNode* addReservedSceneNode(const void* data, ISceneNode* parent = nullptr, s32 id = -1,
                                           u32 flags = 0) = 0;
  // Takes no position, rotation or scale; a node used for grouping is placed through its own
  // methods once it exists.
  virtual ISceneNode* addEmptySceneNode(ISceneNode* parent = nullptr, s32 id = -1) = 0;
  virtual IDummyTransformationSceneNode* addDummyTransformationSceneNode(ISceneNode* parent = nullptr,
                                                                         s32 id = -1) = 0;
  // The displayed text is wide, while the name that getSceneNodeFromName looks for is a c8 string.
  virtual ITextSceneNode* addTextSceneNode(gui::IGUIFont* font, const wchar_t* text,
                                           video::SColor color = video::SColor(100, 255, 255, 255),
                                           ISceneNode* parent = nullptr,
                                           const core::vector3df& position = core::vector3df(0, 0, 0),
                                           s32 id = -1) = 0;
  // The parent comes directly after the text here, but after the colour in addTextSceneNode, so
  // arguments cannot be copied from one call to the other unchanged.
  virtual IBillboardTextSceneNode* addBillboardTextSceneNode(
      gui::IGUIFont* font, const wchar_t* text, ISceneNode* parent = nullptr,
      const core::dimension2d<f32>& size = core::dimension2d<f32>(10.0f, 10.0f),
      const core::vector3df& position = core::vector3df(0, 0, 0), s32 id = -1, video::SColor colorTop = 0xFFFFFFFF,
      video::SColor colorBottom = 0xFFFFFFFF) = 0;

  // Generated meshes, cached under the name: a name already cached answers its mesh.
  virtual IAnimatedMesh* addHillPlaneMesh(const io::path& name, const core::dimension2d<f32>& tileSize,
                                          const core::dimension2d<u32>& tileCount,
                                          video::SMaterial* material = nullptr, f32 hillHeight = 0.0f,
                                          const core::dimension2d<f32>& countHills = core::dimension2d<f32>(0.0f, 0.0f),
                                          const core::dimension2d<f32>& textureRepeatCount =
                                              core::dimension2d<f32>(1.0f, 1.0f)) = 0;
  // Both pictures are IImage objects and not ITexture, so a texture already held by the driver
  // cannot be passed. The stretch size is given in floats, the block size in whole numbers.
  virtual IAnimatedMesh* addTerrainMesh(const io::path& meshname, video::IImage* texture, video::IImage* heightmap,
                                        const core::dimension2d<f32>& stretchSize = core::dimension2d<f32>(10.0f,
                                                                                                           10.0f),
                                        f32 maxHeight = 200.0f,
                                        const core::dimension2d<u32>& defaultVertexBlockSize =
                                            core::dimension2d<u32>(64, 64)) = 0;
  // Each measure has its own default and none follows another. With height set to 0.5 alone, the
  // cylinder keeps its 0.6 and is longer than the arrow is meant to be, so change the two
  // together.
  virtual IAnimatedMesh* addArrowMesh(const io::path& name, video::SColor vtxColorCylinder = 0xFFFFFFFF,
                                      video::SColor vtxColorCone = 0xFFFFFFFF, u32 tesselationCylinder = 4,
                                      u32 tesselationCone = 8, f32 height = 1.f, f32 cylinderHeight = 0.6f,
                                      f32 widthCylinder = 0.05f, f32 widthCone = 0.3f) = 0;
  // Only the name identifies the mesh. Asking for "ball" with radius 5 and later for "ball" with
  // radius 10 answers the first mesh both times, so different shapes need different names.
  virtual IAnimatedMesh* addSphereMesh(const io::path& name, f32 radius = 5.f, u32 polyCountX = 16,
                                       u32 polyCountY = 16) = 0;
  // The const on these value parameters is not part of the signature; an override may leave it
  // out.
  virtual IAnimatedMesh* addVolumeLightMesh(const io::path& name, const u32 SubdivideU = 32,
                                            const u32 SubdivideV = 32,
                                            const video::SColor FootColor = video::SColor(51, 0, 230, 180),
                                            const video::SColor TailColor = video::SColor(0, 0, 0, 0)) = 0;

  // In CSceneManager the manager is itself a node and is written as the root element of a scene
  // file, so the root's name and id are stored with the scene.
  virtual ISceneNode* getRootSceneNode() = 0;
  // The one collision manager of this scene manager (not grabbed for the caller).
  virtual ISceneCollisionManager* getSceneCollisionManager() = 0;
  // Ids need not be unique. The add operations that take an id default to -1, so nodes added
  // without one share that value and cannot be told apart by it.
  virtual ISceneNode* getSceneNodeFromId(s32 id, ISceneNode* start = nullptr) = 0;
  virtual ISceneNode* getSceneNodeFromName(const c8* name, ISceneNode* start = nullptr) = 0;
  virtual ISceneNode* getSceneNodeFromType(ESCENE_NODE_TYPE type, ISceneNode* start = nullptr) = 0;
  // The array receives plain pointers, which hold no reference. Do not keep it beyond the removal
  // of a node, or grab the nodes that must last longer.
  virtual void getSceneNodesFromType(ESCENE_NODE_TYPE type, core::array<ISceneNode*>& outNodes,
                                     ISceneNode* start = nullptr) = 0;
  // A camera added with makeActive set to false does not become the answer here until it is passed
  // to setActiveCamera.
  virtual ICameraSceneNode* getActiveCamera() const = 0;
  virtual void setActiveCamera(ICameraSceneNode* camera) = 0;
  virtual void setShadowColor(video::SColor color = video::SColor(150, 0, 0, 0)) = 0;
  virtual video::SColor getShadowColor() const = 0;
  // 1 when the node went into a list of the pass.
  virtual u32 registerNodeForRendering(ISceneNode* node, E_SCENE_NODE_RENDER_PASS pass = ESNRP_AUTOMATIC) = 0;
  // Also the point at which queued nodes leave the graph. A program that pauses drawing therefore
  // keeps the nodes it passed to addToDeletionQueue until it draws again.
  virtual void drawAll() = 0;

  // Animators; "now" is the scene time of the call.
  virtual ISceneNodeAnimator* createRotationAnimator(const core::vector3df& rotationSpeed) = 0;
  virtual ISceneNodeAnimator* createFlyCircleAnimator(const core::vector3df& center = core::vector3df(0.f, 0.f, 0.f),
                                                      f32 radius = 100.f, f32 speed = 0.001f,
                                                      const core::vector3df& direction = core::vector3df(0.f, 1.f, 0.f),
                                                      f32 startPosition = 0.f, f32 radiusEllipsoid = 0.f) = 0;
  // The two flags stand side by side and have the same type, so a swapped pair compiles; the
  // spline animator uses the same order, loop and then pingpong.
  virtual ISceneNodeAnimator* createFlyStraightAnimator(const core::vector3df& startPoint,
                                                        const core::vector3df& endPoint, u32 timeForWay,
                                                        bool loop = false, bool pingpong = false) = 0;
  virtual ISceneNodeAnimator* createTextureAnimator(const core::array<video::ITexture*>& textures, s32 timePerFrame,
                                                    bool loop = true) = 0;
  // The time is unsigned: -1 would become 4294967295 milliseconds, a wait of nearly 50 days.
  virtual ISceneNodeAnimator* createDeleteAnimator(u32 timeMs) = 0;
  // The ellipsoid is given by its radii, so the default of 30, 60, 30 spans 60 units across and
  // 120 in height. The default gravity points down the negative Y axis.
  virtual ISceneNodeAnimatorCollisionResponse* createCollisionResponseAnimator(
      ITriangleSelector* world, ISceneNode* sceneNode,
      const core::vector3df& ellipsoidRadius = core::vector3df(30, 60, 30),
      const core::vector3df& gravityPerSecond = core::vector3df(0, -10.0f, 0),
      const core::vector3df& ellipsoidTranslation = core::vector3df(0, 0, 0), f32 slidingValue = 0.0005f) = 0;
  virtual ISceneNodeAnimator* createFollowSplineAnimator(s32 startTime, const core::array<core::vector3df>& points,
                                                         f32 speed = 1.0f, f32 tightness = 0.5f, bool loop = true,
                                                         bool pingpong = false) = 0;

  // Triangle selectors.
  virtual ITriangleSelector* createTriangleSelector(IAnimatedMeshSceneNode* node) = 0;
  // Mesh and node are separate arguments, so the triangles tested can come from a simpler mesh
  // than the one the node draws.
  virtual ITriangleSelector* createTriangleSelector(IMesh* mesh, ISceneNode* node) = 0;
  // Needs no mesh, so it also serves nodes that have none to offer.
  virtual ITriangleSelector* createTriangleSelectorFromBoundingBox(ISceneNode* node) = 0;
  virtual ITriangleSelector* createBillboardTriangleSelector(IBillboardSceneNode* node) = 0;
  // The default of 32 is much smaller than the 512 of addOctreeSceneNode; the two trees are
  // configured independently of each other.
  virtual ITriangleSelector* createOctreeTriangleSelector(IMesh* mesh, ISceneNode* node,
                                                          s32 minimalPolysPerNode = 32) = 0;
  virtual IMetaTriangleSelector* createMetaTriangleSelector() = 0;
  virtual ITriangleSelector* createTerrainTriangleSelector(ITerrainSceneNode* node, s32 LOD = 0) = 0;

  // Asked before the loaders already registered.
  virtual void addExternalMeshLoader(IMeshLoader* externalLoader) = 0;

  virtual IMeshManipulator* getMeshManipulator() = 0;
  // The node is removed from its parent at the end of the next drawAll.
  virtual void addToDeletionQueue(ISceneNode* node) = 0;
  virtual bool postEventFromUser(const SEvent& event) = 0;
  // loadScene does not call this. It adds the nodes of the file below the root, next to those
  // already there, so call clear first when a file is meant to replace the scene.
  virtual void clear() = 0;
  // Settings kept by name and shared by everyone who uses this manager. While a scene file loads,
  // "COLLADA_CreateSceneInstances" is false, and a user data handler called in that time sees this
  // value.
  virtual io::IAttributes* getParameters() = 0;
  virtual E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const = 0;

  // Node factories are asked from the last registered, animator factories from the first.
  virtual ISceneNodeFactory* getDefaultSceneNodeFactory() = 0;
  // A factory added later is asked earlier, so it can replace the way an existing type name is
  // handled. Register it before loadScene, where a type that no factory knows is logged and its
  // node left out.
  virtual void registerSceneNodeFactory(ISceneNodeFactory* factoryToAdd) = 0;
  virtual u32 getRegisteredSceneNodeFactoryCount() const = 0;
  // Valid indexes run from 0 to the registered count minus 1.
  virtual ISceneNodeFactory* getSceneNodeFactory(u32 index) = 0;
  virtual ISceneNodeAnimatorFactory* getDefaultSceneNodeAnimatorFactory() = 0;
  // The first factory that answers wins, so one added later can bring new animator names but
  // cannot replace a name that an earlier one already handles.
  virtual void registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factoryToAdd) = 0;
  virtual u32 getRegisteredSceneNodeAnimatorFactoryCount() const = 0;
  virtual ISceneNodeAnimatorFactory* getSceneNodeAnimatorFactory(u32 index) = 0;
  // The answer is saved as the "type" of a node and given back to the factories on loading, so
  // renaming a type cuts the link to files saved before. It can be null, and callers have to allow
  // for that.
  virtual const c8* getSceneNodeTypeName(ESCENE_NODE_TYPE type) = 0;
  // Saved as the "Type" attribute of an animator, with the same tie to existing files and the same
  // possible null.
  virtual const c8* getAnimatorTypeName(ESCENE_NODE_ANIMATOR_TYPE type) = 0;
  virtual ISceneNode* addSceneNode(const char* sceneNodeTypeName, ISceneNode* parent = nullptr) = 0;

  // The new manager shares this one's mesh cache.
  virtual ISceneManager* createNewSceneManager(bool cloneContent = false) = 0;

  // Scene files (XML root "vela_scene"); the handler may be null.
  virtual bool saveScene(const io::path& filename, ISceneUserDataHandler* userDataSerializer = nullptr) = 0;
  // The caller keeps its reference to the file and drops it after the call, as the overload with a
  // file name does with the file it creates.
  virtual bool saveScene(io::IWriteFile* file, ISceneUserDataHandler* userDataSerializer = nullptr) = 0;
  // False means that the file could not be opened or no XML reader could be made for it. True does
  // not promise a complete scene, since unknown types are only logged.
  virtual bool loadScene(const io::path& filename, ISceneUserDataHandler* userDataSerializer = nullptr) = 0;
  virtual bool loadScene(io::IReadFile* file, ISceneUserDataHandler* userDataSerializer = nullptr) = 0;
  // Reserved: always null.
  virtual IReferenceCounted* createReservedWriter(s32 type) = 0;
  // Follows the rule for create operations: the caller owns one reference and drops it when done.
  virtual ISkinnedMesh* createSkinnedMesh() = 0;
  // Stored in scene files as "AmbientLight", so loading a file whose root has attributes replaces
  // a value set before.
  virtual void setAmbientLight(const video::SColorf& ambientColor) = 0;
  // Answers a reference and not a copy. To restore the light after a temporary change, copy the
  // value before calling setAmbientLight.
  virtual const video::SColorf& getAmbientLight() const = 0;
  virtual void setLightManager(ILightManager* lightManager) = 0;
  virtual const IGeometryCreator* getGeometryCreator() const = 0;
  virtual bool isCulled(const ISceneNode* node) const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
