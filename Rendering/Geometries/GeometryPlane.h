#ifndef TRELVO_RENDERING_GEOMETRYPLANE_H
#define TRELVO_RENDERING_GEOMETRYPLANE_H

// A textured rectangle: the geometry over a plane node, made by
// EngineRenderer::createPlaneGeometry.

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Renderer/RendererContentHooks.h"

#include <trelvo/Vectors.h>

namespace vela {
namespace scene {
class PlaneSceneNode;
}  // namespace scene
}  // namespace vela

namespace trelvo {

class GeometryPlane : public Geometry, public IPlaneGeometrySize {
public:
    GeometryPlane(EngineRenderer* renderer, vela::scene::PlaneSceneNode* node);

    EGEOMETRY_TYPE getType() const override { return EGEOMETRY_TYPE_PLANE; }
    // The plane node and its transformation node.

    // Node size := size, or node size x size per axis; the initial bounding box follows.
    void setPlaneSize(const Vector2d& size, bool multiply) override;
    // (width, height, 0).
    virtual Vector3d getPlaneSize() const;
    // A movie picture sets the plane's size.
    void fitToMovie(float width, float height) override { setPlaneSize(Vector2d(width, height), false); }

    vela::scene::PlaneSceneNode* getPlaneNode() const { return planeNode; }

private:
    vela::scene::PlaneSceneNode* planeNode;
};

}  // namespace trelvo

#endif
