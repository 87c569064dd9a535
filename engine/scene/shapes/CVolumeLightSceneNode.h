/*
 * Declares a node that shows a cone of light through a mesh, described by two subdivision counts
 * and a foot and a tail colour. The getters return the stored values directly, while the setters
 * are defined out of line beside the private constructLight. Callers see one material.
 */
#ifndef VELA_SCENE_C_VOLUME_LIGHT_SCENE_NODE_H
#define VELA_SCENE_C_VOLUME_LIGHT_SCENE_NODE_H

#include "engine/scene/shapes/IVolumeLightSceneNode.h"

namespace vela {
namespace scene {

// A forward declaration is enough here, since the header only stores and returns a pointer.
class IMesh;

class CVolumeLightSceneNode : public IVolumeLightSceneNode {
 public:
  // Only the parent, the manager and the id are required; the subdivisions start at 32 each.
  CVolumeLightSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, const u32 subdivU = 32,
                        const u32 subdivV = 32, const video::SColor foot = video::SColor(51, 0, 230, 180),
                        const video::SColor tail = video::SColor(0, 0, 0, 0),
                        const core::vector3df& position = core::vector3df(0, 0, 0),
                        const core::vector3df& rotation = core::vector3df(0, 0, 0),
                        const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));
  ~CVolumeLightSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override;
  video::SMaterial& getMaterial(u32 i) override;
  u32 getMaterialCount() const override { return 1; }
  // The value is packed from four characters and is cast because the return type is an
  // enumeration.
  ESCENE_NODE_TYPE getType() const override { return static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('v', 'o', 'l', 'l')); }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;

  void setSubDivideU(const u32 inU) override;
  void setSubDivideV(const u32 inV) override;
  u32 getSubDivideU() const override { return SubdivideU; }
  u32 getSubDivideV() const override { return SubdivideV; }
  void setFootColor(const video::SColor inColor) override;
  void setTailColor(const video::SColor inColor) override;
  video::SColor getFootColor() const override { return FootColor; }
  video::SColor getTailColor() const override { return TailColor; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  // Not an override, and absent from IVolumeLightSceneNode, so that interface does not offer it.
  // The pointer is returned without a grab.
  IMesh* getMesh() const { return Mesh; }

 private:
  void constructLight();

  IMesh* Mesh;
  f32 LPDistance;
  u32 SubdivideU;
  u32 SubdivideV;
  video::SColor FootColor;
  video::SColor TailColor;
  core::vector3df LightDimensions;
  core::aabbox3df EmptyBox;
};

}  // namespace scene
}  // namespace vela

#endif
