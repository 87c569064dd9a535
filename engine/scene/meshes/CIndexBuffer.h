/*
 * Stores an index list whose element width, 16 or 32 bits, is chosen at run time. The outer class
 * forwards each access to a list object behind a virtual interface, and values pass through that
 * interface as u32 whatever the storage width. Changing the type builds a new list, copies the
 * values over and deletes the old one, so raw pointers taken earlier no longer hold. Edits do not
 * touch the change counter; the code that edits the indices calls setDirty when it is done.
 */
#ifndef VELA_SCENE_C_INDEX_BUFFER_H
#define VELA_SCENE_C_INDEX_BUFFER_H

#include "engine/core/velaArray.h"
#include "engine/scene/meshes/IIndexBuffer.h"

namespace vela {
namespace scene {

class CIndexBuffer : public IIndexBuffer {
  class IIndexList {
   public:
    virtual ~IIndexList() {}
    virtual u32 stride() const = 0;
    virtual u32 size() const = 0;
    virtual void push_back(const u32& element) = 0;
    virtual u32 operator[](u32 index) const = 0;
    virtual u32 getLast() = 0;
    virtual void setValue(u32 index, u32 value) = 0;
    virtual void set_used(u32 usedNow) = 0;
    virtual void reallocate(u32 new_size) = 0;
    virtual u32 allocated_size() const = 0;
    virtual void* pointer() = 0;
    virtual video::E_INDEX_TYPE getType() const = 0;
  };

  template <class T>
  class CSpecificIndexList : public IIndexList {
   public:
    core::array<T> Indices;

    u32 stride() const override { return sizeof(T); }
    u32 size() const override { return Indices.size(); }
    void push_back(const u32& element) override {
      // A push that moves the storage takes along only the elements in use, so values beyond the
      // new size count as lost. If the storage stays, they remain restorable: with 10 values cut
      // to 4, a push gives size 5 and Valid stays 10.
      const T* before = Indices.const_pointer();
      Indices.push_back(static_cast<T>(element));
      Valid = Indices.const_pointer() == before && Valid > Indices.size() ? Valid : Indices.size();
    }
    u32 operator[](u32 index) const override { return static_cast<u32>(Indices[index]); }
    u32 getLast() override { return static_cast<u32>(Indices.getLast()); }
    void setValue(u32 index, u32 value) override { Indices[index] = static_cast<T>(value); }
    // A list cut and grown again (around a draw of fewer indices) gets back the
    // values it held: only elements that never held one are cleared.
    void set_used(u32 usedNow) override {
      // Growing past the allocation moves the storage, and only the elements then in use survive,
      // so Valid falls back to the current size.
      if (usedNow > Indices.allocated_size()) {
        Indices.reallocate(usedNow);
        Valid = Indices.size();
      }
      if (usedNow <= Valid) {
        Indices.set_used_keeping_contents(usedNow);
        return;
      }
      // First the held values come back into use, then the ordinary set_used adds the rest. With
      // Valid 6 and a request for 9, elements 0 to 5 keep their values and 6 to 8 are new.
      Indices.set_used_keeping_contents(Valid);
      Indices.set_used(usedNow);
      Valid = usedNow;
    }
    void reallocate(u32 new_size) override {
      Indices.reallocate(new_size);
      Valid = Indices.size();
    }
    u32 allocated_size() const override { return Indices.allocated_size(); }
    void* pointer() override { return Indices.pointer(); }
    video::E_INDEX_TYPE getType() const override {
      return sizeof(T) == sizeof(u16) ? video::EIT_16BIT : video::EIT_32BIT;
    }

   private:
    u32 Valid = 0;  // leading elements of the storage that hold values
  };

 public:
  IIndexList* Indices;

  explicit CIndexBuffer(video::E_INDEX_TYPE IndexType) : Indices(nullptr), MappingHint(EHM_NEVER), ChangedID(1) {
    setType(IndexType);
  }
  ~CIndexBuffer() override { delete Indices; }

  void setType(video::E_INDEX_TYPE IndexType) override {
    IIndexList* NewIndices = nullptr;
    if (IndexType == video::EIT_32BIT)
      NewIndices = new CSpecificIndexList<u32>;
    else
      NewIndices = new CSpecificIndexList<u16>;
    // The constructor arrives here with a null list and skips the copy. Otherwise the values are
    // copied before the old list is deleted; going from 32 to 16 bits keeps the low 16 bits of
    // each.
    if (Indices) {
      NewIndices->reallocate(Indices->size());
      for (u32 n = 0; n < Indices->size(); ++n) NewIndices->push_back((*Indices)[n]);
      delete Indices;
    }
    Indices = NewIndices;
  }

  void* getData() override { return Indices->pointer(); }
  video::E_INDEX_TYPE getType() const override { return Indices->getType(); }
  u32 stride() const override { return Indices->stride(); }
  u32 size() const override { return Indices->size(); }
  void push_back(const u32& element) override { Indices->push_back(element); }
  u32 operator[](u32 index) const override { return (*Indices)[index]; }
  u32 getLast() override { return Indices->getLast(); }
  void setValue(u32 index, u32 value) override { Indices->setValue(index, value); }
  void set_used(u32 usedNow) override { Indices->set_used(usedNow); }
  void reallocate(u32 new_size) override { Indices->reallocate(new_size); }
  u32 allocated_size() const override { return Indices->allocated_size(); }
  void* pointer() override { return Indices->pointer(); }
  E_HARDWARE_MAPPING getHardwareMappingHint() const override { return MappingHint; }
  void setHardwareMappingHint(E_HARDWARE_MAPPING NewMappingHint) override { MappingHint = NewMappingHint; }
  void setDirty() override { ++ChangedID; }
  u32 getChangedID() const override { return ChangedID; }

  E_HARDWARE_MAPPING MappingHint;
  u32 ChangedID;
};

}  // namespace scene
}  // namespace vela

#endif
