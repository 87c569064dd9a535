/*
 * Sizes a plane geometry through its scene node: the node holds the current size, and each resize
 * copies the node's box into the geometry's initial bounding box.
 */
#include "Rendering/Geometries/GeometryPlane.h"

#include "Rendering/Geometries/PlaneSceneNode.h"

#include "engine/video/drivers/ITexture.h"

namespace trelvo {

GeometryPlane::GeometryPlane(EngineRenderer* renderer, vela::scene::PlaneSceneNode* node)
    : Geometry(renderer, node), planeNode(node)
{
    setPickingEnabled(true);
    setCoordinateSystemID(1);
}

void GeometryPlane::setPlaneSize(const Vector2d& size, bool multiply)
{
    if (!planeNode)
        return;
    vela::core::dimension2d<vela::f32> s(size.x, size.y);
    // Multiplying works on the node's present size: 200 x 100 with (2, 0.5) gives 400 x 50.
    if (multiply) {
        const vela::core::dimension2d<vela::f32>& old = planeNode->getSize();
        s = vela::core::dimension2d<vela::f32>(old.Width * size.x, old.Height * size.y);
    }
    planeNode->setSize(s);
    // Read back after setSize, because the node may store another size than it was given: (0, 5)
    // is kept as 1 x 5.
    const vela::core::aabbox3df& box = planeNode->getBoundingBox();
    initialBoundingBox.min = Vector3d(box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z);
    initialBoundingBox.max = Vector3d(box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z);
}

Vector3d GeometryPlane::getPlaneSize() const
{
    if (!planeNode)
        return Vector3d(0, 0, 0);
    return Vector3d(planeNode->getSize().Width, planeNode->getSize().Height, 0);
}

}  // namespace trelvo
