#ifndef TRELVO_RENDERING_RENDERERCONTENTHOOKS_H
#define TRELVO_RENDERING_RENDERERCONTENTHOOKS_H

// What the SDK facade calls on the renderer's content objects beyond their
// public interfaces. The concrete radar, annotated-geometries group, plane
// and billboard classes implement these next to their own interfaces; the
// facade reaches them with dynamic_cast, so a missing one is skipped.

#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

class IGeometry;

// The radar's per-frame step: heading and object positions.
class IRadarFrameUpdate {
public:
    virtual ~IRadarFrameUpdate() {}
    // Values null when no new frame was taken.
    virtual void update(int screenRotation, const SensorValues* values) = 0;
};

// Takes a geometry out of the annotated-geometries group.
class IAnnotatedGeometryRemoval {
public:
    virtual ~IAnnotatedGeometryRemoval() {}
    // Silent: no message when the geometry is not in the group.
    virtual void removeGeometry(IGeometry* geometry, bool silent) = 0;
};

// A plane geometry's size in scene units.
class IPlaneGeometrySize {
public:
    virtual ~IPlaneGeometrySize() {}
    // Multiply: the current size times size, per axis.
    virtual void setPlaneSize(const Vector2d& size, bool multiply) = 0;
};

// An image billboard's base size in scene units.
class IBillboardGeometrySize {
public:
    virtual ~IBillboardGeometrySize() {}
    virtual void setScaleFactor2D(const Vector2d& factor, bool multiply) = 0;
};

}  // namespace trelvo

#endif
