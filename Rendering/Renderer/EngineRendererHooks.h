#ifndef TRELVO_RENDERING_ENGINERENDERERHOOKS_H
#define TRELVO_RENDERING_ENGINERENDERERHOOKS_H

// The engine callbacks of the renderer: the uniform callback of its built-in
// programs and the light-manager hooks around scene drawing. Both are engine
// reference-counted objects owned by the renderer.

#include "Rendering/Renderer/EngineRenderer.h"

#include "engine/scene/nodes/ILightManager.h"
#include "engine/video/materials/IShaderConstantSetCallBack.h"

namespace trelvo {

class EngineRenderer::ShaderCallback : public vela::video::IShaderConstantSetCallBack {
public:
    explicit ShaderCallback(EngineRenderer* renderer) : renderer(renderer) {}
    void OnSetConstants(vela::video::IMaterialRendererServices* services, vela::s32) override
    {
        renderer->setShaderConstants(services, 0);
    }

private:
    EngineRenderer* renderer;
};

class EngineRenderer::LightManagerHook : public vela::scene::ILightManager {
public:
    explicit LightManagerHook(EngineRenderer* renderer) : renderer(renderer) {}
    void OnPreRender(vela::core::array<vela::scene::ISceneNode*>&) override { renderer->refreshDebugLists(); }
    void OnPostRender() override {}
    void OnRenderPassPreRender(vela::scene::E_SCENE_NODE_RENDER_PASS) override { nodesInPass = 0; }
    // After a pass that drew no node (and is neither the camera pass, the frame's
    // first, nor the light pass, which sets the lights) the geometries, lights and
    // programs are what the last refresh saw: it would choose the same again. So
    // after the light pass when no node was drawn since a refresh that changed
    // nothing, and the lights are there as they were (or not); and after a pass
    // that drew nodes when every draw since such a refresh ran only the
    // renderer's and the engine's own code (drawsQuietly).
    void OnRenderPassPostRender(vela::scene::E_SCENE_NODE_RENDER_PASS pass) override
    {
        const bool light = pass == vela::scene::ESNRP_LIGHT &&
                           (nodesSinceRefresh > 0 || !renderer->shaderRefreshWouldRepeat());
        const bool drew = nodesInPass > 0 && (loudSinceRefresh > 0 || !renderer->shaderRefreshWouldRepeat());
        if (drew || pass == vela::scene::ESNRP_CAMERA || light) {
            renderer->refreshShaderMaterials();
            nodesSinceRefresh = 0;
            loudSinceRefresh = 0;
        }
    }
    void OnNodePreRender(vela::scene::ISceneNode* node) override
    {
        renderer->nodeBeingDrawn = node;
        ++nodesInPass;
        ++nodesSinceRefresh;
        if (!renderer->drawsQuietly(node))
            ++loudSinceRefresh;
    }
    void OnNodePostRender(vela::scene::ISceneNode*) override { renderer->nodeBeingDrawn = nullptr; }

private:
    EngineRenderer* renderer;
    unsigned long nodesInPass = 0;
    unsigned long nodesSinceRefresh = 1;
    unsigned long loudSinceRefresh = 1;  // draws since the last refresh that may have run other code
};

}  // namespace trelvo

#endif
