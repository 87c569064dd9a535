/*
 * Stores vertices and triangle indices with a cached bounding box and lets an intersector visit
 * them. The template holds the data, while code that does not know the vertex type works through
 * the base interface with untyped pointers and counts. Appending grows the box as it goes, but
 * construction and writes through the mutable pointers leave it alone, so recalculateBoundingBox()
 * has to follow those.
 */
#ifndef TRELVO_TRACKING_EDGEBASED_MESHBUFFER_H
#define TRELVO_TRACKING_EDGEBASED_MESHBUFFER_H

#include "Tracking/EdgeBased/Visibility/Intersection.h"
#include "Tracking/EdgeBased/Model/SceneTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace trelvo {
namespace tracking {
namespace scene {

// Reads the position of a vertex that is itself a three-float vector.
template <class TVertex>
struct VertexInterface3D {
    static Eigen::Vector3f getPosition(const TVertex& v) { return Eigen::Vector3f(v[0], v[1], v[2]); }
};

// Vertices and triangle indices (three per triangle, 0-based) of one buffer.
class IMeshBuffer : public IIntersectable, public RefCounted {
public:
    ~IMeshBuffer() override = default;
    // No extra interface; answers null.
    virtual void* getExtension() { return nullptr; }
    virtual uint32_t getVertexCount() const = 0;
    virtual const uint32_t* getIndices() const = 0;
    virtual uint32_t* getIndices() = 0;
    virtual uint32_t getIndexCount() const = 0;
    virtual const BoundingBox& getBoundingBox() const = 0;
    virtual void setBoundingBox(const BoundingBox& box) = 0;
    virtual void recalculateBoundingBox() = 0;
    virtual void append(const void* vertices, uint32_t vertexCount, const uint32_t* indices,
                        uint32_t indexCount) = 0;
};

template <class TVertex, class TBoxCorner, class TVertexInterface>
class MeshBuffer : public IMeshBuffer {
public:
    using VertexType = TVertex;

    MeshBuffer() = default;
    // Takes both lists by value, so a caller can move them in without copying. Indices are not
    // checked against the vertex count here.
    MeshBuffer(std::vector<TVertex> vertexList, std::vector<uint32_t> indexList)
        : vertices(std::move(vertexList)), indices(std::move(indexList)) {}
    ~MeshBuffer() override = default;

    bool intersect(IIntersector& intersector) override { return intersector.visitMeshBuffer(*this); }

    virtual const TVertex* getVertices() const { return vertices.data(); }
    // The pointer is good only until an append() makes the vector reallocate.
    virtual TVertex* getVertices() { return vertices.data(); }
    uint32_t getVertexCount() const override { return static_cast<uint32_t>(vertices.size()); }
    const uint32_t* getIndices() const override { return indices.data(); }
    uint32_t* getIndices() override { return indices.data(); }
    uint32_t getIndexCount() const override { return static_cast<uint32_t>(indices.size()); }
    const BoundingBox& getBoundingBox() const override { return boundingBox; }
    void setBoundingBox(const BoundingBox& box) override { boundingBox = box; }

    void recalculateBoundingBox() override {
        if (vertices.empty()) {
            boundingBox = BoundingBox(Eigen::Vector3f::Zero(), Eigen::Vector3f::Zero());
            return;
        }
        // Starting from the first vertex rather than from a zero box keeps the origin from being
        // pulled in.
        boundingBox.reset(TVertexInterface::getPosition(vertices[0]));
        for (size_t i = 1; i < vertices.size(); ++i)
            boundingBox.addInternalPoint(TVertexInterface::getPosition(vertices[i]));
    }

    // Appends vertices (each extending the box) and indices shifted by the
    // vertex count held before the call. Appending the buffer's own vertex
    // storage does nothing.
    virtual void append(const TVertex* newVertices, uint32_t vertexCount, const uint32_t* newIndices,
                        uint32_t indexCount) {
        // The empty test matters because an empty vector's data() may be null: a null newVertices
        // with a count of 0 must not be mistaken for the buffer itself, or its indices would be
        // dropped.
        if (newVertices == vertices.data() && !vertices.empty()) return;
        // Copy data that lives inside this buffer before the storage grows.
        std::vector<TVertex> vertexCopy;
        std::vector<uint32_t> indexCopy;
        if (insideStorage(newVertices, vertices)) {
            vertexCopy.assign(newVertices, newVertices + vertexCount);
            newVertices = vertexCopy.data();
        }
        // Tested apart from the vertices, as a caller may pass a foreign vertex list together with
        // this buffer's own indices.
        if (insideStorage(newIndices, indices)) {
            indexCopy.assign(newIndices, newIndices + indexCount);
            newIndices = indexCopy.data();
        }
        // Must be read before the loop below adds vertices. With 4 vertices held, incoming indices
        // 0, 1, 2 are stored as 4, 5, 6, so they have to count from the start of newVertices.
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        vertices.reserve(vertices.size() + vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i) {
            vertices.push_back(newVertices[i]);
            boundingBox.addInternalPoint(TVertexInterface::getPosition(newVertices[i]));
        }
        indices.reserve(indices.size() + indexCount);
        for (uint32_t i = 0; i < indexCount; ++i) indices.push_back(newIndices[i] + base);
    }
    virtual void append(const std::vector<TVertex>& newVertices, const std::vector<uint32_t>& newIndices) {
        append(newVertices.data(), static_cast<uint32_t>(newVertices.size()), newIndices.data(),
               static_cast<uint32_t>(newIndices.size()));
    }
    // Once the buffer holds vertices, passing it to itself ends at the storage check of the
    // pointer overload, so neither vertices nor indices are doubled.
    virtual void append(const MeshBuffer& other) { append(other.vertices, other.indices); }
    void append(const void* newVertices, uint32_t vertexCount, const uint32_t* newIndices,
                uint32_t indexCount) override {
        // The cast selects the typed overload; without it this function would call itself
        // endlessly. The memory must really hold TVertex objects, as nothing checks it.
        append(static_cast<const TVertex*>(newVertices), vertexCount, newIndices, indexCount);
    }

    const std::vector<TVertex>& getVertexArray() const { return vertices; }
    const std::vector<uint32_t>& getIndexArray() const { return indices; }

protected:
    template <class T>
    static bool insideStorage(const T* p, const std::vector<T>& storage) {
        if (p == nullptr || storage.empty()) return false;
        // std::less gives a total order even for pointers into unrelated arrays, where the
        // built-in comparison promises none. The range is half open: one past the last element
        // counts as outside.
        std::less<const T*> before;
        return !before(p, storage.data()) && before(p, storage.data() + storage.size());
    }

    std::vector<TVertex> vertices;
    std::vector<uint32_t> indices;
    BoundingBox boundingBox;
};

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
