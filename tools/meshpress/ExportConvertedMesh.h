#ifndef MESHPRESS_EXPORTCONVERTEDMESH_H
#define MESHPRESS_EXPORTCONVERTEDMESH_H

// The last step of a conversion: the tfbx file, the buffer summary, and the
// ZIP package of the tfbx file with the textures and their companion maps
// (_reflective, _specular, _normal in PNG or JPG beside each texture).

namespace vela {
namespace scene {
class ISceneManager;
class IAnimatedMeshSceneNode;
}  // namespace scene
}  // namespace vela

namespace meshpress {

// false when the tfbx file of a skinned mesh or the ZIP package could not be
// written completely (each failure is logged).
bool exportConvertedMesh(vela::scene::ISceneManager* sceneManager, vela::scene::IAnimatedMeshSceneNode* node);

}  // namespace meshpress

#endif
