// Light scene node: keeps its light's position and direction with the node
// and hands the light to the driver in the light pass.
#include "engine/scene/nodes/CLightSceneNode.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {
// The same table writes and reads LightType, so its order must match the enum and the null entry
// must stay last.
const c8* const LightTypeNames[] = {"Point", "Spot", "Directional", nullptr};
}

// The index starts at -1 so that setVisible leaves the driver alone until the light has been drawn
// once.
CLightSceneNode::CLightSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, const core::vector3df& position,
                                 video::SColorf color, f32 radius)
    : ILightSceneNode(parent, mgr, id, position), BBox(-1, -1, -1, 1, 1, 1), DriverLightIndex(-1), LightIsOn(true) {
  VELA_SET_DEBUG_NAME("CLightSceneNode");
  LightData.DiffuseColor = color;
  LightData.SpecularColor = color.getInterpolated(video::SColorf(1.0f, 1.0f, 1.0f, 1.0f), 0.7f);
  // Goes through the setter so that attenuation, box and culling are derived from the radius as
  // well.
  setRadius(radius);
}

// Brings the light in line with the node's absolute transformation. A spot light takes both
// branches for direction and position, a point light keeps its Direction, and a directional light
// keeps its Position.
void CLightSceneNode::doLightRecalc() {
  if (LightData.Type == video::ELT_SPOT || LightData.Type == video::ELT_DIRECTIONAL) {
    // Starts again from local +Z each time, so repeated calls do not pile up rotations. A node
    // turned 90 degrees about Y ends up shining along the world X axis.
    LightData.Direction.set(0.0f, 0.0f, 1.0f);
    AbsoluteTransformation.rotateVect(LightData.Direction);
    // The absolute transformation may carry scale, so the length is brought back to 1.
    LightData.Direction.normalize();
  }
  if (LightData.Type == video::ELT_SPOT || LightData.Type == video::ELT_POINT) {
    const f32 h = LightData.Radius * LightData.Radius * 0.5f;
    BBox.reset(-h, -h, -h);
    BBox.addInternalPoint(h, h, h);
    setAutomaticCulling(EAC_BOX);
    LightData.Position = getAbsolutePosition();
  }
  // A directional light has no place in the scene, so an empty box must not get it culled.
  if (LightData.Type == video::ELT_DIRECTIONAL) {
    BBox.reset(0, 0, 0);
    setAutomaticCulling(EAC_OFF);
  }
}

// Recalculates before the visibility test, so a hidden light still follows its node. When hidden,
// the base call is skipped as well.
void CLightSceneNode::OnRegisterSceneNode() {
  doLightRecalc();
  if (IsVisible) {
    if (SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_LIGHT);
    ISceneNode::OnRegisterSceneNode();
  }
}

void CLightSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!driver) return;

  if (DebugDataVisible & EDS_BBOX) {
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    video::SMaterial debug;
    debug.Lighting = false;
    driver->setMaterial(debug);
    const video::SColor colour = LightData.DiffuseColor.toSColor();
    if (LightData.Type == video::ELT_DIRECTIONAL)
      driver->draw3DLine(core::vector3df(0, 0, 0), LightData.Direction * LightData.Radius, colour);
    else
      driver->draw3DBox(BBox, colour);
  }

  // The index must be stored before setVisible runs, because setVisible passes it to turnLightOn.
  // If the driver refuses the light with a negative index, setVisible stops before reaching the
  // driver.
  DriverLightIndex = driver->addDynamicLight(LightData);
  setVisible(LightIsOn);
}

// Updates the node's own flag first, then the driver's light if there is one. LightIsOn changes
// only when a driver index and a driver exist; render feeds it back in on the next draw.
void CLightSceneNode::setVisible(bool isVisible) {
  ISceneNode::setVisible(isVisible);
  if (DriverLightIndex < 0) return;
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!driver) return;
  LightIsOn = isVisible;
  driver->turnLightOn(DriverLightIndex, LightIsOn);
}

// Replaces any attenuation set earlier with a purely linear one: a radius of 100 gives (0, 0.01,
// 0). The radius must not be zero, since it is the divisor.
void CLightSceneNode::setRadius(f32 radius) {
  LightData.Radius = radius;
  LightData.Attenuation.set(0.0f, 1.0f / radius, 0.0f);
  doLightRecalc();
}

ISceneNode* CLightSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CLightSceneNode* nb =
      new CLightSceneNode(newParent, newManager, ID, RelativeTranslation, LightData.DiffuseColor, LightData.Radius);
  nb->cloneMembers(this, newManager);
  // The constructor derived specular colour and attenuation afresh, so the full light data is
  // copied over them to keep custom values.
  nb->LightData = LightData;
  nb->BBox = BBox;
  // With a parent the creation reference is given up; without one the caller keeps it and has to
  // drop the node.
  if (newParent) nb->drop();
  return nb;
}

void CLightSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  ILightSceneNode::serializeAttributes(out, options);
  out->addColorf("AmbientColor", LightData.AmbientColor);
  out->addColorf("DiffuseColor", LightData.DiffuseColor);
  out->addColorf("SpecularColor", LightData.SpecularColor);
  out->addVector3d("Attenuation", LightData.Attenuation);
  out->addFloat("Radius", LightData.Radius);
  out->addFloat("OuterCone", LightData.OuterCone);
  out->addFloat("InnerCone", LightData.InnerCone);
  out->addFloat("Falloff", LightData.Falloff);
  out->addBool("CastShadows", LightData.CastShadows);
  out->addEnum("LightType", LightData.Type, LightTypeNames);
}

void CLightSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  LightData.AmbientColor = in->getAttributeAsColorf("AmbientColor");
  LightData.DiffuseColor = in->getAttributeAsColorf("DiffuseColor");
  LightData.SpecularColor = in->getAttributeAsColorf("SpecularColor");
  // Written directly, not through setRadius, which would replace the attenuation with 1 / radius.
  LightData.Radius = in->getAttributeAsFloat("Radius");
  // These attributes are optional: if one is absent, the light keeps its present value.
  if (in->existsAttribute("Attenuation")) LightData.Attenuation = in->getAttributeAsVector3d("Attenuation");
  if (in->existsAttribute("OuterCone")) LightData.OuterCone = in->getAttributeAsFloat("OuterCone");
  if (in->existsAttribute("InnerCone")) LightData.InnerCone = in->getAttributeAsFloat("InnerCone");
  if (in->existsAttribute("Falloff")) LightData.Falloff = in->getAttributeAsFloat("Falloff");
  LightData.CastShadows = in->getAttributeAsBool("CastShadows");
  LightData.Type = in->getAttributeAsEnumeration("LightType", LightTypeNames);
  // Runs once the type is known, since the type decides box and culling. The base class reads its
  // attributes afterwards, and the next OnRegisterSceneNode recalculates again.
  doLightRecalc();
  ILightSceneNode::deserializeAttributes(in, options);
}

}  // namespace scene
}  // namespace vela
