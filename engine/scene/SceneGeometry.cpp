#include "engine/scene/SceneGeometry.h"

#include "engine/scene/CGeometryCreator.h"

namespace vela {
namespace scene {

const IGeometryCreator* sceneGeometryCreator(ISceneManager* mgr) {
  (void)mgr;
  // The generator keeps no state: one instance serves every manager.
  static const CGeometryCreator creator;
  return &creator;
}

}  // namespace scene
}  // namespace vela
