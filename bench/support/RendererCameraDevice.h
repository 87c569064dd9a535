// An engine device on the current GL context whose camera sees what the engine
// renderer's camera sees on a width x height surface: at the origin, looking
// along -z, with the projection a renderer of that size gives its camera.
// Null when the device cannot be made (the caller drops it).
#pragma once

#include <memory>

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"
#include "engine/IEngineDevice.h"
#include "engine/SDeviceCreationParameters.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/vela.h"

namespace benchsupport {

inline vela::IEngineDevice* deviceSeeingAsRenderer(int width, int height)
{
    vela::core::CMatrix4 projection;
    {
        std::unique_ptr<trelvo::IRenderer> renderer(
            trelvo::createRenderer(width, height, trelvo::ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
        projection = static_cast<trelvo::EngineRenderer*>(renderer.get())
                         ->getSceneManager()
                         ->getActiveCamera()
                         ->getProjectionMatrix();
    }
    vela::SDeviceCreationParameters params;
    params.DeviceType = vela::EIDT_CURRENT_CONTEXT;
    params.DriverType = vela::video::EDT_OPENGL;
    params.WindowSize = vela::core::dimension2du(static_cast<vela::u32>(width), static_cast<vela::u32>(height));
    params.ZBufferBits = 16;
    vela::IEngineDevice* device = vela::createDeviceEx(params);
    if (!device)
        return nullptr;
    vela::scene::ICameraSceneNode* camera = device->getSceneManager()->addCameraSceneNode(
        nullptr, vela::core::vector3df(0, 0, 0), vela::core::vector3df(0, 0, -1));
    camera->setProjectionMatrix(projection, false);
    return device;
}

}  // namespace benchsupport
