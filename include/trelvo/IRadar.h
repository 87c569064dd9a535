#ifndef TRELVO_IRADAR_H
#define TRELVO_IRADAR_H

// A small circular map in a screen corner showing where location-anchored
// geometries lie around the device; made by ITrelvoSDK::createRadar.

#include <trelvo/Config.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

class IGeometry;

class TRELVO_API IRadar {
public:
    virtual ~IRadar() {}

    // False when the geometry is already on the radar.
    virtual bool add(IGeometry* geometry) = 0;
    // False when the geometry is not on the radar.
    virtual bool remove(IGeometry* geometry) = 0;
    virtual void removeAll() = 0;
    virtual bool setBackgroundTexture(const stlcompat::String& textureName, const ImageStruct& image,
                                      bool updateable) = 0;
    virtual bool setBackgroundTexture(const Path& texturePath) = 0;
    virtual bool setBackgroundTexture(const stlcompat::String& texturePath) = 0;
    virtual bool setObjectsDefaultTexture(const stlcompat::String& textureName, const ImageStruct& image,
                                          bool updateable) = 0;
    virtual bool setObjectsDefaultTexture(const Path& texturePath) = 0;
    virtual bool setObjectsDefaultTexture(const stlcompat::String& texturePath) = 0;
    virtual bool setObjectTexture(IGeometry* geometry, const stlcompat::String& textureName, const ImageStruct& image,
                                  bool updateable) = 0;
    virtual bool setObjectTexture(IGeometry* geometry, const Path& texturePath) = 0;
    virtual bool setObjectTexture(IGeometry* geometry, const stlcompat::String& texturePath) = 0;
    virtual void setObjectsSize(float size) = 0;
    virtual float getObjectsSize() const = 0;
    virtual Vector3d getObjectsScale() const = 0;
    virtual void setObjectsScale(float scale) = 0;
    virtual void setObjectsScale(const Vector3d& scale) = 0;
    virtual Vector3d getObjectScale(IGeometry* geometry) const = 0;
    virtual void setObjectScale(IGeometry* geometry, float scale) = 0;
    virtual void setObjectScale(IGeometry* geometry, const Vector3d& scale) = 0;
    virtual float getSize() const = 0;
    virtual void setSize(float size) = 0;
    virtual void setBorder(float border) = 0;
    virtual float getBorder() const = 0;
    virtual void setRelativeToScreen(int anchor, int flags = 4) = 0;
    virtual int getRelativeToScreen() const = 0;
    virtual void setTranslation(const Vector3d& translation, bool concat = false) = 0;
    virtual Vector3d getTranslation() const = 0;
    virtual void setScale(float scale) = 0;
    virtual void setScale(const Vector3d& scale) = 0;
    virtual Vector3d getScale() const = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setTransparency(float transparency) = 0;
    virtual float getTransparency() const = 0;
    virtual void setPickingEnabled(bool enabled) = 0;
    virtual bool isPickingEnabled() const = 0;
};

}  // namespace trelvo

#endif
