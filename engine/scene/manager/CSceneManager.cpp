/*
 * Builds each frame from a scene graph in two steps: nodes sort themselves into per-pass lists,
 * then the lists are drawn. drawAll animates the tree, renders the active camera and calls
 * OnRegisterSceneNode, through which nodes reach registerNodeForRendering; that method culls them
 * and files them by pass. The passes then run in a fixed order between beginPass and endPass, and
 * the lists are emptied for the next frame. Node removals can be queued and are carried out once
 * drawing is over. The remaining functions set up and release the shared helpers, search the tree
 * and replace the camera or light manager.
 */
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/collision/CSceneCollisionManager.h"

#include <cstring>

#include "engine/os.h"
#include "engine/scene/nodes/CCameraSceneNode.h"
#include "engine/scene/animators/CDefaultSceneNodeAnimatorFactory.h"
#include "engine/scene/manager/CDefaultSceneNodeFactory.h"
#include "engine/scene/meshes/CGeometryCreator.h"
#include "engine/scene/meshes/CMeshCache.h"
#include "engine/scene/loaders/CMD2MeshFileLoader.h"
#include "engine/scene/loaders/COBJMeshFileLoader.h"
#include "engine/scene/loaders/CPLYMeshFileLoader.h"
#include "engine/scene/loaders/IMeshLoader.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

// A default CMatrix4 is the identity, as drawAll relies on, so all sixteen cells are overwritten
// here.
core::CMatrix4 zeroMatrix() {
  core::CMatrix4 z;
  for (u32 i = 0; i < 16; ++i) z[i] = 0.f;
  return z;
}

// Frustum moved by m: a point of each plane by m, the normal by the inverse
// transpose (a zero matrix when m has no inverse).
SViewFrustum transformedFrustum(const SViewFrustum& frustum, const core::CMatrix4& m) {
  SViewFrustum out(frustum);
  // EM4CONST_NOTHING leaves the cells unset, which is fine only because the next line either fills
  // them or replaces the whole matrix.
  core::CMatrix4 inv(core::CMatrix4::EM4CONST_NOTHING);
  if (!m.getInverse(inv)) inv = zeroMatrix();
  for (u32 i = 0; i < SViewFrustum::VF_PLANE_COUNT; ++i) {
    core::plane3df& p = out.planes[i];
    // With a unit normal, Normal * -D is a point on the plane. For normal (0,1,0) and D = -5 it is
    // (0,5,0), and 5 - 5 = 0.
    core::vector3df member = p.Normal * -p.D;
    m.transformVect(member);
    core::vector3df normal = p.Normal;
    inv.inverseRotateVect(normal);
    p.Normal = normal;
    // D is rebuilt so that the moved point lies on the moved plane. Shifting the plane above by
    // (0,2,0) moves the point to (0,7,0) and gives D = -7.
    p.D = -normal.dotProduct(member);
  }
  m.transformVect(out.cameraPosition);
  // The box follows from the planes, so this has to come after the loop has moved them all.
  out.recalculateBoundingBox();
  return out;
}

}  // namespace

// The sort key is read once, here. A node without materials keeps 0, so getMaterial is not called
// with an index out of range.
CSceneManager::DefaultNodeEntry::DefaultNodeEntry(ISceneNode* n) : Node(n), TextureValue(0) {
  if (n->getMaterialCount()) TextureValue = reinterpret_cast<uintptr_t>(n->getMaterial(0).getTexture(0));
}

// Driver, file system, cursor control and a given mesh cache each get a reference that the
// destructor gives back. The GUI environment is stored without one, so it has to stay alive for as
// long as the manager hands it out.
CSceneManager::CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fs, gui::ICursorControl* cursorControl,
                             gui::IGUIEnvironment* gui, IMeshCache* cache)
    : ISceneNode(nullptr, nullptr), Driver(driver), FileSystem(fs), GUIEnvironment(gui),
      CursorControl(cursorControl), ActiveCamera(nullptr), ShadowColor(150, 0, 0, 0),
      AmbientLight(0.f, 0.f, 0.f, 0.f), Parameters(nullptr), CurrentRendertime(ESNRP_NONE), LightManager(nullptr),
      MeshCache(cache), GeometryCreator(nullptr) {
  VELA_SET_DEBUG_NAME("CSceneManager");
  // The base was built without a manager, so the root is pointed at itself before the helpers
  // below receive this.
  SceneManager = this;
  Parameters.setAttribute("DEBUG_Normal_Length", 5.f);
  Parameters.setAttribute("DEBUG_Normal_Color", video::SColor(255, 34, 221, 221));
  if (Driver) Driver->grab();
  if (FileSystem) FileSystem->grab();
  if (CursorControl) CursorControl->grab();
  // A given cache is shared and grabbed, while a new one already carries its creation reference.
  // Either way the manager owns exactly one, and the destructor needs a single drop.
  if (MeshCache)
    MeshCache->grab();
  else
    MeshCache = new CMeshCache();
  GeometryCreator = new CGeometryCreator();
  CollisionManager = new CSceneCollisionManager(this, Driver);
  // Loaders are asked from the last to the first: PLY, OBJ, MD2.
  MeshLoaderList.push_back(new CMD2MeshFileLoader());
  MeshLoaderList.push_back(new COBJMeshFileLoader(this, FileSystem));
  MeshLoaderList.push_back(new CPLYMeshFileLoader());
  ISceneNodeFactory* nodeFactory = new CDefaultSceneNodeFactory(this);
  registerSceneNodeFactory(nodeFactory);
  // The creation reference is given up after registering; the one belonging to the list remains
  // and is dropped in the destructor.
  nodeFactory->drop();
  ISceneNodeAnimatorFactory* animatorFactory = new CDefaultSceneNodeAnimatorFactory(this, CursorControl);
  registerSceneNodeAnimatorFactory(animatorFactory);
  animatorFactory->drop();
}

// The order matters: queued nodes go first, while the helpers still exist, and the driver goes
// last, because removeAll still hands it a material.
CSceneManager::~CSceneManager() {
  clearDeletionList();
  if (FileSystem) FileSystem->drop();
  if (CursorControl) CursorControl->drop();
  if (GeometryCreator) GeometryCreator->drop();
  if (CollisionManager) CollisionManager->drop();
  CollisionManager = nullptr;
  for (u32 i = 0; i < MeshLoaderList.size(); ++i) MeshLoaderList[i]->drop();
  if (ActiveCamera) ActiveCamera->drop();
  // Cleared because removeAll below calls setActiveCamera(nullptr), which would otherwise drop the
  // same camera a second time.
  ActiveCamera = nullptr;
  if (MeshCache) MeshCache->drop();
  for (u32 i = 0; i < SceneNodeFactoryList.size(); ++i) SceneNodeFactoryList[i]->drop();
  for (u32 i = 0; i < SceneNodeAnimatorFactoryList.size(); ++i) SceneNodeAnimatorFactoryList[i]->drop();
  if (Driver) Driver->removeAllHardwareBuffers();
  if (LightManager) LightManager->drop();
  LightManager = nullptr;
  removeAll();
  removeAnimators();
  if (Driver) Driver->drop();
  Driver = nullptr;
}

// The root reports a default box that does not grow with its children. It is static because the
// caller receives a reference that must outlive the call.
const core::aabbox3df& CSceneManager::getBoundingBox() const {
  static const core::aabbox3df dummy;
  return dummy;
}

// The reference in ActiveCamera keeps that camera alive while the children are removed; it is
// released right after.
void CSceneManager::removeAll() {
  ISceneNode::removeAll();
  setActiveCamera(nullptr);
  if (Driver) Driver->setMaterial(video::SMaterial());
}

ICameraSceneNode* CSceneManager::addCameraSceneNode(ISceneNode* parent, const core::vector3df& position,
                                                    const core::vector3df& lookat, s32 id, bool makeActive) {
  if (!parent) parent = this;
  ICameraSceneNode* node = new CCameraSceneNode(parent, this, id, position, lookat);
  if (makeActive) setActiveCamera(node);
  // The creation reference is dropped, so the returned pointer is not owned by the caller, who
  // must grab the node to keep it beyond its life in the graph.
  node->drop();
  return node;
}

// The new camera is grabbed before the old one is dropped. If both are the same and this is the
// last reference, the reverse order would destroy it before it is stored.
void CSceneManager::setActiveCamera(ICameraSceneNode* camera) {
  if (camera) camera->grab();
  if (ActiveCamera) ActiveCamera->drop();
  ActiveCamera = camera;
}

namespace {
// Tests a node before its children and finishes one child's subtree before the next child, so
// among several matches the first in that order wins. Returns null when nothing matches.
template <class Match>
ISceneNode* findDepthFirst(ISceneNode* start, const Match& match) {
  if (match(start)) return start;
  for (core::list<ISceneNode*>::ConstIterator it = start->getChildren().begin(); it != start->getChildren().end();
       ++it) {
    ISceneNode* found = findDepthFirst(*it, match);
    if (found) return found;
  }
  return nullptr;
}
}  // namespace

ISceneNode* CSceneManager::getSceneNodeFromId(s32 id, ISceneNode* start) {
  return findDepthFirst(start ? start : this, [id](ISceneNode* n) { return n->getID() == id; });
}

ISceneNode* CSceneManager::getSceneNodeFromName(const c8* name, ISceneNode* start) {
  if (!name) return nullptr;
  return findDepthFirst(start ? start : this, [name](ISceneNode* n) { return !std::strcmp(n->getName(), name); });
}

ISceneNode* CSceneManager::getSceneNodeFromType(ESCENE_NODE_TYPE type, ISceneNode* start) {
  return findDepthFirst(start ? start : this,
                        [type](ISceneNode* n) { return type == ESNT_ANY || n->getType() == type; });
}

// Appends to outNodes without clearing it, so an array used for several calls collects all their
// results. The start node itself can be among them.
void CSceneManager::getSceneNodesFromType(ESCENE_NODE_TYPE type, core::array<ISceneNode*>& outNodes,
                                          ISceneNode* start) {
  if (!start) start = this;
  if (type == ESNT_ANY || start->getType() == type) outNodes.push_back(start);
  for (core::list<ISceneNode*>::ConstIterator it = start->getChildren().begin(); it != start->getChildren().end();
       ++it)
    getSceneNodesFromType(type, outNodes, *it);
}

// Without an active camera nothing counts as culled, and neither does a node whose culling mode is
// not handled below.
bool CSceneManager::isCulled(const ISceneNode* node) const {
  const ICameraSceneNode* cam = getActiveCamera();
  if (!cam) return false;
  switch (node->getAutomaticCulling()) {
    // Compares two world space boxes. This is cheap but coarse, since the frustum's box also
    // covers space outside the frustum.
    case EAC_BOX: {
      const core::aabbox3df tbox = node->getTransformedBoundingBox();
      return !tbox.intersectsWithBox(cam->getViewFrustum()->getBoundingBox());
    }
    // Moves the frustum into the node's own space, so the untransformed box can be tested. If the
    // node's matrix has no inverse, as with a scale of 0, the planes collapse to normal 0 and D 0,
    // every corner yields 0 and the node is kept.
    case EAC_FRUSTUM_BOX: {
      core::CMatrix4 invTrans(core::CMatrix4::EM4CONST_NOTHING);
      if (!node->getAbsoluteTransformation().getInverse(invTrans)) invTrans = zeroMatrix();
      const SViewFrustum frust = transformedFrustum(*cam->getViewFrustum(), invTrans);
      core::vector3df edges[8];
      node->getBoundingBox().getEdges(edges);
      // Positive values lie outside. The node is culled only if all eight corners are outside one
      // same plane. For normal (1,0,0) and D = -10, corners at x = 12 give 2 and are outside; a
      // single corner at x = 9 gives -1 and passes this plane.
      for (u32 i = 0; i < SViewFrustum::VF_PLANE_COUNT; ++i) {
        bool boxInFrustum = false;
        for (u32 j = 0; j < 8; ++j) {
          if (frust.planes[i].Normal.dotProduct(edges[j]) + frust.planes[i].D <= core::ROUNDING_ERROR_f32) {
            boxInFrustum = true;
            break;
          }
        }
        if (!boxInFrustum) return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void CSceneManager::countParameter(const c8* name) {
  Parameters.setAttribute(name, Parameters.getAttributeAsInt(name) + 1);
}

// Returns 1 if the node was put on a list and 0 if it was culled, was a camera already listed or
// came with a pass not handled here.
u32 CSceneManager::registerNodeForRendering(ISceneNode* node, E_SCENE_NODE_RENDER_PASS pass) {
  u32 taken = 0;
  switch (pass) {
    // Only cameras are checked for duplicates; in the other passes a node registered twice is
    // listed and drawn twice.
    case ESNRP_CAMERA: {
      taken = 1;
      for (u32 i = 0; i != CameraList.size(); ++i)
        if (CameraList[i] == node) {
          taken = 0;
          break;
        }
      if (taken) CameraList.push_back(node);
      break;
    }
    // Lights skip the culling test, because a light outside the view can still shine on visible
    // nodes.
    case ESNRP_LIGHT:
      LightList.push_back(node);
      taken = 1;
      break;
    case ESNRP_SKY_BOX:
      SkyBoxList.push_back(node);
      taken = 1;
      break;
    case ESNRP_SOLID:
      if (!isCulled(node)) {
        SolidNodeList.push_back(DefaultNodeEntry(node));
        taken = 1;
      }
      break;
    case ESNRP_TRANSPARENT:
      if (!isCulled(node)) {
        TransparentNodeList.push_back(TransparentNodeEntry(node, CamWorldPos));
        taken = 1;
      }
      break;
    // One transparent material sends the whole node to the transparent list, and the break keeps
    // it to a single entry. A node without materials, or a manager without a driver, ends up in
    // the solid list.
    case ESNRP_AUTOMATIC:
      if (!isCulled(node)) {
        const u32 count = node->getMaterialCount();
        taken = 0;
        for (u32 i = 0; i < count; ++i) {
          video::IMaterialRenderer* rnd =
              Driver ? Driver->getMaterialRenderer(static_cast<u32>(node->getMaterial(i).MaterialType)) : nullptr;
          if (rnd && rnd->isTransparent()) {
            TransparentNodeList.push_back(TransparentNodeEntry(node, CamWorldPos));
            taken = 1;
            break;
          }
        }
        if (!taken) {
          SolidNodeList.push_back(DefaultNodeEntry(node));
          taken = 1;
        }
      }
      break;
    case ESNRP_TRANSPARENT_EFFECT:
      if (!isCulled(node)) {
        TransparentEffectNodeList.push_back(TransparentNodeEntry(node, CamWorldPos));
        taken = 1;
      }
      break;
    case ESNRP_SHADOW:
      if (!isCulled(node)) {
        ShadowNodeList.push_back(node);
        taken = 1;
      }
      break;
    default:
      break;
  }
  countParameter("calls");
  if (!taken) countParameter("culled");
  return taken;
}

void CSceneManager::beginPass(E_SCENE_NODE_RENDER_PASS pass) {
  CurrentRendertime = pass;
  video::SOverrideMaterial& o = Driver->getOverrideMaterial();
  // Passes are bit flags: the override material is switched on only in passes whose bit is set in
  // EnablePasses.
  o.Enabled = (o.EnablePasses & pass) != 0;
  if (LightManager) LightManager->OnRenderPassPreRender(pass);
}

void CSceneManager::endPass(E_SCENE_NODE_RENDER_PASS pass) {
  if (LightManager) LightManager->OnRenderPassPostRender(pass);
}

void CSceneManager::renderNode(ISceneNode* node) {
  if (LightManager) LightManager->OnNodePreRender(node);
  node->render();
  if (LightManager) LightManager->OnNodePostRender(node);
}

// Without a driver nothing happens at all: nodes are not animated and queued deletions stay
// queued.
void CSceneManager::drawAll() {
  if (!Driver) return;
  Parameters.setAttribute("culled", 0);
  Parameters.setAttribute("calls", 0);
  Parameters.setAttribute("drawn_solid", 0);
  Parameters.setAttribute("drawn_transparent", 0);
  Parameters.setAttribute("drawn_transparent_effect", 0);

  Driver->setMaterial(video::SMaterial());
  const core::CMatrix4 identity;
  Driver->setTransform(video::ETS_PROJECTION, identity);
  Driver->setTransform(video::ETS_VIEW, identity);
  Driver->setTransform(video::ETS_WORLD, identity);
  for (s32 i = video::ETS_COUNT - 1; i >= video::ETS_TEXTURE_0; --i)
    Driver->setTransform(static_cast<video::E_TRANSFORMATION_STATE>(i), identity);
  Driver->setAllowZWriteOnTransparent(Parameters.getAttributeAsBool("Allow_ZWrite_On_Transparent"));

  OnAnimate(os::Timer::getTime());

  CamWorldPos.set(0, 0, 0);
  // The camera comes before registration, because culling reads its frustum and transparent
  // entries measure their distance from CamWorldPos.
  if (ActiveCamera) {
    ActiveCamera->render();
    CamWorldPos = ActiveCamera->getAbsolutePosition();
  }

  OnRegisterSceneNode();

  if (LightManager) LightManager->OnPreRender(LightList);

  // Cameras.
  beginPass(ESNRP_CAMERA);
  for (u32 i = 0; i != CameraList.size(); ++i) CameraList[i]->render();
  CameraList.set_used(0);
  endPass(ESNRP_CAMERA);

  // Lights: without a manager the nearest first, as many as the driver takes.
  beginPass(ESNRP_LIGHT);
  // Sorts copies that carry a distance, then writes the nodes back, so the render loop below can
  // simply take the front of the list.
  if (!LightManager) {
    core::array<DistanceNodeEntry> sorted;
    sorted.reallocate(LightList.size());
    for (u32 i = 0; i < LightList.size(); ++i) sorted.push_back(DistanceNodeEntry(LightList[i], CamWorldPos));
    sorted.sort();
    for (u32 i = 0; i < LightList.size(); ++i) LightList[i] = sorted[i].Node;
  }
  Driver->deleteAllDynamicLights();
  Driver->setAmbientLight(AmbientLight);
  u32 maxLights = LightList.size();
  // With 12 lights and a driver limit of 8, the 8 at the front are rendered. A light manager gets
  // no such limit and must choose for itself.
  if (!LightManager) maxLights = core::min_(Driver->getMaximalDynamicLightAmount(), maxLights);
  for (u32 i = 0; i < maxLights; ++i) LightList[i]->render();
  endPass(ESNRP_LIGHT);

  // Sky boxes.
  beginPass(ESNRP_SKY_BOX);
  for (u32 i = 0; i < SkyBoxList.size(); ++i) renderNode(SkyBoxList[i]);
  SkyBoxList.set_used(0);
  endPass(ESNRP_SKY_BOX);

  // Solid nodes, sorted by texture.
  beginPass(ESNRP_SOLID);
  SolidNodeList.sort();
  for (u32 i = 0; i < SolidNodeList.size(); ++i) renderNode(SolidNodeList[i].Node);
  Parameters.setAttribute("drawn_solid", static_cast<s32>(SolidNodeList.size()));
  SolidNodeList.set_used(0);
  endPass(ESNRP_SOLID);

  // Shadows.
  beginPass(ESNRP_SHADOW);
  for (u32 i = 0; i < ShadowNodeList.size(); ++i) renderNode(ShadowNodeList[i]);
  // The shadow nodes are drawn first, then the shadow colour is laid over the picture once for all
  // of them. Transparent nodes come later and are not darkened by it.
  if (!ShadowNodeList.empty())
    Driver->drawStencilShadow(true, ShadowColor, ShadowColor, ShadowColor, ShadowColor);
  ShadowNodeList.set_used(0);
  endPass(ESNRP_SHADOW);

  // Transparent nodes; the depth buffer is cleared once per flagged render order.
  beginPass(ESNRP_TRANSPARENT);
  TransparentNodeList.sort();
  {
    core::array<s32> clearedOrders;
    for (u32 i = 0; i < TransparentNodeList.size(); ++i) {
      ISceneNode* node = TransparentNodeList[i].Node;
      // Sorting has put equal render orders next to each other. With orders 0, 5, 5 and both fives
      // flagged, depth is cleared once, before the first five.
      if ((node->ClearDepthBeforeOrder & 1u) && clearedOrders.linear_search(node->RenderOrder) < 0) {
        Driver->clearZBuffer();
        clearedOrders.push_back(node->RenderOrder);
      }
      renderNode(node);
    }
  }
  Parameters.setAttribute("drawn_transparent", static_cast<s32>(TransparentNodeList.size()));
  TransparentNodeList.set_used(0);
  endPass(ESNRP_TRANSPARENT);

  // Transparent effects.
  beginPass(ESNRP_TRANSPARENT_EFFECT);
  TransparentEffectNodeList.sort();
  for (u32 i = 0; i < TransparentEffectNodeList.size(); ++i) renderNode(TransparentEffectNodeList[i].Node);
  Parameters.setAttribute("drawn_transparent_effect", static_cast<s32>(TransparentEffectNodeList.size()));
  TransparentEffectNodeList.set_used(0);
  endPass(ESNRP_TRANSPARENT_EFFECT);

  if (LightManager) LightManager->OnPostRender();

  // Animation and drawing reshape nodes (moves are stamped as they happen).
  noteBoxChanges();

  // The light list is emptied this late so that it stays filled through all passes, for a light
  // manager that works with it.
  LightList.set_used(0);
  clearDeletionList();
  CurrentRendertime = ESNRP_NONE;
}

IMeshManipulator* CSceneManager::getMeshManipulator() { return Driver ? Driver->getMeshManipulator() : nullptr; }

void CSceneManager::addToDeletionQueue(ISceneNode* node) {
  if (!node) return;
  // The reference keeps the node valid until the queue is worked off, even if it leaves the graph
  // earlier. A node queued twice holds two references, each matched by its own drop.
  node->grab();
  DeletionList.push_back(node);
}

void CSceneManager::clearDeletionList() {
  if (DeletionList.empty()) return;
  for (u32 i = 0; i < DeletionList.size(); ++i) {
    // The queue's reference is given up only after remove, so the node cannot vanish during that
    // call.
    DeletionList[i]->remove();
    DeletionList[i]->drop();
  }
  DeletionList.clear();
}

bool CSceneManager::postEventFromUser(const SEvent& event) {
  ICameraSceneNode* cam = getActiveCamera();
  return cam ? cam->OnEvent(event) : false;
}

void CSceneManager::setLightManager(ILightManager* lightManager) {
  if (lightManager) lightManager->grab();
  if (LightManager) LightManager->drop();
  LightManager = lightManager;
}

// The new manager shares driver, file system and mesh cache with this one, under references of its
// own. Nodes are copied only on request.
ISceneManager* CSceneManager::createNewSceneManager(bool cloneContent) {
  CSceneManager* manager = new CSceneManager(Driver, FileSystem, CursorControl, GUIEnvironment, MeshCache);
  if (cloneContent) manager->cloneMembers(this, manager);
  return manager;
}

ISceneManager* createSceneManager(video::IVideoDriver* driver, io::IFileSystem* fs,
                                  gui::ICursorControl* cursorControl, gui::IGUIEnvironment* guiEnvironment) {
  return new CSceneManager(driver, fs, cursorControl, guiEnvironment);
}

}  // namespace scene
}  // namespace vela
