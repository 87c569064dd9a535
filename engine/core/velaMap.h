#ifndef VELA_CORE_MAP_H
#define VELA_CORE_MAP_H

#include "engine/core/velaTypes.h"

namespace vela {
namespace core {

// Ordered map (red-black tree). Keys are ordered by operator< and matched by
// operator==; nodes come from the global operator new.
template <class KeyType, class ValueType>
class map {
 public:
  class Node {
   public:
    const KeyType& getKey() const { return Key; }
    ValueType& getValue() { return Value; }
    const ValueType& getValue() const { return Value; }
    void setValue(const ValueType& v) { Value = v; }
    Node* getLeftChild() const { return LeftChild; }
    Node* getRightChild() const { return RightChild; }
    Node* getParent() const { return Parent; }
    bool isRed() const { return IsRed; }
    bool isBlack() const { return !IsRed; }
    bool isRoot() const { return Parent == nullptr; }
    bool isLeaf() const { return LeftChild == nullptr && RightChild == nullptr; }

   private:
    friend class map<KeyType, ValueType>;
    Node(const KeyType& k, const ValueType& v)
        : LeftChild(nullptr), RightChild(nullptr), Parent(nullptr), Key(k), Value(v), IsRed(true) {}

    Node* LeftChild;
    Node* RightChild;
    Node* Parent;
    KeyType Key;
    ValueType Value;
    bool IsRed;
  };

  // In-order (ascending key) iteration.
  class Iterator {
   public:
    Iterator() : Cur(nullptr) {}
    explicit Iterator(Node* first) : Cur(first) {}
    bool atEnd() const { return Cur == nullptr; }
    Node* getNode() const { return Cur; }
    Node* operator->() const { return Cur; }
    Node& operator*() const { return *Cur; }
    Iterator& operator++() {
      if (!Cur) return *this;
      if (Cur->getRightChild()) {
        Cur = Cur->getRightChild();
        while (Cur->getLeftChild()) Cur = Cur->getLeftChild();
      } else {
        Node* child = Cur;
        Cur = Cur->getParent();
        while (Cur && Cur->getRightChild() == child) {
          child = Cur;
          Cur = Cur->getParent();
        }
      }
      return *this;
    }
    bool operator==(const Iterator& o) const { return Cur == o.Cur; }
    bool operator!=(const Iterator& o) const { return Cur != o.Cur; }

   private:
    Node* Cur;
  };

  map() : Root(nullptr), Size(0) {}
  map(const map& other) : Root(nullptr), Size(0) { *this = other; }
  ~map() { clear(); }

  map& operator=(const map& other) {
    if (this == &other) return *this;
    clear();
    for (Iterator it = other.getIterator(); !it.atEnd(); ++it) insert(it->getKey(), it->getValue());
    return *this;
  }

  // Adds the pair; false (value unchanged) when the key is present already.
  bool insert(const KeyType& keyNew, const ValueType& v) {
    Node* newNode = new Node(keyNew, v);
    if (!insertNode(newNode)) {
      delete newNode;
      return false;
    }
    Node* x = newNode;
    while (x != Root && x->Parent->IsRed) {
      Node* p = x->Parent;
      Node* g = p->Parent;
      if (p == g->LeftChild) {
        Node* y = g->RightChild;
        if (y && y->IsRed) {
          p->IsRed = false;
          y->IsRed = false;
          g->IsRed = true;
          x = g;
        } else {
          if (x == p->RightChild) {
            x = p;
            rotateLeft(x);
            p = x->Parent;
          }
          p->IsRed = false;
          g->IsRed = true;
          rotateRight(g);
        }
      } else {
        Node* y = g->LeftChild;
        if (y && y->IsRed) {
          p->IsRed = false;
          y->IsRed = false;
          g->IsRed = true;
          x = g;
        } else {
          if (x == p->LeftChild) {
            x = p;
            rotateRight(x);
            p = x->Parent;
          }
          p->IsRed = false;
          g->IsRed = true;
          rotateLeft(g);
        }
      }
    }
    Root->IsRed = false;
    return true;
  }

  // Inserts or replaces.
  void set(const KeyType& k, const ValueType& v) {
    Node* p = find(k);
    if (p)
      p->Value = v;
    else
      insert(k, v);
  }

  Node* find(const KeyType& keyToFind) const {
    Node* pNode = Root;
    while (pNode) {
      if (keyToFind == pNode->Key) return pNode;
      if (keyToFind < pNode->Key)
        pNode = pNode->LeftChild;
      else
        pNode = pNode->RightChild;
    }
    return nullptr;
  }

  // Value of the key, inserted default-constructed when missing.
  ValueType& operator[](const KeyType& k) {
    Node* p = find(k);
    if (!p) {
      insert(k, ValueType());
      p = find(k);
    }
    return p->Value;
  }

  bool remove(const KeyType& k) {
    Node* z = find(k);
    if (!z) return false;
    removeNode(z);
    return true;
  }

  // Frees every node, children first.
  void clear() {
    freeTree(Root);
    Root = nullptr;
    Size = 0;
  }

  bool empty() const { return Root == nullptr; }
  u32 size() const { return Size; }
  Node* getRoot() const { return Root; }

  Iterator getIterator() const {
    Node* n = Root;
    while (n && n->LeftChild) n = n->LeftChild;
    return Iterator(n);
  }

 private:
  static void freeTree(Node* n) {
    if (!n) return;
    freeTree(n->LeftChild);
    freeTree(n->RightChild);
    delete n;
  }

  static bool isRedNode(const Node* n) { return n && n->IsRed; }

  bool insertNode(Node* newNode) {
    if (!Root) {
      Root = newNode;
      ++Size;
      return true;
    }
    Node* pNode = Root;
    for (;;) {
      if (newNode->Key == pNode->Key) return false;
      if (newNode->Key < pNode->Key) {
        if (!pNode->LeftChild) {
          pNode->LeftChild = newNode;
          break;
        }
        pNode = pNode->LeftChild;
      } else {
        if (!pNode->RightChild) {
          pNode->RightChild = newNode;
          break;
        }
        pNode = pNode->RightChild;
      }
    }
    newNode->Parent = pNode;
    ++Size;
    return true;
  }

  void replaceInParent(Node* u, Node* v) {
    if (!u->Parent)
      Root = v;
    else if (u == u->Parent->LeftChild)
      u->Parent->LeftChild = v;
    else
      u->Parent->RightChild = v;
    if (v) v->Parent = u->Parent;
  }

  void rotateLeft(Node* p) {
    Node* r = p->RightChild;
    p->RightChild = r->LeftChild;
    if (r->LeftChild) r->LeftChild->Parent = p;
    replaceInParent(p, r);
    r->LeftChild = p;
    p->Parent = r;
  }

  void rotateRight(Node* p) {
    Node* l = p->LeftChild;
    p->LeftChild = l->RightChild;
    if (l->RightChild) l->RightChild->Parent = p;
    replaceInParent(p, l);
    l->RightChild = p;
    p->Parent = l;
  }

  void removeNode(Node* z) {
    Node* x;
    Node* xParent;
    bool removedRed = z->IsRed;
    if (!z->LeftChild) {
      x = z->RightChild;
      xParent = z->Parent;
      replaceInParent(z, z->RightChild);
    } else if (!z->RightChild) {
      x = z->LeftChild;
      xParent = z->Parent;
      replaceInParent(z, z->LeftChild);
    } else {
      Node* y = z->RightChild;
      while (y->LeftChild) y = y->LeftChild;
      removedRed = y->IsRed;
      x = y->RightChild;
      if (y->Parent == z) {
        xParent = y;
      } else {
        xParent = y->Parent;
        replaceInParent(y, y->RightChild);
        y->RightChild = z->RightChild;
        y->RightChild->Parent = y;
      }
      replaceInParent(z, y);
      y->LeftChild = z->LeftChild;
      y->LeftChild->Parent = y;
      y->IsRed = z->IsRed;
    }
    delete z;
    --Size;
    if (removedRed) return;
    while (x != Root && !isRedNode(x)) {
      if (x == xParent->LeftChild) {
        Node* w = xParent->RightChild;
        if (isRedNode(w)) {
          w->IsRed = false;
          xParent->IsRed = true;
          rotateLeft(xParent);
          w = xParent->RightChild;
        }
        if (!isRedNode(w->LeftChild) && !isRedNode(w->RightChild)) {
          w->IsRed = true;
          x = xParent;
          xParent = x->Parent;
        } else {
          if (!isRedNode(w->RightChild)) {
            w->LeftChild->IsRed = false;
            w->IsRed = true;
            rotateRight(w);
            w = xParent->RightChild;
          }
          w->IsRed = xParent->IsRed;
          xParent->IsRed = false;
          if (w->RightChild) w->RightChild->IsRed = false;
          rotateLeft(xParent);
          x = Root;
          xParent = nullptr;
        }
      } else {
        Node* w = xParent->LeftChild;
        if (isRedNode(w)) {
          w->IsRed = false;
          xParent->IsRed = true;
          rotateRight(xParent);
          w = xParent->LeftChild;
        }
        if (!isRedNode(w->RightChild) && !isRedNode(w->LeftChild)) {
          w->IsRed = true;
          x = xParent;
          xParent = x->Parent;
        } else {
          if (!isRedNode(w->LeftChild)) {
            w->RightChild->IsRed = false;
            w->IsRed = true;
            rotateLeft(w);
            w = xParent->LeftChild;
          }
          w->IsRed = xParent->IsRed;
          xParent->IsRed = false;
          if (w->LeftChild) w->LeftChild->IsRed = false;
          rotateRight(xParent);
          x = Root;
          xParent = nullptr;
        }
      }
    }
    if (x) x->IsRed = false;
  }

  Node* Root;
  u32 Size;
};

}  // namespace core
}  // namespace vela

#endif
