#ifndef TRELVO_RENDERING_RADAR_H
#define TRELVO_RENDERING_RADAR_H

// The radar: one dot per registered geometry, placed by the geometry's
// ground-plane offset from the device and turned with the heading.

#include <trelvo/IRadar.h>

#include "Rendering/Renderer/RendererContentHooks.h"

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

    // Per frame: dots laid out, the anchor refreshed, the overlay turned by attitude or heading.
    void update(int screenRotation, const SensorValues* values) override;
    // Whether the dots changed since the last call.
    bool takeObjectsChanged();
    // The dots' program, part of the renderer's material refresh: forced, or
    // when the dots changed (a new texture resets a dot's material type).
    void refreshObjectShaders(bool force);
    GeometryRadar* getGeometry() const { return geometry; }
    // The dot of a registered geometry, or null.
    vela::scene::PlaneSceneNode* getObjectNode(IGeometry* geometry) const;

private:
    // The texture as the default of every dot (managed by the renderer).
    void useDefaultTexture(vela::video::ITexture* texture);

    EngineRenderer* renderer;
    float border = 8.0f;
    GeometryRadar* geometry = nullptr;
    std::map<IGeometry*, vela::scene::PlaneSceneNode*> objects;
    vela::video::ITexture* defaultObjectTexture = nullptr;
    float objectsSize = 8.0f;
    Vector3d objectsScale = Vector3d(1, 1, 1);
    bool objectsChanged = true;
};

}  // namespace trelvo

#endif
