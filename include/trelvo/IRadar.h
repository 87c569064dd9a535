#ifndef TRELVO_IRADAR_H
#define TRELVO_IRADAR_H

// A small circular map in a screen corner showing where location-anchored
// geometries lie around the device; made by ITrelvoSDK::createRadar.

#include <trelvo/Config.h>
#include <trelvo/IGeometry.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

/// The radar: a screen overlay with one dot per geometry added to it, placed by the geometry's direction from
/// the device. Made by ITrelvoSDK::createRadar and owned by the SDK; never delete it. Sizes are in the
/// overlay's scene units. The geometries are not owned.
class TRELVO_API IRadar {
public:
    virtual ~IRadar() {}

    /// Adds a dot for the geometry (not owned); false when it is already on the radar.
    virtual bool add(IGeometry* geometry) = 0;
    /// Removes the geometry's dot; false when it is not on the radar.
    virtual bool remove(IGeometry* geometry) = 0;
    /// Removes every geometry from the radar.
    virtual void removeAll() = 0;
    /// The radar's background from the image's pixels (texture named textureName; updateable: replaced
    /// often); false when no texture can be made.
    virtual bool setBackgroundTexture(const stlcompat::String& textureName, const ImageStruct& image,
                                      bool updateable) = 0;
    /// The radar's background from an image file; false when it cannot be loaded.
    virtual bool setBackgroundTexture(const Path& texturePath) = 0;
    /// As above with the file name as text.
    virtual bool setBackgroundTexture(const stlcompat::String& texturePath) = 0;
    /// The picture of every dot (default: an opaque red square) from the image's pixels; false when no
    /// texture can be made.
    virtual bool setObjectsDefaultTexture(const stlcompat::String& textureName, const ImageStruct& image,
                                          bool updateable) = 0;
    /// The picture of every dot from an image file.
    virtual bool setObjectsDefaultTexture(const Path& texturePath) = 0;
    /// As above with the file name as text.
    virtual bool setObjectsDefaultTexture(const stlcompat::String& texturePath) = 0;
    /// The picture of one geometry's dot from the image's pixels; false when the geometry is not on the
    /// radar.
    virtual bool setObjectTexture(IGeometry* geometry, const stlcompat::String& textureName, const ImageStruct& image,
                                  bool updateable) = 0;
    /// The picture of one geometry's dot from an image file.
    virtual bool setObjectTexture(IGeometry* geometry, const Path& texturePath) = 0;
    /// As above with the file name as text.
    virtual bool setObjectTexture(IGeometry* geometry, const stlcompat::String& texturePath) = 0;
    /// Side of every dot (8 by default).
    virtual void setObjectsSize(float size) = 0;
    /// Side of the dots.
    virtual float getObjectsSize() const = 0;
    /// Scale of the dots, per axis.
    virtual Vector3d getObjectsScale() const = 0;
    /// Uniform scale of every dot.
    virtual void setObjectsScale(float scale) = 0;
    /// Scale of every dot, per axis.
    virtual void setObjectsScale(const Vector3d& scale) = 0;
    /// Scale of one geometry's dot; (-1, -1, -1) when it is not on the radar.
    virtual Vector3d getObjectScale(IGeometry* geometry) const = 0;
    /// Uniform scale of one geometry's dot.
    virtual void setObjectScale(IGeometry* geometry, float scale) = 0;
    /// Scale of one geometry's dot, per axis.
    virtual void setObjectScale(IGeometry* geometry, const Vector3d& scale) = 0;
    /// Side of the radar.
    virtual float getSize() const = 0;
    /// Side of the radar.
    virtual void setSize(float size) = 0;
    /// Margin kept free inside the radar's edge (8 by default).
    virtual void setBorder(float border) = 0;
    /// The margin inside the radar's edge.
    virtual float getBorder() const = 0;
    /// Where the radar sits on the screen: IGeometry::ANCHOR_* bits and IGeometry::FLAG_* flags.
    virtual void setRelativeToScreen(int anchor, int flags = 4) = 0;
    /// The screen anchor bits.
    virtual int getRelativeToScreen() const = 0;
    /// Offset from the screen anchor; with concat added to the current one.
    virtual void setTranslation(const Vector3d& translation, bool concat = false) = 0;
    /// The offset from the screen anchor.
    virtual Vector3d getTranslation() const = 0;
    /// Uniform scale of the whole radar.
    virtual void setScale(float scale) = 0;
    /// Scale of the whole radar, per axis.
    virtual void setScale(const Vector3d& scale) = 0;
    /// The radar's scale.
    virtual Vector3d getScale() const = 0;
    /// Whether the radar is shown.
    virtual bool isVisible() const = 0;
    /// Shows or hides the radar.
    virtual void setVisible(bool visible) = 0;
    /// Transparency from 0 (opaque) to 1.
    virtual void setTransparency(float transparency) = 0;
    /// The radar's transparency.
    virtual float getTransparency() const = 0;
    /// Whether picking finds the radar.
    virtual void setPickingEnabled(bool enabled) = 0;
    /// Whether picking finds the radar.
    virtual bool isPickingEnabled() const = 0;
};

}  // namespace trelvo

#endif
