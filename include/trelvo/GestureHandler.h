#ifndef TRELVO_GESTUREHANDLER_H
#define TRELVO_GESTUREHANDLER_H

// Moves, scales and rotates geometries with touch gestures. The application
// adds geometries in numbered groups, feeds touch events and the two-finger
// pinch and rotate measures, and hears about gestures through an
// IGestureHandlerCallback. Geometries, the SDK and the callback stay the
// application's: remove a geometry from the handler before unloading it.

#include <trelvo/Config.h>
#include <trelvo/IGeometry.h>
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/Rotation.h>
#include <trelvo/STLCompat.h>
#include <trelvo/Vectors.h>

namespace trelvo {

/// Gesture events of IGestureHandlerCallback::onGestureEvent.
enum EGESTURE_STATE {
    EGS_DRAG_STARTED = 0,
    EGS_DRAG_ENDED = 1,
    EGS_DRAGGING = 2,
    EGS_PINCH_STARTED = 3,
    EGS_PINCH_ENDED = 4,
    EGS_PINCHING = 5,
    EGS_ROTATE_STARTED = 6,
    EGS_ROTATE_ENDED = 7,
    EGS_ROTATING = 8,
    EGS_NONE = 9
};

/// Touch events of IGestureHandlerCallback::onGeometryPicked.
enum ETOUCH_STATE { ETOUCH_BEGAN = 0, ETOUCH_ENDED = 1 };

/// The application's receiver of gesture events; not owned by the handler.
class TRELVO_API IGestureHandlerCallback {
public:
    virtual ~IGestureHandlerCallback() {}
    /// group: the group of the last selected geometry, -1 when none.
    virtual void onGestureEvent(EGESTURE_STATE state, const stlcompat::Vector<IGeometry*>& geometries, int group) = 0;
    /// A touch began or ended on geometry (owned by the SDK).
    virtual void onGeometryPicked(ETOUCH_STATE state, IGeometry* geometry) = 0;
};

/// A geometry's state in the handler: manipulation is relative to the moment
/// it was selected.
class TRELVO_API GeometryExtension {
public:
    /// Tracks geometry (not owned) in a numbered group.
    GeometryExtension(IGeometry* geometry, int group);
    virtual ~GeometryExtension();

    /// The geometry.
    IGeometry* getGeometry() const { return geometry; }
    /// Its group.
    int getGroup() const { return group; }
    /// Whether it is selected for manipulation.
    bool isSelected() const { return selected; }
    /// Deselects it.
    void reset() { selected = false; }
    /// Selected when candidate is this geometry; then as setSelected.
    bool select(IGeometry* candidate, ITrelvoSDK* sdk, int x, int y);
    /// Remembers the touch point on the geometry, its rotation and scale.
    void setSelected(ITrelvoSDK* sdk, int x, int y);
    /// Keeps the touched point of a selected geometry under the finger.
    void setTranslationFromScreen(ITrelvoSDK* sdk, int x, int y);
    /// The total turn (radians) about axis since selection.
    void setRotation(float angle, char axis);
    /// factor times the scale at selection, kept within 0.3 and 4 times the first scale.
    void setScale(float factor);

private:
    Vector3d positionUnder(ITrelvoSDK* sdk, int x, int y) const;

    IGeometry* geometry;
    bool selected;
    int group;
    Rotation rotationAtSelection;
    Vector3d scaleAtSelection;
    Vector3d initialScale;
    Vector3d touchOffset;
};

/// Turns touches and two-finger gestures into moves, turns and scalings of the geometries added to it.
class TRELVO_API GestureHandler {
public:
    enum { GESTURE_NONE = 0, GESTURE_DRAG = 1, GESTURE_ROTATE = 2, GESTURE_PINCH = 4, GESTURE_ALL = 255 };

    /// A handler for the geometries of sdk (not owned) with the GESTURE_* bits it acts on.
    GestureHandler(ITrelvoSDK* sdk, int gestures);
    /// Copies hold extensions of their own.
    GestureHandler(const GestureHandler& other);
    /// Copies the settings of another handler.
    GestureHandler& operator=(const GestureHandler& other);
    virtual ~GestureHandler();

    /// The receiver of gesture events (not owned; null removes it).
    void registerCallback(IGestureHandlerCallback* callback) { this->callback = callback; }
    /// The GESTURE_* bits the handler acts on.
    void enableGestures(int gestures);
    /// The GESTURE_* bits the handler acts on.
    int getGestures() const { return gestures; }
    /// With true, a touch selects only the touched geometry's group; with false every geometry moves
    /// together.
    void enableSingleControl(bool enable) { singleControl = enable; }
    /// Whether single control is on.
    bool getSingleControl() const { return singleControl; }
    /// The axis rotate gestures turn about: 'x', 'y' or 'z' (either case); another value is refused with an
    /// error line.
    void setRotationAxis(char axis);
    /// The axis rotate gestures turn about.
    char getRotationAxis() const { return rotationAxis; }
    /// The index of the geometry touched last, -1 before any.
    int getLastTouchedIndex() const { return lastTouchedIndex; }
    /// The SDK whose geometries are handled (not owned).
    void setSDK(ITrelvoSDK* sdk);

    /// Adds a geometry (not owned) to a group; remove it before unloading it.
    void addObject(IGeometry* geometry, int group = 0);
    /// Takes a geometry out of the handler.
    void removeObject(IGeometry* geometry);
    /// Takes every geometry out of the handler.
    void removeObjects();
    /// Every geometry of the handler.
    stlcompat::Vector<IGeometry*> getAllObjects() const;
    /// The selected geometries.
    stlcompat::Vector<IGeometry*> getSelectedObjects() const;
    /// Deselects every geometry.
    void resetSelected();
    /// Selects every geometry, touched at viewport pixel (x, y).
    void selectAllObjects(int x, int y);
    /// Selects every geometry of a group, touched at viewport pixel (x, y).
    void selectAllObjectsInGroup(int group, int x, int y);

    /// A finger went down at viewport pixel (x, y) (from the top-left).
    void touchesBegan(int x, int y);
    /// The finger moved to viewport pixel (x, y): the selected geometries follow it.
    void touchesMoved(int x, int y);
    /// The finger went up at viewport pixel (x, y).
    void touchesEnded(int x, int y);
    /// scale: the finger distance over the distance at the gesture's start.
    void handlePinchGesture(float scale);
    /// angle: radians turned since the gesture's start.
    void handleRotateGesture(float angle);

    /// The gesture in progress (EGS_NONE without one).
    EGESTURE_STATE getState() const { return state; }

private:
    void copyFrom(const GestureHandler& other);
    /// The selected geometries and the group of the last of them (-1 without).
    stlcompat::Vector<IGeometry*> collectSelected(int& group) const;
    void send(EGESTURE_STATE sent, const stlcompat::Vector<IGeometry*>& geometries, int group);
    void twoFingerGesture(EGESTURE_STATE started, EGESTURE_STATE running, float value, bool pinch);

    stlcompat::Vector<GeometryExtension*> objects;
    ITrelvoSDK* sdk;
    int gestures;
    bool dragConfigured;
    bool singleControl;
    char rotationAxis;
    int lastTouchedIndex;
    IGestureHandlerCallback* callback;
    EGESTURE_STATE state;
};

}  // namespace trelvo

#endif
