/*
 * Keeps a light's values and mirrors them into the engine's scene. Each EngineLight setter first
 * lets the Light base store the value, then writes it to a node: position and direction go to the
 * transformation node, the rest to the light node below it or, for the coordinate system, to the
 * renderer. The getters read the stored values and never the nodes, so a change made directly on a
 * node is not seen here. Both nodes are optional, and without them an EngineLight still stores its
 * values.
 */
#include "Rendering/Lights/Light.h"

#include "Rendering/Renderer/EngineRenderer.h"

#include "Common/System/Logging.h"
#include "engine/core/quaternion.h"
#include "engine/scene/nodes/IDummyTransformationSceneNode.h"
#include "engine/scene/nodes/ILightSceneNode.h"

namespace trelvo {

namespace {
const float kPi = 3.14159265358979f;
}

Light::Light()
    : ambientColor(0, 0, 0),
      attenuation(0, 0, 10),
      coordinateSystemID(0),
      diffuseColor(1, 1, 1),
      direction(0, 0, -1),
      enabled(true),
      warningsEnabled(true),
      radius(kPi / 2),
      translation(0, 0, 0),
      type(ELIGHT_TYPE_POINT)
{
}

// The default radius of pi / 2 comes out as 90 degrees.
float Light::getRadiusDegrees() const
{
    return radius * 180.0f / kPi;
}

void Light::setAttenuation(const Vector3d& value)
{
    if (warningsEnabled && type != ELIGHT_TYPE_POINT && type != ELIGHT_TYPE_SPOT)
        logWarning("ILight::setAttenuation: Attenuation only used for point and spot lights");
    attenuation = value;
}

void Light::setDirection(const Vector3d& value)
{
    if (warningsEnabled && type != ELIGHT_TYPE_DIRECTIONAL && type != ELIGHT_TYPE_SPOT)
        logWarning("ILight::setDirection: Direction only used for directional and spot lights");
    direction = value;
}

void Light::setRadiusDegrees(float degrees)
{
    // The radians setter warns for both.
    setRadiusRadians(degrees * kPi / 180.0f);
}

void Light::setRadiusRadians(float radians)
{
    if (warningsEnabled && type != ELIGHT_TYPE_SPOT)
        logWarning("ILight::setRadius{Degrees,Radians}: Radius only used for spot lights");
    radius = radians;
}

void Light::setTranslation(const Vector3d& value, bool concatenate)
{
    if (warningsEnabled && type != ELIGHT_TYPE_POINT && type != ELIGHT_TYPE_SPOT)
        logWarning("ILight::setTranslation: Translation only used for point and spot lights");
    // With concatenate, (0, 2, 0) on top of (1, 0, 0) gives (1, 2, 0).
    translation = concatenate ? translation + value : value;
}

EngineLight::EngineLight(EngineRenderer* renderer, vela::scene::ILightSceneNode* lightNode)
    : renderer(renderer), lightNode(lightNode), transformationNode(nullptr)
{
    if (lightNode) {
        lightNode->grab();
        // The cast is unchecked, so the light node's parent has to be a dummy transformation node
        // or null.
        transformationNode = static_cast<vela::scene::IDummyTransformationSceneNode*>(lightNode->getParent());
        if (transformationNode)
            transformationNode->grab();
    }
    // Passing each stored default through its own setter brings the nodes in line with the base
    // values. The type is still point during this, so setDirection and setRadiusRadians would log
    // warnings that no caller caused. The node pointers must be set before this block, because the
    // setters write through them.
    setWarningsEnabled(false);
    setAmbientColor(getAmbientColor());
    setAttenuation(getAttenuation());
    setCoordinateSystemID(getCoordinateSystemID());
    setDiffuseColor(getDiffuseColor());
    setDirection(getDirection());
    setEnabled(isEnabled());
    setRadiusRadians(getRadiusRadians());
    setTranslation(getTranslation(), false);
    setType(getType());
    setWarningsEnabled(true);
}

EngineLight::~EngineLight()
{
    // The transformation node goes with the light node: nothing of the light stays in the scene.
    if (transformationNode) {
        // The reference grabbed in the constructor keeps the node alive through remove(), and
        // drop() then gives it back.
        transformationNode->remove();
        transformationNode->drop();
    }
    if (lightNode) {
        lightNode->remove();
        lightNode->drop();
    }
}

void EngineLight::setAmbientColor(const Vector3d& color)
{
    Light::setAmbientColor(color);
    if (lightNode)
        lightNode->getLightData().AmbientColor = vela::video::SColorf(color.x, color.y, color.z, 1.0f);
}

void EngineLight::setAttenuation(const Vector3d& value)
{
    Light::setAttenuation(value);
    if (lightNode)
        lightNode->getLightData().Attenuation.set(value.x, value.y, value.z);
}

void EngineLight::setCoordinateSystemID(int id)
{
    // The ID has to be stored first, because attachLightToCOS reads it back from the light.
    Light::setCoordinateSystemID(id);
    if (renderer)
        renderer->attachLightToCOS(this);
}

void EngineLight::setDiffuseColor(const Vector3d& color)
{
    Light::setDiffuseColor(color);
    if (lightNode)
        lightNode->getLightData().DiffuseColor = vela::video::SColorf(color.x, color.y, color.z, 1.0f);
}

void EngineLight::setDirection(const Vector3d& value)
{
    Light::setDirection(value);
    if (!transformationNode)
        return;
    const Vector3d d = getDirection();
    vela::core::quaternion q;
    // Finds the rotation that takes the direction, with x negated as in setTranslation, onto +z.
    // The direction (1, 0, 0) enters as (-1, 0, 0), and the default (0, 0, -1) needs a half turn.
    q.rotationFromTo(vela::core::vector3df(-d.x, d.y, d.z), vela::core::vector3df(0, 0, 1));
    vela::core::CMatrix4& m = transformationNode->getRelativeTransformationMatrix();
    // The matrix also holds the position, so it is saved before the rotation is written and put
    // back afterwards.
    const vela::core::vector3df t = m.getTranslation();
    q.getMatrix(m);
    m.setTranslation(t);
    // The parent goes first, because the light node's absolute position is computed from it.
    transformationNode->updateAbsolutePosition();
    if (lightNode)
        lightNode->updateAbsolutePosition();
}

void EngineLight::setEnabled(bool value)
{
    Light::setEnabled(value);
    if (lightNode)
        lightNode->setVisible(value);
}

void EngineLight::setRadiusDegrees(float degrees)
{
    // No cone update is needed here: the base converts to radians and calls the virtual
    // setRadiusRadians below.
    Light::setRadiusDegrees(degrees);
}

void EngineLight::setRadiusRadians(float radians)
{
    Light::setRadiusRadians(radians);
    if (lightNode)
        lightNode->getLightData().OuterCone = getRadiusRadians();
}

void EngineLight::setTranslation(const Vector3d& value, bool concatenate)
{
    Light::setTranslation(value, concatenate);
    if (!transformationNode)
        return;
    // Read back from the base because, when concatenating, value is only the step and not the
    // resulting position.
    const Vector3d t = getTranslation();
    transformationNode->getRelativeTransformationMatrix().setTranslation(vela::core::vector3df(-t.x, t.y, t.z));
    transformationNode->updateAbsolutePosition();
    if (lightNode)
        lightNode->updateAbsolutePosition();
}

void EngineLight::setType(ELIGHT_TYPE value)
{
    Light::setType(value);
    vela::video::E_LIGHT_TYPE engineType = vela::video::ELT_POINT;
    switch (value) {
    case ELIGHT_TYPE_DIRECTIONAL:
        engineType = vela::video::ELT_DIRECTIONAL;
        break;
    case ELIGHT_TYPE_POINT:
        engineType = vela::video::ELT_POINT;
        break;
    case ELIGHT_TYPE_SPOT:
        engineType = vela::video::ELT_SPOT;
        break;
    // An unknown type falls back to point on both sides: engineType still has its initial value,
    // and the stored type is reset to match.
    default:
        logError("Invalid light type %d", static_cast<int>(value));
        Light::setType(ELIGHT_TYPE_POINT);
        break;
    }
    if (lightNode)
        lightNode->setLightType(engineType);
}

}  // namespace trelvo
