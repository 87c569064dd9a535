/*
 * Checks the engine's array, list, map and reference-counted base by driving them through short
 * operation sequences and comparing the outcome with literal values or with a std::vector kept
 * alongside. Ownership is watched through counters: Tracked::live is one static shared by the
 * tests, and several compare it with absolute numbers, so an instance leaked in one test also
 * upsets later ones. The map tests hand the tree's root to checkRedBlack, which walks it
 * recursively. Random input comes from fixed seeds, so a run repeats on the same C library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/velaArray.h"
#include "engine/core/velaList.h"
#include "engine/core/velaMap.h"
#include "engine/core/velaString.h"

using namespace vela;
using namespace vela::core;

namespace {

// Counts live instances so leaks and double destruction show.
struct Tracked {
  static int live;
  int v;
  Tracked(int x = 0) : v(x) { ++live; }
  Tracked(const Tracked& o) : v(o.v) { ++live; }
  // Assignment creates no object, so live stays as it is; only the constructors and the destructor
  // move it.
  Tracked& operator=(const Tracked& o) {
    v = o.v;
    return *this;
  }
  ~Tracked() { --live; }
  bool operator<(const Tracked& o) const { return v < o.v; }
  bool operator==(const Tracked& o) const { return v == o.v; }
  bool operator!=(const Tracked& o) const { return v != o.v; }
};
int Tracked::live = 0;

TEST(CoreArray, GrowthFollowsDoublingSteps) {
  struct Case {
    // The capacity is set exactly by reallocate, which lets a row start just below or at a
    // threshold without pushing its way there.
    u32 reserve;   // capacity set first (0: none)
    u32 fillTo;    // elements pushed before the checked push
    u32 expected;  // capacity after one more push
  };
  const Case cases[] = {
      {0, 0, 6},        // empty: 1 + 5
      {0, 6, 13},       // 6 used: 6 + 1 + 6
      {600, 600, 751},  // large: 600 + 1 + 150
      {500, 500, 626},  // at 500 allocated the quarter step starts
      {499, 499, 999},  // below 500 still doubles
      {3, 3, 9},        // below 5 allocated: + 5
  };
  for (const Case& c : cases) {
    array<int> a;
    // Rows with reserve 0 skip this call so that growth starts from an array without storage. In
    // {0, 6, 13} the first push allocates 6, five more fill it, and the checked push makes 6 + 1 +
    // 6 = 13.
    if (c.reserve) a.reallocate(c.reserve);
    for (u32 i = 0; i < c.fillTo; ++i) a.push_back(static_cast<int>(i));
    if (c.reserve) {
      // Proves that the filling pushes stayed inside the reserved block, so the push below is the
      // one that has to grow it.
      ASSERT_EQ(a.allocated_size(), c.reserve) << c.fillTo;
    }
    a.push_back(-1);
    EXPECT_EQ(a.allocated_size(), c.expected) << "fill " << c.fillTo;
    EXPECT_EQ(a.size(), c.fillTo + 1);
    EXPECT_EQ(a.getLast(), -1);
  }
}

// Under this strategy the capacity follows the size one by one, so each of the four pushes here
// reallocates.
TEST(CoreArray, SafeStrategyGrowsToExactSize) {
  array<int> a;
  a.setAllocStrategy(ALLOC_STRATEGY_SAFE);
  for (int i = 0; i < 4; ++i) {
    a.push_back(i);
    EXPECT_EQ(a.allocated_size(), static_cast<u32>(i + 1));
  }
}

TEST(CoreArray, InsertingOwnElementKeepsItsValue) {
  // During growth.
  array<Tracked> a;
  for (int i = 0; i < 6; ++i) a.push_back(Tracked(i * 10));
  // Six elements fill the first block of six, so the next push must reallocate while its argument
  // still refers into the old storage. If the array had room left, the growth path would go
  // untested.
  ASSERT_EQ(a.size(), a.allocated_size());
  a.push_back(a[2]);
  EXPECT_EQ(a.getLast().v, 20);
  // Without growth, at the front: later elements move while the value is stored.
  array<int> b;
  b.reallocate(10);
  for (int i = 0; i < 4; ++i) b.push_back(i + 1);
  // b[3] holds 4. Shifting the elements up by one puts 3 into that slot, so an insert that read
  // its argument after the shift would store 3 at the front.
  b.insert(b[3], 0);
  const int want[] = {4, 1, 2, 3, 4};
  ASSERT_EQ(b.size(), 5u);
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(b[i], want[i]) << i;
}

TEST(CoreArray, InsertEraseAndPositions) {
  struct Op {
    char kind;  // 'i' insert, 'e' erase
    // Ignored for 'e', where only the index counts.
    int value;
    u32 index;
  };
  struct Case {
    std::vector<Op> ops;
    std::vector<int> expected;
  };
  // First row traced: 1 gives {1}, 2 at index 0 gives {2, 1}, and 3 at index 1 gives {2, 3, 1}.
  // The last row empties the array and then inserts into it again.
  const Case cases[] = {
      {{{'i', 1, 0}, {'i', 2, 0}, {'i', 3, 1}}, {2, 3, 1}},
      {{{'i', 1, 0}, {'i', 2, 1}, {'i', 3, 2}, {'e', 0, 1}}, {1, 3}},
      {{{'i', 1, 0}, {'e', 0, 5}}, {1}},           // erase past the end: nothing
      {{{'i', 1, 0}, {'i', 2, 9}}, {1, 2}},        // insert past the end appends
      {{{'i', 1, 0}, {'e', 0, 0}, {'i', 7, 0}}, {7}},
  };
  for (const Case& c : cases) {
    array<Tracked> a;
    for (const Op& op : c.ops) {
      if (op.kind == 'i')
        a.insert(Tracked(op.value), op.index);
      else
        a.erase(op.index);
    }
    ASSERT_EQ(a.size(), c.expected.size());
    for (u32 i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].v, c.expected[i]) << i;
  }
  // The array of each case went out of scope at the end of its pass, so one leaked or doubly
  // destroyed element in any row leaves a count other than zero.
  EXPECT_EQ(Tracked::live, 0);
}

TEST(CoreArray, ReallocateCutsAndClearResets) {
  array<Tracked> a;
  for (int i = 0; i < 10; ++i) a.push_back(Tracked(i));
  a.reallocate(4);
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a.allocated_size(), 4u);
  EXPECT_EQ(a[3].v, 3);
  // The temporaries passed to push_back are gone by now, so the count is just the elements kept.
  // Shrinking from 10 to 4 must therefore have destroyed the other six.
  EXPECT_EQ(Tracked::live, 4);
  a.push_back(Tracked(99));
  EXPECT_FALSE(a.sorted());
  a.clear();
  EXPECT_EQ(Tracked::live, 0);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.allocated_size(), 0u);
  // clear gives the storage back as well as destroying the elements, and it marks the now empty
  // array as sorted.
  EXPECT_EQ(a.pointer(), nullptr);
  EXPECT_TRUE(a.sorted());
}

TEST(CoreArray, AssignmentCopiesAndSelfAssignmentKeeps) {
  array<Tracked> a;
  for (int i = 0; i < 7; ++i) a.push_back(Tracked(i));
  array<Tracked> b;
  b.push_back(Tracked(-5));
  b = a;
  EXPECT_EQ(b.size(), 7u);
  // Assignment takes over the capacity along with the elements, but the pointer check shows that
  // the storage is b's own.
  EXPECT_EQ(b.allocated_size(), a.allocated_size());
  EXPECT_NE(b.pointer(), a.pointer());
  EXPECT_EQ(b[6].v, 6);
  EXPECT_FALSE(b.sorted());
  // Releasing the old storage before copying would lose the elements here, since source and target
  // are the same object.
  b = b;
  EXPECT_EQ(b.size(), 7u);
  EXPECT_EQ(b[0].v, 0);
  array<Tracked> c(b);
  EXPECT_TRUE(c == b);
  c[0].v = 42;
  EXPECT_TRUE(c != b);
  array<Tracked> empty;
  // Assigning an empty array to a filled one must leave no storage behind, not merely a size of
  // zero.
  c = empty;
  EXPECT_EQ(c.pointer(), nullptr);
  EXPECT_EQ(c.size(), 0u);
}

TEST(CoreArray, SortMatchesStdSort) {
  const std::vector<std::vector<int>> inputs = {
      {}, {1}, {2, 1}, {5, 3, 9, 1, 1, 7, 0, -4, 3}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {4, 4, 4, 4}};
  for (const auto& in : inputs) {
    array<int> a;
    for (int v : in) a.push_back(v);
    a.sort();
    std::vector<int> want = in;
    std::sort(want.begin(), want.end());
    ASSERT_EQ(a.size(), want.size());
    for (u32 i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], want[i]);
    EXPECT_TRUE(a.sorted());
  }
  // Random fill, larger sizes.
  std::srand(7);
  // Values range from 0 to 49, so the runs of 100 and 1000 are certain to contain duplicates.
  for (int n : {17, 100, 1000}) {
    array<int> a;
    std::vector<int> want;
    for (int i = 0; i < n; ++i) {
      const int v = std::rand() % 50;
      a.push_back(v);
      want.push_back(v);
    }
    a.sort();
    std::sort(want.begin(), want.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(a[static_cast<u32>(i)], want[static_cast<size_t>(i)]) << n;
    // With duplicates the search may land on any equal element, so only a non-negative index is
    // required. The value 1000 lies above the whole range and must give -1.
    EXPECT_EQ(a.binary_search(want[static_cast<size_t>(n / 2)]) >= 0, true);
    EXPECT_EQ(a.binary_search(1000), -1);
  }
}

TEST(CoreList, PushClearAssignAndErase) {
  list<Tracked> l;
  EXPECT_TRUE(l.empty());
  for (int i = 0; i < 4; ++i) l.push_back(Tracked(i));
  l.push_front(Tracked(-1));
  std::vector<int> seen;
  for (list<Tracked>::Iterator it = l.begin(); it != l.end(); ++it) seen.push_back(it->v);
  EXPECT_EQ(seen, (std::vector<int>{-1, 0, 1, 2, 3}));
  EXPECT_EQ(l.size(), 5u);

  list<Tracked> copy;
  copy.push_back(Tracked(100));
  copy = l;
  // Self-assignment must keep the five elements; clearing the target first would empty the source
  // too.
  copy = copy;
  EXPECT_EQ(copy.size(), 5u);
  EXPECT_EQ((*copy.getLast()).v, 3);

  // Erase first, middle and last; the iterator answered is the next one.
  list<Tracked>::Iterator it = copy.begin();
  // Starting from -1, 0, 1, 2, 3, this removes -1 and answers 0. One step on, the second erase
  // removes 1 and answers 2.
  it = copy.erase(it);
  EXPECT_EQ(it->v, 0);
  ++it;
  it = copy.erase(it);
  EXPECT_EQ(it->v, 2);
  list<Tracked>::Iterator last = copy.getLast();
  EXPECT_TRUE(copy.erase(last) == copy.end());
  seen.clear();
  for (list<Tracked>::ConstIterator c = copy.begin(); c != copy.end(); ++c) seen.push_back(c->v);
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
  // Erasing the tail must move the list's last position back to 2, or the insert_after below would
  // attach to a dead node.
  EXPECT_EQ((*copy.getLast()).v, 2);
  copy.insert_before(copy.begin(), Tracked(-9));
  copy.insert_after(copy.getLast(), Tracked(9));
  EXPECT_EQ(copy.size(), 4u);
  EXPECT_EQ((*copy.begin()).v, -9);
  EXPECT_EQ((*copy.getLast()).v, 9);

  l.clear();
  copy.clear();
  EXPECT_EQ(l.size(), 0u);
  EXPECT_TRUE(l.begin() == l.end());
  EXPECT_EQ(Tracked::live, 0);
}

// Checks the red-black rules below n and answers the black height.
int checkRedBlack(const map<int, int>::Node* n, const map<int, int>::Node* parent, int lo, int hi) {
  if (!n) return 1;
  EXPECT_EQ(n->getParent(), parent);
  EXPECT_GT(n->getKey(), lo);
  EXPECT_LT(n->getKey(), hi);
  if (n->isRed()) {
    EXPECT_FALSE(n->getLeftChild() && n->getLeftChild()->isRed());
    EXPECT_FALSE(n->getRightChild() && n->getRightChild()->isRed());
  }
  const int l = checkRedBlack(n->getLeftChild(), n, lo, n->getKey());
  const int r = checkRedBlack(n->getRightChild(), n, n->getKey(), hi);
  EXPECT_EQ(l, r);
  // Both sides have the same height if the check above passed, so either may be returned. A red
  // node adds nothing to it.
  return l + (n->isRed() ? 0 : 1);
}

TEST(CoreMap, InsertKeepsTreeBalancedAndRejectsDuplicates) {
  map<int, int> m;
  std::srand(3);
  std::vector<int> keys;
  for (int i = 0; i < 300; ++i) {
    const int k = std::rand() % 1000;
    // A linear search in keys serves as the model: insert must report true just when the key has
    // not been drawn before.
    const bool isNew = std::find(keys.begin(), keys.end(), k) == keys.end();
    EXPECT_EQ(m.insert(k, i), isNew) << k;
    if (isNew) keys.push_back(k);
  }
  EXPECT_EQ(m.size(), keys.size());
  ASSERT_NE(m.getRoot(), nullptr);
  // checkRedBlack does not look at the root's colour by itself, so it is tested here. Keys run
  // from 0 to 999, which makes -1 and 1000 fitting outer bounds.
  EXPECT_TRUE(m.getRoot()->isBlack());
  checkRedBlack(m.getRoot(), nullptr, -1, 1000);

  // Duplicate keeps the stored value and the size.
  const int k0 = keys[0];
  const int v0 = m.find(k0)->getValue();
  EXPECT_FALSE(m.insert(k0, -77));
  EXPECT_EQ(m.find(k0)->getValue(), v0);
  EXPECT_EQ(m.size(), keys.size());

  // In-order iteration is ascending.
  std::sort(keys.begin(), keys.end());
  std::vector<int> seen;
  for (map<int, int>::Iterator it = m.getIterator(); !it.atEnd(); ++it) seen.push_back(it->getKey());
  EXPECT_EQ(seen, keys);
}

TEST(CoreMap, RemoveSetAndClear) {
  map<int, int> m;
  for (int i = 0; i < 200; ++i) m.insert(i, i * 2);  // ascending insertion forces rotations
  checkRedBlack(m.getRoot(), nullptr, -1, 200);
  // Removes 0, 3, ..., 198, which is 67 keys and leaves 133. Key 0 is then already gone and 500
  // never existed, so both further removals must fail.
  for (int i = 0; i < 200; i += 3) EXPECT_TRUE(m.remove(i));
  EXPECT_FALSE(m.remove(0));
  EXPECT_FALSE(m.remove(500));
  checkRedBlack(m.getRoot(), nullptr, -1, 200);
  EXPECT_EQ(m.size(), 200u - 67u);
  EXPECT_EQ(m.find(3), nullptr);
  ASSERT_NE(m.find(4), nullptr);
  EXPECT_EQ(m.find(4)->getValue(), 8);
  // set overwrites a key that exists and inserts one that does not, unlike insert, which refuses
  // duplicates.
  m.set(4, 5);
  m.set(1000, 1);
  EXPECT_EQ(m.find(4)->getValue(), 5);
  EXPECT_EQ(m[1000], 1);
  map<int, int> copy(m);
  EXPECT_EQ(copy.size(), m.size());
  // Clearing the source shows that the copy has its own nodes: key 1000 is still found in it
  // afterwards.
  m.clear();
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(m.getRoot(), nullptr);
  EXPECT_TRUE(m.getIterator().atEnd());
  EXPECT_EQ(copy.find(1000)->getValue(), 1);
}

TEST(CoreMap, StringKeys) {
  map<stringc, int> m;
  EXPECT_TRUE(m.insert("b", 2));
  EXPECT_TRUE(m.insert("a", 1));
  EXPECT_TRUE(m.insert("ab", 3));
  EXPECT_FALSE(m.insert("a", 9));
  std::vector<std::string> seen;
  for (map<stringc, int>::Iterator it = m.getIterator(); !it.atEnd(); ++it) seen.push_back(it->getKey().c_str());
  // A prefix sorts before the longer string, so "a" comes before "ab".
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "b"}));
}

class Counted : public virtual IReferenceCounted {
 public:
  explicit Counted(int* deleted) : Deleted(deleted) {}
  ~Counted() override { ++*Deleted; }
  // Points to a counter owned by the test. It outlives the object, so it can still be read after
  // the deletion.
  int* Deleted;
};

TEST(CoreReferenceCounted, GrabDropLifetime) {
  int deleted = 0;
  Counted* c = new Counted(&deleted);
  EXPECT_EQ(c->getReferenceCount(), 1);
  EXPECT_EQ(c->getDebugName(), nullptr);
  c->grab();
  EXPECT_EQ(c->getReferenceCount(), 2);
  EXPECT_FALSE(c->drop());
  EXPECT_EQ(deleted, 0);
  // The creator's own reference is the last one here. drop answers true just for the call that
  // deletes, and c must not be used after it.
  EXPECT_TRUE(c->drop());
  EXPECT_EQ(deleted, 1);
}

TEST(CoreReferenceCounted, CountIsSharedSafelyBetweenThreads) {
  int deleted = 0;
  Counted* c = new Counted(&deleted);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The creator's reference keeps the count at 1 or more during these paired calls, so no drop
    // here may delete. A lost update would show as a wrong count or an early deletion.
    threads.emplace_back([c]() {
      for (int i = 0; i < 20000; ++i) {
        c->grab();
        c->drop();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(c->getReferenceCount(), 1);
  EXPECT_EQ(deleted, 0);
  // Last references released on different threads: deleted exactly once.
  for (int t = 0; t < 4; ++t) c->grab();
  threads.clear();
  for (int t = 0; t < 5; ++t) threads.emplace_back([c]() { c->drop(); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(deleted, 1);
}

}  // namespace
