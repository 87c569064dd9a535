#ifndef TRELVO_RENDERING_PLANESCENENODE_H
#define TRELVO_RENDERING_PLANESCENENODE_H

// One textured quad of four vertices and two triangles. A world-space-facing
// plane is built around the node's world position, turned towards the active
// camera; otherwise the quad faces the camera's view direction in the node's
// own frame, and turns with it.

#include "engine/scene/shapes/IBillboardSceneNode.h"
#include "engine/video/materials/SMaterial.h"

namespace vela {
namespace scene {

class PlaneSceneNode : public IBillboardSceneNode {
public:
    // Identifier 667 (pickable).
    PlaneSceneNode(ISceneNode* parent, ISceneManager* manager, const core::vector3df& position,
                   const core::dimension2d<f32>& size, bool worldSpaceFacing);

    void OnRegisterSceneNode() override;
    void render() override;
    const core::aabbox3df& getBoundingBox() const override { return box; }
    video::SMaterial& getMaterial(u32) final { return material; }
    u32 getMaterialCount() const final { return 1; }
    bool hasFixedMaterials() const final { return true; }
    ESCENE_NODE_TYPE getType() const override { return ESNT_BILLBOARD; }

    // A width or height of 0 is stored as 1; the box and a new box selector follow.
    void setSize(const core::dimension2d<f32>& size) override;
    const core::dimension2d<f32>& getSize() const override { return size; }
    void setColor(const video::SColor& top, const video::SColor& bottom) override;
    void setColor(const video::SColor& overall) override;
    void getColor(video::SColor& top, video::SColor& bottom) const override;
    // The four vertices, in world space (the node's transformation applied
    // unless the plane faces in world space).
    void getVertices(video::S3DVertex out[4]) const override;
    // The corners towards the active camera.
    void updateVertices() override;
    // A plane has no up vector of its own.
    void setUpVector(const core::vector3df&) override {}

    void setMaterialTexture(u32 layer, video::ITexture* texture);
    void setMaterialType(video::E_MATERIAL_TYPE type);
    void setMaterialFlag(video::E_MATERIAL_FLAG flag, bool value);
    bool isWorldSpaceFacing() const { return worldSpaceFacing; }

private:
    core::dimension2d<f32> size;
    core::aabbox3df box;
    video::SMaterial material;
    video::S3DVertex vertices[4];
    u16 indices[6];
    bool worldSpaceFacing;
};

}  // namespace scene
}  // namespace vela

#endif
