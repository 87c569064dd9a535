// The building half of the scene manager: meshes through the cache, nodes,
// generated meshes, animators, selectors and the factory registry.
#include <cmath>
#include <limits>

#include "engine/os.h"
#include "engine/scene/nodes/CAnimatedMeshSceneNode.h"
#include "engine/scene/shapes/CCubeSceneNode.h"
#include "engine/scene/nodes/CMeshSceneNode.h"
#include "engine/scene/nodes/COctreeSceneNode.h"
#include "engine/scene/shapes/CSkyBoxSceneNode.h"
#include "engine/scene/shapes/CSkyDomeSceneNode.h"
#include "engine/scene/shapes/CSphereSceneNode.h"
#include "engine/scene/terrain/CTerrainSceneNode.h"
#include "engine/scene/shapes/CVolumeLightSceneNode.h"
#include "engine/scene/shapes/CBillboardSceneNode.h"
#include "engine/scene/shapes/CBillboardTextSceneNode.h"
#include "engine/scene/shapes/CTextSceneNode.h"
#include "engine/gui/CGUIBuiltInFont.h"
#include "engine/scene/nodes/CLightSceneNode.h"
#include "engine/scene/shapes/CWaterSurfaceSceneNode.h"
#include "engine/scene/nodes/CDummyTransformationSceneNode.h"
#include "engine/scene/nodes/CEmptySceneNode.h"
#include "engine/scene/particles/CParticleSystemSceneNode.h"
#include "engine/scene/animators/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/animators/CSceneNodeAnimatorCameraMaya.h"
#include "engine/scene/animators/CSceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/animators/CSceneNodeAnimatorDelete.h"
#include "engine/scene/animators/CSceneNodeAnimatorFlyCircle.h"
#include "engine/scene/animators/CSceneNodeAnimatorFlyStraight.h"
#include "engine/scene/animators/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/animators/CSceneNodeAnimatorRotation.h"
#include "engine/scene/animators/CSceneNodeAnimatorTexture.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/meshes/IGeometryCreator.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/collision/CMetaTriangleSelector.h"
#include "engine/scene/collision/COctreeTriangleSelector.h"
#include "engine/scene/collision/CTriangleBBSelector.h"
#include "engine/scene/terrain/CTerrainTriangleSelector.h"
#include "engine/scene/collision/CTriangleBillboardSelector.h"
#include "engine/scene/collision/CTriangleSelector.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/loaders/IMeshLoader.h"
#include "engine/scene/animators/ISceneNodeAnimatorFactory.h"
#include "engine/scene/manager/ISceneNodeFactory.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/video/skinned/CSkinnedMesh.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

// Tries the loaders from the last registered; the first mesh wins. The cache
// then holds the mesh under every given key.
IAnimatedMesh* loadThroughLoaders(const core::array<IMeshLoader*>& loaders, io::IReadFile* file, IMeshCache* cache,
                                  const io::path& otherKey) {
  // Stays null until a loader succeeds, and that null both keeps the loop running and selects the
  // error branch below.
  IAnimatedMesh* mesh = nullptr;
  // The index is signed so that counting down can end at -1; with an empty list it starts at -1
  // and no loader is asked. The test on mesh stops the search at the first success, so a loader
  // registered later overrides an earlier one that accepts the same file.
  for (s32 i = static_cast<s32>(loaders.size()) - 1; i >= 0 && !mesh; --i) {
    IMeshLoader* loader = loaders[static_cast<u32>(i)];
    // The name alone decides whether a loader is tried. A loader that accepts the name may still
    // return null, and the search then goes on to the next one.
    if (!loader->isALoadableFileExtension(file->getFileName())) continue;
    // A loader that failed before this one may have left the read position anywhere, so each
    // attempt starts again from the beginning of the file.
    file->seek(0);
    mesh = loader->createMesh(file);
  }
  const core::stringc name(file->getFileName().c_str());
  if (mesh) {
    // This has to come before the drop below: the cache must hold its own reference by the time
    // the creation reference is given up.
    cache->addMesh(file->getFileName(), mesh);
    // The second entry is added only when it would be a different key after normalisation; two
    // spellings that makeKey maps to the same key would otherwise put the mesh in the cache twice.
    // An empty otherKey means the caller has no second name.
    if (!otherKey.empty() && io::SNamedPath::makeKey(otherKey) != io::SNamedPath::makeKey(file->getFileName()))
      cache->addMesh(otherKey, mesh);
    // Gives up the reference from createMesh. From here on the cache keeps the mesh alive, so the
    // pointer returned is borrowed and callers must not drop it.
    mesh->drop();
    os::Printer::log("Loaded mesh", name.c_str(), ELL_INFORMATION);
  } else {
    // Reached when no loader accepts the name as well as when those that do all fail. Nothing is
    // cached for a failure, so a later request for the same file goes through the loaders again.
    os::Printer::log("Could not load mesh, file format seems to be unsupported", name.c_str(), ELL_ERROR);
  }
  return mesh;
}

}  // namespace

// Looks in the cache under the absolute path, then opens the file and looks under the file's own
// name, and only then runs the loaders. The result is owned by the cache; null means the file
// could not be opened or no loader could read it.
IAnimatedMesh* CSceneManager::getMesh(const io::path& filename) {
  // The file's own name may differ from its absolute path (an archive
  // member), so both are looked up and both are cached: a file loads once.
  const io::path absolute = FileSystem ? FileSystem->getAbsolutePath(filename) : filename;
  // A hit here avoids opening the file at all, which is why the absolute path is also stored as a
  // key further down.
  IAnimatedMesh* msh = MeshCache->getMeshByName(absolute);
  if (msh) return msh;

  // Without a file system only meshes already in the cache can be returned; anything else ends in
  // the error below.
  io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(filename) : nullptr;
  if (!file) {
    os::Printer::log("Could not load mesh, because file could not be opened", core::stringc(filename.c_str()).c_str(),
                     ELL_ERROR);
    return nullptr;
  }
  // The mesh may have been loaded earlier through another path or through the overload that takes
  // an open file, which stores it only under the file's own name.
  msh = MeshCache->getMeshByName(file->getFileName());
  if (msh) {
    // Adds the absolute path as a second key to the same mesh, so the next call with this filename
    // is answered by the first lookup.
    MeshCache->addMesh(absolute, msh);
  } else {
    msh = loadThroughLoaders(MeshLoaderList, file, MeshCache, absolute);
  }
  // The file was opened here, so it is released here, whether the mesh came from the cache, from a
  // loader or not at all.
  file->drop();
  return msh;
}

// Takes a file the caller has already opened and leaves its reference alone: the caller still has
// to drop it. Only the file's own name is used as a key, hence the empty path handed to the
// loaders.
IAnimatedMesh* CSceneManager::getMesh(io::IReadFile* file) {
  if (!file) return nullptr;
  IAnimatedMesh* msh = MeshCache->getMeshByName(file->getFileName());
  if (msh) return msh;
  return loadThroughLoaders(MeshLoaderList, file, MeshCache, io::path());
}

// Appends the loader, and since the list is searched from its end, it is asked before all loaders
// registered so far. Null is ignored; adding the same loader twice stores it twice, each time with
// its own reference.
void CSceneManager::addExternalMeshLoader(IMeshLoader* externalLoader) {
  if (!externalLoader) return;
  // The list keeps its own reference, so the caller may drop the loader after registering it.
  externalLoader->grab();
  MeshLoaderList.push_back(externalLoader);
}

// Nodes.

IVolumeLightSceneNode* CSceneManager::addVolumeLightSceneNode(ISceneNode* parent, s32 id, u32 subdivU, u32 subdivV,
                                                              const video::SColor foot, const video::SColor tail,
                                                              const core::vector3df& position,
                                                              const core::vector3df& rotation,
                                                              const core::vector3df& scale) {
  // A null parent means the top of the scene: the manager is itself a scene node and serves as the
  // root. The other add methods that build a node directly follow the same rule.
  if (!parent) parent = this;
  IVolumeLightSceneNode* node =
      new CVolumeLightSceneNode(parent, this, id, subdivU, subdivV, foot, tail, position, rotation, scale);
  // The new node starts with one reference held here. The constructor was given the parent, and it
  // is the parent's reference that keeps the node alive after this drop, so the caller gets a
  // borrowed pointer that it must not drop. Leaving the drop out would leak the node after its
  // removal from the scene.
  node->drop();
  return node;
}

IMeshSceneNode* CSceneManager::addCubeSceneNode(f32 size, ISceneNode* parent, s32 id, const core::vector3df& position,
                                                const core::vector3df& rotation, const core::vector3df& scale) {
  if (!parent) parent = this;
  IMeshSceneNode* node = new CCubeSceneNode(size, parent, this, id, position, rotation, scale);
  node->drop();
  return node;
}

IMeshSceneNode* CSceneManager::addSphereSceneNode(f32 radius, s32 polyCount, ISceneNode* parent, s32 id,
                                                  const core::vector3df& position, const core::vector3df& rotation,
                                                  const core::vector3df& scale) {
  if (!parent) parent = this;
  // One count serves for both directions of the sphere: a polyCount of 16 asks for 16 by 16.
  // Callers who need different values can build the mesh with addSphereMesh, which takes them
  // separately.
  const u32 count = static_cast<u32>(polyCount);
  IMeshSceneNode* node = new CSphereSceneNode(radius, count, count, parent, this, id, position, rotation, scale);
  node->drop();
  return node;
}

IAnimatedMeshSceneNode* CSceneManager::addAnimatedMeshSceneNode(IAnimatedMesh* mesh, ISceneNode* parent, s32 id,
                                                                const core::vector3df& position,
                                                                const core::vector3df& rotation,
                                                                const core::vector3df& scale,
                                                                bool alsoAddIfMeshPointerZero) {
  // A missing mesh is refused before anything is created, so the scene stays unchanged. With the
  // flag set, the node is made without a mesh.
  if (!alsoAddIfMeshPointerZero && !mesh) return nullptr;
  if (!parent) parent = this;
  IAnimatedMeshSceneNode* node = new CAnimatedMeshSceneNode(mesh, parent, this, id, position, rotation, scale);
  node->drop();
  return node;
}

IMeshSceneNode* CSceneManager::addMeshSceneNode(IMesh* mesh, ISceneNode* parent, s32 id,
                                                const core::vector3df& position, const core::vector3df& rotation,
                                                const core::vector3df& scale, bool alsoAddIfMeshPointerZero) {
  if (!alsoAddIfMeshPointerZero && !mesh) return nullptr;
  if (!parent) parent = this;
  IMeshSceneNode* node = new CMeshSceneNode(mesh, parent, this, id, position, rotation, scale);
  node->drop();
  return node;
}

ISceneNode* CSceneManager::addWaterSurfaceSceneNode(IMesh* mesh, f32 waveHeight, f32 waveSpeed, f32 waveLength,
                                                    ISceneNode* parent, s32 id, const core::vector3df& position,
                                                    const core::vector3df& rotation, const core::vector3df& scale) {
  // Unlike the plain mesh nodes there is no flag to allow a missing mesh here: null always gives
  // null.
  if (!mesh) return nullptr;
  if (!parent) parent = this;
  ISceneNode* node = new CWaterSurfaceSceneNode(waveHeight, waveSpeed, waveLength, mesh, parent, this, id, position,
                                                rotation, scale);
  node->drop();
  return node;
}

IMeshSceneNode* CSceneManager::addOctreeSceneNode(IMesh* mesh, ISceneNode* parent, s32 id, s32 minimalPolysPerNode,
                                                  bool alsoAddIfMeshPointerZero) {
  if (!alsoAddIfMeshPointerZero && !mesh) return nullptr;
  if (!parent) parent = this;
  COctreeSceneNode* node = new COctreeSceneNode(parent, this, id, minimalPolysPerNode);
  // The mesh is handed over after construction and only if there is one; with the flag set and no
  // mesh, the node joins the scene without setMesh being called.
  if (mesh) node->setMesh(mesh);
  node->drop();
  return node;
}

IMeshSceneNode* CSceneManager::addOctreeSceneNode(IAnimatedMesh* mesh, ISceneNode* parent, s32 id,
                                                  s32 minimalPolysPerNode, bool alsoAddIfMeshPointerZero) {
  // An animated mesh with no frames counts as missing, just like a null pointer, because there
  // would be no frame to build the octree from.
  if (!alsoAddIfMeshPointerZero && (!mesh || !mesh->getFrameCount())) return nullptr;
  // Takes the mesh of frame 0 only, so the octree node shows a fixed pose and does not animate.
  // The cast gives the null branch the type IMesh*, which also picks the overload above rather
  // than this one again.
  return addOctreeSceneNode(mesh ? mesh->getMesh(0, 255, -1, -1) : static_cast<IMesh*>(nullptr), parent, id,
                            minimalPolysPerNode, alsoAddIfMeshPointerZero);
}

ICameraSceneNode* CSceneManager::addCameraSceneNodeMaya(ISceneNode* parent, f32 rotateSpeed, f32 zoomSpeed,
                                                        f32 translationSpeed, s32 id, bool makeActive) {
  // The camera starts at the parent's origin and looks at a point 100 units along positive z. No
  // default parent is set here; the parent goes on to addCameraSceneNode as it came.
  ICameraSceneNode* node =
      addCameraSceneNode(parent, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), id, makeActive);
  if (!node) return nullptr;
  ISceneNodeAnimator* anim =
      new CSceneNodeAnimatorCameraMaya(CursorControl, rotateSpeed, zoomSpeed, translationSpeed);
  node->addAnimator(anim);
  // addAnimator leaves the node with its own reference, so the one from new is released and the
  // animator lives as long as the node keeps it.
  anim->drop();
  return node;
}

ICameraSceneNode* CSceneManager::addCameraSceneNodeFPS(ISceneNode* parent, f32 rotateSpeed, f32 moveSpeed, s32 id,
                                                       SKeyMap* keyMapArray, s32 keyMapSize, bool noVerticalMovement,
                                                       f32 jumpSpeed, bool invertMouse, bool makeActive) {
  ICameraSceneNode* node =
      addCameraSceneNode(parent, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), id, makeActive);
  if (!node) return nullptr;
  // Ties the camera's target to its rotation, so that turning the node also turns the view. It is
  // switched on before the animator is attached, so the animator never runs on an unbound camera.
  node->bindTargetAndRotation(true);
  ISceneNodeAnimator* anim =
      new CSceneNodeAnimatorCameraFPS(CursorControl, rotateSpeed, moveSpeed, jumpSpeed, keyMapArray,
                                      static_cast<u32>(keyMapSize), noVerticalMovement, invertMouse);
  node->addAnimator(anim);
  anim->drop();
  return node;
}

ILightSceneNode* CSceneManager::addLightSceneNode(ISceneNode* parent, const core::vector3df& position,
                                                  video::SColorf color, f32 radius, s32 id) {
  if (!parent) parent = this;
  ILightSceneNode* node = new CLightSceneNode(parent, this, id, position, color, radius);
  node->drop();
  return node;
}

IBillboardSceneNode* CSceneManager::addBillboardSceneNode(ISceneNode* parent, const core::dimension2d<f32>& size,
                                                          const core::vector3df& position, s32 id,
                                                          video::SColor colorTop, video::SColor colorBottom) {
  if (!parent) parent = this;
  IBillboardSceneNode* node = new CBillboardSceneNode(parent, this, id, position, size, colorTop, colorBottom);
  node->drop();
  return node;
}

ISceneNode* CSceneManager::addSkyBoxSceneNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                                              video::ITexture* right, video::ITexture* front, video::ITexture* back,
                                              ISceneNode* parent, s32 id) {
  if (!parent) parent = this;
  ISceneNode* node = new CSkyBoxSceneNode(top, bottom, left, right, front, back, parent, this, id);
  node->drop();
  return node;
}

ISceneNode* CSceneManager::addSkyDomeSceneNode(video::ITexture* texture, u32 horiRes, u32 vertRes,
                                               f32 texturePercentage, f32 spherePercentage, f32 radius,
                                               ISceneNode* parent, s32 id) {
  if (!parent) parent = this;
  ISceneNode* node = new CSkyDomeSceneNode(texture, horiRes, vertRes, texturePercentage, spherePercentage, radius,
                                           parent, this, id);
  node->drop();
  return node;
}

IParticleSystemSceneNode* CSceneManager::addParticleSystemSceneNode(bool withDefaultEmitter, ISceneNode* parent,
                                                                    s32 id, const core::vector3df& position,
                                                                    const core::vector3df& rotation,
                                                                    const core::vector3df& scale) {
  if (!parent) parent = this;
  IParticleSystemSceneNode* node =
      new CParticleSystemSceneNode(withDefaultEmitter, parent, this, id, position, rotation, scale);
  node->drop();
  return node;
}

ITerrainSceneNode* CSceneManager::addTerrainSceneNode(io::IReadFile* heightMapFile, ISceneNode* parent, s32 id,
                                                      const core::vector3df& position,
                                                      const core::vector3df& rotation, const core::vector3df& scale,
                                                      video::SColor vertexColor, s32 maxLOD, s32 patchSize,
                                                      s32 smoothFactor, bool addAlsoIfHeightmapEmpty) {
  // A null file is accepted only with the flag set; otherwise the call ends here with the tree
  // untouched.
  if (!heightMapFile && !addAlsoIfHeightmapEmpty) {
    os::Printer::log("Could not load terrain, because file could not be opened.", ELL_ERROR);
    return nullptr;
  }
  if (!parent) parent = this;
  CTerrainSceneNode* node =
      new CTerrainSceneNode(parent, this, FileSystem, id, maxLOD, patchSize, position, rotation, scale);
  // The load is tried even when the file is null, and the flag decides what a failure means: set,
  // the node stays in the scene without a loaded height map; clear, it is taken out again.
  if (!node->loadHeightMap(heightMapFile, vertexColor, smoothFactor) && !addAlsoIfHeightmapEmpty) {
    // The node is already a child of its parent, so it must be detached as well as released. The
    // creation reference keeps it alive during remove, and the drop that follows then frees it.
    node->remove();
    node->drop();
    return nullptr;
  }
  node->drop();
  return node;
}

ITerrainSceneNode* CSceneManager::addTerrainSceneNode(const io::path& heightMapFileName, ISceneNode* parent, s32 id,
                                                      const core::vector3df& position,
                                                      const core::vector3df& rotation, const core::vector3df& scale,
                                                      video::SColor vertexColor, s32 maxLOD, s32 patchSize,
                                                      s32 smoothFactor, bool addAlsoIfHeightmapEmpty) {
  // No file system or an empty name gives a null file, which is treated like a file that could not
  // be opened.
  io::IReadFile* file =
      FileSystem && !heightMapFileName.empty() ? FileSystem->createAndOpenFile(heightMapFileName) : nullptr;
  // Tested here although the overload below tests it too, because only this method knows the file
  // name and can put it in the log.
  if (!file && !addAlsoIfHeightmapEmpty) {
    os::Printer::log("Could not load terrain, because file could not be opened.",
                     core::stringc(heightMapFileName.c_str()).c_str(), ELL_ERROR);
    return nullptr;
  }
  // The IReadFile* argument selects the overload that does the real work, including the default
  // parent and the clean-up after a failed load.
  ITerrainSceneNode* terrain = addTerrainSceneNode(file, parent, id, position, rotation, scale, vertexColor, maxLOD,
                                                   patchSize, smoothFactor, addAlsoIfHeightmapEmpty);
  // That overload does not release the file, so the reference from createAndOpenFile ends here,
  // after the height map has been read.
  if (file) file->drop();
  return terrain;
}

ISceneNode* CSceneManager::addEmptySceneNode(ISceneNode* parent, s32 id) {
  if (!parent) parent = this;
  ISceneNode* node = new CEmptySceneNode(parent, this, id);
  node->drop();
  return node;
}

IDummyTransformationSceneNode* CSceneManager::addDummyTransformationSceneNode(ISceneNode* parent, s32 id) {
  if (!parent) parent = this;
  IDummyTransformationSceneNode* node = new CDummyTransformationSceneNode(parent, this, id);
  node->drop();
  return node;
}

ITextSceneNode* CSceneManager::addTextSceneNode(gui::IGUIFont* font, const wchar_t* text, video::SColor color,
                                                ISceneNode* parent, const core::vector3df& position, s32 id) {
  // There is no fallback font here, in contrast to the billboard text below: without a font no
  // node is made.
  if (!font) return nullptr;
  if (!parent) parent = this;
  ITextSceneNode* node = new CTextSceneNode(parent, this, id, font, getSceneCollisionManager(), position, text, color);
  node->drop();
  return node;
}

IBillboardTextSceneNode* CSceneManager::addBillboardTextSceneNode(gui::IGUIFont* font, const wchar_t* text,
                                                                  ISceneNode* parent,
                                                                  const core::dimension2d<f32>& size,
                                                                  const core::vector3df& position, s32 id,
                                                                  video::SColor colorTop, video::SColor colorBottom) {
  // Without a font the engine's built-in bitmap font is taken (there is no GUI environment).
  gui::IGUIFont* builtIn = font ? nullptr : new gui::CGUIBuiltInFont(Driver);
  // builtIn stays null when the caller brought a font, so it records whether a font was created
  // here and has to be released again.
  if (!font) font = builtIn;
  if (!parent) parent = this;
  IBillboardTextSceneNode* node =
      new CBillboardTextSceneNode(parent, this, id, font, text, position, size, colorTop, colorBottom);
  node->drop();
  // Releases only the font made above, and only after the node has been constructed with it. A
  // font passed in by the caller keeps its reference count as far as this method is concerned.
  if (builtIn) builtIn->drop();
  return node;
}

// Generated meshes.

IAnimatedMesh* CSceneManager::cacheGenerated(const io::path& name, IMesh* mesh) {
  // Covers a geometry creator that returned nothing: no empty entry is put in the cache, so the
  // name stays free for another try.
  if (!mesh) return nullptr;
  SAnimatedMesh* animatedMesh = new SAnimatedMesh();
  animatedMesh->addMesh(mesh);
  // Takes over the caller's reference to the mesh: the animated mesh holds it from here on, so the
  // add methods below can pass the creator's result straight in without dropping it.
  mesh->drop();
  // The box can only be computed once the mesh has been added, and it is done before the cache
  // hands the mesh to anybody.
  animatedMesh->recalculateBoundingBox();
  MeshCache->addMesh(name, animatedMesh);
  // The cache's reference is what keeps the returned pointer valid, so this must follow addMesh,
  // and the caller must not drop the result.
  animatedMesh->drop();
  return animatedMesh;
}

IAnimatedMesh* CSceneManager::addHillPlaneMesh(const io::path& name, const core::dimension2d<f32>& tileSize,
                                               const core::dimension2d<u32>& tileCount, video::SMaterial* material,
                                               f32 hillHeight, const core::dimension2d<f32>& countHills,
                                               const core::dimension2d<f32>& textureRepeatCount) {
  // The name alone decides: if it is taken, the cached mesh is returned and all other arguments
  // are ignored, even if they differ from those it was made with. Checking first also saves
  // generating a mesh that would not be used. The other generated meshes work the same way.
  if (MeshCache->isMeshLoaded(name)) return MeshCache->getMeshByName(name);
  return cacheGenerated(name, GeometryCreator->createHillPlaneMesh(tileSize, tileCount, material, hillHeight,
                                                                   countHills, textureRepeatCount));
}

IAnimatedMesh* CSceneManager::addTerrainMesh(const io::path& name, video::IImage* texture, video::IImage* heightmap,
                                             const core::dimension2d<f32>& stretchSize, f32 maxHeight,
                                             const core::dimension2d<u32>& defaultVertexBlockSize) {
  if (MeshCache->isMeshLoaded(name)) return MeshCache->getMeshByName(name);
  return cacheGenerated(name, GeometryCreator->createTerrainMesh(texture, heightmap, stretchSize, maxHeight, Driver,
                                                                 defaultVertexBlockSize, false));
}

IAnimatedMesh* CSceneManager::addArrowMesh(const io::path& name, video::SColor vtxColorCylinder,
                                           video::SColor vtxColorCone, u32 tesselationCylinder, u32 tesselationCone,
                                           f32 height, f32 cylinderHeight, f32 widthCylinder, f32 widthCone) {
  if (MeshCache->isMeshLoaded(name)) return MeshCache->getMeshByName(name);
  return cacheGenerated(name, GeometryCreator->createArrowMesh(tesselationCylinder, tesselationCone, height,
                                                               cylinderHeight, widthCylinder, widthCone,
                                                               vtxColorCylinder, vtxColorCone));
}

IAnimatedMesh* CSceneManager::addSphereMesh(const io::path& name, f32 radius, u32 polyCountX, u32 polyCountY) {
  if (MeshCache->isMeshLoaded(name)) return MeshCache->getMeshByName(name);
  return cacheGenerated(name, GeometryCreator->createSphereMesh(radius, polyCountX, polyCountY));
}

IAnimatedMesh* CSceneManager::addVolumeLightMesh(const io::path& name, const u32 SubdivideU, const u32 SubdivideV,
                                                 const video::SColor FootColor, const video::SColor TailColor) {
  if (MeshCache->isMeshLoaded(name)) return MeshCache->getMeshByName(name);
  // The last two arguments are fixed here, so meshes made through this method differ only in their
  // subdivision and colours.
  return cacheGenerated(name, GeometryCreator->createVolumeLightMesh(SubdivideU, SubdivideV, FootColor, TailColor,
                                                                     8.f, core::vector3df(1.f, 1.2f, 1.f)));
}

const IGeometryCreator* CSceneManager::getGeometryCreator() const { return GeometryCreator; }

// Animators; "now" is the virtual time at the call.

u32 CSceneManager::flyCircleStartTime(u32 now, f32 speed, f32 startPosition) {
  // A full circle is 360 * degToRad, about 6.2832 radians; divided by a speed in radians per
  // millisecond it gives the time of one round.
  const f32 degToRad = 3.14159265358979323846f / 180.f;
  // startPosition is a fraction of a round. With speed 0.001 a round takes about 6283 ms, so 0.5
  // gives about 3141.6 ms. Speed 0 gives infinity, or not-a-number if startPosition is 0 too, and
  // the test below catches both.
  const f64 ahead = static_cast<f64>(degToRad * 360.f / speed) * startPosition;
  // No circle time (speed 0) or a value past the clock's range starts now.
  if (!std::isfinite(ahead) || std::fabs(ahead) >= static_cast<f64>(std::numeric_limits<u32>::max())) return now;
  // The step through s64 lets negative offsets work, since converting a negative floating value
  // directly to u32 is undefined. A startPosition of -0.25 at speed 0.001 gives -1570 after
  // truncation, and the unsigned addition wraps to now - 1570. The range test above guarantees
  // that the value fits in s64.
  return now + static_cast<u32>(static_cast<s64>(ahead));
}

// Like the other create methods for animators, this returns a new object whose reference belongs
// to the caller: attach it with addAnimator, then drop it, as the camera methods above do.
ISceneNodeAnimator* CSceneManager::createRotationAnimator(const core::vector3df& rotationSpeed) {
  return new CSceneNodeAnimatorRotation(os::Timer::getTime(), rotationSpeed);
}

ISceneNodeAnimator* CSceneManager::createFlyCircleAnimator(const core::vector3df& center, f32 radius, f32 speed,
                                                           const core::vector3df& direction, f32 startPosition,
                                                           f32 radiusEllipsoid) {
  // The start position is not passed to the animator itself; it is expressed entirely as a shifted
  // start time.
  return new CSceneNodeAnimatorFlyCircle(flyCircleStartTime(os::Timer::getTime(), speed, startPosition), center,
                                         radius, speed, direction, radiusEllipsoid);
}

ISceneNodeAnimator* CSceneManager::createFlyStraightAnimator(const core::vector3df& startPoint,
                                                             const core::vector3df& endPoint, u32 timeForWay,
                                                             bool loop, bool pingpong) {
  return new CSceneNodeAnimatorFlyStraight(startPoint, endPoint, timeForWay, loop, os::Timer::getTime(), pingpong);
}

ISceneNodeAnimator* CSceneManager::createTextureAnimator(const core::array<video::ITexture*>& textures,
                                                         s32 timePerFrame, bool loop) {
  return new CSceneNodeAnimatorTexture(textures, timePerFrame, loop, os::Timer::getTime());
}

ISceneNodeAnimator* CSceneManager::createDeleteAnimator(u32 timeMs) {
  // The delay becomes an absolute time: called at 10000 with timeMs 500, the animator is given
  // 10500. The manager is passed along as well.
  return new CSceneNodeAnimatorDelete(this, os::Timer::getTime() + timeMs);
}

ISceneNodeAnimatorCollisionResponse* CSceneManager::createCollisionResponseAnimator(
    ITriangleSelector* world, ISceneNode* sceneNode, const core::vector3df& ellipsoidRadius,
    const core::vector3df& gravityPerSecond, const core::vector3df& ellipsoidTranslation, f32 slidingValue) {
  return new CSceneNodeAnimatorCollisionResponse(this, world, sceneNode, ellipsoidRadius, gravityPerSecond,
                                                 ellipsoidTranslation, slidingValue);
}

ISceneNodeAnimator* CSceneManager::createFollowSplineAnimator(s32 startTime,
                                                              const core::array<core::vector3df>& points, f32 speed,
                                                              f32 tightness, bool loop, bool pingpong) {
  // The start time is used as given and the current time is not added, unlike in the animators
  // above that read the clock themselves.
  return new CSceneNodeAnimatorFollowSpline(static_cast<u32>(startTime), points, speed, tightness, loop, pingpong);
}

// Triangle selectors.

ITriangleSelector* CSceneManager::createTriangleSelector(IAnimatedMeshSceneNode* node) {
  // The node must already have a mesh; one created with a null mesh gets no selector. As with the
  // other selectors below, a non-null result is a new object that the caller has to drop.
  if (!node || !node->getMesh()) return nullptr;
  return new CTriangleSelector(node);
}
ITriangleSelector* CSceneManager::createTriangleSelector(IMesh* mesh, ISceneNode* node) {
  // Only the mesh is required. The node is passed on unchecked and may be null as far as this
  // method is concerned.
  return mesh ? new CTriangleSelector(mesh, node) : nullptr;
}
ITriangleSelector* CSceneManager::createTriangleSelectorFromBoundingBox(ISceneNode* node) {
  return node ? new CTriangleBBSelector(node) : nullptr;
}
ITriangleSelector* CSceneManager::createBillboardTriangleSelector(IBillboardSceneNode* node) {
  return node ? new CTriangleBillboardSelector(node) : nullptr;
}
ITriangleSelector* CSceneManager::createOctreeTriangleSelector(IMesh* mesh, ISceneNode* node, s32 minimalPolysPerNode) {
  return mesh ? new COctreeTriangleSelector(mesh, node, minimalPolysPerNode) : nullptr;
}
IMetaTriangleSelector* CSceneManager::createMetaTriangleSelector() { return new CMetaTriangleSelector(); }
ITriangleSelector* CSceneManager::createTerrainTriangleSelector(ITerrainSceneNode* node, s32 LOD) {
  return node ? new CTerrainTriangleSelector(node, LOD) : nullptr;
}

// Factory registry.

ISceneNodeFactory* CSceneManager::getDefaultSceneNodeFactory() {
  // The default is whatever was registered first, so the order of registration at start-up
  // matters; null if nothing is registered yet.
  return SceneNodeFactoryList.empty() ? nullptr : SceneNodeFactoryList[0];
}

// Appending puts the factory first in line for addSceneNode and getSceneNodeTypeName, which search
// from the end, while the default at index 0 stays the same. The list takes its own reference, so
// the caller may drop the factory afterwards.
void CSceneManager::registerSceneNodeFactory(ISceneNodeFactory* factoryToAdd) {
  if (!factoryToAdd) return;
  factoryToAdd->grab();
  SceneNodeFactoryList.push_back(factoryToAdd);
}

ISceneNodeFactory* CSceneManager::getSceneNodeFactory(u32 index) {
  // Indexes follow the order of registration; one past the end gives null, so a caller can count
  // up until it gets null.
  return index < SceneNodeFactoryList.size() ? SceneNodeFactoryList[index] : nullptr;
}

ISceneNodeAnimatorFactory* CSceneManager::getDefaultSceneNodeAnimatorFactory() {
  return SceneNodeAnimatorFactoryList.empty() ? nullptr : SceneNodeAnimatorFactoryList[0];
}

void CSceneManager::registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factoryToAdd) {
  if (!factoryToAdd) return;
  factoryToAdd->grab();
  SceneNodeAnimatorFactoryList.push_back(factoryToAdd);
}

ISceneNodeAnimatorFactory* CSceneManager::getSceneNodeAnimatorFactory(u32 index) {
  return index < SceneNodeAnimatorFactoryList.size() ? SceneNodeAnimatorFactoryList[index] : nullptr;
}

const c8* CSceneManager::getSceneNodeTypeName(ESCENE_NODE_TYPE type) {
  // Runs from the newest factory to the oldest, with a signed index so that it can stop below 0.
  // The first factory that knows the type decides the name, and null means that none does.
  for (s32 i = static_cast<s32>(SceneNodeFactoryList.size()) - 1; i >= 0; --i) {
    const c8* name = SceneNodeFactoryList[static_cast<u32>(i)]->getCreateableSceneNodeTypeName(type);
    if (name) return name;
  }
  return nullptr;
}

const c8* CSceneManager::getAnimatorTypeName(ESCENE_NODE_ANIMATOR_TYPE type) {
  // Searches in the order of registration, so for a type known to several factories the name comes
  // from the earliest one.
  for (u32 i = 0; i < SceneNodeAnimatorFactoryList.size(); ++i) {
    const c8* name = SceneNodeAnimatorFactoryList[i]->getCreateableSceneNodeAnimatorTypeName(type);
    if (name) return name;
  }
  return nullptr;
}

ISceneNode* CSceneManager::addSceneNode(const char* sceneNodeTypeName, ISceneNode* parent) {
  for (s32 i = static_cast<s32>(SceneNodeFactoryList.size()) - 1; i >= 0; --i) {
    // Each factory is asked to create the node until one returns it, so a later factory can
    // replace a type name of an earlier one. The parent is passed on as given; a null is not
    // replaced by the manager here.
    ISceneNode* node = SceneNodeFactoryList[static_cast<u32>(i)]->addSceneNode(sceneNodeTypeName, parent);
    if (node) return node;
  }
  return nullptr;
}

// The mesh is neither cached nor attached to anything, so the caller owns the only reference and
// must drop it.
ISkinnedMesh* CSceneManager::createSkinnedMesh() { return new CSkinnedMesh(); }

}  // namespace scene
}  // namespace vela
