#ifndef VELA_CORE_LIST_H
#define VELA_CORE_LIST_H

#include "engine/core/velaAllocator.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace core {

// Doubly linked list; nodes come from the list's allocator.
template <class T>
class list {
 private:
  struct SKListNode {
    explicit SKListNode(const T& e) : Next(nullptr), Prev(nullptr), Element(e) {}
    SKListNode* Next;
    SKListNode* Prev;
    T Element;
  };

 public:
  class ConstIterator;

  class Iterator {
   public:
    Iterator() : Current(nullptr) {}
    Iterator& operator++() {
      Current = Current->Next;
      return *this;
    }
    Iterator& operator--() {
      Current = Current->Prev;
      return *this;
    }
    Iterator operator++(s32) {
      Iterator tmp = *this;
      Current = Current->Next;
      return tmp;
    }
    Iterator operator--(s32) {
      Iterator tmp = *this;
      Current = Current->Prev;
      return tmp;
    }
    bool operator==(const Iterator& other) const { return Current == other.Current; }
    bool operator!=(const Iterator& other) const { return Current != other.Current; }
    bool operator==(const ConstIterator& other) const { return Current == other.Current; }
    bool operator!=(const ConstIterator& other) const { return Current != other.Current; }
    T& operator*() { return Current->Element; }
    T* operator->() { return &Current->Element; }

   private:
    explicit Iterator(SKListNode* begin) : Current(begin) {}
    SKListNode* Current;
    friend class list<T>;
    friend class ConstIterator;
  };

  class ConstIterator {
   public:
    ConstIterator() : Current(nullptr) {}
    ConstIterator(const Iterator& iter) : Current(iter.Current) {}
    ConstIterator& operator++() {
      Current = Current->Next;
      return *this;
    }
    ConstIterator& operator--() {
      Current = Current->Prev;
      return *this;
    }
    ConstIterator operator++(s32) {
      ConstIterator tmp = *this;
      Current = Current->Next;
      return tmp;
    }
    bool operator==(const ConstIterator& other) const { return Current == other.Current; }
    bool operator!=(const ConstIterator& other) const { return Current != other.Current; }
    bool operator==(const Iterator& other) const { return Current == other.Current; }
    bool operator!=(const Iterator& other) const { return Current != other.Current; }
    const T& operator*() const { return Current->Element; }
    const T* operator->() const { return &Current->Element; }

   private:
    explicit ConstIterator(SKListNode* begin) : Current(begin) {}
    SKListNode* Current;
    friend class list<T>;
    friend class Iterator;
  };

  list() : First(nullptr), Last(nullptr), Size(0) {}
  list(const list<T>& other) : First(nullptr), Last(nullptr), Size(0) { *this = other; }
  ~list() { clear(); }

  list<T>& operator=(const list<T>& other) {
    if (&other == this) return *this;
    clear();
    for (SKListNode* node = other.First; node; node = node->Next) push_back(node->Element);
    return *this;
  }

  u32 size() const { return Size; }
  u32 getSize() const { return Size; }
  bool empty() const { return First == nullptr; }

  void clear() {
    while (First) {
      SKListNode* next = First->Next;
      allocator.destruct(First);
      allocator.deallocate(First);
      First = next;
    }
    Last = nullptr;
    Size = 0;
  }

  void push_back(const T& element) {
    SKListNode* node = newNode(element);
    ++Size;
    if (First == nullptr) First = node;
    node->Prev = Last;
    if (Last != nullptr) Last->Next = node;
    Last = node;
  }

  void push_front(const T& element) {
    SKListNode* node = newNode(element);
    ++Size;
    if (First == nullptr) {
      Last = node;
      First = node;
    } else {
      node->Next = First;
      First->Prev = node;
      First = node;
    }
  }

  Iterator begin() { return Iterator(First); }
  ConstIterator begin() const { return ConstIterator(First); }
  Iterator end() { return Iterator(nullptr); }
  ConstIterator end() const { return ConstIterator(nullptr); }
  // Iterator at the last element (end() for an empty list).
  Iterator getLast() { return Iterator(Last); }
  ConstIterator getLast() const { return ConstIterator(Last); }

  // Inserts after the iterator's element (appends for end()).
  void insert_after(const Iterator& it, const T& element) {
    if (!it.Current) {
      push_back(element);
      return;
    }
    SKListNode* node = newNode(element);
    node->Next = it.Current->Next;
    if (it.Current->Next) it.Current->Next->Prev = node;
    node->Prev = it.Current;
    it.Current->Next = node;
    ++Size;
    if (it.Current == Last) Last = node;
  }

  // Inserts before the iterator's element (appends for end()).
  void insert_before(const Iterator& it, const T& element) {
    if (!it.Current) {
      push_back(element);
      return;
    }
    SKListNode* node = newNode(element);
    node->Prev = it.Current->Prev;
    if (it.Current->Prev) it.Current->Prev->Next = node;
    node->Next = it.Current;
    it.Current->Prev = node;
    ++Size;
    if (it.Current == First) First = node;
  }

  // Removes the iterator's element; answers the iterator to the next one.
  Iterator erase(Iterator& it) {
    if (!it.Current) return it;
    Iterator returnIterator(it);
    ++returnIterator;
    if (it.Current == First) First = it.Current->Next;
    else it.Current->Prev->Next = it.Current->Next;
    if (it.Current == Last) Last = it.Current->Prev;
    else it.Current->Next->Prev = it.Current->Prev;
    allocator.destruct(it.Current);
    allocator.deallocate(it.Current);
    it.Current = nullptr;
    --Size;
    return returnIterator;
  }

  void swap(list<T>& other) {
    SKListNode* f = First;
    First = other.First;
    other.First = f;
    SKListNode* l = Last;
    Last = other.Last;
    other.Last = l;
    u32 s = Size;
    Size = other.Size;
    other.Size = s;
  }

 private:
  SKListNode* newNode(const T& element) {
    SKListNode* node = allocator.allocate(1);
    allocator.construct(node, SKListNode(element));
    return node;
  }

  SKListNode* First;
  SKListNode* Last;
  u32 Size;
  HeapAllocator<SKListNode> allocator;
};

}  // namespace core
}  // namespace vela

#endif
