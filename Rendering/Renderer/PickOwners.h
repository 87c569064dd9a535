#ifndef TRELVO_RENDERING_RENDERER_PICKOWNERS_H
#define TRELVO_RENDERING_RENDERER_PICKOWNERS_H

// The geometries of a list by the scene nodes they own, so a pick finds the
// owners of a node it hit without asking every geometry. Kept while the list
// and the shape of the scene stay the same.

#include "Rendering/Renderer/PointerTable.h"

#include <cstdint>
#include <vector>

namespace vela {
namespace scene {
class ISceneNode;
}
}  // namespace vela

namespace trelvo {

class IGeometry;

class PickOwners {
public:
    // Indexes the list unless it is the one indexed last and no scene changed its shape since.
    void prepare(const std::vector<IGeometry*>& list);
    // The same for the renderer's list at a version (GeometryList::version):
    // at the version indexed last it is not compared again.
    void prepare(const std::vector<IGeometry*>& list, unsigned long long version);

    // Positions in the list, ascending, of the geometries that own the node
    // (ownsSceneNode): what a geometry owns changes only with the scene's shape.
    struct Positions {
        const uint32_t* first;
        const uint32_t* last;
        const uint32_t* begin() const { return first; }
        const uint32_t* end() const { return last; }
    };
    Positions owning(const vela::scene::ISceneNode* node) const;

    // Whether the entry at a position was placed relative to the screen when
    // indexed (which changes only with the scene's shape, as below).
    bool relativeToScreen(uint32_t i) const { return screenFlags[i] != 0; }

    // Whether a geometry of the list is placed relative to the screen. That too
    // changes only with the scene's shape: such a geometry's node hangs under
    // the screen node or an "RTS" node.
    bool anyRelativeToScreen() const { return screenRelative; }

private:
    std::vector<IGeometry*> indexed;
    std::vector<uint8_t> screenFlags;
    // Each node's positions, ascending, as a run of 'runs': where it starts and its length.
    struct Run {
        uint32_t start = 0;
        uint32_t count = 0;
    };
    PointerTable<const vela::scene::ISceneNode*, Run> owners;
    std::vector<uint32_t> runs;
    uint64_t generation = 0;
    unsigned long long indexedVersion = 0;  // version + 1 of the renderer's list indexed, 0: another list
    bool ready = false;
    bool screenRelative = false;
};

}  // namespace trelvo

#endif
