#ifndef VELA_I_REFERENCE_COUNTED_H
#define VELA_I_REFERENCE_COUNTED_H

#include <atomic>

#include "engine/core/velaTypes.h"

namespace vela {

// Base of every engine interface (derived from virtually). A new object holds one
// reference, owned by its creator. The counter is atomic because readers and the
// file system are shared between threads.
class IReferenceCounted {
 public:
  IReferenceCounted() : DebugName(nullptr), ReferenceCounter(1) {}
  IReferenceCounted(const IReferenceCounted&) : DebugName(nullptr), ReferenceCounter(1) {}
  IReferenceCounted& operator=(const IReferenceCounted&) { return *this; }

  virtual ~IReferenceCounted() {}

  void grab() const { ReferenceCounter.fetch_add(1, std::memory_order_relaxed); }

  // Releases one reference; deletes the object when it was the last one and
  // answers true in that case.
  bool drop() const {
    const s32 before = ReferenceCounter.fetch_sub(1, std::memory_order_acq_rel);
    VELA_DEBUG_BREAK_IF(before <= 0);
    if (before == 1) {
      delete this;
      return true;
    }
    return false;
  }

  s32 getReferenceCount() const { return ReferenceCounter.load(std::memory_order_relaxed); }

  const c8* getDebugName() const { return DebugName; }

 protected:
  void setDebugName(const c8* newName) { DebugName = newName; }

 private:
  const c8* DebugName;
  mutable std::atomic<s32> ReferenceCounter;
};

}  // namespace vela

#endif
