#ifndef VELA_CORE_ALLOCATOR_H
#define VELA_CORE_ALLOCATOR_H

#include <cstddef>
#include <new>

#include "engine/core/velaTypes.h"

namespace vela {
namespace core {

// Storage for containers: raw memory from the global operator new; the containers
// construct and destroy their elements in it.
template <typename T>
class HeapAllocator {
 public:
  virtual ~HeapAllocator() {}

  virtual T* allocate(size_t cnt) { return static_cast<T*>(::operator new(cnt * sizeof(T))); }

  virtual void deallocate(T* ptr) { ::operator delete(ptr); }

  void construct(T* ptr, const T& e) { new (static_cast<void*>(ptr)) T(e); }

  void destruct(T* ptr) { ptr->~T(); }
};

}  // namespace core
}  // namespace vela

#endif
