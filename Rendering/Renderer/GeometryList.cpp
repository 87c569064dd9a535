#include "Rendering/Renderer/GeometryList.h"

namespace trelvo {

std::size_t GeometryList::locate(IGeometry* geometry) const
{
    if (!geometry || count == 0)
        return npos;
    // With an entry listed, the last slot and the one after the leading holes hold entries.
    std::size_t at = nextPlace;
    if (at >= slots.size() || slots[at] != geometry) {
        at = leadingHoles;
        if (slots[at] != geometry) {
            at = slots.size() - 1;
            if (slots[at] != geometry) {
                const std::size_t* slot = cells.find(geometry);
                if (!slot || *slot < dropped)
                    return npos;
                at = *slot - dropped;
                if (at >= slots.size() || slots[at] != geometry)
                    return npos;
            }
        }
    }
    // Walks in load order find the next one at once.
    nextPlace = at + 1;
    return at;
}

void GeometryList::rebuild() const
{
    cells.clear();
    for (std::size_t at = 0; at < slots.size(); ++at)
        if (slots[at])
            cells[slots[at]] = dropped + at;
}

void GeometryList::push_back(IGeometry* geometry, Geometry* implementation)
{
    if (!geometry || contains(geometry))
        return;
    // Cells of geometries that left go once they outnumber the listed ones.
    if (cells.size() > 2 * count + 16)
        rebuild();
    // A geometry that left keeps its cell: listed again, it takes it back.
    cells[geometry] = dropped + slots.size();
    slots.push_back(geometry);
    details.push_back(Detail{implementation, false});
    ++count;
    ++changes;
}

bool GeometryList::remove(IGeometry* geometry, Geometry** implementation)
{
    const std::size_t place = locate(geometry);
    if (place == npos)
        return false;
    Geometry* taken = removeAt(place);
    if (implementation)
        *implementation = taken;
    return true;
}

void GeometryList::tidyAfterRemoval(std::size_t at)
{
    if (count == 0) {
        // Nothing listed: no cell can name an entry any more.
        slots.clear();
        details.clear();
        cells.clear();
        dropped = 0;
        holes = 0;
        leadingHoles = 0;
        return;
    }
    if (at + 1 == slots.size()) {
        // The last entry: it and the holes before it go at once.
        while (!slots.empty() && !slots.back()) {
            slots.pop_back();
            details.pop_back();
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
    // run has left as many as there are geometries. Holes all at the front
    // wait for the next walk (the entries only move down then): they take no
    // more room than the entries had.
    if (holes > count && holes != leadingHoles)
        close();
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
        // All at the front: the entries move down together, their cells stay right.
        slots.erase(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(holes));
        details.erase(details.begin(), details.begin() + static_cast<std::ptrdiff_t>(holes));
        dropped += holes;
    } else {
        std::size_t kept = 0;
        for (std::size_t at = 0; at < slots.size(); ++at) {
            if (!slots[at])
                continue;
            slots[kept] = slots[at];
            details[kept] = details[at];
            ++kept;
        }
        slots.resize(kept);
        details.resize(kept);
        dropped = 0;
        rebuild();
    }
    holes = 0;
    leadingHoles = 0;
}

bool GeometryList::wasRendered(IGeometry* geometry) const
{
    const std::size_t at = locate(geometry);
    return at != npos && details[at].rendered;
}

void GeometryList::setRendered(IGeometry* geometry, bool rendered)
{
    const std::size_t at = locate(geometry);
    if (at != npos)
        details[at].rendered = rendered;
}

}  // namespace trelvo
