#ifndef VELA_SCENE_SCENE_GEOMETRY_H
#define VELA_SCENE_SCENE_GEOMETRY_H

namespace vela {
namespace scene {

class IGeometryCreator;
class ISceneManager;

// The geometry creator that the primitive nodes build their meshes with.
const IGeometryCreator* sceneGeometryCreator(ISceneManager* mgr);

}  // namespace scene
}  // namespace vela

#endif
