#ifndef TRELVO_RENDERING_RADAR_H
#define TRELVO_RENDERING_RADAR_H

// The radar: one dot per registered geometry on a small map in a screen
// corner, placed by the geometry's ground-plane offset from the device and
// turned with the device heading. Owned by the engine renderer.

#include <trelvo/IRadar.h>

#include "Rendering/RendererContentHooks.h"

#include <map>

namespace vela {
namespace scene {
class PlaneSceneNode;
}  // namespace scene
namespace video {
class ITexture;
}  // namespace video
}  // namespace vela

namespace trelvo {

class EngineRenderer;
class GeometryRadar;

class Radar : public IRadar, public IRadarFrameUpdate {
public:
    Radar(EngineRenderer* renderer, float size);
    // Empties the radar and has the renderer release its geometry.
    ~Radar() override;

    Radar(const Radar&) = delete;
    Radar& operator=(const Radar&) = delete;

    bool add(IGeometry* geometry) override;
    bool remove(IGeometry* geometry) override;
    void removeAll() override;
    bool setBackgroundTexture(const stlcompat::String& textureName, const ImageStruct& image,
                              bool updateable) override;
    bool setBackgroundTexture(const Path& texturePath) override;
    bool setBackgroundTexture(const stlcompat::String& texturePath) override;
    bool setObjectsDefaultTexture(const stlcompat::String& textureName, const ImageStruct& image,
                                  bool updateable) override;
    bool setObjectsDefaultTexture(const Path& texturePath) override;
    bool setObjectsDefaultTexture(const stlcompat::String& texturePath) override;
    bool setObjectTexture(IGeometry* geometry, const stlcompat::String& textureName, const ImageStruct& image,
                          bool updateable) override;
    bool setObjectTexture(IGeometry* geometry, const Path& texturePath) override;
    bool setObjectTexture(IGeometry* geometry, const stlcompat::String& texturePath) override;
    void setObjectsSize(float size) override;
    float getObjectsSize() const override { return objectsSize; }
    Vector3d getObjectsScale() const override { return objectsScale; }
    void setObjectsScale(float scale) override;
    void setObjectsScale(const Vector3d& scale) override;
    Vector3d getObjectScale(IGeometry* geometry) const override;
    void setObjectScale(IGeometry* geometry, float scale) override;
    void setObjectScale(IGeometry* geometry, const Vector3d& scale) override;
    float getSize() const override;
    void setSize(float size) override;
    void setBorder(float value) override { border = value; }
    float getBorder() const override { return border; }
    void setRelativeToScreen(int anchor, int flags = 4) override;
    int getRelativeToScreen() const override;
    void setTranslation(const Vector3d& translation, bool concat = false) override;
    Vector3d getTranslation() const override;
    void setScale(float scale) override;
    void setScale(const Vector3d& scale) override;
    Vector3d getScale() const override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    void setTransparency(float transparency) override;
    float getTransparency() const override;
    void setPickingEnabled(bool enabled) override;
    bool isPickingEnabled() const override;

    // The frame loop's step: dot layout, screen anchoring, turn by attitude or
    // heading (values null: no new sensor values).
    void update(int screenRotation, const SensorValues* values) override;

    // Whether the dots changed since the last call; clears the mark.
    bool takeObjectsChanged();
    GeometryRadar* getGeometry() const { return geometry; }
    // The dot of a registered geometry, or null.
    vela::scene::PlaneSceneNode* getObjectNode(IGeometry* object) const;
    // The material refresh of the dots (forced, or when they changed).
    void refreshObjectShaders(bool force);

private:
    // A texture named name over the image's pixels; null when none can be made.
    vela::video::ITexture* textureFromImage(const stlcompat::String& name, const ImageStruct& image);
    bool replaceDefaultTexture(vela::video::ITexture* texture);

    EngineRenderer* renderer;
    float border = 8.0f;
    GeometryRadar* geometry = nullptr;
    std::map<IGeometry*, vela::scene::PlaneSceneNode*> objects;
    vela::video::ITexture* defaultObjectTexture = nullptr;
    float objectsSize = 8.0f;
    Vector3d objectsScale;
    bool objectsChanged = true;
};

}  // namespace trelvo

#endif
