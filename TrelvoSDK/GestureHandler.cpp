// Touch gestures that move, scale and rotate geometries.
#include <trelvo/GestureHandler.h>

#include <trelvo/IGeometry.h>
#include <trelvo/ITrelvoSDK.h>

#include "Rendering/Geometries/Geometry.h"

#include "Common/System/Logging.h"

namespace trelvo {

namespace {

const char* const kNoSDK = "GestureHandler: trelvo SDK instance is null";

}  // namespace

// ---------------------------------------------------------------------------
// GeometryExtension

GeometryExtension::GeometryExtension(IGeometry* geometry, int group)
    : geometry(geometry), selected(false), group(group), touchOffset(0, 0, 0)
{
    // initialScale stays fixed from here on as the reference for the limits in setScale, while
    // scaleAtSelection is taken anew with each selection.
    if (geometry) {
        scaleAtSelection = geometry->getScale();
        initialScale = scaleAtSelection;
    }
}

// The geometry is not owned, so removing an object from the handler leaves the geometry itself
// alive.
GeometryExtension::~GeometryExtension()
{
}

Vector3d GeometryExtension::positionUnder(ITrelvoSDK* sdk, int x, int y) const
{
    const Vector2d viewport(static_cast<float>(x), static_cast<float>(y));
    // The SDK's own geometries do the conversion themselves; only other implementations need the
    // sdk pointer.
    if (Geometry* own = dynamic_cast<Geometry*>(geometry))
        return own->get3DPositionFromViewportCoordinates(viewport);
    if (!sdk)
        return Vector3d(0, 0, 0);
    // Another implementation: the plane z = const through the geometry.
    return sdk->get3DPositionFromViewportCoordinates(geometry->getCoordinateSystemID(), viewport,
                                                     geometry->getTranslation(), Vector3d(0, 0, 1));
}

bool GeometryExtension::select(IGeometry* candidate, ITrelvoSDK* sdk, int x, int y)
{
    // A miss also clears an earlier selection, so touchesBegan deselects the objects it passes on
    // the way to a hit.
    selected = candidate == geometry;
    if (selected)
        setSelected(sdk, x, y);
    return selected;
}

void GeometryExtension::setSelected(ITrelvoSDK* sdk, int x, int y)
{
    const Vector3d translation = geometry->getTranslation();
    // Keeps the geometry from jumping to the finger. With the geometry at x = 2 and the touch at x
    // = 5 the offset is 3; when the finger reaches x = 7, setTranslationFromScreen puts the
    // geometry at x = 4.
    touchOffset = positionUnder(sdk, x, y) - translation;
    // Rotation and scale are captured because later gesture values are applied to these, not to
    // the current ones.
    rotationAtSelection = geometry->getRotation();
    scaleAtSelection = geometry->getScale();
    selected = true;
}

void GeometryExtension::setTranslationFromScreen(ITrelvoSDK* sdk, int x, int y)
{
    if (!selected)
        return;
    geometry->setTranslation(positionUnder(sdk, x, y) - touchOffset);
}

void GeometryExtension::setRotation(float angle, char axis)
{
    if (!selected)
        return;
    // The angle, in radians, counts from the moment of selection and does not add up over calls.
    // Starting at z = 1.0, an angle of 0.25 gives 0.75, and a following 0.4 gives 0.6.
    Vector3d euler = rotationAtSelection.getEulerAngleRadians();
    if (axis == 'x' || axis == 'X')
        euler.x -= angle;
    else if (axis == 'y' || axis == 'Y')
        euler.y -= angle;
    else if (axis == 'z' || axis == 'Z')
        euler.z -= angle;
    geometry->setRotation(Rotation(euler));
}

void GeometryExtension::setScale(float factor)
{
    // The factor is relative to the scale at selection, but the limits are relative to the initial
    // scale and tested on x alone. With an initial x of 1 and 2 at selection, a factor of 1.5
    // gives 3 and is applied; a factor of 2 gives 4, which is not below the limit, so the last
    // accepted scale stays.
    const Vector3d scale = scaleAtSelection * factor;
    if (selected && scale.x > 0.3f * initialScale.x && scale.x < 4.0f * initialScale.x)
        geometry->setScale(scale);
}

// ---------------------------------------------------------------------------
// GestureHandler

GestureHandler::GestureHandler(ITrelvoSDK* sdk, int gestures)
    : sdk(sdk),
      gestures(gestures),
      dragConfigured((gestures & GESTURE_DRAG) != 0),
      singleControl(true),
      rotationAxis('z'),
      lastTouchedIndex(-1),
      callback(nullptr),
      state(EGS_NONE)
{
}

GestureHandler::GestureHandler(const GestureHandler& other)
    : sdk(nullptr),
      gestures(0),
      dragConfigured(false),
      singleControl(true),
      rotationAxis('z'),
      lastTouchedIndex(-1),
      callback(nullptr),
      state(EGS_NONE)
{
    copyFrom(other);
}

GestureHandler& GestureHandler::operator=(const GestureHandler& other)
{
    // On self-assignment removeObjects would delete the very extensions that are about to be
    // copied.
    if (this != &other) {
        removeObjects();
        copyFrom(other);
    }
    return *this;
}

// Appends to objects, so the list must be empty on entry. The SDK, the callback and the geometries
// are shared with the other handler; only the extensions are duplicated.
void GestureHandler::copyFrom(const GestureHandler& other)
{
    sdk = other.sdk;
    gestures = other.gestures;
    dragConfigured = other.dragConfigured;
    singleControl = other.singleControl;
    rotationAxis = other.rotationAxis;
    lastTouchedIndex = other.lastTouchedIndex;
    callback = other.callback;
    state = other.state;
    // Each handler deletes its own extensions: copies get duplicates.
    for (unsigned long i = 0; i < other.objects.size(); ++i)
        objects.push_back(new GeometryExtension(*other.objects[i]));
}

GestureHandler::~GestureHandler()
{
    removeObjects();
}

void GestureHandler::enableGestures(int flags)
{
    gestures = flags;
    // Remembers the caller's choice, because touchesBegan clears and restores the drag bit in
    // gestures.
    dragConfigured = (flags & GESTURE_DRAG) != 0;
}

void GestureHandler::setRotationAxis(char axis)
{
    // Both cases are accepted, as in GeometryExtension::setRotation; an invalid letter leaves the
    // previous axis in place.
    switch (axis) {
    case 'x':
    case 'y':
    case 'z':
    case 'X':
    case 'Y':
    case 'Z':
        rotationAxis = axis;
        break;
    default:
        logError("GestureHandler: Invalid rotation axis, it should be 'x', 'y' or 'z' only");
    }
}

void GestureHandler::setSDK(ITrelvoSDK* instance)
{
    if (!instance)
        logError("%s", kNoSDK);
    // Null is stored as well; touchesBegan and touchesMoved then log and do nothing.
    sdk = instance;
}

void GestureHandler::addObject(IGeometry* geometry, int group)
{
    if (!geometry) {
        logError("GestureHandler: cannot add null geometry");
        return;
    }
    // Duplicates are not filtered: a geometry added twice has two extensions, and removeObject
    // drops only the first of them.
    objects.push_back(new GeometryExtension(geometry, group));
}

void GestureHandler::removeObject(IGeometry* geometry)
{
    if (!geometry) {
        logError("GestureHandler: cannot remove null geometry");
        return;
    }
    stlcompat::Vector<GeometryExtension*> kept;
    bool removed = false;
    for (unsigned long i = 0; i < objects.size(); ++i) {
        if (!removed && objects[i]->getGeometry() == geometry) {
            delete objects[i];
            removed = true;
            continue;
        }
        kept.push_back(objects[i]);
    }
    objects = kept;
}

void GestureHandler::removeObjects()
{
    for (unsigned long i = 0; i < objects.size(); ++i)
        delete objects[i];
    objects.clear();
}

stlcompat::Vector<IGeometry*> GestureHandler::getAllObjects() const
{
    stlcompat::Vector<IGeometry*> all;
    for (unsigned long i = 0; i < objects.size(); ++i)
        all.push_back(objects[i]->getGeometry());
    return all;
}

stlcompat::Vector<IGeometry*> GestureHandler::getSelectedObjects() const
{
    int group = -1;
    return collectSelected(group);
}

// Besides the geometries, this reports the group of the last selected object through the
// parameter, or -1 when nothing is selected.
stlcompat::Vector<IGeometry*> GestureHandler::collectSelected(int& group) const
{
    stlcompat::Vector<IGeometry*> chosen;
    group = -1;
    for (unsigned long i = 0; i < objects.size(); ++i) {
        if (objects[i]->isSelected()) {
            chosen.push_back(objects[i]->getGeometry());
            group = objects[i]->getGroup();
        }
    }
    return chosen;
}

void GestureHandler::resetSelected()
{
    for (unsigned long i = 0; i < objects.size(); ++i)
        objects[i]->reset();
}

void GestureHandler::selectAllObjects(int x, int y)
{
    if (!sdk) {
        logError("%s", kNoSDK);
        return;
    }
    for (unsigned long i = 0; i < objects.size(); ++i)
        objects[i]->setSelected(sdk, x, y);
}

void GestureHandler::selectAllObjectsInGroup(int group, int x, int y)
{
    if (!sdk) {
        logError("%s", kNoSDK);
        return;
    }
    for (unsigned long i = 0; i < objects.size(); ++i)
        if (objects[i]->getGroup() == group)
            objects[i]->setSelected(sdk, x, y);
}

// Without a callback the events are dropped, but the callers still advance the state.
void GestureHandler::send(EGESTURE_STATE sent, const stlcompat::Vector<IGeometry*>& geometries, int group)
{
    if (callback)
        callback->onGestureEvent(sent, geometries, group);
}

void GestureHandler::touchesBegan(int x, int y)
{
    if (!sdk) {
        logError("%s", kNoSDK);
        return;
    }
    IGeometry* touched = sdk->getGeometryFromViewportCoordinates(x, y, true);
    if (callback && touched)
        callback->onGeometryPicked(ETOUCH_BEGAN, touched);

    // Without single control every object is selected wherever the touch lands, and the drag bit
    // and lastTouchedIndex stay as they are.
    if (!singleControl) {
        selectAllObjects(x, y);
        return;
    }
    int hit = -1;
    for (unsigned long i = 0; i < objects.size(); ++i) {
        if (objects[i]->select(touched, sdk, x, y)) {
            hit = static_cast<int>(i);
            break;
        }
    }
    if (hit >= 0) {
        if (dragConfigured)
            gestures |= GESTURE_DRAG;
        // Selects the whole group of the hit object, each member with its own touch offset, so
        // that they move together and keep their distances.
        selectAllObjectsInGroup(objects[static_cast<unsigned long>(hit)]->getGroup(), x, y);
        lastTouchedIndex = hit;
    } else if (lastTouchedIndex != -1) {
        // Beside the objects: the last group stays selected for pinch and
        // rotate, but no longer drags.
        if (dragConfigured)
            gestures &= ~GESTURE_DRAG;
        // Objects may have been removed since the last hit, so the index is checked against the
        // current size.
        if (lastTouchedIndex < static_cast<int>(objects.size()))
            selectAllObjectsInGroup(objects[static_cast<unsigned long>(lastTouchedIndex)]->getGroup(), x, y);
    }
}

void GestureHandler::touchesMoved(int x, int y)
{
    if (!sdk) {
        logError("%s", kNoSDK);
        return;
    }
    int group = -1;
    const stlcompat::Vector<IGeometry*> chosen = collectSelected(group);
    if (chosen.size() == 0)
        return;
    // A running pinch or rotation is closed with its own ended event before the drag starts. From
    // EGS_NONE, the first move sends EGS_DRAG_STARTED and then, further down, EGS_DRAGGING within
    // the same call.
    switch (state) {
    case EGS_PINCHING:
        send(EGS_PINCH_ENDED, chosen, group);
        state = EGS_DRAG_STARTED;
        send(state, chosen, group);
        break;
    case EGS_NONE:
        state = EGS_DRAG_STARTED;
        send(state, chosen, group);
        break;
    case EGS_ROTATING:
        send(EGS_ROTATE_ENDED, chosen, group);
        state = EGS_DRAG_STARTED;
        send(state, chosen, group);
        break;
    default:
        break;
    }
    // Runs over all objects; the unselected ones ignore the call.
    for (unsigned long i = 0; i < objects.size(); ++i)
        objects[i]->setTranslationFromScreen(sdk, x, y);
    if (state == EGS_DRAG_STARTED || state == EGS_DRAGGING) {
        state = EGS_DRAGGING;
        send(state, chosen, group);
    }
}

void GestureHandler::touchesEnded(int x, int y)
{
    // Only the pick report needs the SDK. Without it the gesture is still ended below, so the
    // callback gets its ended event.
    if (sdk) {
        IGeometry* touched = sdk->getGeometryFromViewportCoordinates(x, y, true);
        if (touched && callback && (x != 0 || y != 0))
            callback->onGeometryPicked(ETOUCH_ENDED, touched);
    }
    int group = -1;
    // Must come before resetSelected, since the ended event carries the geometries and group that
    // were selected.
    const stlcompat::Vector<IGeometry*> chosen = collectSelected(group);
    resetSelected();
    if (chosen.size() == 0)
        return;
    switch (state) {
    case EGS_DRAG_STARTED:
    case EGS_DRAGGING:
        state = EGS_DRAG_ENDED;
        send(state, chosen, group);
        break;
    case EGS_PINCH_STARTED:
    case EGS_PINCHING:
        state = EGS_PINCH_ENDED;
        send(state, chosen, group);
        break;
    case EGS_ROTATE_STARTED:
    case EGS_ROTATING:
        state = EGS_ROTATE_ENDED;
        send(state, chosen, group);
        break;
    default:
        break;
    }
    // The ended value is held only while the event is sent; back at EGS_NONE, the next gesture
    // begins with a started event again.
    state = EGS_NONE;
}

// Shared by pinch and rotate: value is a scale factor for the first and an angle for the second.
// Needs a selection made by an earlier touch, otherwise nothing happens.
void GestureHandler::twoFingerGesture(EGESTURE_STATE started, EGESTURE_STATE running, float value, bool pinch)
{
    int group = -1;
    const stlcompat::Vector<IGeometry*> chosen = collectSelected(group);
    if (chosen.size() == 0)
        return;
    // A pinch during a drag sends EGS_DRAG_ENDED, EGS_PINCH_STARTED and EGS_PINCHING in one call;
    // later pinch calls send only EGS_PINCHING.
    if (state == EGS_DRAG_STARTED || state == EGS_DRAGGING) {
        state = started;
        send(EGS_DRAG_ENDED, chosen, group);
        send(state, chosen, group);
    } else if (state == EGS_NONE) {
        state = started;
        send(state, chosen, group);
    }
    for (unsigned long i = 0; i < objects.size(); ++i) {
        if (pinch)
            objects[i]->setScale(value);
        else
            objects[i]->setRotation(value, rotationAxis);
    }
    // When pinch and rotate overlap, the state belongs to the one that came first. A rotation
    // during a pinch still turns the geometries, but sends no event.
    if (state == started || state == running) {
        state = running;
        send(state, chosen, group);
    }
}

void GestureHandler::handlePinchGesture(float scale)
{
    twoFingerGesture(EGS_PINCH_STARTED, EGS_PINCHING, scale, true);
}

void GestureHandler::handleRotateGesture(float angle)
{
    twoFingerGesture(EGS_ROTATE_STARTED, EGS_ROTATING, angle, false);
}

}  // namespace trelvo
