/*
 * Declares a scene node that shows a sphere from its own mesh, which goes with a radius and two
 * polygon counts. The getters hand back those stored values, and there is no setter for them
 * beside the constructor and deserializeAttributes. Callers see one material.
 */
#ifndef VELA_SCENE_C_SPHERE_SCENE_NODE_H
#define VELA_SCENE_C_SPHERE_SCENE_NODE_H

#include "engine/scene/nodes/IMeshSceneNode.h"

namespace vela {
namespace scene {

// A sphere of a radius and a tessellation; rebuilt when either changes.
class CSphereSceneNode : public IMeshSceneNode {
 public:
  // The polygon counts have no defaults, so a caller must choose the tessellation, while the
  // transform may be left out.
  CSphereSceneNode(f32 radius, u32 polyCountX, u32 polyCountY, ISceneNode* parent, ISceneManager* mgr, s32 id,
                   const core::vector3df& position = core::vector3df(0, 0, 0),
                   const core::vector3df& rotation = core::vector3df(0, 0, 0),
                   const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));
  ~CSphereSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override;
  video::SMaterial& getMaterial(u32 i) override;
  u32 getMaterialCount() const override { return 1; }
  ESCENE_NODE_TYPE getType() const override { return ESNT_SPHERE; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;
  // Ignores its argument: the geometry follows from the radius and the polygon counts.
  void setMesh(IMesh*) override {}
  // Hands out the pointer without grabbing it.
  IMesh* getMesh() override { return Mesh; }
  void setReadOnlyMaterials(bool) override {}
  bool isReadOnlyMaterials() const override { return false; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  f32 getRadius() const { return Radius; }
  u32 getPolyCountX() const { return PolyCountX; }
  u32 getPolyCountY() const { return PolyCountY; }

 private:
  IMesh* Mesh;
  core::aabbox3df Box;
  f32 Radius;
  u32 PolyCountX;
  u32 PolyCountY;
};

}  // namespace scene
}  // namespace vela

#endif
