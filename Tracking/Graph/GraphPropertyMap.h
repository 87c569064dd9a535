#ifndef TRELVO_TRACKING_GRAPH_GRAPHPROPERTYMAP_H
#define TRELVO_TRACKING_GRAPH_GRAPHPROPERTYMAP_H

// Property maps: one value of a fixed type per item of one kind of a graph.
// A map observes its graph and creates, resets or destroys the value of every
// item the graph adds, erases or clears, so it never has to be rebuilt.
//
// The templates are generic over the graph: a graph provides
// GraphItemTraits<Graph, Kind> for each item kind it supports (see
// BipartiteGraph.h for the traits of the bipartite graph).

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Tracking/Graph/GraphAlterationObserver.h"

namespace trelvo {

// What a map needs to know about one item kind of a graph:
//   static int domainSize(const Graph&)      positions a map has to cover
//   static int position(const Graph&, int)   where an item's value lives
//   static void forEachLive(const Graph&, F) every live item of the kind
//   static void attach(Graph&, Observer*) / detach(Graph&, Observer*)
template <class Graph, class Kind>
struct GraphItemTraits;

// Fixed-size matrix and vector values are stored 16-byte aligned for the
// vectorised matrix code; everything else at its natural alignment.
template <class V>
struct GraphValueNeedsAlignment : std::false_type {};
template <class S, int R, int C, int O, int MR, int MC>
struct GraphValueNeedsAlignment<Eigen::Matrix<S, R, C, O, MR, MC>> : std::bool_constant<(R > 0 && C > 0)> {};

template <class V>
struct GraphValueAllocator
{
    static constexpr std::size_t alignment =
        GraphValueNeedsAlignment<V>::value ? (alignof(V) > 16 ? alignof(V) : 16) : alignof(V);

    static V* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(V))
            throw std::bad_alloc();
        return static_cast<V*>(::operator new(count * sizeof(V), std::align_val_t(alignment)));
    }
    static void deallocate(V* p)
    {
        if (p)
            ::operator delete(static_cast<void*>(p), std::align_val_t(alignment));
    }
};

namespace internal {
// The smallest power of two that is at least n (n >= 1).
inline int graphMapCapacityFor(int n)
{
    if (n > (1 << 30))
        throw std::bad_alloc();
    int capacity = 1;
    while (capacity < n)
        capacity <<= 1;
    return capacity;
}
}  // namespace internal

// Raw storage of capacity values (0 or a power of two); only the positions of
// live items hold constructed values.
template <class Graph, class Kind, class V>
class GraphArrayStorage : public GraphAlterationObserver<Kind>
{
public:
    using Traits = GraphItemTraits<Graph, Kind>;
    using Allocator = GraphValueAllocator<V>;
    using Value = V;

    GraphArrayStorage(Graph& graph, const V& defaultValue)
        : m_graph(&graph), m_default(nullptr), m_values(nullptr), m_capacity(0)
    {
        V* copy = Allocator::allocate(1);
        try {
            new (copy) V(defaultValue);
        } catch (...) {
            Allocator::deallocate(copy);
            throw;
        }
        m_default = copy;
        Traits::attach(*m_graph, this);
        try {
            build();
        } catch (...) {
            Traits::detach(*m_graph, this);
            destroyDefault();
            throw;
        }
    }

    ~GraphArrayStorage() override
    {
        clear();
        Allocator::deallocate(m_values);
        Traits::detach(*m_graph, this);
        destroyDefault();
    }

    GraphArrayStorage(const GraphArrayStorage&) = delete;
    GraphArrayStorage& operator=(const GraphArrayStorage&) = delete;

    // No check of the item: callers pass live items of the map's kind.
    V& operator[](int item) { return m_values[Traits::position(*m_graph, item)]; }
    const V& operator[](int item) const { return m_values[Traits::position(*m_graph, item)]; }

    int capacity() const { return m_capacity; }
    const V& defaultValue() const { return *m_default; }

    // Exchanges the values of two maps on the same graph without copying.
    void swapValues(GraphArrayStorage& other)
    {
        std::swap(m_values, other.m_values);
        std::swap(m_capacity, other.m_capacity);
    }
    Graph& graph() const { return *m_graph; }

    void build() override
    {
        const int n = Traits::domainSize(*m_graph);
        if (n > 0) {
            const int capacity = internal::graphMapCapacityFor(n);
            if (capacity > m_capacity) {
                V* values = Allocator::allocate(static_cast<std::size_t>(capacity));
                Allocator::deallocate(m_values);
                m_values = values;
                m_capacity = capacity;
            }
        }
        Traits::forEachLive(*m_graph, [this](int item) {
            new (&m_values[Traits::position(*m_graph, item)]) V(*m_default);
        });
    }

    void add(const int& item) override
    {
        const int pos = Traits::position(*m_graph, item);
        if (pos >= m_capacity)
            grow(item);
        new (&m_values[pos]) V(*m_default);
    }

    void erase(const int& item) override { m_values[Traits::position(*m_graph, item)].~V(); }

    void clear() override
    {
        if (!m_values)
            return;
        Traits::forEachLive(*m_graph, [this](int item) { m_values[Traits::position(*m_graph, item)].~V(); });
    }

private:
    // Moves the values of every live item but newItem into storage for the
    // current domain size.
    void grow(int newItem)
    {
        const int capacity = internal::graphMapCapacityFor(Traits::domainSize(*m_graph));
        V* values = Allocator::allocate(static_cast<std::size_t>(capacity));
        V* old = m_values;
        Traits::forEachLive(*m_graph, [&](int item) {
            if (item == newItem)
                return;
            const int pos = Traits::position(*m_graph, item);
            new (&values[pos]) V(old[pos]);
            old[pos].~V();
        });
        Allocator::deallocate(old);
        m_values = values;
        m_capacity = capacity;
    }

    void destroyDefault()
    {
        m_default->~V();
        Allocator::deallocate(m_default);
        m_default = nullptr;
    }

    Graph* m_graph;
    V* m_default;
    V* m_values;
    int m_capacity;
};

// A value at every position; positions of removed items hold the default.
template <class Graph, class Kind, class V>
class GraphVectorStorage : public GraphAlterationObserver<Kind>
{
public:
    using Traits = GraphItemTraits<Graph, Kind>;
    using Value = V;

    GraphVectorStorage(Graph& graph, const V& defaultValue) : m_graph(&graph), m_default(defaultValue)
    {
        Traits::attach(*m_graph, this);
        try {
            build();
        } catch (...) {
            Traits::detach(*m_graph, this);
            throw;
        }
    }

    ~GraphVectorStorage() override { Traits::detach(*m_graph, this); }

    GraphVectorStorage(const GraphVectorStorage&) = delete;
    GraphVectorStorage& operator=(const GraphVectorStorage&) = delete;

    V& operator[](int item) { return m_values[static_cast<std::size_t>(Traits::position(*m_graph, item))]; }
    const V& operator[](int item) const
    {
        return m_values[static_cast<std::size_t>(Traits::position(*m_graph, item))];
    }

    int capacity() const { return static_cast<int>(m_values.size()); }
    const V& defaultValue() const { return m_default; }
    Graph& graph() const { return *m_graph; }

    void build() override
    {
        const int n = Traits::domainSize(*m_graph);
        if (n > static_cast<int>(m_values.size()))
            m_values.resize(static_cast<std::size_t>(n), m_default);
    }

    void add(const int& item) override
    {
        const int pos = Traits::position(*m_graph, item);
        if (pos < static_cast<int>(m_values.size()))
            return;
        m_values.resize(static_cast<std::size_t>(internal::graphMapCapacityFor(Traits::domainSize(*m_graph))),
                        m_default);
    }

    void erase(const int& item) override
    {
        m_values[static_cast<std::size_t>(Traits::position(*m_graph, item))] = m_default;
    }

    void clear() override { m_values.clear(); }

private:
    Graph* m_graph;
    V m_default;
    std::vector<V> m_values;
};

// Vector storage for int, unsigned int and double; array storage otherwise.
template <class V>
struct GraphUsesVectorStorage
    : std::bool_constant<std::is_same<V, int>::value || std::is_same<V, unsigned int>::value ||
                         std::is_same<V, double>::value> {};

template <class Graph, class Kind, class V>
class GraphDefaultMap
    : public std::conditional_t<GraphUsesVectorStorage<V>::value, GraphVectorStorage<Graph, Kind, V>,
                                GraphArrayStorage<Graph, Kind, V>>
{
public:
    using Storage = std::conditional_t<GraphUsesVectorStorage<V>::value, GraphVectorStorage<Graph, Kind, V>,
                                       GraphArrayStorage<Graph, Kind, V>>;
    GraphDefaultMap(Graph& graph, const V& defaultValue) : Storage(graph, defaultValue) {}
};

}  // namespace trelvo

#endif
