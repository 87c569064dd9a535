#ifndef TRELVO_RENDERING_GEOMETRYRADAR_H
#define TRELVO_RENDERING_GEOMETRYRADAR_H

// The radar's drawing: a background plane with an overlay node that carries
// one plane per dot and turns with the device heading.

#include "Rendering/Geometries/Geometry.h"

namespace vela {
namespace scene {
class PlaneSceneNode;
}  // namespace scene
}  // namespace vela

namespace trelvo {

class GeometryRadar : public Geometry {
public:
    // Takes a reference on both nodes; coordinate system 2147483645, picking off.
    GeometryRadar(EngineRenderer* renderer, vela::scene::PlaneSceneNode* background, vela::scene::ISceneNode* overlay);
    ~GeometryRadar() override;

    EGEOMETRY_TYPE getType() const override { return EGEOMETRY_TYPE_RADAR; }
    // Also every dot, one level above the background.
    void setRenderOrder(int level, bool disableDepth = false, bool clearDepth = false) override;
    // Turns the overlay (the dots); the background stays.
    void setRotation(const Rotation& rotation, bool concat = false) override;
    bool ownsSceneNode(const vela::scene::ISceneNode* candidate) const override;
    void appendOwnedSceneNodes(std::vector<const vela::scene::ISceneNode*>& out) const override;

    vela::scene::PlaneSceneNode* getBackgroundNode() const { return background; }
    vela::scene::ISceneNode* getOverlayNode() const { return overlay; }
    // A new dot of size x size on the overlay (the overlay holds it); null without a scene manager.
    vela::scene::PlaneSceneNode* addObjectNode(float size);

private:
    vela::scene::PlaneSceneNode* background;
    vela::scene::ISceneNode* overlay;
};

}  // namespace trelvo

#endif
