#ifndef TRELVO_ILIGHT_H
#define TRELVO_ILIGHT_H

// A dynamic light of the scene, placed in a coordinate system. Colours are
// red, green, blue from 0 to 1; positions and directions are in the SDK's
// right-handed frame of the light's coordinate system, in millimetres.

#include <trelvo/Config.h>
#include <trelvo/Vectors.h>

namespace trelvo {

enum ELIGHT_TYPE {
    ELIGHT_TYPE_DIRECTIONAL = 0,
    ELIGHT_TYPE_POINT = 1,
    ELIGHT_TYPE_SPOT = 2
};

class TRELVO_API ILight {
public:
    virtual ~ILight() {}

    virtual Vector3d getAmbientColor() const = 0;
    // Constant, linear and quadratic attenuation (point and spot lights).
    virtual Vector3d getAttenuation() const = 0;
    virtual int getCoordinateSystemID() const = 0;
    virtual Vector3d getDiffuseColor() const = 0;
    // Direction of directional and spot lights.
    virtual Vector3d getDirection() const = 0;
    // Cone radius of spot lights.
    virtual float getRadiusDegrees() const = 0;
    virtual float getRadiusRadians() const = 0;
    // Position of point and spot lights.
    virtual Vector3d getTranslation() const = 0;
    virtual ELIGHT_TYPE getType() const = 0;
    virtual bool isEnabled() const = 0;

    virtual void setAmbientColor(const Vector3d& color) = 0;
    virtual void setAttenuation(const Vector3d& attenuation) = 0;
    // 0 is the camera's coordinate system.
    virtual void setCoordinateSystemID(int coordinateSystemID) = 0;
    virtual void setDiffuseColor(const Vector3d& color) = 0;
    virtual void setDirection(const Vector3d& direction) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setRadiusDegrees(float radius) = 0;
    virtual void setRadiusRadians(float radius) = 0;
    // Adds to the current translation when concatenate is true.
    virtual void setTranslation(const Vector3d& translation, bool concatenate = false) = 0;
    virtual void setType(ELIGHT_TYPE type) = 0;
};

}  // namespace trelvo

#endif
