#ifndef TRELVO_RENDERING_RENDERER_GEOMETRYLIST_H
#define TRELVO_RENDERING_RENDERER_GEOMETRYLIST_H

// The renderer's loaded geometries in load order. Looking one up and taking
// it out cost the same whatever the list's length: a removal leaves a hole
// that the next walk over the list closes, once for all holes.

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace trelvo {

class IGeometry;

class GeometryList {
public:
    void push_back(IGeometry* geometry);
    bool contains(IGeometry* geometry) const { return index.count(geometry) != 0; }
    // False when it is not in the list.
    bool remove(IGeometry* geometry);

    // The geometries in load order, without holes.
    const std::vector<IGeometry*>& all() const;
    operator const std::vector<IGeometry*>&() const { return all(); }
    std::vector<IGeometry*>::const_iterator begin() const { return all().begin(); }
    std::vector<IGeometry*>::const_iterator end() const { return all().end(); }
    IGeometry* operator[](std::size_t i) const { return all()[i]; }
    IGeometry* front() const { return all().front(); }
    std::size_t size() const { return index.size(); }
    bool empty() const { return index.empty(); }

private:
    mutable std::vector<IGeometry*> slots;
    mutable std::unordered_map<IGeometry*, std::size_t> index;  // slot of each geometry
    mutable std::size_t holes = 0;
};

}  // namespace trelvo

#endif
