#include "Rendering/Renderer/GeometryList.h"

namespace trelvo {

void GeometryList::push_back(IGeometry* geometry, Geometry* implementation)
{
    if (!geometry || contains(geometry))
        return;
    Entry& entry = index[geometry];
    entry.slot = dropped + slots.size();
    entry.implementation = implementation;
    slots.push_back(geometry);
}

bool GeometryList::remove(IGeometry* geometry, Geometry** implementation)
{
    const std::size_t place = index.locate(geometry);
    if (place == npos)
        return false;
    Geometry* taken = removeAt(place);
    if (implementation)
        *implementation = taken;
    return true;
}

Geometry* GeometryList::removeAt(std::size_t place)
{
    const Entry& entry = index.valueAt(place);
    const std::size_t at = entry.slot - dropped;
    Geometry* const implementation = entry.implementation;
    index.eraseAt(place);
    slots[at] = nullptr;
    ++holes;
    if (at + 1 == slots.size()) {
        // The last entry: it and the holes before it go at once.
        while (!slots.empty() && !slots.back()) {
            slots.pop_back();
            --holes;
        }
        if (leadingHoles > slots.size())
            leadingHoles = slots.size();
    } else if (at == leadingHoles) {
        do
            ++leadingHoles;
        while (leadingHoles < slots.size() && !slots[leadingHoles]);
    }
    // Most removals come in runs (unloading many): close the holes once a
    // run has left as many as there are geometries.
    if (holes > index.size())
        close();
    return implementation;
}

const std::vector<IGeometry*>& GeometryList::all() const
{
    if (holes != 0)
        close();
    return slots;
}

void GeometryList::close() const
{
    if (holes == leadingHoles) {
        // All at the front: the entries move down together.
        slots.erase(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(holes));
        dropped += holes;
    } else {
        std::size_t kept = 0;
        for (IGeometry* geometry : slots) {
            if (!geometry)
                continue;
            index.find(geometry)->slot = dropped + kept;
            slots[kept++] = geometry;
        }
        slots.resize(kept);
    }
    holes = 0;
    leadingHoles = 0;
}

bool GeometryList::wasRendered(IGeometry* geometry) const
{
    const Entry* entry = index.find(geometry);
    return entry && entry->rendered;
}

void GeometryList::setRendered(IGeometry* geometry, bool rendered)
{
    if (Entry* entry = index.find(geometry))
        entry->rendered = rendered;
}

}  // namespace trelvo
