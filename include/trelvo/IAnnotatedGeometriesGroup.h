#ifndef TRELVO_IANNOTATEDGEOMETRIESGROUP_H
#define TRELVO_IANNOTATEDGEOMETRIESGROUP_H

// Screen-space annotations of registered geometries, laid out in rows along
// the bottom of the view; made by ITrelvoSDK::createAnnotatedGeometriesGroup.

#include <trelvo/Config.h>
#include <trelvo/IGeometry.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

/// Focus states reported by onFocusStateChanged.
enum EGEOMETRY_FOCUS_STATE { EGFS_UNFOCUSED = 0, EGFS_FOCUSED = 1, EGFS_SELECTED = 2 };

/// The application's side of an annotation group: it makes the annotation geometries and hears about focus
/// and distance. Implemented by the application; not owned by the group. Called on the rendering thread.
class TRELVO_API IAnnotatedGeometriesGroupCallback {
public:
    virtual ~IAnnotatedGeometriesGroupCallback() {}
    /// The annotation (an image billboard the application creates through the SDK) to show for geometry;
    /// userData as given to addGeometry; existingAnnotation: the one shown so far, or null. The application
    /// keeps owning the annotation through the SDK.
    virtual IGeometry* loadUpdatedAnnotation(IGeometry* geometry, void* userData, IGeometry* existingAnnotation) = 0;
    /// A geometry's focus state changed from the first int to the second (EGEOMETRY_FOCUS_STATE); the pointer
    /// is the userData of addGeometry.
    virtual void onFocusStateChanged(IGeometry*, void*, int, int) {}
    /// A geometry's distance from the device (metres), its geographic position and its viewport position
    /// (pixels, x right, y down) were updated; the pointer is the userData of addGeometry.
    virtual void onGeometryDistanceUpdated(IGeometry*, void*, float, LLACoordinate, Vector2d) {}
};

/// Gives registered geometries screen-space annotations, laid out in rows along the bottom of the view with a
/// line to each geometry. Made by ITrelvoSDK::createAnnotatedGeometriesGroup and owned by the SDK; the
/// geometries are not owned. Call it on the rendering thread.
class TRELVO_API IAnnotatedGeometriesGroup {
public:
    virtual ~IAnnotatedGeometriesGroup() {}

    /// Registers a geometry (not owned) with a pointer of the application's (handed back in the callbacks);
    /// false for null or a geometry already in the group.
    virtual bool addGeometry(IGeometry* geometry, void* userData) = 0;
    /// The annotation shown for a geometry, or null (not loaded yet, or not in the group).
    virtual IGeometry* getAnnotationForGeometry(IGeometry* geometry) = 0;
    /// The callback that makes the annotations; not owned, must outlive its registration. Without one nothing
    /// is annotated.
    virtual void registerCallback(IAnnotatedGeometriesGroupCallback* callback) = 0;
    /// Takes a geometry out of the group; its annotation geometry stays loaded.
    virtual void removeGeometry(IGeometry* geometry) = 0;
    /// Viewport pixels kept free under the bottom row.
    virtual void setBottomPadding(int padding) = 0;
    /// Colour of one geometry's connecting line, 0 to 255 per channel (clamped).
    virtual void setConnectingLineColorForGeometry(IGeometry* geometry, int red, int green, int blue, int alpha) = 0;
    /// Colour of the connecting lines of geometries added from now on, 0 to 255 per channel.
    virtual void setDefaultConnectingLineColor(int red, int green, int blue, int alpha) = 0;
    /// At most this many annotations at once; negative: automatic.
    virtual void setMaximumNumberOfAnnotatedGeometries(int maximum) = 0;
    /// At most this many rows; negative: automatic.
    virtual void setMaximumNumberOfAnnotationRows(int maximum) = 0;
    /// Marks a geometry of the group selected (focus state EGFS_SELECTED); null clears the selection.
    virtual void setSelectedGeometry(IGeometry* geometry) = 0;
    /// Asks the callback for a new annotation of that geometry.
    virtual void triggerAnnotationUpdate(IGeometry* geometry) = 0;
};

}  // namespace trelvo

#endif
