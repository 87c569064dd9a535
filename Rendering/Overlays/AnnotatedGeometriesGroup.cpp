// The annotated-geometries group: records, focus states, per-frame update
// and the drawing of annotations with their connecting lines.
#include "Rendering/Overlays/AnnotatedGeometriesGroup.h"

#include <trelvo/IGeometry.h>
#include <trelvo/ITrelvoSDK.h>

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Geometries/Geometry.h"
#include "TrelvoSDK/ITrelvoSDKPrivate.h"

#include "Common/System/Logging.h"
#include "Common/System/ScreenDPI.h"
#include "Common/System/Timer.h"
#include "Common/Math/ValueRange.h"

#include "engine/scene/shapes/IBillboardSceneNode.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/nodes/SViewFrustum.h"

#include <algorithm>
#include <cmath>

namespace trelvo {

namespace {

// The line list and the point list share this name, so create, clear and add calls must all use
// it.
const char* const kListName = "annots";

int clampColour(int value)
{
    static const math::ValueRange<int> range(0, 255);
    return range.applied(value);
}

}  // namespace

// The facade's operations, with the attached renderer for projection and
// the debug lists. Without a facade the renderer answers what it can.
class AnnotatedGeometriesGroup::SDKHost : public IAnnotationHost {
public:
    // Both pointers are borrowed: the class has no destructor that frees them, and either may be
    // null, which is why the operations test them before use.
    SDKHost(ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate) : sdk(sdk), sdkPrivate(sdkPrivate) {}

    EngineRenderer* renderer = nullptr;

    Vector2di getRenderSize() override
    {
        // The facade's answer wins over the renderer's. With neither, the size is 1 x 1 rather
        // than 0 x 0, so placeAnnotation can still divide by width and height.
        if (sdk)
            return sdk->getRenderSize();
        return renderer ? renderer->getRenderSize() : Vector2di(1, 1);
    }
    bool isStereoRenderingEnabled() override { return sdk && sdk->isStereoRenderingEnabled(); }
    void getCameraParameters(int cameraType, Vector2di* resolution, Vector2d* focalLength) override
    {
        *resolution = Vector2di(0, 0);
        *focalLength = Vector2d(0, 0);
        // The outputs were zeroed above, so without a facade the caller reads zeros instead of
        // uninitialised values.
        if (sdk)
            sdk->getCameraParameters(resolution, focalLength, nullptr, nullptr, cameraType);
    }
    Vector2d getViewportCoordinatesFrom3DPosition(int id, const Vector3d& point, bool relativeToScreen) override
    {
        if (sdk)
            return sdk->getViewportCoordinatesFrom3DPosition(id, point, relativeToScreen);
        return renderer ? renderer->getViewportCoordinatesFrom3DPosition(id, point, relativeToScreen)
                        : Vector2d(0, 0);
    }
    LLACoordinate getLocation() override
    {
        return sdkPrivate ? sdkPrivate->getLastSensorValues().location : LLACoordinate();
    }
    float getScreenDPI() override { return common::getScreenDPI(); }
    Vector4d projectPointInCOS(int id, const Vector3d& point) override
    {
        // Without a renderer this yields w = 0, which updateAnnotationData replaces by 1 before it
        // divides.
        return renderer ? renderer->projectPointInCOS(id, point) : Vector4d(0, 0, 0, 0);
    }
    void createLineList(const char* name, int id, float width, bool depthTest, bool depthWrite) override
    {
        if (renderer)
            renderer->createLineList(name, id, width, depthTest, depthWrite);
    }
    void createPointList(const char* name, int id, bool depthTest, bool depthWrite) override
    {
        if (renderer)
            renderer->createPointList(name, id, depthTest, depthWrite);
    }
    void clearLineList(const char* name) override
    {
        if (renderer)
            renderer->clearLineList(name);
    }
    void clearPointList(const char* name) override
    {
        if (renderer)
            renderer->clearPointList(name);
    }
    void addLineToList(const char* name, const VisualizationLines::Line& line) override
    {
        // The renderer takes whole vectors, so the single line is wrapped in a vector of one
        // element.
        if (renderer)
            renderer->addLinesToList(name, std::vector<VisualizationLines::Line>(1, line));
    }
    void addPointToList(const char* name, const VisualizationLines::Point& point) override
    {
        if (renderer)
            renderer->addPointsToList(name, std::vector<VisualizationLines::Point>(1, point));
    }
    common::IMonotonicTimer* createTimer() override { return common::createMonotonicTimer(); }

private:
    ITrelvoSDK* sdk;
    ITrelvoSDKPrivate* sdkPrivate;
};

AnnotatedGeometriesGroup::AnnotatedGeometriesGroup(ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate)
{
    // The pointer is kept twice: host owns the object and frees it, while sdkHost is a plain alias
    // of the concrete type, needed because attaching a renderer is not part of IAnnotationHost.
    sdkHost = new SDKHost(sdk, sdkPrivate);
    host.reset(sdkHost);
}

// Takes ownership of ownHost. sdkHost stays null, which is how attachRenderer recognises a group
// that is not bound to the facade.
AnnotatedGeometriesGroup::AnnotatedGeometriesGroup(IAnnotationHost* ownHost) : host(ownHost) {}

AnnotatedGeometriesGroup::~AnnotatedGeometriesGroup()
{
    // Each pass looks up the front record's own geometry and so erases exactly one record, which
    // lets the loop end. The geometries themselves are not deleted; the group only refers to them.
    while (!annotations.empty())
        removeGeometry(annotations.front()->geometry, true);
    rows.clear();
    timer.reset();
}

void AnnotatedGeometriesGroup::attachRenderer(EngineRenderer* renderer)
{
    if (sdkHost)
        sdkHost->renderer = renderer;
}

// Linear search by pointer identity. Records are allocated singly, so the result survives growth
// of the vector but dangles once removeGeometry erases that record. A null argument finds nothing,
// because addGeometry refuses null.
AnnotatedGeometriesGroup::Annotation* AnnotatedGeometriesGroup::findAnnotation(IGeometry* geometry) const
{
    for (const std::unique_ptr<Annotation>& a : annotations)
        if (a->geometry == geometry)
            return a.get();
    return nullptr;
}

bool AnnotatedGeometriesGroup::addGeometry(IGeometry* geometry, void* userData)
{
    if (!geometry) {
        logError("Cannot add NULL geometry to group");
        return false;
    }
    // Uniqueness is an invariant: findAnnotation and removeGeometry stop at the first match, so a
    // second record for the same geometry would be out of their reach.
    if (findAnnotation(geometry)) {
        logError("Cannot add duplicate geometry to group");
        return false;
    }
    std::unique_ptr<Annotation> record(new Annotation());
    record->geometry = geometry;
    record->userData = userData;
    // The default colour is copied at this moment. A later setDefaultConnectingLineColor leaves
    // this record as it is.
    std::copy(defaultLineColor, defaultLineColor + 4, record->lineColor);
    annotations.push_back(std::move(record));
    return true;
}

IGeometry* AnnotatedGeometriesGroup::getAnnotationForGeometry(IGeometry* geometry)
{
    // Null has two meanings for the caller: the geometry is not in the group, which is logged, or
    // its annotation has not been loaded yet, which is not.
    Annotation* record = findAnnotation(geometry);
    if (!record) {
        logError("AnnotatedGeometriesGroup::getAnnotationForGeometry: Geometry %p not found in group",
                 static_cast<void*>(geometry));
        return nullptr;
    }
    return record->annotation;
}

void AnnotatedGeometriesGroup::registerCallback(IAnnotatedGeometriesGroupCallback* newCallback)
{
    // Borrowed, not owned, so it must outlive its registration. Null is accepted: update then
    // reports nothing and loadAnnotation logs an error.
    callback = newCallback;
}

void AnnotatedGeometriesGroup::removeGeometry(IGeometry* geometry)
{
    removeGeometry(geometry, false);
}

void AnnotatedGeometriesGroup::removeGeometry(IGeometry* geometry, bool silent)
{
    for (size_t i = 0; i < annotations.size(); ++i) {
        Annotation* record = annotations[i].get();
        if (record->geometry != geometry)
            continue;
        // The rows hold bare pointers to records, so the record has to leave its row before the
        // erase below destroys it. The search stops at the first hit because a record sits in one
        // row at most.
        for (Row& row : rows) {
            Row::iterator it = std::find(row.begin(), row.end(), record);
            if (it != row.end()) {
                row.erase(it);
                break;
            }
        }
        annotations.erase(annotations.begin() + static_cast<long>(i));
        // Returning at once matters: record is dangling now and the indices after i have shifted.
        return;
    }
    if (!silent)
        logError("AnnotatedGeometriesGroup::removeGeometry: Geometry %p not found in group",
                 static_cast<void*>(geometry));
}

void AnnotatedGeometriesGroup::onGeometryUnloaded(IGeometry* geometry)
{
    // Records without an annotation hold null there, so a null argument would match them in the
    // loop below and pull them out of their rows.
    if (!geometry)
        return;
    // The geometry can be a registered one, an annotation of others, or neither, so its own record
    // goes first, silently, and the remaining records are then searched for it as an annotation.
    removeGeometry(geometry, true);
    for (const std::unique_ptr<Annotation>& a : annotations) {
        if (a->annotation != geometry)
            continue;
        leaveRow(a.get());
        // A null annotation makes loadAnnotation ask the callback again even without a trigger.
        // The size is cleared with it, since it described the geometry that is going away.
        a->annotation = nullptr;
        a->width = 0;
        a->height = 0;
    }
    // Only the pointer is dropped here. setSelectedGeometry is bypassed, so no focus change is
    // queued.
    if (selected == geometry)
        selected = nullptr;
}

void AnnotatedGeometriesGroup::leaveRow(Annotation* record)
{
    for (Row& row : rows) {
        Row::iterator it = std::find(row.begin(), row.end(), record);
        if (it != row.end()) {
            row.erase(it);
            break;
        }
    }
    // setSelectedGeometry reads this flag to decide whether a deselected record becomes focused or
    // unfocused, so it has to follow the row membership.
    record->inLayout = false;
}

void AnnotatedGeometriesGroup::setBottomPadding(int padding)
{
    bottomPadding = padding;
}

void AnnotatedGeometriesGroup::setConnectingLineColorForGeometry(IGeometry* geometry, int red, int green, int blue,
                                                                 int alpha)
{
    Annotation* record = findAnnotation(geometry);
    if (!record) {
        logError("AnnotatedGeometriesGroup::setConnectingLineColorForGeometry: Geometry %p not found in group",
                 static_cast<void*>(geometry));
        return;
    }
    const int colour[4] = {red, green, blue, alpha};
    // An alpha that ends up as 0 switches the connection off: draw then adds neither the line nor
    // its end point.
    for (int i = 0; i < 4; ++i)
        record->lineColor[i] = clampColour(colour[i]);
}

void AnnotatedGeometriesGroup::setDefaultConnectingLineColor(int red, int green, int blue, int alpha)
{
    // Affects only records added from now on; existing ones keep the colour they copied in
    // addGeometry.
    const int colour[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i)
        defaultLineColor[i] = clampColour(colour[i]);
}

void AnnotatedGeometriesGroup::getDefaultConnectingLineColor(int out[4]) const
{
    std::copy(defaultLineColor, defaultLineColor + 4, out);
}

void AnnotatedGeometriesGroup::setMaximumNumberOfAnnotatedGeometries(int maximum)
{
    // Only a real change marks the group dirty, so an application may set the same limit every
    // frame at no cost.
    if (maximum != maxAnnotatedGeometries)
        dirty = true;
    maxAnnotatedGeometries = maximum;
}

void AnnotatedGeometriesGroup::setMaximumNumberOfAnnotationRows(int maximum)
{
    if (maximum != maxAnnotationRows)
        dirty = true;
    maxAnnotationRows = maximum;
}

void AnnotatedGeometriesGroup::setSelectedGeometry(IGeometry* geometry)
{
    if (geometry == selected)
        return;
    Annotation* next = geometry ? findAnnotation(geometry) : nullptr;
    // Looked up afresh rather than stored, so a selection whose record has since been removed
    // gives null here and is not touched.
    Annotation* previous = selected ? findAnnotation(selected) : nullptr;
    if (geometry && !next)
        logError("AnnotatedGeometriesGroup::setSelectedGeometry: Geometry %p not found", static_cast<void*>(geometry));
    if (next == previous)
        return;
    // States are only prepared here; the next update delivers them. Example: A is selected and in
    // the layout, B is unfocused, and B gets selected. A goes from EGFS_SELECTED to EGFS_FOCUSED,
    // B from EGFS_UNFOCUSED to EGFS_SELECTED, and both are flagged.
    if (callback) {
        if (previous) {
            previous->oldState = EGFS_SELECTED;
            previous->newState = previous->inLayout ? EGFS_FOCUSED : EGFS_UNFOCUSED;
            previous->focusChanged = true;
        }
        if (next) {
            next->oldState = next->newState;
            next->newState = EGFS_SELECTED;
            next->focusChanged = true;
        }
    }
    selected = geometry;
}

void AnnotatedGeometriesGroup::triggerAnnotationUpdate(IGeometry* geometry)
{
    Annotation* record = findAnnotation(geometry);
    if (!record) {
        logError("AnnotatedGeometriesGroup::triggerAnnotationUpdate: Geometry %p not found in group",
                 static_cast<void*>(geometry));
        return;
    }
    // Only a request: loadAnnotation consumes the flag and then calls the callback although an
    // annotation is already present.
    record->updateTriggered = true;
}

void AnnotatedGeometriesGroup::initialise()
{
    // The timer doubles as the mark that initialisation has been done: update calls this method
    // for as long as the timer is null.
    timer.reset(host->createTimer());
    if (timer)
        timer->start();
    host->createLineList(kListName, -1, 2.0f, true, true);
    host->createPointList(kListName, -1, true, true);
}

// The order of steps matters: measures first, then the focus changes queued by
// setSelectedGeometry, then a fresh state baseline, then the layout, and last the changes the
// layout itself made.
void AnnotatedGeometriesGroup::update()
{
    if (!timer)
        initialise();
    if (annotations.empty())
        return;
    renderSize = host->getRenderSize();
    dpi = host->getScreenDPI();
    // Spacing is 0.2 cm in pixels and the margin 2 % of the width, both cut to whole pixels. At 96
    // DPI the spacing is 7.56, so 7; at a width of 1920 the margin is 38.4, so 38.
    spacing = static_cast<int>(dpi * 0.2f / 2.54f);
    margin = static_cast<int>(static_cast<float>(renderSize.x) * 0.02f);

    for (const std::unique_ptr<Annotation>& a : annotations) {
        if (a->focusChanged) {
            a->focusChanged = false;
            if (a->newState != a->oldState) {
                if (callback)
                    callback->onFocusStateChanged(a->geometry, a->userData, a->oldState, a->newState);
            } else {
                logWarning("onFocusStateChanged triggered, but state did not change");
            }
        }
    }
    for (const std::unique_ptr<Annotation>& a : annotations) {
        // The selection changes have been reported above. Making the states equal here means that
        // a difference after layout comes from this frame's layout, so nothing is reported twice.
        a->oldState = a->newState;
        a->previousRow = -1;
        a->preferredX = INT_MIN;
    }

    layout(host->getLocation());

    if (callback) {
        // A callback may not add or remove records; walk a snapshot anyway.
        std::vector<Annotation*> list;
        // The snapshot holds bare pointers, so no record may be destroyed while the loop below
        // runs.
        for (const std::unique_ptr<Annotation>& a : annotations)
            list.push_back(a.get());
        for (Annotation* a : list)
            if (a->newState != a->oldState)
                callback->onFocusStateChanged(a->geometry, a->userData, a->oldState, a->newState);
    }
    // A record that is not shown goes back to its initial appear time of -1, so no time from an
    // earlier appearance lingers.
    for (const std::unique_ptr<Annotation>& a : annotations)
        if (!a->shown)
            a->appearTime = -1.0f;
    // Stored only after the layout, which therefore still sees the size of the previous update
    // beside the new one.
    previousRenderSize = renderSize;
}

void AnnotatedGeometriesGroup::updateAnnotationData(const LLACoordinate& location, Annotation& record)
{
    IGeometry* geometry = record.geometry;
    // A geometry that is not a Geometry, or has no scene node yet, gives a null node and falls
    // back to the zero position below.
    const Geometry* g = dynamic_cast<const Geometry*>(geometry);
    const vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
    if (node) {
        // A geographic placement moves the node's transformation node, not
        // the node: both together are the geometry's place in its system.
        const vela::core::vector3df& p = node->getPosition();
        const Vector3d lla = geometry->getTranslationLLACartesian();
        // Only the node's own X is negated, not the geographic offset. Node (2, 3, 4) with offset
        // (10, 0, 0) gives (8, 3, 4).
        record.position = Vector3d(-p.X + lla.x, p.Y + lla.y, p.Z + lla.z);
    } else {
        record.position = Vector3d(0, 0, 0);
    }
    const int id = geometry->getCoordinateSystemID();
    if (!record.position.isNull()) {
        const Vector4d p = host->projectPointInCOS(id, record.position);
        // Perspective division, with w = 0 replaced by 1 to avoid dividing by zero. For example
        // (2, 1, 4) with w = 2 becomes (1, 0.5, 2). draw later uses the resulting z as the depth
        // of the connecting line.
        const float w = p.w != 0.0f ? p.w : 1.0f;
        record.clip = Vector3d(p.x / w, p.y / w, p.z / w);
    } else {
        record.clip = Vector3d(0, 0, -0.001f);
    }
    record.distance = static_cast<float>(location.distanceTo(geometry->getTranslationLLA()));
    record.viewport =
        host->getViewportCoordinatesFrom3DPosition(id, record.position, geometry->isRelativeToScreen());
    // Called on every pass with a callback set, whether or not the distance has changed. It comes
    // last so that distance and viewport are already those of this pass.
    if (callback)
        callback->onGeometryDistanceUpdated(geometry, record.userData, record.distance, location, record.viewport);
}

void AnnotatedGeometriesGroup::readAnnotationSize(Annotation& record)
{
    // Zero is the answer for anything that is not a billboard, so a size from an earlier
    // annotation cannot remain. The node type is checked before the static_cast, which would not
    // check it itself.
    record.width = 0;
    record.height = 0;
    const Geometry* g = dynamic_cast<const Geometry*>(record.annotation);
    vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
    if (node && node->getType() == vela::scene::ESNT_BILLBOARD) {
        const vela::core::dimension2d<vela::f32>& size =
            static_cast<vela::scene::IBillboardSceneNode*>(node)->getSize();
        record.width = static_cast<int>(size.Width);
        record.height = static_cast<int>(size.Height);
    }
}

void AnnotatedGeometriesGroup::loadAnnotation(Annotation& record)
{
    if (!callback) {
        logError("AnnotatedGeometriesGroup: No callback specified");
        return;
    }
    // The callback is asked only when there is no annotation yet or an update was triggered. If it
    // returns null, the next call asks again.
    if (record.annotation && !record.updateTriggered)
        return;
    // Cleared before the callback runs, so a trigger raised during the call is kept for the next
    // load.
    record.updateTriggered = false;
    record.annotation = callback->loadUpdatedAnnotation(record.geometry, record.userData, record.annotation);
    if (record.annotation)
        readAnnotationSize(record);
}

void AnnotatedGeometriesGroup::draw(const vela::core::CMatrix4& projection, float nearClip, bool stereo)
{
    // Both lists are refilled from nothing for each view; otherwise the lines of the previous view
    // or frame would stay.
    host->clearLineList(kListName);
    host->clearPointList(kListName);
    const int H = renderSize.y;
    // Pixel measures for the rows: a is the row height, b the gap below the lowest row, c the gap
    // between rows. With a maximum height of 100 at 96 DPI they are 91, 4 and 3.
    const int a = static_cast<int>(static_cast<float>(maxAnnotationHeight) * 0.91f);
    const int b = static_cast<int>(std::ceil(dpi * 0.1f / 2.54f));
    const int c = static_cast<int>(std::ceil(dpi * 0.055f / 2.54f));
    for (size_t i = 0; i < rows.size(); ++i) {
        for (Annotation* record : rows[i]) {
            IGeometry* annotation = record->annotation;
            if (!annotation)
                continue;
            // Top edge of the row, with y growing downwards and row 0 the lowest. With the
            // measures above, a render height of 1080 and no padding, row 0 is at 985 and row 1 at
            // 891, one step of a + c = 94 higher.
            const int y = H - (a + c) * static_cast<int>(i) - bottomPadding - b - a;
            record->y = y;
            // The layout keeps the left and top edges, while placeAnnotation wants the centre,
            // hence the half sizes.
            placeAnnotation(annotation, record->x + record->width / 2, y + record->height / 2, projection, nearClip);
            annotation->setVisible(true);
            if (annotation->getType() == EGEOMETRY_TYPE_IMAGE_BILLBOARD) {
                const Geometry* g = dynamic_cast<const Geometry*>(annotation);
                vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
                if (node && node->getType() == vela::scene::ESNT_BILLBOARD)
                    static_cast<vela::scene::IBillboardSceneNode*>(node)->setUpVector(
                        vela::core::vector3df(0, 1, 0));
            }
            // Raises the render order to at least 1 but keeps a higher one set by the application.
            annotation->setRenderOrder(std::max(annotation->getRenderOrder(), 1), false, false);

            Vector2d g = record->viewport;
            // In mono the viewport position from update is reused. In stereo it is computed again
            // for the view being drawn, and its x is doubled before it is compared with annotation
            // pixels.
            if (stereo) {
                g = host->getViewportCoordinatesFrom3DPosition(record->geometry->getCoordinateSystemID(),
                                                               record->position,
                                                               record->geometry->isRelativeToScreen());
                g.x *= 2.0f;
            }
            const int ca = record->x + record->width / 2;
            const int reach = static_cast<int>(0.4f * static_cast<float>(record->width));
            // The line ends below the geometry where possible, but within 40 % of the width on
            // either side of the annotation's centre. With x = 100 and width 200 the range is 120
            // to 280: a geometry at 210 keeps 210, one at 500 gets 280.
            const int lx = std::min(std::max(static_cast<int>(g.x), ca - reach), ca + reach);

            const float red = static_cast<float>(record->lineColor[0]);
            const float green = static_cast<float>(record->lineColor[1]);
            const float blue = static_cast<float>(record->lineColor[2]);
            const float alpha = static_cast<float>(record->lineColor[3]);
            if (alpha > 0.0f) {
                VisualizationLines::Line line;
                // Both ends and the point carry the geometry's projected depth, so the
                // depth-tested lists treat the whole connection as lying at the geometry's
                // distance.
                line.start = Vector3d(g.x, g.y + 1.0f, record->clip.z);
                line.end = Vector3d(static_cast<float>(lx), static_cast<float>(y + 5), record->clip.z);
                line.red = red, line.green = green, line.blue = blue, line.alpha = alpha;
                line.style = 0;
                host->addLineToList(kListName, line);
                VisualizationLines::Point point;
                // The point sits slightly below the annotation's top edge, by an amount that
                // scales with the DPI: 1.92 pixels at 96.
                point.position = Vector3d(static_cast<float>(lx), static_cast<float>(y) + dpi * 0.02f, record->clip.z);
                point.red = red, point.green = green, point.blue = blue, point.alpha = alpha;
                host->addPointToList(kListName, point);
            }
        }
    }
}

void AnnotatedGeometriesGroup::placeAnnotation(IGeometry* annotation, int cx, int cy,
                                               const vela::core::CMatrix4& projection, float nearClip)
{
    const float W = static_cast<float>(renderSize.x);
    const float H = static_cast<float>(renderSize.y);
    // Scene units per pixel at the depth the annotation is placed (just
    // beyond the near plane, in front of everything else): the extent of a
    // view slice grows linearly with its depth between the frustum's near
    // and far corners.
    const vela::scene::SViewFrustum frustum(projection);
    const vela::core::vector3df A = frustum.getFarLeftUp();
    const vela::core::vector3df B = frustum.getFarRightDown();
    const vela::core::vector3df a = frustum.getNearLeftUp();
    const vela::core::vector3df b = frustum.getNearRightDown();
    const float depth = nearClip + 0.0001f;
    const float nearDepth = std::fabs(a.Z), farDepth = std::fabs(A.Z);
    // Fraction of the way from the near to the far plane, tiny because depth is barely beyond
    // nearClip. Equal plane depths would divide by zero, so t is 0 then and the near extent is
    // used.
    const float t = farDepth != nearDepth ? (depth - nearDepth) / (farDepth - nearDepth) : 0.0f;
    const float nearWidth = std::fabs(b.X - a.X), nearHeight = std::fabs(a.Y - b.Y);
    const float sx = (nearWidth + (std::fabs(B.X - A.X) - nearWidth) * t) / W;
    const float sy = (nearHeight + (std::fabs(A.Y - B.Y) - nearHeight) * t) / H;
    annotation->setCoordinateSystemID(0);
    // Pixels count from the top left, the scene from the middle with Y upwards, so Y is subtracted
    // the other way round. At W = 1000 and sx = 0.002, cx = 750 gives 250 * 0.002 = 0.5 to the
    // right.
    annotation->setTranslation(Vector3d((static_cast<float>(cx) - W * 0.5f) * sx,
                                        (H * 0.5f - static_cast<float>(cy)) * sy, -depth),
                               false);
    // With one pixel's extent as the scale, a billboard 200 units wide covers 200 pixels, so sizes
    // from readAnnotationSize can be used as pixels throughout the layout.
    annotation->setScale(Vector3d(sx, sy, 1.0f), false);
}

IAnnotatedGeometriesGroup* createAnnotatedGeometriesGroup(ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate)
{
    // The group keeps no reference to itself, so the caller owns the returned object and has to
    // delete it.
    return new AnnotatedGeometriesGroup(sdk, sdkPrivate);
}

}  // namespace trelvo
