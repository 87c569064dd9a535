/*
 * Lets tests run the facade's content calls without a graphics device and then read what reached
 * the renderer and its objects. ContentSDK installs a ContentRenderer, whose create calls go
 * through make() to put a FakeGeometry over a TexturedNode. The doubles append text lines to one
 * shared EventLog, so the order of events across objects can be checked, and eventsStartingWith()
 * picks out the lines of interest. Switches such as failModel or textureResult are read at the
 * time of the call, so set them before the facade call they should affect. The renderer owns its
 * geometries, its radar and its archive list.
 */
#ifndef TRELVO_TESTS_FACADECONTENTSUPPORT_H
#define TRELVO_TESTS_FACADECONTENTSUPPORT_H

// Doubles for the facade's content operations: geometries over a scene node
// with a textured material, a renderer of kind 3 that records the content
// calls and keeps a geometry list, a radar and an annotated-geometries group.

#include "FacadeTestSupport.h"

#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/IRadar.h>

#include "TrelvoSDK/RendererArchives.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Renderer/RendererContentHooks.h"

#include "engine/io/CFileList.h"
#include "engine/io/path.h"
#include "engine/scene/nodes/CAnimatedMeshSceneNode.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/ITexture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace facadetest {

// A null from asUTF8() becomes an empty string, because building a std::string from a null pointer
// is undefined.
inline std::string utf8(const Path& path)
{
    return path.asUTF8() ? path.asUTF8() : "";
}

// A texture of a given size and nothing else.
class SizedTexture : public vela::video::ITexture {
public:
    SizedTexture(unsigned int width, unsigned int height) : ITexture("sized"), size(width, height) {}
    // There is no pixel memory behind the texture, so locking it yields null and code under test
    // can use its size but not its contents.
    void* lock(bool, vela::u32) override { return nullptr; }
    void unlock() override {}
    const vela::core::dimension2d<vela::u32>& getImageSize() const override { return size; }
    const vela::core::dimension2d<vela::u32>& getSize() const override { return size; }
    vela::video::E_DRIVER_TYPE getDriverType() const override { return vela::video::EDT_NULL; }
    vela::video::ECOLOR_FORMAT getColorFormat() const override { return vela::video::ECF_RGB8; }
    vela::u32 getPitch() const override { return size.Width * 4; }
    void rebuildMipMaps(const void*) override {}

    // Answers both getImageSize() and getSize(), so the picture's original size and the size in
    // use are equal here.
    vela::core::dimension2d<vela::u32> size;
};

// A node with one material whose first texture has the given size (none for 0 x 0).
class TexturedNode : public vela::scene::ISceneNode {
public:
    // Made without a parent and without a scene manager, so no scene graph keeps the node alive;
    // it lives by the references its users hold. If either side is 0 the material stays without a
    // texture.
    TexturedNode(unsigned int width, unsigned int height) : ISceneNode(nullptr, nullptr, 667)
    {
        if (width > 0 && height > 0) {
            // The reference that comes with new stays with this node and is given back in the
            // destructor.
            texture = new SizedTexture(width, height);
            material.setTexture(0, texture);
        }
    }
    ~TexturedNode() override
    {
        // The material lets go first, so that it does not point at a texture the drop below may
        // have deleted.
        material.setTexture(0, nullptr);
        if (texture)
            texture->drop();
    }
    void render() override {}
    const vela::core::aabbox3df& getBoundingBox() const override { return box; }
    vela::u32 getMaterialCount() const override { return 1; }
    // The index is ignored: whichever is asked for, the answer is the single material that
    // getMaterialCount() announces.
    vela::video::SMaterial& getMaterial(vela::u32) override { return material; }

    vela::core::aabbox3df box{-1, -1, -1, 1, 1, 1};
    vela::video::SMaterial material;
    SizedTexture* texture = nullptr;
};

// A geometry of a chosen type over a TexturedNode, logging what the facade
// does to it.
class FakeGeometry : public Geometry, public IPlaneGeometrySize, public IBillboardGeometrySize {
public:
    // Takes over the caller's reference to n, so pass a node fresh from new, as make() does, and
    // do not drop it afterwards. A null node is accepted. In the initialisers the names in
    // brackets are the parameters, not the members of the same name.
    FakeGeometry(std::shared_ptr<EventLog> log, std::string label, EGEOMETRY_TYPE type, vela::scene::ISceneNode* n)
        : Geometry(nullptr, n), log(log), label(std::move(label)), type(type)
    {
        if (n)
            n->drop();  // the geometry holds its own reference
    }
    // Written whoever deletes the geometry, so a test can tell a deletion from a mere release call
    // and see where it falls among the other events. The geometry shares ownership of the log,
    // which therefore still exists at this point.
    ~FakeGeometry() override { log->add("deleted " + label); }

    EGEOMETRY_TYPE getType() const override { return type; }
    bool ownsSceneNode(const vela::scene::ISceneNode* candidate) const override
    {
        // The check for null keeps a geometry made without a node from claiming a null candidate
        // as its own.
        return candidate && candidate == node;
    }
    void setPlaneSize(const Vector2d& size, bool multiply) override
    {
        // The log shows whole numbers, cut off and not rounded: a plane labelled "plane" given
        // 400.9 x 200 with multiply writes "plane plane size 400x200 multiply". The exact value is
        // kept in planeSize.
        log->add(label + " plane size " + std::to_string(static_cast<int>(size.x)) + "x" +
                 std::to_string(static_cast<int>(size.y)) + (multiply ? " multiply" : ""));
        planeSize = size;
    }
    void setScaleFactor2D(const Vector2d& size, bool multiply) override
    {
        // Cut to whole numbers like the plane size; compare billboardSize where fractions matter.
        log->add(label + " billboard size " + std::to_string(static_cast<int>(size.x)) + "x" +
                 std::to_string(static_cast<int>(size.y)) + (multiply ? " multiply" : ""));
        billboardSize = size;
    }
    bool setMovieTexture(const Path& path, bool transparent) override
    {
        // The call is logged even when movieResult makes it fail, so a test can check that the
        // facade tried.
        log->add(label + " movie " + utf8(path) + (transparent ? " transparent" : ""));
        return movieResult;
    }
    void pauseMovieTexture() override { log->add(label + " movie paused"); }
    bool loadCustomAnimations(const Path& file) override
    {
        log->add(label + " custom animations " + utf8(file));
        return true;
    }
    Vector3d get3DPositionFromViewportCoordinates(const Vector2d& viewport) override
    {
        // A plane at z = 0 seen straight on, one unit per pixel.
        return Vector3d(viewport.x, viewport.y, 0);
    }
    void updateTranslationLLA(const LLACoordinate& reference, bool valid, int nearLimit, int farLimit) override
    {
        // Of the reference only the latitude is written, cut to whole degrees: 48.7 appears as 48.
        // Two references that differ elsewhere leave the same line.
        log->add(label + " location " + std::to_string(static_cast<int>(reference.latitude)) + " " +
                 (valid ? "valid" : "invalid") + " " + std::to_string(nearLimit) + " " + std::to_string(farLimit));
    }
    // Sets the inherited flag directly, without giving the geometry a location.
    void setLocationAnchored(bool anchored) { hasLLA = anchored; }
    void setPlayingAnimation(const std::string& modelName, const std::string& customName)
    {
        // Both names are written together, so passing one name and an empty string leaves just
        // that one set. No animation is started.
        Extras& e = extrasForWriting();
        e.modelAnimationName = modelName;
        e.customAnimationName = customName;
    }
    // These three accessors open up inherited callback pointers, so a test can check what the
    // facade attached or call it to play the part of an ending animation or movie.
    vela::scene::IAnimationEndCallBack* animationEnd() const { return animationEndCallback; }
    ICustomAnimationCallback* customAnimation() const { return customAnimationCallback; }
    IMovieTextureCallback* movieEnd() const { return movieTextureCallback; }

    std::shared_ptr<EventLog> log;
    std::string label;
    EGEOMETRY_TYPE type;
    // make() overwrites this with the renderer's movieResult; change it on the geometry to affect
    // that one alone.
    bool movieResult = true;
    Vector2d planeSize;
    Vector2d billboardSize;
};

// Records add/remove/update; every other operation answers neutrally.
class FakeRadar : public IRadar, public IRadarFrameUpdate {
public:
    explicit FakeRadar(std::shared_ptr<EventLog> log) : log(log) {}
    // Adding succeeds and leaves no line in the log.
    bool add(IGeometry*) override { return true; }
    bool remove(IGeometry* geometry) override
    {
        // The geometry must be null or a FakeGeometry, since its label is read through the cast.
        // Null is logged as "radar remove null".
        log->add("radar remove " + std::string(geometry ? dynamic_cast<FakeGeometry*>(geometry)->label : "null"));
        return true;
    }
    void update(int screenRotation, const SensorValues* values) override
    {
        // Tells whether sensor values were passed, not what they were: rotation 1 without values
        // gives "radar update 1 none".
        log->add("radar update " + std::to_string(screenRotation) + (values ? " values" : " none"));
    }
    void removeAll() override {}
    bool setBackgroundTexture(const stlcompat::String&, const ImageStruct&, bool) override { return false; }
    bool setBackgroundTexture(const Path&) override { return false; }
    bool setBackgroundTexture(const stlcompat::String&) override { return false; }
    bool setObjectsDefaultTexture(const stlcompat::String&, const ImageStruct&, bool) override { return false; }
    bool setObjectsDefaultTexture(const Path&) override { return false; }
    bool setObjectsDefaultTexture(const stlcompat::String&) override { return false; }
    bool setObjectTexture(IGeometry*, const stlcompat::String&, const ImageStruct&, bool) override { return false; }
    bool setObjectTexture(IGeometry*, const Path&) override { return false; }
    bool setObjectTexture(IGeometry*, const stlcompat::String&) override { return false; }
    void setObjectsSize(float) override {}
    float getObjectsSize() const override { return 8; }
    Vector3d getObjectsScale() const override { return Vector3d(1, 1, 1); }
    void setObjectsScale(float) override {}
    void setObjectsScale(const Vector3d&) override {}
    Vector3d getObjectScale(IGeometry*) const override { return Vector3d(-1, -1, -1); }
    void setObjectScale(IGeometry*, float) override {}
    void setObjectScale(IGeometry*, const Vector3d&) override {}
    float getSize() const override { return 100; }
    void setSize(float) override {}
    void setBorder(float) override {}
    float getBorder() const override { return 8; }
    void setRelativeToScreen(int, int) override {}
    int getRelativeToScreen() const override { return 0; }
    void setTranslation(const Vector3d&, bool) override {}
    Vector3d getTranslation() const override { return Vector3d(); }
    void setScale(float) override {}
    void setScale(const Vector3d&) override {}
    Vector3d getScale() const override { return Vector3d(1, 1, 1); }
    bool isVisible() const override { return true; }
    void setVisible(bool) override {}
    void setTransparency(float) override {}
    float getTransparency() const override { return 0; }
    void setPickingEnabled(bool) override {}
    bool isPickingEnabled() const override { return false; }

    std::shared_ptr<EventLog> log;
};

// Leaves a trace of removals and of its own deletion; the other calls do nothing or give a fixed
// answer. The second base offers the removal with a silent flag.
class FakeAnnotatedGroup : public IAnnotatedGeometriesGroup, public IAnnotatedGeometryRemoval {
public:
    explicit FakeAnnotatedGroup(std::shared_ptr<EventLog> log) : log(log) {}
    // Shows when the SDK disposes of the group in relation to the renderer and the geometries.
    ~FakeAnnotatedGroup() override { log->add("group deleted"); }
    bool addGeometry(IGeometry*, void*) override { return true; }
    IGeometry* getAnnotationForGeometry(IGeometry*) override { return nullptr; }
    void registerCallback(IAnnotatedGeometriesGroupCallback*) override {}
    // Forwards with silent off, so both overloads log through one place and a line without "
    // silent" may come from either.
    void removeGeometry(IGeometry* geometry) override { removeGeometry(geometry, false); }
    void removeGeometry(IGeometry* geometry, bool silent) override
    {
        // Needs a FakeGeometry that still exists, because its label is read here; unlike the
        // radar's remove(), null is not accepted.
        log->add("group remove " + dynamic_cast<FakeGeometry*>(geometry)->label + (silent ? " silent" : ""));
    }
    void setBottomPadding(int) override {}
    void setConnectingLineColorForGeometry(IGeometry*, int, int, int, int) override {}
    void setDefaultConnectingLineColor(int, int, int, int) override {}
    void setMaximumNumberOfAnnotatedGeometries(int) override {}
    void setMaximumNumberOfAnnotationRows(int) override {}
    void setSelectedGeometry(IGeometry*) override {}
    void triggerAnnotationUpdate(IGeometry*) override {}

    std::shared_ptr<EventLog> log;
};

// A renderer of a chosen kind that makes FakeGeometry objects, keeps them in
// load order and records every content call.
class ContentRenderer : public RecordingRenderer, public IRendererArchives {
public:
    explicit ContentRenderer(std::shared_ptr<EventLog> log, int type = IRenderer::RENDERER_TYPE_ENGINE)
        : RecordingRenderer(log), type(type)
    {
    }
    ~ContentRenderer() override
    {
        // Geometries still loaded are deleted here, in load order, and each writes its "deleted"
        // line. The list itself can stay as it is, since a geometry's destructor does not touch
        // it.
        for (FakeGeometry* g : geometries)
            delete g;
        // A radar set by a test belongs to the renderer from then on; deleting null is harmless
        // when there was none.
        delete radar;
        if (archiveList)
            archiveList->drop();
    }

    // Whatever kind was passed in is reported, so a test can present the same double to the facade
    // as another kind of renderer.
    int getRendererType() override { return type; }

    FakeGeometry* make(const std::string& label, EGEOMETRY_TYPE kind)
    {
        // The texture size is read now, so changing textureWidth or textureHeight affects later
        // geometries and not those already made. The node's only reference passes to the geometry.
        FakeGeometry* g = new FakeGeometry(log, label, kind, new TexturedNode(textureWidth, textureHeight));
        g->movieResult = movieResult;
        // The renderer owns the geometry; the returned pointer is good until release, unload or
        // the renderer's end.
        geometries.push_back(g);
        return g;
    }
    IGeometry* createGeometry(const Path& model, const Path& archive) override
    {
        // Logged before the failure switch is looked at, so a refused load is visible too. The
        // archive follows the bar and is blank for an empty path.
        log->add("createGeometry " + utf8(model) + " | " + utf8(archive));
        return failModel ? nullptr : make("model", EGEOMETRY_TYPE_3D);
    }
    IGeometry* createBillboard(const stlcompat::String& name, const unsigned char* pixels, int width, int height,
                               common::ECOLOR_FORMAT format, bool flag) override
    {
        log->add("createBillboard " + std::string(name.c_str()) + " " + std::to_string(width) + "x" +
                 std::to_string(height) + " format " + std::to_string(static_cast<int>(format)) +
                 (flag ? " upper-left" : ""));
        // The pixels are copied so that a test can look at them after the caller's buffer is gone.
        // Four bytes per pixel are read whatever the format says, so 4 x 4 needs 64 bytes. With
        // null pixels or no width the previous copy stays.
        if (pixels && width > 0)
            lastBillboardPixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
        // The pixels above are kept even when the creation is told to fail.
        return failBillboard ? nullptr : make("billboard", EGEOMETRY_TYPE_IMAGE_BILLBOARD);
    }
    IGeometry* createBillboard(const Path& image) override
    {
        log->add("createBillboard " + utf8(image));
        // Shares failBillboard and the label with the overload for pixels; the log lines differ,
        // as this one carries the path.
        return failBillboard ? nullptr : make("billboard", EGEOMETRY_TYPE_IMAGE_BILLBOARD);
    }
    IGeometry* createPlaneGeometry(float width, float height, bool flag) override
    {
        // The size is cut to whole units, so 0.5 x 2.5 is written as 0x2.
        log->add("createPlane " + std::to_string(static_cast<int>(width)) + "x" +
                 std::to_string(static_cast<int>(height)) + (flag ? " facing" : ""));
        return failPlane ? nullptr : make("plane", EGEOMETRY_TYPE_PLANE);
    }
    bool setTexture(IGeometry*, const Path& file) override
    {
        // The log names the file but not the geometry that receives it.
        log->add("setTexture " + utf8(file));
        return textureResult;
    }
    bool setTexture(IGeometry*, const stlcompat::String& name, const unsigned char*, int width, int height,
                    common::ECOLOR_FORMAT, bool) override
    {
        // Name and size are logged; the pixels are neither read nor kept.
        log->add("setTexture " + std::string(name.c_str()) + " " + std::to_string(width) + "x" +
                 std::to_string(height));
        return textureResult;
    }
    bool drop(IGeometry* geometry, const char* what)
    {
        // The search compares addresses and dereferences nothing, so a null, foreign or already
        // dropped pointer is simply not found: the answer is false and no line is written.
        auto it = std::find(geometries.begin(), geometries.end(), geometry);
        if (it == geometries.end())
            return false;
        // The label has to be read before the delete. A successful unload of "model" thus gives
        // "unload model" followed by "deleted model".
        log->add(std::string(what) + " " + (*it)->label);
        delete *it;
        // Deleting the object leaves the vector alone, so the iterator is still valid for the
        // erase.
        geometries.erase(it);
        return true;
    }
    // Release and unload have the same effect here and differ in the word they log, which tells a
    // test which of the two the facade chose.
    bool releaseGeometry(IGeometry* geometry) override { return drop(geometry, "release"); }
    bool unloadGeometry(IGeometry* geometry) override { return drop(geometry, "unload"); }
    stlcompat::Vector<IGeometry*> getLoadedGeometries() override
    {
        // A copy of the list in load order: a caller may unload geometries while walking through
        // it, but the pointers in it are still owned by the renderer.
        std::vector<IGeometry*> list(geometries.begin(), geometries.end());
        return stlcompat::Vector<IGeometry*>(list);
    }
    // Null unless a test has set radar, which is how a renderer without one is played.
    IRadar* getRadar() override { return radar; }
    void setAnnotatedGeometriesGroup(IAnnotatedGeometriesGroup* group) override
    {
        // The group is noted and not stored, so the renderer neither uses nor deletes it.
        log->add(group ? "renderer group set" : "renderer group cleared");
    }
    stlcompat::Vector<GeometryHit> getAllGeometriesFromViewportCoordinates(
        int x, int y, bool triangles, unsigned int maxNumberOfHits,
        const stlcompat::Vector<IGeometry*>* candidates) override
    {
        // For example "pick 10 20 boxes max 1 all". The maximum and the candidates are logged and
        // not applied, so a pick function that should respect them has to do so itself.
        log->add("pick " + std::to_string(x) + " " + std::to_string(y) + (triangles ? " triangles" : " boxes") +
                 " max " + std::to_string(maxNumberOfHits) + (candidates ? " listed" : " all"));
        std::vector<GeometryHit> list;
        // Without a pick function set by the test, the answer is an empty list.
        if (pick)
            pick(x, y, triangles, list);
        return stlcompat::Vector<GeometryHit>(list);
    }

    // The package: addArchive mounts archiveMembers under the archive's path.
    bool addArchive(const Path& archive) override
    {
        log->add("addArchive " + utf8(archive));
        // Refusing leaves an archive list from an earlier call in place.
        if (!listArchive)
            return false;
        // One list is held at a time: mounting a second archive gives up the reference to the
        // first, and findArchiveForPath() then answers with the new one.
        if (archiveList)
            archiveList->drop();
        archiveList = new vela::io::CFileList(vela::io::fromNativePath(utf8(archive).c_str()), true, false);
        for (const std::string& member : archiveMembers)
            archiveList->addItem(vela::io::fromNativePath(member.c_str()), 1, false, 0);
        return true;
    }
    // Answers with the list of the last successful addArchive() whatever path is asked for, or
    // null before that. The list stays the renderer's; the caller gets no reference of its own.
    const vela::io::IFileList* findArchiveForPath(const Path&) override { return archiveList; }
    vela::io::IFileList* listArchiveFolder(const Path& archive, const char* folder) override
    {
        log->add("listArchiveFolder " + utf8(archive) + " " + folder);
        // A new list on every call, whose reference passes to the caller, who has to drop it. It
        // is filled from archiveMembers directly and needs no addArchive() before.
        vela::io::CFileList* list = new vela::io::CFileList(vela::io::fromNativePath(folder), true, false);
        const std::string prefix = std::string(folder);
        std::string lowerPrefix = prefix;
        // Both sides are lowered for the comparison, while the item keeps the member's own
        // spelling.
        std::transform(lowerPrefix.begin(), lowerPrefix.end(), lowerPrefix.begin(), ::tolower);
        for (const std::string& member : archiveMembers) {
            std::string lower = member;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            // A plain comparison of beginnings: "Assets/" finds "assets/a.md2", but "assets"
            // without the slash would also find "assets2/a.md2". An empty folder name matches
            // every member. Items keep their full path, with the folder still in front.
            if (lower.compare(0, lowerPrefix.size(), lowerPrefix) == 0)
                list->addItem(vela::io::fromNativePath(member.c_str()), 1, false, 0);
        }
        return list;
    }
    bool removeArchive(const Path& archive) override
    {
        // Logs and agrees, but archiveList is untouched, so findArchiveForPath() goes on answering
        // with the same list.
        log->add("removeArchive " + utf8(archive));
        return true;
    }

    int type;
    // The default sides are in the ratio 2 to 1, so a mix-up of width and height shows in sizes
    // worked out from them. Setting either to 0 gives geometries without a texture.
    unsigned int textureWidth = 400;
    unsigned int textureHeight = 200;
    bool failModel = false;
    bool failBillboard = false;
    bool failPlane = false;
    bool textureResult = true;
    bool movieResult = true;
    bool listArchive = true;
    // Fill this before addArchive(), which copies the names into its list; listArchiveFolder()
    // reads it afresh at each call.
    std::vector<std::string> archiveMembers;
    // Held by one reference, which the next successful addArchive() or the destructor gives back.
    vela::io::CFileList* archiveList = nullptr;
    std::vector<FakeGeometry*> geometries;
    std::vector<unsigned char> lastBillboardPixels;
    FakeRadar* radar = nullptr;
    // Receives x, y and the triangles flag and appends its hits to the vector.
    std::function<void(int, int, bool, std::vector<GeometryHit>&)> pick;
};

// The callback with the content events besides RecordingCallback's.
class ContentCallback : public RecordingCallback {
public:
    void onAnimationEnd(IGeometry* geometry, const stlcompat::String& name) override
    {
        // The name is copied and so outlives the call. The geometry is kept as a bare pointer:
        // compare it, but do not use it once the geometry may have been unloaded.
        animationEnds.push_back(std::make_pair(geometry, std::string(name.c_str())));
    }
    void onMovieEnd(IGeometry* geometry, const Path& path) override
    {
        movieEnds.push_back(std::make_pair(geometry, utf8(path)));
    }
    std::vector<std::pair<IGeometry*, std::string>> animationEnds;
    std::vector<std::pair<IGeometry*, std::string>> movieEnds;
};

// The SDK with a content renderer installed and a fake group on request.
class ContentSDK : public TestSDK {
public:
    // Destroyed before the TestSDK base, yet the doubles share ownership and can still write to it
    // while the base shuts down. To read those last lines, a test must copy this pointer before
    // the SDK goes.
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    // Points at the renderer made last, for setting its switches; this class does not delete it.
    ContentRenderer* content = nullptr;
    bool offerGroup = true;

    ContentRenderer* installContent(int type = IRenderer::RENDERER_TYPE_ENGINE)
    {
        // A second call makes a fresh renderer with default switches that writes to the same log,
        // so events of the old and the new one stand in one sequence.
        content = new ContentRenderer(log, type);
        installRenderer(content);
        return content;
    }
    IAnnotatedGeometriesGroup* makeAnnotatedGeometriesGroup() override
    {
        // Turning offerGroup off lets a test see how the facade copes when no group can be made.
        return offerGroup ? new FakeAnnotatedGroup(log) : nullptr;
    }
    void setRunningSensorMask(int mask)
    {
        // The mask is set without starting a sensor, under the same lock for the length of the
        // write.
        std::lock_guard<common::Mutex> lock(sensorsMutex);
        runningSensors = mask;
    }
    void setCurrentValues(const std::map<int32_t, TrackingValues>& values)
    {
        std::lock_guard<common::Mutex> lock(resultQueueMutex);
        // Replaces the whole map, so a coordinate system missing from values no longer has an
        // entry.
        currentTrackingValues = values;
    }
};

// Events of the log that start with one of the prefixes, in order.
inline std::vector<std::string> eventsStartingWith(EventLog& log, std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> out;
    // Works on a snapshot, so events logged while the loop runs are not picked up.
    for (const std::string& e : log.snapshot())
        for (const char* p : prefixes)
            if (e.rfind(p, 0) == 0) {
                out.push_back(e);
                // Keeps an event from being listed twice when several prefixes fit: "createPlane
                // 4x3" appears once for "create" and "createPlane".
                break;
            }
    return out;
}

}  // namespace facadetest
}  // namespace trelvo

#endif
