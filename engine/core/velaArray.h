#ifndef VELA_CORE_ARRAY_H
#define VELA_CORE_ARRAY_H

#include <type_traits>

#include "engine/core/velaAllocator.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace core {

// Growth strategy of an array.
enum eAllocStrategy {
  ALLOC_STRATEGY_SAFE = 0,    // grow to exactly the size needed
  ALLOC_STRATEGY_DOUBLE = 1,  // geometric growth
};

// Dynamic array. Elements are copied one by one by assignment; operator[] does not
// test the index.
template <class T, typename TAlloc = HeapAllocator<T> >
class array {
 public:
  array()
      : data(nullptr), allocated(0), used(0), strategy(ALLOC_STRATEGY_DOUBLE), free_when_destroyed(1), is_sorted(1) {}

  explicit array(u32 start_count)
      : data(nullptr), allocated(0), used(0), strategy(ALLOC_STRATEGY_DOUBLE), free_when_destroyed(1), is_sorted(1) {
    reallocate(start_count);
  }

  array(const array<T, TAlloc>& other) : data(nullptr), allocated(0), used(0), strategy(ALLOC_STRATEGY_DOUBLE),
                                         free_when_destroyed(1), is_sorted(1) {
    *this = other;
  }

  ~array() { clear(); }

  // Sets the capacity to new_size elements; used is cut when it was larger.
  void reallocate(u32 new_size) {
    T* old_data = data;
    data = new_size ? allocator.allocate(new_size) : nullptr;
    const u32 end = used < new_size ? used : new_size;
    for (u32 i = 0; i < end; ++i) allocator.construct(&data[i], old_data[i]);
    for (u32 j = 0; j < used; ++j) allocator.destruct(&old_data[j]);
    if (old_data && free_when_destroyed) allocator.deallocate(old_data);
    free_when_destroyed = 1;
    allocated = new_size;
    if (allocated < used) used = allocated;
  }

  void setAllocStrategy(eAllocStrategy newStrategy = ALLOC_STRATEGY_DOUBLE) { strategy = newStrategy; }
  eAllocStrategy getAllocStrategy() const { return static_cast<eAllocStrategy>(strategy); }

  void push_back(const T& element) { insert(element, used); }

  void push_front(const T& element) { insert(element, 0); }

  // Inserts before index (an index beyond the end appends).
  void insert(const T& element, u32 index = 0) {
    if (index > used) index = used;
    // The element may live in this array: copy it before anything moves.
    const T e(element);
    if (used + 1 > allocated) {
      u32 newAlloc = used + 1;
      if (strategy == ALLOC_STRATEGY_DOUBLE) {
        if (allocated < 5)
          newAlloc += 5;
        else if (allocated >= 500)
          newAlloc += used / 4;
        else
          newAlloc += used;
      }
      reallocate(newAlloc);
    }
    storeAt(e, index);
    is_sorted = 0;
  }

  // Destroys all elements and frees the storage.
  void clear() {
    for (u32 i = 0; i < used; ++i) allocator.destruct(&data[i]);
    if (data && free_when_destroyed) allocator.deallocate(data);
    data = nullptr;
    used = 0;
    allocated = 0;
    is_sorted = 1;
  }

  // Uses the given storage; the array frees it later only when told to.
  void set_pointer(T* newPointer, u32 size, bool _is_sorted = false, bool _free_when_destroyed = true) {
    clear();
    data = newPointer;
    allocated = size;
    used = size;
    is_sorted = _is_sorted;
    free_when_destroyed = _free_when_destroyed;
  }

  void set_free_when_destroyed(bool f) { free_when_destroyed = f; }

  // Sets the number of live elements, growing the storage when needed. New
  // elements are default constructed, dropped ones destroyed.
  void set_used(u32 usedNow) {
    if (allocated < usedNow) reallocate(usedNow);
    for (u32 i = used; i < usedNow; ++i) new (static_cast<void*>(&data[i])) T();
    for (u32 i = usedNow; i < used; ++i) allocator.destruct(&data[i]);
    used = usedNow;
  }

  // For trivial elements within the capacity: sets the number of live elements
  // and leaves the storage as it is, so elements gained keep what it holds. The
  // caller vouches that they held values before.
  void set_used_keeping_contents(u32 usedNow) {
    static_assert(std::is_trivially_copyable<T>::value, "only for trivial elements");
    if (usedNow <= allocated) used = usedNow;
  }

  array<T, TAlloc>& operator=(const array<T, TAlloc>& other) {
    if (this == &other) return *this;
    strategy = other.strategy;
    clear();
    if (other.allocated) data = allocator.allocate(other.allocated);
    allocated = other.allocated;
    used = other.used;
    free_when_destroyed = 1;
    is_sorted = other.is_sorted;
    for (u32 i = 0; i < other.used; ++i) allocator.construct(&data[i], other.data[i]);
    return *this;
  }

  bool operator==(const array<T, TAlloc>& other) const {
    if (used != other.used) return false;
    for (u32 i = 0; i < other.used; ++i)
      if (data[i] != other[i]) return false;
    return true;
  }
  bool operator!=(const array<T, TAlloc>& other) const { return !(*this == other); }

  T& operator[](u32 index) { return data[index]; }
  const T& operator[](u32 index) const { return data[index]; }

  T& getLast() { return data[used - 1]; }
  const T& getLast() const { return data[used - 1]; }

  T* pointer() { return data; }
  const T* const_pointer() const { return data; }

  T* begin() { return data; }
  T* end() { return data + used; }
  const T* begin() const { return data; }
  const T* end() const { return data + used; }

  u32 size() const { return used; }
  u32 allocated_size() const { return allocated; }
  bool empty() const { return used == 0; }
  bool sorted() const { return is_sorted != 0; }

  // Ascending heap sort by operator<.
  void sort() {
    if (!is_sorted && used > 1) heapsort(data, static_cast<s32>(used));
    is_sorted = 1;
  }

  // Sorts first, then searches; -1 when not found.
  s32 binary_search(const T& element) {
    sort();
    return binary_search(element, 0, static_cast<s32>(used) - 1);
  }

  s32 binary_search(const T& element) const {
    if (is_sorted) return binary_search(element, 0, static_cast<s32>(used) - 1);
    return linear_search(element);
  }

  s32 binary_search(const T& element, s32 left, s32 right) const {
    if (!used) return -1;
    s32 m;
    do {
      m = (left + right) >> 1;
      if (element < data[m])
        right = m - 1;
      else
        left = m + 1;
    } while ((element < data[m] || data[m] < element) && left <= right);
    if (!(element < data[m]) && !(data[m] < element)) return m;
    return -1;
  }

  s32 linear_search(const T& element) const {
    for (u32 i = 0; i < used; ++i)
      if (element == data[i]) return static_cast<s32>(i);
    return -1;
  }

  s32 linear_reverse_search(const T& element) const {
    for (s32 i = static_cast<s32>(used) - 1; i >= 0; --i)
      if (data[i] == element) return i;
    return -1;
  }

  // Removes the element at index (nothing for an index beyond the end).
  void erase(u32 index) {
    if (index >= used) return;
    for (u32 i = index + 1; i < used; ++i) data[i - 1] = data[i];
    allocator.destruct(&data[used - 1]);
    --used;
  }

  // Removes count elements from index on (cut to the end).
  void erase(u32 index, s32 count) {
    if (index >= used || count < 1) return;
    if (static_cast<u32>(count) > used - index) count = static_cast<s32>(used - index);
    const u32 c = static_cast<u32>(count);
    for (u32 i = index + c; i < used; ++i) data[i - c] = data[i];
    for (u32 i = used - c; i < used; ++i) allocator.destruct(&data[i]);
    used -= c;
  }

  void swap(array<T, TAlloc>& other) {
    T* d = data;
    data = other.data;
    other.data = d;
    u32 a = allocated;
    allocated = other.allocated;
    other.allocated = a;
    u32 u = used;
    used = other.used;
    other.used = u;
    TAlloc al = allocator;
    allocator = other.allocator;
    other.allocator = al;
    s32 st = strategy;
    strategy = other.strategy;
    other.strategy = st;
    u32 f = free_when_destroyed;
    free_when_destroyed = other.free_when_destroyed;
    other.free_when_destroyed = f;
    u32 s = is_sorted;
    is_sorted = other.is_sorted;
    other.is_sorted = s;
  }

 private:
  // Stores e at index with room for one more element; later elements move up.
  void storeAt(const T& e, u32 index) {
    if (index < used) {
      allocator.construct(&data[used], data[used - 1]);
      for (u32 i = used - 1; i > index; --i) data[i] = data[i - 1];
      data[index] = e;
    } else {
      allocator.construct(&data[used], e);
    }
    ++used;
  }

  static void heapsink(T* a, s32 element, s32 max) {
    while (2 * element + 1 < max) {
      s32 j = 2 * element + 1;
      if (j + 1 < max && a[j] < a[j + 1]) ++j;
      if (!(a[element] < a[j])) return;
      T t = a[j];
      a[j] = a[element];
      a[element] = t;
      element = j;
    }
  }

  static void heapsort(T* a, s32 size) {
    for (s32 i = size / 2 - 1; i >= 0; --i) heapsink(a, i, size);
    for (s32 i = size - 1; i > 0; --i) {
      T t = a[0];
      a[0] = a[i];
      a[i] = t;
      heapsink(a, 0, i);
    }
  }

  T* data;
  u32 allocated;
  u32 used;
  TAlloc allocator;
  s32 strategy : 4;
  u32 free_when_destroyed : 1;
  u32 is_sorted : 1;
};

}  // namespace core
}  // namespace vela

#endif
