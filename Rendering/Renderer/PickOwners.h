#ifndef TRELVO_RENDERING_RENDERER_PICKOWNERS_H
#define TRELVO_RENDERING_RENDERER_PICKOWNERS_H

// The geometries of a list by the scene nodes they own, so a pick finds the
// owners of a node it hit without asking every geometry. Kept while the list
// and the shape of the scene stay the same.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vela {
namespace scene {
class ISceneNode;
}
}  // namespace vela

namespace trelvo {

class Geometry;
class IGeometry;

class PickOwners {
public:
    // Indexes the list unless it is the one indexed last and no scene changed its shape since.
    void prepare(const std::vector<IGeometry*>& list);
    // The same for the renderer's list at a version (GeometryList::version):
    // at the version indexed last it is not compared again.
    void prepare(const std::vector<IGeometry*>& list, unsigned long long version);

    // Positions in the list, ascending, of the geometries that may own the node
    // (each still to be asked: geometry(i)->ownsSceneNode).
    const std::vector<uint32_t>& mayOwn(const vela::scene::ISceneNode* node) const;

    // The list entry at a position as a Geometry (null for other implementations).
    const Geometry* geometry(uint32_t i) const { return casts[i]; }

    // Whether a geometry of the list is placed relative to the screen. That too
    // changes only with the scene's shape: such a geometry's node hangs under
    // the screen node or an "RTS" node.
    bool anyRelativeToScreen() const { return screenRelative; }

private:
    std::vector<IGeometry*> indexed;
    std::vector<const Geometry*> casts;
    std::unordered_map<const vela::scene::ISceneNode*, std::vector<uint32_t>> owners;
    uint64_t generation = 0;
    unsigned long long indexedVersion = 0;  // version + 1 of the renderer's list indexed, 0: another list
    bool ready = false;
    bool screenRelative = false;
};

}  // namespace trelvo

#endif
