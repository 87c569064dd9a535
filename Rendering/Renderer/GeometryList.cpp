#include "Rendering/Renderer/GeometryList.h"

namespace trelvo {

void GeometryList::push_back(IGeometry* geometry)
{
    if (!geometry || contains(geometry))
        return;
    index.emplace(geometry, slots.size());
    slots.push_back(geometry);
}

bool GeometryList::remove(IGeometry* geometry)
{
    const auto it = index.find(geometry);
    if (it == index.end())
        return false;
    slots[it->second] = nullptr;
    index.erase(it);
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
        index[geometry] = kept;
        slots[kept++] = geometry;
    }
    slots.resize(kept);
    holes = 0;
    return slots;
}

}  // namespace trelvo
