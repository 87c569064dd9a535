/*
 * Draws a static mesh through an octree, so that just the triangles near the view are sent to the
 * driver. setMesh copies the buffers into chunks of one vertex type and builds a single tree from
 * them; VertexType records which of the three trees is in use, or -1 for none. In each pass,
 * render moves the camera frustum into mesh space and draw asks the tree for index lists that fit
 * its box. Chunk, material and index list share the same index, so the three must stay in step.
 */
#include "engine/scene/nodes/COctreeSceneNode.h"

#include <cstdio>

#include "engine/io/IAttributes.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/os.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/SViewFrustum.h"
#include "engine/video/materials/IMaterialRenderer.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

// A null driver or renderer makes the material count as solid.
bool isTransparent(video::IVideoDriver* driver, const video::SMaterial& m) {
  video::IMaterialRenderer* r = driver ? driver->getMaterialRenderer(m.MaterialType) : nullptr;
  return r && r->isTransparent();
}

}  // namespace

// Starts without a mesh; VertexType -1 makes render return until setMesh has found a usable vertex
// type.
COctreeSceneNode::COctreeSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, s32 minimalPolysPerNode)
    : IMeshSceneNode(parent, mgr, id),
      Box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)),
      StdOctree(nullptr),
      LightMapOctree(nullptr),
      TangentsOctree(nullptr),
      VertexType(-1),
      MinimalPolysPerNode(minimalPolysPerNode),
      PassCount(0),
      Mesh(nullptr),
      DrawnIndices(0) {}

COctreeSceneNode::~COctreeSceneNode() {
  deleteTree();
  if (Mesh) Mesh->drop();
}

// The trees go first because they were built from the chunks, whose creation references are
// dropped after them. Materials are cleared too, as the chunks' MaterialId values index into them.
void COctreeSceneNode::deleteTree() {
  delete StdOctree;
  delete LightMapOctree;
  delete TangentsOctree;
  StdOctree = nullptr;
  LightMapOctree = nullptr;
  TangentsOctree = nullptr;
  for (auto* c : StdMeshes) c->drop();
  for (auto* c : LightMapMeshes) c->drop();
  for (auto* c : TangentsMeshes) c->drop();
  StdMeshes.clear();
  LightMapMeshes.clear();
  TangentsMeshes.clear();
  Materials.clear();
}

// At most one tree exists at a time, so the first one found gives the answer; without a tree it is
// 0.
u32 COctreeSceneNode::getNodeCount() const {
  if (StdOctree) return StdOctree->getNodeCount();
  if (LightMapOctree) return LightMapOctree->getNodeCount();
  if (TangentsOctree) return TangentsOctree->getNodeCount();
  return 0;
}

// Edits to a valid entry affect drawing, but the next setMesh rebuilds the list and loses them.
video::SMaterial& COctreeSceneNode::getMaterial(u32 i) {
  return i < Materials.size() ? Materials[i] : ISceneNode::getMaterial(i);
}

// With no materials, as before a mesh is set, neither pass is registered, but the base call still
// runs.
void COctreeSceneNode::OnRegisterSceneNode() {
  if (!IsVisible) return;
  PassCount = 0;
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  int solid = 0;
  int transparent = 0;
  for (u32 i = 0; i < Materials.size() && !(solid && transparent); ++i) {
    if (isTransparent(driver, Materials[i]))
      ++transparent;
    else
      ++solid;
  }
  if (SceneManager) {
    if (solid) SceneManager->registerNodeForRendering(this, ESNRP_SOLID);
    if (transparent) SceneManager->registerNodeForRendering(this, ESNRP_TRANSPARENT);
  }
  ISceneNode::OnRegisterSceneNode();
}

// Turns each usable mesh buffer into one chunk with one material, then builds the tree. The caller
// must have checked that buffer 0 exists and that its vertex type matches T. polys gathers
// indices, not triangles.
template <class T>
void COctreeSceneNode::build(IMesh* mesh, std::vector<typename Octree<T>::SMeshChunk*>& chunks, Octree<T>*& tree,
                             u32& polys) {
  for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
    IMeshBuffer* b = mesh->getMeshBuffer(i);
    if (!b || !b->getVertexCount() || !b->getIndexCount()) continue;
    // Other vertex families and 32-bit indices would be misread as this layout.
    if (b->getVertexType() != mesh->getMeshBuffer(0)->getVertexType() || b->getIndexType() != video::EIT_16BIT)
      continue;
    // Skipped buffers get no entry, so material numbers can differ from buffer numbers: if buffer
    // 1 of three is empty, buffer 2 becomes material 1.
    Materials.push_back(b->getMaterial());
    typename Octree<T>::SMeshChunk* chunk = new typename Octree<T>::SMeshChunk();
    chunk->MaterialId = static_cast<s32>(Materials.size() - 1);
    if (b->getVertexType() == video::EVT_2TCOORDS) {
      chunk->setHardwareMappingHint(EHM_STATIC, EBT_VERTEX);
      chunk->setHardwareMappingHint(EHM_DYNAMIC, EBT_INDEX);
    }
    const T* v = static_cast<const T*>(b->getVertices());
    // The data is copied, so later changes to the mesh's vertices or indices do not show until
    // setMesh runs again.
    for (u32 j = 0; j < b->getVertexCount(); ++j) chunk->Vertices.push_back(v[j]);
    const u16* idx = b->getIndices();
    for (u32 j = 0; j < b->getIndexCount(); ++j) chunk->Indices.push_back(idx[j]);
    polys += b->getIndexCount();
    chunks.push_back(chunk);
  }
  tree = new Octree<T>(chunks, MinimalPolysPerNode);
}

// A null mesh leaves the present one in place. A mesh without buffers, or with a null first
// buffer, is still held and named, but nothing is drawn.
void COctreeSceneNode::setMesh(IMesh* mesh) {
  noteNodeChange();
  if (!mesh) return;
  IMeshCache* cache = SceneManager ? SceneManager->getMeshCache() : nullptr;
  // Kept as text because serializing and the comparison in deserializeAttributes need it later.
  MeshName = cache ? core::stringc(cache->getMeshName(mesh).getPath().c_str()) : core::stringc();
  // Taken before the old mesh is dropped, so that setting the same mesh again cannot destroy it.
  mesh->grab();
  deleteTree();
  if (Mesh) Mesh->drop();
  Mesh = mesh;
  // Cleared before the early returns, so that render does not go on with the type of the deleted
  // tree.
  VertexType = -1;
  const u32 start = os::Timer::getRealTime();
  Box = mesh->getBoundingBox();
  if (!mesh->getMeshBufferCount()) return;
  IMeshBuffer* first = mesh->getMeshBuffer(0);
  if (!first) return;
  u32 polys = 0;
  // The first buffer decides the vertex type for the whole node; build leaves out buffers of
  // another type.
  switch (first->getVertexType()) {
    case video::EVT_STANDARD:
      VertexType = 0;
      build<video::S3DVertex>(mesh, StdMeshes, StdOctree, polys);
      break;
    case video::EVT_2TCOORDS:
      VertexType = 1;
      build<video::S3DVertex2TCoords>(mesh, LightMapMeshes, LightMapOctree, polys);
      break;
    case video::EVT_TANGENTS:
      VertexType = 2;
      build<video::S3DVertexTangents>(mesh, TangentsMeshes, TangentsOctree, polys);
      break;
    default:
      break;
  }
  char msg[160];
  // Three indices make a triangle, so 36 gathered indices are reported as 12 polys.
  std::snprintf(msg, sizeof(msg), "Needed %ums to create Octree SceneNode.(%u nodes, %u polys)",
                os::Timer::getRealTime() - start, getNodeCount(), polys / 3);
  os::Printer::log(msg, ELL_INFORMATION);
}

// Draws one pass from one tree. render has already checked the scene manager, the driver and the
// tree.
template <class T>
void COctreeSceneNode::draw(Octree<T>* tree, std::vector<typename Octree<T>::SMeshChunk*>& chunks,
                            const core::aabbox3df& box, bool transparentPass) {
  video::IVideoDriver* driver = SceneManager->getVideoDriver();
  // Refills the index lists for this box, so it must come before they are read.
  tree->calculatePolys(box);
  const typename Octree<T>::SIndexData* d = tree->getIndexData();
  // Restarts in each pass, so it counts the indices of the latest pass and not of the whole frame.
  DrawnIndices = 0;
  for (u32 i = 0; i < Materials.size() && i < tree->getIndexDataCount(); ++i) {
    // Skips chunks with nothing in view and those that belong to the other pass.
    if (!d[i].CurrentSize || isTransparent(driver, Materials[i]) != transparentPass) continue;
    driver->setMaterial(Materials[i]);
    // The chunk's full vertex array is passed with the shortened index list; 36 indices give 12
    // triangles.
    driver->drawVertexPrimitiveList(chunks[i]->Vertices.const_pointer(), chunks[i]->Vertices.size(), d[i].Data.data(),
                                    static_cast<u32>(d[i].CurrentSize) / 3, chunks[i]->getVertexType(),
                                    video::EPT_TRIANGLES, video::EIT_16BIT);
    DrawnIndices += static_cast<u32>(d[i].CurrentSize);
  }
  if (DebugDataVisible && Materials.size() && PassCount == 1) {
    video::SMaterial m;
    m.Lighting = false;
    driver->setMaterial(m);
    if (DebugDataVisible & EDS_BBOX_BUFFERS) {
      std::vector<const core::aabbox3df*> boxes;
      // These are the tree's boxes for the current view box, not one box per mesh buffer.
      tree->getBoundingBoxes(box, boxes);
      for (const core::aabbox3df* b : boxes) driver->draw3DBox(*b, video::SColor(0xFFFFFFFF));
    }
    if (DebugDataVisible & EDS_BBOX) driver->draw3DBox(Box, video::SColor(0x00FF0000));
  }
}

void COctreeSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
  // A camera is required here, since culling starts from its frustum.
  if (VertexType == -1 || !driver || !camera) return;
  const bool transparentPass = SceneManager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
  ++PassCount;
  driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);

  // Cull in the mesh's own space.
  SViewFrustum frustum = *camera->getViewFrustum();
  if (!AbsoluteTransformation.isIdentity()) {
    core::CMatrix4 inverse;
    // The inverse does not exist when, for instance, one axis is scaled to 0; the frustum is then
    // transformed by a matrix of zeros.
    if (!AbsoluteTransformation.getInverse(inverse))
      for (u32 i = 0; i < 16; ++i) inverse[i] = 0.f;
    frustum.transform(inverse);
  }
  // The box encloses the frustum, so the test is coarser than its planes and can keep triangles
  // just outside the view.
  const core::aabbox3df& box = frustum.getBoundingBox();
  switch (VertexType) {
    case 0:
      if (StdOctree) draw(StdOctree, StdMeshes, box, transparentPass);
      break;
    case 1:
      if (LightMapOctree) draw(LightMapOctree, LightMapMeshes, box, transparentPass);
      break;
    case 2:
      if (TangentsOctree) draw(TangentsOctree, TangentsMeshes, box, transparentPass);
      break;
    default:
      break;
  }
}

void COctreeSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  IMeshSceneNode::serializeAttributes(out, options);
  out->addInt("MinimalPolysPerNode", MinimalPolysPerNode);
  out->addString("Mesh", MeshName.c_str());
}

// Reloads the mesh when its name or the minimum count changed, since the tree's division depends
// on both. An empty name falls back to the present one, so going from 128 to 256 alone still
// rebuilds the tree.
void COctreeSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  const s32 oldMinimal = MinimalPolysPerNode;
  MinimalPolysPerNode = in->getAttributeAsInt("MinimalPolysPerNode");
  core::stringw newName = in->getAttributeAsStringW("Mesh");
  if (newName.empty()) newName = core::stringw(MeshName.c_str());
  IAnimatedMesh* loaded = SceneManager && !newName.empty() ? SceneManager->getMesh(io::path(newName.c_str())) : nullptr;
  IMesh* frame = loaded ? loaded->getMesh(0, 255, -1, -1) : nullptr;
  // If no mesh could be loaded, the old tree stays although MinimalPolysPerNode already has its
  // new value.
  if (frame && (core::stringc(newName.c_str()) != MeshName || oldMinimal != MinimalPolysPerNode)) setMesh(frame);
  IMeshSceneNode::deserializeAttributes(in, options);
}

}  // namespace scene
}  // namespace vela
