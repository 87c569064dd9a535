#include "Rendering/Renderer/GeometryList.h"

namespace trelvo {

void GeometryList::push_back(IGeometry* geometry, Geometry* implementation)
{
    if (!geometry || contains(geometry))
        return;
    Entry& entry = index[geometry];
    entry.slot = slots.size();
    entry.implementation = implementation;
    slots.push_back(geometry);
}

bool GeometryList::remove(IGeometry* geometry, Geometry** implementation)
{
    Entry entry;
    if (!index.take(geometry, &entry))
        return false;
    slots[entry.slot] = nullptr;
    if (implementation)
        *implementation = entry.implementation;
    ++holes;
    // Most removals come in runs (unloading many): close the holes once a
    // run has left as many as there are geometries.
    if (holes > index.size())
        all();
    return true;
}

const std::vector<IGeometry*>& GeometryList::all() const
{
    if (holes == 0)
        return slots;
    std::size_t kept = 0;
    for (IGeometry* geometry : slots) {
        if (!geometry)
            continue;
        index.find(geometry)->slot = kept;
        slots[kept++] = geometry;
    }
    slots.resize(kept);
    holes = 0;
    return slots;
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
