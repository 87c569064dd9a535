#ifndef TRELVO_IANNOTATEDGEOMETRIESGROUP_H
#define TRELVO_IANNOTATEDGEOMETRIESGROUP_H

// Screen-space annotations of registered geometries, laid out in rows along
// the bottom of the view; made by ITrelvoSDK::createAnnotatedGeometriesGroup.

#include <trelvo/Config.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

class IGeometry;

// Focus states reported by onFocusStateChanged.
enum EGEOMETRY_FOCUS_STATE { EGFS_UNFOCUSED = 0, EGFS_FOCUSED = 1, EGFS_SELECTED = 2 };

class TRELVO_API IAnnotatedGeometriesGroupCallback {
public:
    virtual ~IAnnotatedGeometriesGroupCallback() {}
    // The annotation to show for geometry (existing: the one shown so far, or null).
    virtual IGeometry* loadUpdatedAnnotation(IGeometry* geometry, void* userData, IGeometry* existingAnnotation) = 0;
    virtual void onFocusStateChanged(IGeometry*, void*, int, int) {}
    virtual void onGeometryDistanceUpdated(IGeometry*, void*, float, LLACoordinate, Vector2d) {}
};

class TRELVO_API IAnnotatedGeometriesGroup {
public:
    virtual ~IAnnotatedGeometriesGroup() {}

    virtual bool addGeometry(IGeometry* geometry, void* userData) = 0;
    virtual IGeometry* getAnnotationForGeometry(IGeometry* geometry) = 0;
    virtual void registerCallback(IAnnotatedGeometriesGroupCallback* callback) = 0;
    virtual void removeGeometry(IGeometry* geometry) = 0;
    virtual void setBottomPadding(int padding) = 0;
    virtual void setConnectingLineColorForGeometry(IGeometry* geometry, int red, int green, int blue, int alpha) = 0;
    virtual void setDefaultConnectingLineColor(int red, int green, int blue, int alpha) = 0;
    virtual void setMaximumNumberOfAnnotatedGeometries(int maximum) = 0;
    virtual void setMaximumNumberOfAnnotationRows(int maximum) = 0;
    virtual void setSelectedGeometry(IGeometry* geometry) = 0;
    virtual void triggerAnnotationUpdate(IGeometry* geometry) = 0;
};

}  // namespace trelvo

#endif
