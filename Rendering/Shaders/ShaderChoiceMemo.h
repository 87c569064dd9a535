#ifndef TRELVO_RENDERING_SHADERS_SHADERCHOICEMEMO_H
#define TRELVO_RENDERING_SHADERS_SHADERCHOICEMEMO_H

// What the renderer's shader refresh last chose a geometry's built-in programs
// from, and the material types it left on the geometry's node. Choosing again
// from the same inputs over those same types sets nothing new, so the refresh
// passes such a geometry by.

#include <vector>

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

    // The material types, the first few kept in place (most nodes have no
    // more), so the refresh reads them without a trip to the heap.
    unsigned typeCount() const { return count; }
    int type(unsigned m) const { return m < kInPlace ? inPlace[m] : more[m - kInPlace]; }
    void setTypeCount(unsigned n)
    {
        count = n;
        more.resize(n > kInPlace ? n - kInPlace : 0);
    }
    void setType(unsigned m, int value)
    {
        if (m < kInPlace)
            inPlace[m] = value;
        else
            more[m - kInPlace] = value;
    }

private:
    static constexpr unsigned kInPlace = 4;
    unsigned count = 0;
    int inPlace[kInPlace] = {};
    std::vector<int> more;
};

}  // namespace trelvo

#endif
