#ifndef VELA_SCENE_I_TRIANGLE_SELECTOR_H
#define VELA_SCENE_I_TRIANGLE_SELECTOR_H

#include "engine/core/IReferenceCounted.h"

namespace vela {
namespace scene {

// Triangles of a node for picking and collision; a node holds one reference.
class ITriangleSelector : public virtual IReferenceCounted {};

}  // namespace scene
}  // namespace vela

#endif
