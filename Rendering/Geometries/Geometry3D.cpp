/*
 * Lets a model geometry act as an occluder: switching the mode on zeroes its materials' colour
 * masks and detaches their layer 0 textures, and switching it off undoes this from one texture
 * held by reference in between.
 */
#include "Rendering/Geometries/Geometry3D.h"

#include "Rendering/Renderer/EngineRenderer.h"

#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/materials/SMaterial.h"

namespace trelvo {

Geometry3D::Geometry3D(EngineRenderer* renderer, vela::scene::IAnimatedMeshSceneNode* node, int coordinateSystemID)
    : Geometry(renderer, node), meshNode(node)
{
    setCoordinateSystemID(coordinateSystemID);
}

Geometry3D::~Geometry3D()
{
    // A texture put aside for occlusion goes back, to leave with the others.
    if (occluding)
        setOcclusionMode(false);
    // Left to the base destructor, the virtual getModelMesh would resolve to the base version and
    // answer null.
    releaseNode();
    meshNode = nullptr;
    // Still set here only if the restore above returned early for want of a node.
    if (savedTexture)
        savedTexture->drop();
}

void Geometry3D::setOcclusionMode(bool occlude)
{
    if (occlude == occluding)
        return;
    occluding = occlude;
    if (!node)
        return;
    const vela::u32 count = node->getMaterialCount();
    for (vela::u32 i = 0; i < count; ++i)
        node->getMaterial(i).ColorMask = occlude ? 0 : 15;
    if (occlude) {
        if (count > 0 && !savedTexture) {
            // The extra reference keeps the texture alive while no material here points to it.
            savedTexture = node->getMaterial(0).TextureLayer[0].Texture;
            if (savedTexture)
                savedTexture->grab();
        }
        for (vela::u32 i = 0; i < count; ++i)
            node->getMaterial(i).TextureLayer[0].Texture = nullptr;
    } else if (savedTexture) {
        for (vela::u32 i = 0; i < count; ++i)
            node->getMaterial(i).TextureLayer[0].Texture = savedTexture;
        savedTexture->drop();
        // Cleared so that the next switch to occlusion saves the texture afresh.
        savedTexture = nullptr;
    }
    if (renderer)
        renderer->getTextureUseIndex().recountNode(node);
}

const vela::scene::IAnimatedMesh* Geometry3D::getModelMesh() const
{
    return meshNode ? meshNode->getMesh() : nullptr;
}

}  // namespace trelvo
