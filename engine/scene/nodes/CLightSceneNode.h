/*
 * Wraps one light record in a scene node, with the node's transformation as the source of the
 * light's place and direction. Most setters only change the record; the derived box, culling mode,
 * position and direction catch up when OnRegisterSceneNode next runs. After drawing, the node
 * remembers the driver's index so that it can switch that light on or off.
 */
#ifndef VELA_SCENE_C_LIGHT_SCENE_NODE_H
#define VELA_SCENE_C_LIGHT_SCENE_NODE_H

#include "engine/scene/nodes/ILightSceneNode.h"

namespace vela {
namespace scene {

class CLightSceneNode : public ILightSceneNode {
 public:
  CLightSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, const core::vector3df& position,
                  video::SColorf color, f32 radius);

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override { return BBox; }
  void setVisible(bool isVisible) override;
  ESCENE_NODE_TYPE getType() const override { return ESNT_LIGHT; }
  // No materials, ever.
  u32 getMaterialCount() const final { return 0; }
  // With a count of 0 no index is valid, so the base class answers them.
  video::SMaterial& getMaterial(u32 num) final { return ISceneNode::getMaterial(num); }
  bool hasFixedMaterials() const final { return true; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;

  // Replaces the whole record, including radius and attenuation, without recalculating. For a spot
  // light, a Position or Direction given here lasts only until the next registration.
  void setLightData(const video::SLight& light) override { LightData = light; }
  const video::SLight& getLightData() const override { return LightData; }
  video::SLight& getLightData() override { return LightData; }
  void setRadius(f32 radius) override;
  f32 getRadius() const override { return LightData.Radius; }
  // Box and culling still belong to the old type until the next recalculation.
  void setLightType(video::E_LIGHT_TYPE type) override { LightData.Type = type; }
  video::E_LIGHT_TYPE getLightType() const override { return static_cast<video::E_LIGHT_TYPE>(LightData.Type); }
  void enableCastShadow(bool shadow = true) override { LightData.CastShadows = shadow; }
  bool getCastShadow() const override { return LightData.CastShadows; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  // The driver's index of this frame's light, -1 before a draw or when refused.
  s32 getDriverLightIndex() const { return DriverLightIndex; }

 private:
  // Direction, box and position from the absolute transformation.
  void doLightRecalc();

  video::SLight LightData;
  core::aabbox3df BBox;
  s32 DriverLightIndex;
  // The on/off state that render applies to the light it has just added.
  bool LightIsOn;
};

}  // namespace scene
}  // namespace vela

#endif
