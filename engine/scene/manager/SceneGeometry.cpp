#include "engine/scene/manager/SceneGeometry.h"

#include "engine/scene/meshes/CGeometryCreator.h"
#include "engine/scene/manager/ISceneManager.h"

namespace vela {
namespace scene {

const IGeometryCreator* sceneGeometryCreator(ISceneManager* mgr) {
  const IGeometryCreator* own = mgr ? mgr->getGeometryCreator() : nullptr;
  if (own) return own;
  // Without a manager: the generator keeps no state, one instance serves.
  static const CGeometryCreator creator;
  return &creator;
}

}  // namespace scene
}  // namespace vela
