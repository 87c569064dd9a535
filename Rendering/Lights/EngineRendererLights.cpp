// The engine renderer's lights and ambient light.
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Lights/Light.h"

#include "Common/System/Logging.h"
#include "engine/scene/nodes/ILightSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"

#include <algorithm>

namespace trelvo {

// Builds the chain from the top down: transformation node, light node below it, then the
// EngineLight that wraps both. The result belongs to the lights list, so callers end it through
// removeLight and do not delete it themselves.
ILight* EngineRenderer::createLight()
{
    if (!sceneManager)
        return nullptr;
    vela::scene::IDummyTransformationSceneNode* transformation = sceneManager->addDummyTransformationSceneNode();
    if (!transformation)
        return nullptr;
    transformation->setName("Light pos&dir transformation");
    vela::scene::ILightSceneNode* node = sceneManager->addLightSceneNode(
        transformation, vela::core::vector3df(0, 0, 0), vela::video::SColorf(1, 1, 1, 1), 100.0f, -1);
    if (!node) {
        // The transformation node is already in the scene at this point and would stay there as an
        // empty leftover.
        transformation->remove();
        return nullptr;
    }
    node->setName("trelvo::ILight");
    EngineLight* light = new EngineLight(this, node);
    transformation->setID(NODE_ID_LIGHT_TRANSFORMATION);
    node->setID(NODE_ID_LIGHT);
    attachLightToCOS(light);
    lights.push_back(light);
    return light;
}

void EngineRenderer::removeLight(ILight* light)
{
    // Only addresses are compared, so a null or unlisted pointer is logged and never dereferenced.
    const auto it = std::find(lights.begin(), lights.end(), light);
    if (it == lights.end()) {
        logError("removeLight: Light not found: %p", static_cast<void*>(light));
        return;
    }
    EngineLight* found = *it;
    lights.erase(it);
    delete found;
}

void EngineRenderer::removeAllLights()
{
    // The member list is emptied before the first destructor runs, so it never holds a pointer to
    // a deleted light.
    std::vector<EngineLight*> all;
    all.swap(lights);
    for (EngineLight* light : all)
        delete light;
}

void EngineRenderer::attachLightToCOS(EngineLight* light)
{
    if (!light || !light->getTransformationNode())
        return;
    int id = light->getCoordinateSystemID();
    if (id < 0) {
        logError("Invalid COS ID %d for ILight, using camera's coordinate system instead", id);
        // Only the lookup uses 0; the light itself keeps reporting the negative ID it was given.
        id = 0;
    }
    vela::scene::IDummyTransformationSceneNode* cos = getCOSNode(id);
    // When there is no node for the ID, the light stays under its current parent.
    if (cos)
        cos->addChild(light->getTransformationNode());
}

void EngineRenderer::setAmbientLight(const Vector3d& color)
{
    if (sceneManager)
        sceneManager->setAmbientLight(vela::video::SColorf(color.x, color.y, color.z, 1.0f));
}

Vector3d EngineRenderer::getAmbientLight()
{
    if (!sceneManager)
        return Vector3d(0, 0, 0);
    const vela::video::SColorf& c = sceneManager->getAmbientLight();
    return Vector3d(c.r, c.g, c.b);
}

}  // namespace trelvo
