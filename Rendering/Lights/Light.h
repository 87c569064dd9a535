#ifndef TRELVO_RENDERING_LIGHT_H
#define TRELVO_RENDERING_LIGHT_H

// The values of a light (trelvo::Light) and the engine renderer's light that
// mirrors every change into its two scene nodes (trelvo::EngineLight).

#include <trelvo/ILight.h>

namespace vela {
namespace scene {
class IDummyTransformationSceneNode;
class ILightSceneNode;
}  // namespace scene
}  // namespace vela

namespace trelvo {

class EngineRenderer;

class Light : public ILight {
public:
    Light();
    ~Light() override {}

    Vector3d getAmbientColor() const override { return ambientColor; }
    Vector3d getAttenuation() const override { return attenuation; }
    int getCoordinateSystemID() const override { return coordinateSystemID; }
    Vector3d getDiffuseColor() const override { return diffuseColor; }
    Vector3d getDirection() const override { return direction; }
    float getRadiusDegrees() const override;
    float getRadiusRadians() const override { return radius; }
    Vector3d getTranslation() const override { return translation; }
    ELIGHT_TYPE getType() const override { return type; }
    bool isEnabled() const override { return enabled; }

    // The setters store the value; values the current type does not use are
    // stored too, with a warning.
    void setAmbientColor(const Vector3d& color) override { ambientColor = color; }
    void setAttenuation(const Vector3d& value) override;
    void setCoordinateSystemID(int id) override { coordinateSystemID = id; }
    void setDiffuseColor(const Vector3d& color) override { diffuseColor = color; }
    void setDirection(const Vector3d& value) override;
    void setEnabled(bool value) override { enabled = value; }
    void setRadiusDegrees(float degrees) override;
    void setRadiusRadians(float radians) override;
    void setTranslation(const Vector3d& value, bool concatenate = false) override;
    void setType(ELIGHT_TYPE value) override { type = value; }

protected:
    void setWarningsEnabled(bool on) { warningsEnabled = on; }

private:
    Vector3d ambientColor;
    Vector3d attenuation;
    int coordinateSystemID;
    Vector3d diffuseColor;
    Vector3d direction;
    bool enabled;
    bool warningsEnabled;
    float radius;
    Vector3d translation;
    ELIGHT_TYPE type;
};

// A light drawn by the engine: a transformation node named
// "Light pos&dir transformation" (id 224) under its coordinate system's node
// carries position and direction; the engine light node below it (id 226)
// carries colours, attenuation, cone and type.
class EngineLight : public Light {
public:
    // Takes the transformation node as the light node's parent; both are held.
    EngineLight(EngineRenderer* renderer, vela::scene::ILightSceneNode* lightNode);
    // Removes both nodes from the scene.
    ~EngineLight() override;

    void setAmbientColor(const Vector3d& color) override;
    void setAttenuation(const Vector3d& value) override;
    void setCoordinateSystemID(int id) override;
    void setDiffuseColor(const Vector3d& color) override;
    void setDirection(const Vector3d& value) override;
    void setEnabled(bool value) override;
    void setRadiusDegrees(float degrees) override;
    void setRadiusRadians(float radians) override;
    void setTranslation(const Vector3d& value, bool concatenate = false) override;
    void setType(ELIGHT_TYPE value) override;

    vela::scene::ILightSceneNode* getLightNode() const { return lightNode; }
    vela::scene::IDummyTransformationSceneNode* getTransformationNode() const { return transformationNode; }

private:
    EngineRenderer* renderer;
    vela::scene::ILightSceneNode* lightNode;
    vela::scene::IDummyTransformationSceneNode* transformationNode;
};

}  // namespace trelvo

#endif
