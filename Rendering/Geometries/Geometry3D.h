#ifndef TRELVO_RENDERING_GEOMETRY3D_H
#define TRELVO_RENDERING_GEOMETRY3D_H

// A loaded model: an animated-mesh node under a transformation node of its
// own, made by EngineRenderer::createGeometry.

#include "Rendering/Geometries/Geometry.h"

namespace vela {
namespace scene {
class IAnimatedMeshSceneNode;
}  // namespace scene
}  // namespace vela

namespace trelvo {

class Geometry3D : public Geometry {
public:
    Geometry3D(EngineRenderer* renderer, vela::scene::IAnimatedMeshSceneNode* node, int coordinateSystemID);
    ~Geometry3D() override;

    EGEOMETRY_TYPE getType() const override { return EGEOMETRY_TYPE_3D; }
    // An occluding model writes depth only: colour mask 0, no base texture.
    void setOcclusionMode(bool occlude) override;
    bool isOccluded() const override { return occluding; }
    // The mesh node and its transformation node.
    // Also handed to the mesh node, which reports its animation ends.
    void setAnimationEndCallback(vela::scene::IAnimationEndCallBack* callback) override;

    vela::scene::IAnimatedMeshSceneNode* getMeshNode() const { return meshNode; }

    // Model animations (GeometryAnimation.cpp).
    void startAnimation(const stlcompat::String& animationName = "", bool loop = false) override;
    void startAnimationRange(unsigned int startFrame, unsigned int stopFrame, bool loop = false) override;
    void stopAnimation() override;
    void setAnimationSpeed(float fps) override;
    void pauseAnimation() override;
    stlcompat::Vector<stlcompat::String> getAnimationNames(EANIMATION_TYPE animType = EAT_ALL) const override;
    void setCurrentFrame(float frameNr, EANIMATION_TYPE animType = EAT_MODEL_ONLY) override;
    float getCurrentFrame(EANIMATION_TYPE animType = EAT_MODEL_ONLY) const override;
    int getAnimationStartFrame() const;
    int getAnimationEndFrame() const;

protected:
    const vela::scene::IAnimatedMesh* getModelMesh() const override;

private:
    vela::scene::IAnimatedMeshSceneNode* meshNode;
    bool occluding = false;
    vela::video::ITexture* savedTexture = nullptr;
};

}  // namespace trelvo

#endif
