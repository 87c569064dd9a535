/*
 * Pairs one vertex buffer and one index buffer, both replaceable, with a material and a bounding
 * box. It holds a reference to each buffer and gives it up on replacement or destruction. The box
 * does not follow vertex changes by itself; recalculateBoundingBox must be called after them.
 */
#ifndef VELA_SCENE_C_DYNAMIC_MESH_BUFFER_H
#define VELA_SCENE_C_DYNAMIC_MESH_BUFFER_H

#include "engine/scene/meshes/CIndexBuffer.h"
#include "engine/scene/meshes/CVertexBuffer.h"
#include "engine/scene/meshes/IDynamicMeshBuffer.h"

namespace vela {
namespace scene {

class CDynamicMeshBuffer : public IDynamicMeshBuffer {
 public:
  // The box is a cube from -1 to 1 until it is set or recalculated.
  CDynamicMeshBuffer(video::E_VERTEX_TYPE vertexType, video::E_INDEX_TYPE indexType)
      : BoundingBox(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f) {
    VELA_SET_DEBUG_NAME("CDynamicMeshBuffer");
    VertexBuffer = new CVertexBuffer(vertexType);
    IndexBuffer = new CIndexBuffer(indexType);
  }
  ~CDynamicMeshBuffer() override {
    if (VertexBuffer) VertexBuffer->drop();
    if (IndexBuffer) IndexBuffer->drop();
  }

  // Needs a buffer in place: after setVertexBuffer(nullptr) there is nothing to refer to.
  IVertexBuffer& getVertexBuffer() const override { return *VertexBuffer; }
  IIndexBuffer& getIndexBuffer() const override { return *IndexBuffer; }

  void setVertexBuffer(IVertexBuffer* newVertexBuffer) override {
    // Grabbing before dropping keeps the buffer alive when the one already held is passed in
    // again.
    if (newVertexBuffer) newVertexBuffer->grab();
    if (VertexBuffer) VertexBuffer->drop();
    VertexBuffer = newVertexBuffer;
  }
  void setIndexBuffer(IIndexBuffer* newIndexBuffer) override {
    if (newIndexBuffer) newIndexBuffer->grab();
    if (IndexBuffer) IndexBuffer->drop();
    IndexBuffer = newIndexBuffer;
  }

  const video::SMaterial& getMaterial() const override { return Material; }
  video::SMaterial& getMaterial() override { return Material; }
  const core::aabbox3df& getBoundingBox() const override { return BoundingBox; }
  void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }

  void recalculateBoundingBox() override {
    if (!getVertexBuffer().size()) {
      BoundingBox.reset(0, 0, 0);
      return;
    }
    // Starting from the first vertex keeps the origin out of the box unless the vertices surround
    // it.
    BoundingBox.reset(getVertexBuffer()[0].Pos);
    for (u32 i = 1; i < getVertexBuffer().size(); ++i) BoundingBox.addInternalPoint(getVertexBuffer()[i].Pos);
  }

  video::SMaterial Material;
  core::aabbox3df BoundingBox;

 private:
  IVertexBuffer* VertexBuffer;
  IIndexBuffer* IndexBuffer;
};

}  // namespace scene
}  // namespace vela

#endif
