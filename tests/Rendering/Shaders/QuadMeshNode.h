#ifndef TRELVO_TESTS_RENDERING_QUADMESHNODE_H
#define TRELVO_TESTS_RENDERING_QUADMESHNODE_H

// An engine animated-mesh node holding one quad in front of the renderer's
// camera, so that a Geometry over it draws (and registers itself) like a model.

#include "Rendering/Renderer/EngineRenderer.h"

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace trelvo {
namespace rendertest {

// A quad of half size h at depth z (the camera looks along -z), facing it,
// with one vertex colour and the normal (0, 0, 1). Null without a scene.
inline vela::scene::ISceneNode* addQuadNode(EngineRenderer* engine, float h, float z, vela::video::SColor color)
{
    vela::scene::ISceneManager* scene = engine->getSceneManager();
    if (!scene)
        return nullptr;
    auto* buffer = new vela::scene::SMeshBuffer();
    const float c[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    for (int i = 0; i < 4; ++i)
        buffer->Vertices.push_back(vela::video::S3DVertex(c[i][0], c[i][1], z, 0, 0, 1, color, i & 1 ? 1.0f : 0.0f,
                                                          i & 2 ? 0.0f : 1.0f));
    const vela::u16 indices[6] = {0, 2, 1, 1, 2, 3};
    for (vela::u16 i : indices)
        buffer->Indices.push_back(i);
    buffer->recalculateBoundingBox();
    buffer->Material.BackfaceCulling = false;
    buffer->Material.Lighting = false;
    buffer->Material.setTexture(0, engine->getVideoDriver()->findTexture("default_texture"));
    auto* mesh = new vela::scene::SMesh();
    mesh->addMeshBuffer(buffer);
    mesh->recalculateBoundingBox();
    buffer->drop();
    auto* animated = new vela::scene::SAnimatedMesh(mesh);
    mesh->drop();
    vela::scene::ISceneNode* node = scene->addAnimatedMeshSceneNode(animated, scene->getRootSceneNode());
    animated->drop();
    if (node)
        node->setAutomaticCulling(0);
    return node;
}

}  // namespace rendertest
}  // namespace trelvo

#endif
