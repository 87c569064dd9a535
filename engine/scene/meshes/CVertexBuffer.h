/*
 * Stores vertices of one of four layouts behind a single interface and lets the layout change at
 * run time. The buffer forwards element access to a heap-allocated list, whose template instance
 * fixes the real element type. Changing the type builds a second list, copies the vertices across
 * and then swaps it in. The mapping hint and change counter live in the buffer itself, so they
 * survive such a swap.
 */
#ifndef VELA_SCENE_C_VERTEX_BUFFER_H
#define VELA_SCENE_C_VERTEX_BUFFER_H

#include <cstring>

#include "engine/core/velaArray.h"
#include "engine/scene/meshes/IVertexBuffer.h"

namespace vela {
namespace scene {

class CVertexBuffer : public IVertexBuffer {
  class IVertexList {
   public:
    virtual ~IVertexList() {}
    virtual u32 stride() const = 0;
    virtual u32 size() const = 0;
    virtual void push_back(const video::S3DVertex& element) = 0;
    virtual video::S3DVertex& operator[](const u32 index) const = 0;
    virtual video::S3DVertex& getLast() = 0;
    virtual void set_used(u32 usedNow) = 0;
    virtual void reallocate(u32 new_size) = 0;
    virtual u32 allocated_size() const = 0;
    // Elements lie stride() bytes apart, which can exceed sizeof(S3DVertex). Step through this
    // pointer by stride(), or use operator[], which knows the real type.
    virtual video::S3DVertex* pointer() = 0;
    virtual video::E_VERTEX_TYPE getType() const = 0;
    // Appends an element of another layout: the common standard-vertex part
    // is copied, the rest is zero.
    virtual void push_back_converted(const video::S3DVertex& element) = 0;
  };

  template <class T>
  class CSpecificVertexList : public IVertexList {
   public:
    core::array<T> Vertices;

    u32 stride() const override { return sizeof(T); }
    u32 size() const override { return Vertices.size(); }
    // The downcast is unchecked, so the element must really be a T; setType sends other layouts
    // through push_back_converted.
    void push_back(const video::S3DVertex& element) override { Vertices.push_back(static_cast<const T&>(element)); }
    video::S3DVertex& operator[](const u32 index) const override {
      return const_cast<T&>(Vertices[index]);
    }
    video::S3DVertex& getLast() override { return Vertices.getLast(); }
    void set_used(u32 usedNow) override { Vertices.set_used(usedNow); }
    void reallocate(u32 new_size) override { Vertices.reallocate(new_size); }
    u32 allocated_size() const override { return Vertices.allocated_size(); }
    video::S3DVertex* pointer() override { return Vertices.pointer(); }
    // Asks a temporary T, so the answer is also available for an empty list.
    video::E_VERTEX_TYPE getType() const override { return T().getType(); }
    void push_back_converted(const video::S3DVertex& element) override {
      T v;
      // Assigns through the base reference, so just the S3DVertex part of v changes and the
      // members T adds keep their initial values.
      static_cast<video::S3DVertex&>(v) = element;
      Vertices.push_back(v);
    }
  };

 public:
  IVertexList* Vertices;

  explicit CVertexBuffer(video::E_VERTEX_TYPE vertexType) : Vertices(nullptr), MappingHint(EHM_NEVER), ChangedID(1) {
    setType(vertexType);
  }
  ~CVertexBuffer() override { delete Vertices; }

  // Converting keeps vertex count and order but can lose data: three tangent vertices turned into
  // standard ones stay three, without tangents, and converting back does not restore them. Even a
  // call with the current type replaces the list, so pointers and references taken earlier become
  // invalid. ChangedID is left alone; call setDirty to signal the change.
  void setType(video::E_VERTEX_TYPE vertexType) override {
    IVertexList* NewVertices = nullptr;
    switch (vertexType) {
      case video::EVT_2TCOORDS:
        NewVertices = new CSpecificVertexList<video::S3DVertex2TCoords>;
        break;
      case video::EVT_TANGENTS:
        NewVertices = new CSpecificVertexList<video::S3DVertexTangents>;
        break;
      case video::EVT_SKINNED:
        NewVertices = new CSpecificVertexList<video::S3DVertexSkinned>;
        break;
      case video::EVT_STANDARD:
      default:
        NewVertices = new CSpecificVertexList<video::S3DVertex>;
        break;
    }
    // Null just during construction, when there is nothing to copy.
    if (Vertices) {
      NewVertices->reallocate(Vertices->size());
      const bool sameLayout = Vertices->getType() == NewVertices->getType();
      for (u32 n = 0; n < Vertices->size(); ++n) {
        if (sameLayout)
          NewVertices->push_back((*Vertices)[n]);
        else
          NewVertices->push_back_converted((*Vertices)[n]);
      }
      // The old list must live until here, since the loop reads from it.
      delete Vertices;
    }
    Vertices = NewVertices;
  }

  void* getData() override { return Vertices->pointer(); }
  video::E_VERTEX_TYPE getType() const override { return Vertices->getType(); }
  u32 stride() const override { return Vertices->stride(); }
  u32 size() const override { return Vertices->size(); }
  void push_back(const video::S3DVertex& element) override { Vertices->push_back(element); }
  video::S3DVertex& operator[](const u32 index) const override { return (*Vertices)[index]; }
  video::S3DVertex& getLast() override { return Vertices->getLast(); }
  void set_used(u32 usedNow) override { Vertices->set_used(usedNow); }
  void reallocate(u32 new_size) override { Vertices->reallocate(new_size); }
  u32 allocated_size() const override { return Vertices->allocated_size(); }
  video::S3DVertex* pointer() override { return Vertices->pointer(); }
  E_HARDWARE_MAPPING getHardwareMappingHint() const override { return MappingHint; }
  void setHardwareMappingHint(E_HARDWARE_MAPPING NewMappingHint) override { MappingHint = NewMappingHint; }
  // The counter moves here and nowhere else in the class, so code that writes vertices must call
  // this itself. It starts at 1, so a reader that remembers 0 sees a new buffer as changed.
  void setDirty() override { ++ChangedID; }
  u32 getChangedID() const override { return ChangedID; }

  E_HARDWARE_MAPPING MappingHint;
  u32 ChangedID;
};

}  // namespace scene
}  // namespace vela

#endif
