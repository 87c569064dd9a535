#ifndef TRELVO_RENDERING_IMAGEBILLBOARD_H
#define TRELVO_RENDERING_IMAGEBILLBOARD_H

// A picture that always faces the camera: the geometry over an engine
// billboard node. Its visible size is a base size in scene units times the
// scale the application sets.

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Renderer/RendererContentHooks.h"

#include <trelvo/Vectors.h>

namespace vela {
namespace scene {
class IBillboardSceneNode;
}  // namespace scene
}  // namespace vela

namespace trelvo {

class ImageBillboard : public Geometry, public IBillboardGeometrySize {
public:
    ImageBillboard(EngineRenderer* renderer, vela::scene::IBillboardSceneNode* node);

    EGEOMETRY_TYPE getType() const override { return EGEOMETRY_TYPE_IMAGE_BILLBOARD; }
    // Node size := base size x (scale.x, scale.y), or node size x scale with concat; z is ignored.
    void setScale(const Vector3d& scale, bool concat = false) override;
    using Geometry::setScale;
    // Node size / base size, z 1.
    Vector3d getScale() const override;
    void setBillboardUpVector(const Vector3d& up) override;
    // Whether the quad as the camera sees it now lies within the view frustum.
    bool getIsRendered() const override;

    virtual vela::scene::IBillboardSceneNode* getBillboardSceneNode() const { return billboardNode; }
    // Base size := factor (or base size x factor when multiplying); the node takes the base size.
    void setScaleFactor2D(const Vector2d& factor, bool multiply) override;
    // A movie picture sets the base size.
    void fitToMovie(float width, float height) override { setScaleFactor2D(Vector2d(width, height), false); }
    // The base size (width, height).
    Vector2d getBaseSize() const { return Vector2d(baseWidth, baseHeight); }
    // Sets the base size from a picture's aspect (width 256) and sizes the node.
    void setBaseSizeFromPicture(unsigned int width, unsigned int height);

protected:
    // The viewport box of the quad as it is drawn (facing the camera).
    void updateBoundingBox2D() override;

private:
    // The four corners of the quad facing the active camera, in the scene;
    // false without a camera.
    bool drawnCorners(vela::core::vector3df corners[4]) const;

    vela::scene::IBillboardSceneNode* billboardNode;
    float baseWidth = 256.0f;
    float baseHeight = 256.0f;
};

}  // namespace trelvo

#endif
