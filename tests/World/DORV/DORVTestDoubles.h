#ifndef TRELVO_TESTS_WORLD_DORV_DORVTESTDOUBLES_H
#define TRELVO_TESTS_WORLD_DORV_DORVTESTDOUBLES_H

// Doubles around the DORV engine: a script host that records the texts the
// page would run, the POI manager and data source as one small object store,
// and an SDK that records the settings scene calls make.

#include "World/Cache/CachingManager.h"
#include "World/Client/TrelvoWorldRequest.h"
#include "World/Content/TrelvoWorldPOI.h"
#include "World/DORV/DORVEngine.h"
#include "World/DORV/IDORVEngineServices.h"

#include "tests/TrelvoSDK/FacadeTestSupport.h"

#include <trelvo/GestureHandler.h>
#include <trelvo/IGeometry.h>
#include <trelvo/ITrelvoWorldPOIManagerDelegate.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace trelvo {
namespace dorvtest {

// The prefix lets a test tell a local file from an address: a path /a/b.png gives "path:/a/b.png".
// The null check matters because building a std::string from a null pointer is undefined.
inline std::string text(const PathOrURL& v)
{
    if (v.isPath())
        return std::string("path:") + (v.asPath().asUTF8() ? v.asPath().asUTF8() : "");
    return "url:" + std::string(v.asURL());
}

// The page side: every executeJavaScript text in order, every other request as a line.
class RecordingHost : public world::ITrelvoWorldPOIManagerDelegate {
public:
    void playVideo(const std::string& url, const PathOrURL& video) override
    {
        calls.push_back("playVideo " + url + " " + text(video));
    }
    void playSound(const std::string& key, const PathOrURL& sound, const Path&) override
    {
        calls.push_back("playSound " + key + " " + text(sound));
    }
    void stopSound(const std::string& key, const PathOrURL& sound, const Path&, bool pauseOnly) override
    {
        // Pausing and stopping arrive through the same method, so the flag picks the word that
        // keeps them apart in the record.
        calls.push_back(std::string(pauseOnly ? "pauseSound " : "stopSound ") + key + " " + text(sound));
    }
    void textToSpeech(const std::string& t) override { calls.push_back("speak " + t); }
    void openWebsite(const std::string& url, const std::string& target, bool external) override
    {
        calls.push_back("openWebsite " + url + " " + target + (external ? " external" : ""));
    }
    void openPOIDetail(IDORVObject*) override {}
    IGeometry* loadPOIAnnotationForAnnotatedGeometriesGroup(IDORVObject*, const Path&, ITrelvoSDK*) override
    {
        return nullptr;
    }
    IGeometry* loadPOIGeometryForAnnotatedGeometriesGroup(ITrelvoSDK*) override { return nullptr; }
    void onPOIGeometryInAnnotatedGeometriesGroupChangedState(IGeometry*, IDORVObject*, EGEOMETRY_FOCUS_STATE,
                                                             EGEOMETRY_FOCUS_STATE) override
    {
    }
    void playAlert(world::TrelvoWorldAlertType type) override
    {
        calls.push_back("playAlert " + std::to_string(static_cast<int>(type)));
    }
    void setMapListVisibility(bool) override {}
    void onNewCameraFrame(ImageStruct*) override {}
    void onDidUpdatePosition(LLACoordinate) override {}
    void executeJavaScript(const std::string& script) override
    {
        // Recorded before the callback runs, so a callback that looks at scripts.back() sees the
        // text it was called for.
        scripts.push_back(script);
        if (onScript)
            onScript(script);
    }
    void setTorchEnabled(bool enabled) override { calls.push_back(enabled ? "torch on" : "torch off"); }
    void shareScreenshot(ByteBuffer* image, bool galleryOnly) override
    {
        // Keeps the byte count rather than the buffer, with 0 for a null image, a missing buffer
        // or an empty one. Both vectors grow together, so the same index in each describes one
        // share.
        shared.push_back(image && image->buffer && image->length > 0 ? image->length : 0);
        sharedGalleryOnly.push_back(galleryOnly);
    }
    void createCalendarEvent(long start, long end, const std::string& title, const std::string& location,
                             const std::string& description) override
    {
        // The texts may contain spaces themselves, so "|" separates them where a space separates
        // the numbers.
        calls.push_back("calendar " + std::to_string(start) + " " + std::to_string(end) + " " + title + "|" +
                        location + "|" + description);
    }

    std::vector<std::string> scripts;
    std::vector<std::string> calls;
    std::vector<int> shared;
    std::vector<bool> sharedGalleryOnly;
    std::function<void(const std::string&)> onScript;
};

// The POI manager and the data source as one store of objects owned by id.
class FakeServices : public world::IDORVEngineServices {
public:
    ITrelvoSDK* getSDK() override { return sdk; }
    bool processURL(const std::string& url) override
    {
        // Nothing is interpreted here; a test sets processResult to choose whether the URL counts
        // as handled.
        log.push_back("processURL " + url);
        return processResult;
    }
    GestureHandler* getGestureHandler() override { return gestures; }
    float getDistanceLimit() override { return distanceLimit; }
    void setDistanceLimit(float limit) override
    {
        distanceLimit = limit;
        // The line carries no value, so a test reads the new limit from distanceLimit.
        log.push_back("setDistanceLimit");
    }
    world::TrelvoWorldPOI* getPOIFromViewport(float x, float y) override
    {
        if (!sdk)
            return nullptr;
        // x and y are fractions of the view, and the casts drop any part of a pixel: 0.5, 0.5 on a
        // 64 by 48 view asks for pixel 32, 24. A pick that hits no geometry of a stored object
        // ends as null.
        const Vector2d pixel = toScreenCoordinates(x, y);
        return findObjectByGeometry(
            sdk->getGeometryFromViewportCoordinates(static_cast<int>(pixel.x), static_cast<int>(pixel.y), true));
    }
    Vector2d toScreenCoordinates(float x, float y) override
    {
        // Without an SDK the size is 0 by 0, so finite input maps to the origin instead of
        // failing.
        const Vector2di size = sdk ? sdk->getRenderSize() : Vector2di(0, 0);
        return Vector2d(x * size.x, y * size.y);
    }
    void setRadarAndMapListVisibility(bool radar, bool mapList) override
    {
        log.push_back(std::string("radar ") + (radar ? "1" : "0") + " maplist " + (mapList ? "1" : "0"));
    }
    void setPickingSoundEnabled(bool enabled) override { log.push_back(enabled ? "pickingSound 1" : "pickingSound 0"); }
    bool applyTrackingConfiguration(const std::string& t) override
    {
        log.push_back("applyTrackingConfiguration " + t);
        return true;
    }
    void loadShaderMaterialForPOI(world::TrelvoWorldPOI* object) override
    {
        log.push_back("shaderMaterial " + object->id);
    }
    void requestVisualSearch(const std::string& database, bool full, unsigned int channel,
                             const std::string& server) override
    {
        log.push_back("visualSearch " + database + " " + (full ? "full" : "sparse") + " " + std::to_string(channel) +
                      " " + server);
    }
    bool addBeaconCallback(const std::string&, const std::string&, int, unsigned short, unsigned short,
                           const std::string&, const std::string&, const std::string&) override
    {
        return false;
    }
    bool removeBeaconCallback(const std::string&) override { return false; }
    bool hasBeaconService() override
    {
        logError("iBeacon is not supported on the current platform");
        return false;
    }
    world::TrelvoWorldPOI* getObject(const std::string& id, bool externalFirst) override
    {
        // An object may be stored under its plain id or a channel-specific one: on channel 0,
        // "walker" is also looked up as "extpoi-0-walker". Both forms are tried in either case;
        // externalFirst decides which one wins when both exist.
        const std::string external = "extpoi-" + std::to_string(channelID) + "-" + id;
        const std::string first = externalFirst ? external : id;
        const std::string second = externalFirst ? id : external;
        auto it = objects.find(first);
        if (it == objects.end())
            it = objects.find(second);
        return it == objects.end() ? nullptr : it->second.get();
    }
    world::TrelvoWorldPOI* findObjectByGeometry(IGeometry* geometry) override
    {
        // Objects without a loaded geometry hold null too, so without this check a missed pick
        // would return the first of them.
        if (!geometry)
            return nullptr;
        for (auto& o : objects)
            if (o.second->geometry == geometry)
                return o.second.get();
        return nullptr;
    }
    void updateGeometry(world::TrelvoWorldPOI& object) override
    {
        log.push_back("updateGeometry " + object.id);
        // An object not yet loaded has nothing to move. Its translation, rotation and scale stay
        // in the object and are applied when this is called again after loading, as the scene
        // fixture's load() does.
        if (object.geometry) {
            object.geometry->setTranslation(object.translation);
            object.geometry->setRotation(object.rotation);
            object.geometry->setScale(object.scale);
        }
    }
    std::vector<world::TrelvoWorldPOI*> getObjects() override
    {
        std::vector<world::TrelvoWorldPOI*> all;
        // The order is by id, not by insertion, because the map is sorted. The pointers are
        // borrowed and dangle once their object is removed.
        for (auto& o : objects)
            all.push_back(o.second.get());
        return all;
    }
    void addObject(world::TrelvoWorldPOI* object) override
    {
        // Takes ownership before anything else, so the early return for a duplicate id deletes the
        // passed object and keeps the stored one. The caller must not rely on its pointer
        // afterwards.
        std::unique_ptr<world::TrelvoWorldPOI> owned(object);
        // The counter is raised first, so the first unnamed object becomes "dynamic-1".
        if (owned->id.empty())
            owned->id = "dynamic-" + std::to_string(++dynamicIds);
        if (objects.count(owned->id))
            return;
        log.push_back("addObject " + owned->id);
        world::TrelvoWorldPOI* stored = owned.get();
        // std::move is just a cast, so owned->id can still be read for the key; the pointer leaves
        // owned when the assignment runs. That is why stored was taken beforehand.
        objects[owned->id] = std::move(owned);
        // Runs after the object is in the map, so code reached from the loader can already find it
        // by id or geometry. Loading finishes before addObject() returns.
        if (loader)
            loader(*stored);
    }
    bool removeObject(const std::string& id) override
    {
        // Matches the exact stored id; the channel-specific form that getObject() also tries is
        // not considered.
        auto it = objects.find(id);
        if (it == objects.end())
            return false;
        log.push_back("removeObject " + id);
        // The object is still alive and in the map while its geometry or light is released.
        if (unloader)
            unloader(*it->second);
        // id may refer to the key inside this very entry, as it does when removeAllObjects()
        // calls, so it must not be used after the erase.
        objects.erase(it);
        return true;
    }
    void removeAllObjects() override
    {
        log.push_back("removeAllObjects");
        // Starts from the beginning each time because erasing invalidates the current iterator.
        // Going through removeObject() also runs the unloader and logs a line per object.
        while (!objects.empty())
            removeObject(objects.begin()->first);
    }
    unsigned int getChannelID() override { return channelID; }
    void clearParameters() override
    {
        parameters.clear();
        log.push_back("clearParameters");
    }
    void setParameter(const std::string& key, const std::string& value) override { parameters[key] = value; }
    // channelID stays as it is, so lookups by channel-specific id still use the old channel until
    // a test changes the field.
    void switchChannel(unsigned int id) override { log.push_back("switchChannel " + std::to_string(id)); }
    void setLocation(const LLACoordinate* location) override
    {
        std::ostringstream os;
        // The default of 6 significant digits would turn 48.137154 into 48.1372; with 12 the
        // coordinate survives in the log.
        os.precision(12);
        if (location)
            os << "setLocation " << location->latitude << " " << location->longitude << " " << location->altitude;
        else
            os << "setLocation none";
        log.push_back(os.str());
    }
    void loadCameraCalibration(const std::string& t, bool isXML, ECAMERA_TYPE type) override
    {
        log.push_back("cameraCalibration " + std::string(isXML ? "xml " : "file ") + std::to_string(int(type)) +
                      " " + t);
    }
    void loadShaderMaterials(const std::string& url, const std::string& id) override
    {
        log.push_back("loadShaderMaterials " + url + " " + id);
    }
    void loadHandEyeCalibration(const std::string& url, const std::string& id) override
    {
        log.push_back("loadHandEyeCalibration " + url + " " + id);
    }
    void loadTrackingConfiguration(const std::string& t) override { log.push_back("loadTrackingConfiguration " + t); }
    void loadEnvironmentMap(const std::string& t) override { log.push_back("loadEnvironmentMap " + t); }
    world::CachingManager* getCachingManager() override { return cache.get(); }
    Path getSceneFolder() override { return sceneFolder; }
    void sendRequest(world::TrelvoWorldRequest* request) override
    {
        // Takes ownership and keeps the request for the life of the store, so a test can inspect
        // or answer it later. It is stored before onRequest runs, which may therefore answer at
        // once.
        sent.emplace_back(request);
        if (onRequest)
            onRequest(*request);
    }

    // Puts a bare object into the store without the loader or a log line. Unlike addObject(), an
    // id already in use has its old object deleted and replaced, which leaves earlier references
    // to it dangling.
    world::TrelvoWorldPOI& add(const std::string& id)
    {
        world::TrelvoWorldPOI* object = new world::TrelvoWorldPOI();
        object->id = id;
        objects[id].reset(object);
        return *object;
    }

    // Borrowed, like gestures below: the store deletes neither, so their owner has to keep them
    // alive while the engine may ask for them.
    ITrelvoSDK* sdk = nullptr;
    GestureHandler* gestures = nullptr;
    std::unique_ptr<world::CachingManager> cache;
    Path sceneFolder;
    unsigned int channelID = 0;
    float distanceLimit = -1;
    bool processResult = true;
    // Never reset, not even by removeAllObjects(), so a generated id is not handed out twice.
    int dynamicIds = 0;
    std::map<std::string, std::unique_ptr<world::TrelvoWorldPOI>> objects;
    std::map<std::string, std::string> parameters;
    std::vector<std::unique_ptr<world::TrelvoWorldRequest>> sent;
    std::vector<std::string> log;
    // These callbacks are optional and are tested before use, since calling an empty std::function
    // throws.
    std::function<void(world::TrelvoWorldPOI&)> loader;
    std::function<void(world::TrelvoWorldPOI&)> unloader;
    std::function<void(world::TrelvoWorldRequest&)> onRequest;
};

// The desktop SDK recording the scene settings it is given.
class RecordingSDK : public facadetest::TestSDK {
public:
    // Like the other overrides here, this records the call without passing it to the base class,
    // so the setting has no effect on what is drawn.
    void setSeeThroughColor(int r, int g, int b, int a) override
    {
        log.push_back("seeThroughColor " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) +
                      " " + std::to_string(a));
    }
    void setSeeThrough(bool on) override { log.push_back(on ? "seeThrough 1" : "seeThrough 0"); }
    void setStereoRendering(bool on) override { log.push_back(on ? "stereo 1" : "stereo 0"); }
    void setDepthOfFieldParameters(float a, float b, float c) override
    {
        std::ostringstream os;
        // Default stream formatting drops trailing zeros, so 2.0f is logged as "2" and 0.5f as
        // "0.5".
        os << "depthOfField " << a << " " << b << " " << c;
        log.push_back(os.str());
    }
    void setRendererClippingPlaneLimits(float n, float f) override
    {
        std::ostringstream os;
        os << "clipping " << n << " " << f;
        log.push_back(os.str());
    }
    // Empty until a test fills cameras.
    stlcompat::Vector<Camera> getCameraList() override { return cameras; }
    bool startCamera(Camera& camera) override
    {
        // Camera 0 at 640 by 480 with downsample 1 is logged as "startCamera 0 640x480 d1". No
        // camera is opened; startResult decides the outcome for both overloads.
        log.push_back("startCamera " + std::to_string(camera.index) + " " + std::to_string(camera.resolution.x) + "x" +
                      std::to_string(camera.resolution.y) + " d" + std::to_string(camera.downsample));
        return startResult;
    }
    bool startCamera(int facing) override
    {
        log.push_back("startCameraFacing " + std::to_string(facing));
        return startResult;
    }
    void setHandEyeCalibration(const Vector3d& t, const Rotation& r, int type) override
    {
        const Vector4d q = r.getQuaternion();
        std::ostringstream os;
        // Order in the line: translation x y z, quaternion x y z w, then the type.
        os << "handEye " << t.x << " " << t.y << " " << t.z << " " << q.x << " " << q.y << " " << q.z << " " << q.w
           << " " << type;
        log.push_back(os.str());
    }
    stlcompat::String sensorCommand(const stlcompat::String& command, const stlcompat::String& parameter) override
    {
        log.push_back("sensorCommand " + std::string(command) + " " + std::string(parameter));
        // The same answer goes back for any command, so a test sets it before the call under test.
        return stlcompat::String(answer);
    }
    void requestScreenshot(int frameBuffer, int renderBuffer) override
    {
        // Just the request is noted; no image is produced in response.
        log.push_back("requestScreenshot " + std::to_string(frameBuffer) + " " + std::to_string(renderBuffer));
    }
    void requestCameraImage() override { log.push_back("requestCameraImage"); }

    std::vector<std::string> log;
    stlcompat::Vector<Camera> cameras;
    bool startResult = true;
    std::string answer = "OK";
};

// An engine over the doubles, ready at level 18 unless told otherwise.
struct EngineFixture {
    explicit EngineFixture(bool makeReady = true) : engine(&services, &host)
    {
        if (makeReady)
            engine.handleCalls("dorv://dorvready/?apilevel=18");
        // Drops whatever the ready call made the page run, so last() reflects the test's own
        // calls. services.log and host.calls are not cleared.
        host.scripts.clear();
    }
    std::string last() const { return host.scripts.empty() ? std::string() : host.scripts.back(); }

    // services and host must stay declared before engine: members are built in this order and
    // destroyed in reverse, so the pointers given to the engine stay valid for its whole life.
    FakeServices services;
    RecordingHost host;
    world::DORVEngine engine;
};

}  // namespace dorvtest
}  // namespace trelvo

#endif
