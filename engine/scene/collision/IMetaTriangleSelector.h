#ifndef VELA_SCENE_I_META_TRIANGLE_SELECTOR_H
#define VELA_SCENE_I_META_TRIANGLE_SELECTOR_H

#include "engine/scene/collision/ITriangleSelector.h"

namespace vela {
namespace scene {

// Several selectors asked as one, in the order they were added.
class IMetaTriangleSelector : public ITriangleSelector {
 public:
  virtual void addTriangleSelector(ITriangleSelector* toAdd) = 0;
  virtual bool removeTriangleSelector(ITriangleSelector* toRemove) = 0;
  virtual void removeAllTriangleSelectors() = 0;
};

}  // namespace scene
}  // namespace vela

#endif
