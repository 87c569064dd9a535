#ifndef TRELVO_RENDERING_SHADERS_SHADERCHOICEMEMO_H
#define TRELVO_RENDERING_SHADERS_SHADERCHOICEMEMO_H

// What the renderer's shader refresh last chose a geometry's built-in programs
// from, and the material types it left on the geometry's node. Choosing again
// from the same inputs over those same types sets nothing new, so the refresh
// passes such a geometry by.

#include "Rendering/Renderer/ShortList.h"

namespace trelvo {

struct ShaderChoiceInputs {
    unsigned long tableStamp = 0;  // the renderer's built-in program table, as changed
    bool skinning = false;
    bool occluded = false;
    bool lighting = false;  // dynamic lighting on and a dynamic light in the driver
    int level = 0;
    bool transparent = false;  // render order or transparency not 0

    bool operator==(const ShaderChoiceInputs& o) const
    {
        return tableStamp == o.tableStamp && skinning == o.skinning && occluded == o.occluded &&
               lighting == o.lighting && level == o.level && transparent == o.transparent;
    }
};

struct ShaderChoiceMemo {
    bool valid = false;
    ShaderChoiceInputs inputs;

    void forget() { valid = false; }

    // The material types it left, the first few in place (most nodes have no
    // more), so the refresh reads them without a trip to the heap.
    ShortList<int, 4> types;
};

}  // namespace trelvo

#endif
