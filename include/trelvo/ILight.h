#ifndef TRELVO_ILIGHT_H
#define TRELVO_ILIGHT_H

// A dynamic light of the scene, placed in a coordinate system. Colours are
// red, green, blue from 0 to 1; positions and directions are in the SDK's
// right-handed frame of the light's coordinate system, in millimetres.

#include <trelvo/Config.h>
#include <trelvo/Vectors.h>

namespace trelvo {

/// Kinds of light.
enum ELIGHT_TYPE {
    ELIGHT_TYPE_DIRECTIONAL = 0,
    ELIGHT_TYPE_POINT = 1,
    ELIGHT_TYPE_SPOT = 2
};

/// A light made by ITrelvoSDK::createLight and owned by the SDK: release it with ITrelvoSDK::removeLight,
/// never delete it. Call it on the rendering thread.
class TRELVO_API ILight {
public:
    virtual ~ILight() {}

    /// The ambient colour the light adds (red, green, blue, 0 to 1).
    virtual Vector3d getAmbientColor() const = 0;
    /// Constant, linear and quadratic attenuation (point and spot lights).
    virtual Vector3d getAttenuation() const = 0;
    /// The coordinate system the light is placed in (0: the camera's).
    virtual int getCoordinateSystemID() const = 0;
    /// The diffuse colour (red, green, blue, 0 to 1).
    virtual Vector3d getDiffuseColor() const = 0;
    /// Direction of directional and spot lights.
    virtual Vector3d getDirection() const = 0;
    /// Cone radius of spot lights, degrees.
    virtual float getRadiusDegrees() const = 0;
    /// Cone radius of spot lights, radians.
    virtual float getRadiusRadians() const = 0;
    /// Position of point and spot lights, millimetres.
    virtual Vector3d getTranslation() const = 0;
    /// The kind of light.
    virtual ELIGHT_TYPE getType() const = 0;
    /// Whether the light shines.
    virtual bool isEnabled() const = 0;

    /// The ambient colour the light adds (red, green, blue, 0 to 1).
    virtual void setAmbientColor(const Vector3d& color) = 0;
    /// Constant, linear and quadratic attenuation over the distance in millimetres (point and spot lights).
    virtual void setAttenuation(const Vector3d& attenuation) = 0;
    /// 0 is the camera's coordinate system.
    virtual void setCoordinateSystemID(int coordinateSystemID) = 0;
    /// The diffuse colour (red, green, blue, 0 to 1).
    virtual void setDiffuseColor(const Vector3d& color) = 0;
    /// Direction of directional and spot lights in the light's coordinate system.
    virtual void setDirection(const Vector3d& direction) = 0;
    /// Switches the light on or off.
    virtual void setEnabled(bool enabled) = 0;
    /// Cone radius of spot lights, degrees.
    virtual void setRadiusDegrees(float radius) = 0;
    /// Cone radius of spot lights, radians.
    virtual void setRadiusRadians(float radius) = 0;
    /// Position of point and spot lights, millimetres; added to the current
    /// one when concatenate is true.
    virtual void setTranslation(const Vector3d& translation, bool concatenate = false) = 0;
    /// The kind of light.
    virtual void setType(ELIGHT_TYPE type) = 0;
};

}  // namespace trelvo

#endif
