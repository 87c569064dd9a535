#ifndef TRELVO_RENDERING_GEOMETRYRADAR_H
#define TRELVO_RENDERING_GEOMETRYRADAR_H

// The radar's drawing: a geometry over the background plane, whose child
// overlay node carries one plane per dot and turns with the device heading.

#include "Rendering/Geometry.h"

namespace vela {
namespace scene {
class PlaneSceneNode;
}  // namespace scene
}  // namespace vela

namespace trelvo {

class GeometryRadar : public Geometry {
public:
    // Coordinate system 2147483645, picking off.
    GeometryRadar(EngineRenderer* renderer, vela::scene::PlaneSceneNode* background,
                  vela::scene::ISceneNode* overlay);
    ~GeometryRadar() override;

    EGEOMETRY_TYPE getType() const override { return EGEOMETRY_TYPE_RADAR; }
    // Dots are drawn one level above the background.
    void setRenderOrder(int level, bool disableDepth = false, bool clearDepth = false) override;
    // Turns the overlay (the dots); the background stays.
    void setRotation(const Rotation& rotation, bool concat = false) override;
    bool ownsSceneNode(const vela::scene::ISceneNode* candidate) const override;

    // A new dot of side size under the overlay (held by the overlay only);
    // null without a scene manager.
    vela::scene::PlaneSceneNode* addObjectNode(float size);
    vela::scene::ISceneNode* getOverlayNode() const { return overlayNode; }
    vela::scene::PlaneSceneNode* getBackgroundNode() const { return backgroundNode; }

private:
    vela::scene::PlaneSceneNode* backgroundNode;
    vela::scene::ISceneNode* overlayNode;
};

}  // namespace trelvo

#endif
