/*
 * Declares a node that keeps three parallel pairs of octree pointer and chunk list, one pair for
 * each vertex layout it knows. The private build and draw templates take the layout as a
 * parameter, so one piece of code serves the three pairs, while VertexType records a layout as a
 * plain number. Materials are held by the node itself, apart from the mesh.
 */
#ifndef VELA_SCENE_C_OCTREE_SCENE_NODE_H
#define VELA_SCENE_C_OCTREE_SCENE_NODE_H

#include <vector>

#include "engine/scene/nodes/IMeshSceneNode.h"
#include "engine/scene/nodes/Octree.h"
#include "engine/video/drivers/S3DVertex.h"

namespace vela {
namespace scene {

// Shows a large static mesh, drawing per frame only the triangles of the
// octree cells the camera's view can reach, one draw call per material.
class COctreeSceneNode : public IMeshSceneNode {
 public:
  COctreeSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, s32 minimalPolysPerNode = 512);
  ~COctreeSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  video::SMaterial& getMaterial(u32 i) override;
  u32 getMaterialCount() const override { return Materials.size(); }
  ESCENE_NODE_TYPE getType() const override { return ESNT_OCTREE; }
  void setMesh(IMesh* mesh) override;
  // Hands out the raw pointer without taking a reference, so a caller that keeps it beyond the
  // node's use of the mesh needs its own grab.
  IMesh* getMesh() override { return Mesh; }
  // The request is ignored, which is why isReadOnlyMaterials can answer false unconditionally.
  void setReadOnlyMaterials(bool) override {}
  bool isReadOnlyMaterials() const override { return false; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  // Tree size and the indices the last frame drew (for tests and tools).
  u32 getNodeCount() const;
  u32 getDrawnIndexCount() const { return DrawnIndices; }
  s32 getVertexType() const { return VertexType; }

 private:
  // The tree pointer comes by reference so that build can store a new tree in the matching member;
  // draw takes it by value.
  template <class T>
  void build(IMesh* mesh, std::vector<typename Octree<T>::SMeshChunk*>& chunks, Octree<T>*& tree, u32& polys);
  template <class T>
  void draw(Octree<T>* tree, std::vector<typename Octree<T>::SMeshChunk*>& chunks, const core::aabbox3df& box,
            bool transparentPass);
  void deleteTree();

  core::aabbox3df Box;
  // Octree is a template, so trees of different layouts are unrelated types and cannot share one
  // pointer or one chunk list.
  Octree<video::S3DVertex>* StdOctree;
  std::vector<Octree<video::S3DVertex>::SMeshChunk*> StdMeshes;
  Octree<video::S3DVertex2TCoords>* LightMapOctree;
  std::vector<Octree<video::S3DVertex2TCoords>::SMeshChunk*> LightMapMeshes;
  Octree<video::S3DVertexTangents>* TangentsOctree;
  std::vector<Octree<video::S3DVertexTangents>::SMeshChunk*> TangentsMeshes;
  s32 VertexType;
  core::array<video::SMaterial> Materials;
  core::stringc MeshName;
  s32 MinimalPolysPerNode;
  s32 PassCount;
  IMesh* Mesh;
  u32 DrawnIndices;
};

}  // namespace scene
}  // namespace vela

#endif
