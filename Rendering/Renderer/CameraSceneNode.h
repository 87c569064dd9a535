#ifndef TRELVO_RENDERING_CAMERASCENENODE_H
#define TRELVO_RENDERING_CAMERASCENENODE_H

// The scene's active camera, which also draws the live camera image as the
// background of every frame: a quad cropped to the screen's aspect, flipped
// for upper-left images and rolled with the screen.

#include "engine/scene/nodes/CCameraSceneNode.h"
#include "engine/video/drivers/S3DVertex.h"
#include "engine/video/materials/SMaterial.h"

namespace trelvo {

class CameraSceneNode : public vela::scene::CCameraSceneNode {
public:
    // Flip flag: draw the image upside down (its first row is the top row).
    static constexpr int FLIP_VERTICAL = 1;

    CameraSceneNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, vela::s32 id);

    void render() override;
    const vela::core::aabbox3df& getBoundingBox() const override { return box; }
    vela::video::SMaterial& getMaterial(vela::u32) final { return material; }
    vela::u32 getMaterialCount() const final { return 1; }
    bool hasFixedMaterials() const final { return true; }

    void setNearValue(vela::f32 zn) override;
    void setFarValue(vela::f32 zf) override;
    void setAspectRatio(vela::f32 aspect) override;
    void setFOV(vela::f32 fovy) override;
    void setProjectionMatrix(const vela::core::CMatrix4& projection, bool isOrthogonal = false) override;

    void setBackgroundHidden(bool hidden) { backgroundHidden = hidden; }
    bool isBackgroundHidden() const { return backgroundHidden; }
    void setImageFlip(int flags);
    int getImageFlip() const { return flipFlags; }
    void updateTextureCoordinates();
    void layoutBackground(int imageWidth, int imageHeight, bool swapped, int renderWidth, int renderHeight);
    void setScreenRoll(int screenRotation);
    // Screen pixels (y downwards) to clip space; also without a camera image.
    void setScreenSize(int renderWidth, int renderHeight);

    vela::core::CMatrix4 getBackgroundTransform() const;
    const vela::core::CMatrix4& getScreenOrthoMatrix() const { return screenMatrix; }
    const vela::core::CMatrix4& getBackgroundMatrix() const { return backgroundMatrix; }
    // uMin, vMin, uMax, vMax.
    const vela::f32* getTextureRectangle() const { return rect; }
    const vela::video::S3DVertex* getVertices() const { return vertices; }

private:
    vela::video::S3DVertex vertices[4];
    vela::video::SMaterial material;
    vela::f32 rect[4];
    vela::f32 baseRect[4];
    int flipFlags;
    bool backgroundHidden;
    vela::core::CMatrix4 backgroundMatrix;
    vela::core::CMatrix4 screenMatrix;
    vela::core::aabbox3df box;
};

}  // namespace trelvo

#endif
