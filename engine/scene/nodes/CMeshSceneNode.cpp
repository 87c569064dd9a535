/*
 * Draws a reference-counted mesh buffer by buffer, with either the node's own copies of the
 * materials or the mesh's live ones. Each frame OnRegisterSceneNode checks which kinds of material
 * are present and registers for the solid pass, the transparent pass or both; render then runs
 * once per pass and draws the buffers that belong to it. PassCount links the two, reset at
 * registration and raised by each render, so that debug drawing happens in the first pass alone.
 * Setting a mesh refreshes the material copies.
 */
#include "engine/scene/nodes/CMeshSceneNode.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/materials/IMaterialRenderer.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/drivers/S3DVertex.h"

namespace vela {
namespace scene {

namespace {

// Without a driver or a renderer for the type, the material counts as solid.
bool isTransparentMaterial(video::IVideoDriver* driver, const video::SMaterial& material) {
  video::IMaterialRenderer* rnd = driver ? driver->getMaterialRenderer(material.MaterialType) : nullptr;
  return rnd && rnd->isTransparent();
}

}  // namespace

CMeshSceneNode::CMeshSceneNode(IMesh* mesh, ISceneNode* parent, ISceneManager* mgr, s32 id,
                               const core::vector3df& position, const core::vector3df& rotation,
                               const core::vector3df& scale)
    : IMeshSceneNode(parent, mgr, id, position, rotation, scale),
      Box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)),
      Mesh(nullptr),
      PassCount(0),
      ReadOnlyMaterials(false) {
  setMesh(mesh);
}

CMeshSceneNode::~CMeshSceneNode() {
  if (Mesh) Mesh->drop();
}

void CMeshSceneNode::OnRegisterSceneNode() {
  if (!IsVisible) return;
  // Must be reset here and not in render, which may run twice in a frame.
  PassCount = 0;
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  int solidCount = 0;
  int transparentCount = 0;
  if (ReadOnlyMaterials && Mesh) {
    // Stops as soon as both kinds are found, since further buffers cannot change the registration.
    for (u32 i = 0; i < Mesh->getMeshBufferCount() && !(solidCount && transparentCount); ++i) {
      IMeshBuffer* mb = Mesh->getMeshBuffer(i);
      // A null buffer counts as solid here; render skips it.
      if (mb && isTransparentMaterial(driver, mb->getMaterial()))
        ++transparentCount;
      else
        ++solidCount;
    }
  } else {
    for (u32 i = 0; i < Materials.size() && !(solidCount && transparentCount); ++i) {
      if (isTransparentMaterial(driver, Materials[i]))
        ++transparentCount;
      else
        ++solidCount;
    }
  }
  if (SceneManager) {
    if (solidCount) SceneManager->registerNodeForRendering(this, ESNRP_SOLID);
    if (transparentCount) SceneManager->registerNodeForRendering(this, ESNRP_TRANSPARENT);
  }
  ISceneNode::OnRegisterSceneNode();
}

void CMeshSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!Mesh || !driver) return;
  const bool transparentPass = SceneManager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
  ++PassCount;
  driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
  // Keeps the last drawn mesh's box for the debug drawing below.
  Box = Mesh->getBoundingBox();

  const u32 count = Mesh->getMeshBufferCount();
  // Draws the buffers of both kinds at once in the first pass. If a second pass follows, PassCount
  // is 2 and the normal branch runs.
  if (DebugDataVisible && PassCount == 1 && (DebugDataVisible & EDS_HALF_TRANSPARENCY)) {
    for (u32 i = 0; i < count; ++i) {
      IMeshBuffer* mb = Mesh->getMeshBuffer(i);
      if (!mb) continue;
      // A copy, so that the changed material type does not stay in the node or the mesh.
      video::SMaterial m = i < Materials.size() ? Materials[i] : mb->getMaterial();
      m.MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;
      driver->setMaterial(m);
      driver->drawMeshBuffer(mb);
    }
  } else {
    for (u32 i = 0; i < count; ++i) {
      IMeshBuffer* mb = Mesh->getMeshBuffer(i);
      if (!mb) continue;
      // Buffers added after setMesh have no copy: they draw with their own material.
      const video::SMaterial& material =
          ReadOnlyMaterials || i >= Materials.size() ? mb->getMaterial() : Materials[i];
      // Each buffer matches just one of the two passes, so none is drawn twice. The test uses the
      // material really drawn with, not the buffer's own if a copy replaces it.
      if (isTransparentMaterial(driver, material) != transparentPass) continue;
      driver->setMaterial(material);
      driver->drawMeshBuffer(mb);
    }
  }
  driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);

  if (!DebugDataVisible || PassCount != 1) return;
  video::SMaterial debug;
  debug.Lighting = false;
  debug.AntiAliasing = 0;
  driver->setMaterial(debug);
  if (DebugDataVisible & EDS_BBOX) driver->draw3DBox(Box, video::SColor(0xFFFFFFFF));
  if (DebugDataVisible & EDS_BBOX_BUFFERS) {
    for (u32 i = 0; i < count; ++i) {
      IMeshBuffer* mb = Mesh->getMeshBuffer(i);
      if (mb) driver->draw3DBox(mb->getBoundingBox(), video::SColor(0xFFBE8080));
    }
  }
  if (DebugDataVisible & EDS_NORMALS) {
    // Null buffers need no test here because drawNormals makes it.
    for (u32 i = 0; i < count; ++i) drawNormals(SceneManager, Mesh->getMeshBuffer(i));
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
  }
  if (DebugDataVisible & EDS_MESH_WIRE_OVERLAY) {
    // The material was already handed over without wireframe, so it has to be set again after the
    // change.
    debug.Wireframe = true;
    driver->setMaterial(debug);
    for (u32 i = 0; i < count; ++i) {
      IMeshBuffer* mb = Mesh->getMeshBuffer(i);
      if (mb) driver->drawMeshBuffer(mb);
    }
  }
}

// Draws one line per vertex from its position along its normal. The lines are in mesh space, so
// the caller must have set the world transformation first. Without scene parameters, the length is
// 1 and the colour is white.
void CMeshSceneNode::drawNormals(ISceneManager* mgr, const IMeshBuffer* mb) {
  video::IVideoDriver* driver = mgr ? mgr->getVideoDriver() : nullptr;
  if (!driver || !mb) return;
  io::IAttributes* params = mgr->getParameters();
  const f32 length = params ? params->getAttributeAsFloat("DEBUG_Normal_Length") : 1.f;
  const video::SColor color = params ? params->getAttributeAsColor("DEBUG_Normal_Color") : video::SColor(0xFFFFFFFF);
  // Vertex types differ in size, so the walk steps by the real stride; position and normal are
  // read through S3DVertex whatever the type.
  const u32 stride = video::getVertexPitchFromType(mb->getVertexType());
  const u8* v = static_cast<const u8*>(mb->getVertices());
  const bool normalize = mb->getMaterial().NormalizeNormals;
  for (u32 i = 0; v && i < mb->getVertexCount(); ++i, v += stride) {
    const video::S3DVertex* vertex = reinterpret_cast<const video::S3DVertex*>(v);
    core::vector3df n = vertex->Normal;
    if (normalize) {
      const f32 len2 = n.getLengthSQ();
      // Leaves normals of almost no length alone: a squared length within 1e-8 of zero means a
      // length of at most 0.0001.
      if (!core::equals(len2, 0.f, 1e-8f)) n.normalize();
    }
    driver->draw3DLine(vertex->Pos, vertex->Pos + n * length, color);
  }
}

// Also empty when the mesh, the scene manager or the cache is null.
io::path CMeshSceneNode::meshName(const IMesh* mesh) const {
  IMeshCache* cache = SceneManager && mesh ? SceneManager->getMeshCache() : nullptr;
  return cache ? cache->getMeshName(mesh).getPath() : io::path();
}

const core::aabbox3df& CMeshSceneNode::getBoundingBox() const { return Mesh ? Mesh->getBoundingBox() : Box; }

// With read-only materials the result is a scratch copy: changes to it do not reach the mesh, and
// the next such call overwrites it. Otherwise it is the node's own material and edits show in the
// next draw.
video::SMaterial& CMeshSceneNode::getMaterial(u32 i) {
  if (ReadOnlyMaterials && Mesh && i < Mesh->getMeshBufferCount()) {
    IMeshBuffer* mb = Mesh->getMeshBuffer(i);
    ReadOnlyMaterial = mb ? mb->getMaterial() : video::SMaterial();
    return ReadOnlyMaterial;
  }
  if (i >= Materials.size()) return ISceneNode::getMaterial(i);
  return Materials[i];
}

u32 CMeshSceneNode::getMaterialCount() const {
  if (ReadOnlyMaterials && Mesh) return Mesh->getMeshBufferCount();
  return Materials.size();
}

// Null is ignored and the present mesh stays. Any edits made to the material copies are lost when
// the new mesh's materials are copied.
void CMeshSceneNode::setMesh(IMesh* mesh) {
  noteNodeChange();
  if (!mesh) return;
  // Grabbing before dropping keeps the mesh alive when the same one is set again.
  mesh->grab();
  if (Mesh) Mesh->drop();
  Mesh = mesh;
  copyMaterials();
}

void CMeshSceneNode::copyMaterials() {
  Materials.clear();
  if (!Mesh) return;
  video::SMaterial working;
  for (u32 i = 0; i < Mesh->getMeshBufferCount(); ++i) {
    IMeshBuffer* mb = Mesh->getMeshBuffer(i);
    // A null buffer repeats the material before it, so that indices stay in step with the buffers:
    // A, null, C gives A, A, C.
    if (mb) working = mb->getMaterial();
    Materials.push_back(working);
  }
}

// The copy shares the mesh, with its own reference taken in setMesh, but gets separate materials.
ISceneNode* CMeshSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CMeshSceneNode* nb = new CMeshSceneNode(Mesh, newParent, newManager, ID, RelativeTranslation, RelativeRotation,
                                          RelativeScale);
  nb->cloneMembers(this, newManager);
  nb->ReadOnlyMaterials = ReadOnlyMaterials;
  // Replaces the materials the constructor took from the mesh, so that edits made on this node
  // carry over.
  nb->Materials = Materials;
  if (newParent) nb->drop();
  return nb;
}

void CMeshSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  IMeshSceneNode::serializeAttributes(out, options);
  // A mesh the cache does not hold is written with an empty name, which reading takes as "keep the
  // present mesh".
  out->addString("Mesh", meshName(Mesh).c_str());
  out->addBool("ReadOnlyMaterials", ReadOnlyMaterials);
}

void CMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  const io::path oldName = meshName(Mesh);
  const io::path newName = in->getAttributeAsStringW("Mesh");
  ReadOnlyMaterials = in->getAttributeAsBool("ReadOnlyMaterials");
  // An unchanged name skips setMesh, which would throw away edited materials. If loading fails,
  // the old mesh stays too.
  if (!newName.empty() && newName != oldName && SceneManager) {
    IAnimatedMesh* loaded = SceneManager->getMesh(newName);
    IMesh* frame = loaded ? loaded->getMesh(0, 255, -1, -1) : nullptr;
    if (frame) setMesh(frame);
  }
  IMeshSceneNode::deserializeAttributes(in, options);
}

}  // namespace scene
}  // namespace vela
