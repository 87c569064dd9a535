#ifndef TRELVO_RENDERING_RENDERER_GEOMETRYLIST_H
#define TRELVO_RENDERING_RENDERER_GEOMETRYLIST_H

// The renderer's loaded geometries in load order. Looking one up and taking
// it out cost the same whatever the list's length: a removal leaves a hole
// that the next walk over the list closes, once for all holes. Holes at the
// front or the back (geometries leaving in load order or against it) close
// without looking any entry up. Each entry keeps the geometry's
// implementation (when the caller gave it) and whether it was rendered in
// the last frame.
//
// Membership compares pointers only: the entry after the last one found,
// the first and the last entry are asked first (walks and unloading mostly go
// in load order or against it, and then the key table is not touched at
// all), then a table from geometry to place. A removal leaves the
// geometry's cell in the table; a cell counts only while the place it names
// still holds its geometry, and the table is made anew from the entries when
// the cells of geometries that left outnumber the listed ones or the entries
// move.

#include "Rendering/Renderer/PointerTable.h"

#include <cstddef>
#include <vector>

namespace trelvo {

class Geometry;
class IGeometry;

class GeometryList {
public:
    void push_back(IGeometry* geometry, Geometry* implementation = nullptr);
    bool contains(IGeometry* geometry) const { return locate(geometry) != npos; }
    // False when it is not in the list; else implementation gets what
    // push_back was given.
    bool remove(IGeometry* geometry, Geometry** implementation = nullptr);
    // Where a listed geometry's entry is (npos when it is not listed), for
    // removeAt until the list next changes: a check and a removal with one
    // look-up.
    static constexpr std::size_t npos = ~std::size_t(0);
    std::size_t locate(IGeometry* geometry) const;
    // Takes out the entry at place; gives what push_back was given.
    Geometry* removeAt(std::size_t place)
    {
        ++changes;
        Geometry* const implementation = details[place].implementation;
        slots[place] = nullptr;
        details[place] = Detail();
        --count;
        // Unloading in load order takes the first entry of a list without
        // other holes: the next slot holds an entry while any is left.
        const bool firstOfRun = place == leadingHoles && holes == leadingHoles && count != 0;
        ++holes;
        if (firstOfRun)
            ++leadingHoles;
        else
            tidyAfterRemoval(place);
        return implementation;
    }

    // Rendered in the last frame; false for geometries not in the list.
    bool wasRendered(IGeometry* geometry) const;
    void setRendered(IGeometry* geometry, bool rendered);

    // The geometries in load order, without holes.
    const std::vector<IGeometry*>& all() const;
    operator const std::vector<IGeometry*>&() const { return all(); }
    std::vector<IGeometry*>::const_iterator begin() const { return all().begin(); }
    std::vector<IGeometry*>::const_iterator end() const { return all().end(); }
    IGeometry* operator[](std::size_t i) const { return all()[i]; }
    IGeometry* front() const { return all().front(); }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Changes with every geometry added or taken out: a list seen at the
    // same version holds the same geometries in the same order.
    unsigned long long version() const { return changes; }

private:
    // Keeps the holes' counts and the ends right after removeAt emptied at.
    void tidyAfterRemoval(std::size_t at);
    // Closes the holes.
    void close() const;
    // Makes the key table anew for the listed geometries.
    void rebuild() const;

    // The entries and their holes, with their details at the same places.
    // An entry's slot counts from the first geometry ever listed; the first
    // 'dropped' of those are cut off slots.
    mutable std::vector<IGeometry*> slots;
    struct Detail {
        Geometry* implementation = nullptr;
        bool rendered = false;
    };
    mutable std::vector<Detail> details;
    // Geometry to slot, for listed geometries and some that left.
    mutable PointerTable<const IGeometry*, std::size_t> cells;
    std::size_t count = 0;
    unsigned long long changes = 0;
    mutable std::size_t dropped = 0;
    mutable std::size_t holes = 0;
    mutable std::size_t leadingHoles = 0;  // holes before the first entry
    mutable std::size_t nextPlace = 0;     // after the last entry found
};

}  // namespace trelvo

#endif
