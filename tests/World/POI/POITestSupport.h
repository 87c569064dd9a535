/*
 * Turns the calls that pass between the POI manager, the data source and their surroundings into
 * lines of text, kept in call order for tests to compare. A test usually builds a ManagerFixture,
 * which installs a factory for the engine double, constructs the manager over the doubles and then
 * picks up the engine through lastEngine(). The SDK double passes some calls on to the desktop SDK
 * after recording them and answers others from fields the test sets. Enum values appear as
 * numbers, so the expected lines depend on the enumerators' values.
 */
#ifndef TRELVO_TESTS_WORLD_POI_POITESTSUPPORT_H
#define TRELVO_TESTS_WORLD_POI_POITESTSUPPORT_H

// Doubles around the POI manager and the content data source: recording
// delegates of both, an engine double, and the desktop SDK recording the
// calls the manager makes (geometries stay real).

#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/NoviroAPI1Engine.h"
#include "World/POI/TrelvoWorldPOIManager.h"

#include "platform/egl/EglContext.h"
#include "tests/TrelvoSDK/FacadeTestSupport.h"

#include <trelvo/ITrelvoWorldPOIManagerDelegate.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace trelvo {
namespace poitest {

// Lines that begin with the prefix.
inline int countPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    // A line shorter than the prefix does not match, and an empty prefix matches every line.
    // "channelWillChange 1" would also count a line for channel 12, so callers choose the prefix
    // with that in mind.
    int n = 0;
    for (const std::string& c : lines)
        n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// A width x height pbuffer context with alpha and depth, made current.
inline bool makePbuffer(platform::egl::PbufferContext& context, int width, int height)
{
    platform::egl::PbufferRequest request;
    request.width = width;
    request.height = height;
    request.alphaBits = 8;
    request.depthBits = 16;
    return context.create(request);
}

// Keeps the two kinds apart in the recorded line: clip.mp4 held as a URL becomes url:clip.mp4, and
// a path gets path: in front.
inline std::string text(const PathOrURL& v)
{
    if (v.isPath())
        return std::string("path:") + v.asPath().asStringForLogging();
    return "url:" + std::string(v.asURL());
}

// The application side: every call as one line.
class RecordingDelegate : public world::ITrelvoWorldPOIManagerDelegate {
public:
    void playVideo(const std::string& url, const PathOrURL& video) override
    {
        add("playVideo " + url + " " + text(video));
    }
    void playSound(const std::string& key, const PathOrURL& sound, const Path&) override
    {
        add("playSound " + key + " " + text(sound));
    }
    // Pausing and stopping arrive through the same call and are told apart by the first word, so
    // counting "stopSound " leaves out the pauses.
    void stopSound(const std::string& key, const PathOrURL& sound, const Path&, bool pauseOnly) override
    {
        add(std::string(pauseOnly ? "pauseSound " : "stopSound ") + key + " " + text(sound));
    }
    void textToSpeech(const std::string& t) override { add("speak " + t); }
    // The suffix is there only for external links, so comparing the whole line also checks that
    // flag.
    void openWebsite(const std::string& url, const std::string& target, bool external) override
    {
        add("openWebsite " + url + " " + target + (external ? " external" : ""));
    }
    void openPOIDetail(IDORVObject* object) override { add("openPOIDetail " + std::string(object->getID())); }
    // The request is recorded even when no maker is set; the manager then gets a null geometry.
    IGeometry* loadPOIAnnotationForAnnotatedGeometriesGroup(IDORVObject* object, const Path&,
                                                            ITrelvoSDK* sdk) override
    {
        add("loadAnnotation " + std::string(object->getID()));
        return annotationMaker ? annotationMaker(object, sdk) : nullptr;
    }
    // Works like the annotation call, with billboardMaker as the source of the geometry.
    IGeometry* loadPOIGeometryForAnnotatedGeometriesGroup(ITrelvoSDK* sdk) override
    {
        add("loadBillboard");
        return billboardMaker ? billboardMaker(sdk) : nullptr;
    }
    // Both states are written in the order of the parameters. The geometry and the object are not,
    // so the line does not tell whose focus changed.
    void onPOIGeometryInAnnotatedGeometriesGroupChangedState(IGeometry*, IDORVObject*, EGEOMETRY_FOCUS_STATE a,
                                                             EGEOMETRY_FOCUS_STATE b) override
    {
        add("focus " + std::to_string(a) + " " + std::to_string(b));
    }
    void playAlert(world::TrelvoWorldAlertType type) override { add("playAlert " + std::to_string(type)); }
    void setMapListVisibility(bool visible) override { add(std::string("mapList ") + (visible ? "1" : "0")); }
    void onRadarVisibilityChanged(bool visible) override { add(std::string("radar ") + (visible ? "1" : "0")); }
    void onNewCameraFrame(ImageStruct*) override { add("cameraFrame"); }
    void onDidUpdatePosition(LLACoordinate) override { add("position"); }
    void executeJavaScript(const std::string& script) override { add("js " + script); }
    // Leaves no line, as does createCalendarEvent, so a test cannot observe either call through
    // this double.
    void setTorchEnabled(bool) override {}
    void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state) override
    {
        add("vsStatus " + std::to_string(state));
    }
    void onRadarPicked() override { add("radarPicked"); }
    void createCalendarEvent(long, long, const std::string&, const std::string&, const std::string&) override {}

    void add(const std::string& line) { calls.push_back(line); }
    int count(const std::string& prefix) const { return countPrefix(calls, prefix); }
    // Grows over the whole life of the double. A test that looks at the last line has to do so
    // before another call is recorded.
    std::vector<std::string> calls;
    // Optional hooks: left empty, the two load calls above return null.
    std::function<IGeometry*(IDORVObject*, ITrelvoSDK*)> annotationMaker;
    std::function<IGeometry*(ITrelvoSDK*)> billboardMaker;
};

// The interpreter side of the data source: every notification as one line.
class RecordingForward : public world::IDORVDatasourceDelegate {
public:
    void clearLoadingQueue(world::LoadingQueueEntry kind) override { add("clearLoadingQueue " + std::to_string(kind)); }
    // The answer depends on the form of the configuration: text counts as loaded and a path as
    // failed, whatever the content.
    bool loadTrackingConfiguration(const PathOrString& c) override
    {
        add("loadTrackingConfiguration " + (c.isPath() ? "path:" + std::string(c.asPath().asStringForLogging())
                                                       : "text:" + std::string(c.asString())));
        return !c.isPath();
    }
    void loadCameraCalibrationFromXMLFile(const Path& file, ECAMERA_TYPE type) override
    {
        add("calibrationFile " + std::to_string(type) + " " + file.asStringForLogging());
    }
    void loadCameraCalibrationFromXMLString(const std::string& xml, ECAMERA_TYPE type) override
    {
        add("calibrationString " + std::to_string(type) + " " + xml);
    }
    void loadEnvMap(const Path& p) override { add(std::string("envMap ") + p.asStringForLogging()); }
    void loadHandEyeCalibrationFromFile(const Path& p) override { add(std::string("handEye ") + p.asStringForLogging()); }
    void loadShaderMaterials(const Path& p) override { add(std::string("shaders ") + p.asStringForLogging()); }
    void onScanModeEnabled(bool on) override { add(std::string("scanMode ") + (on ? "1" : "0")); }
    void loadDORVWebPage(const PathOrURL& page) override { add("loadDORVWebPage " + text(page)); }
    void onWillAddObject(IDORVObject* o) override { add("willAdd " + std::string(o->getID())); }
    void onDidAddObject(IDORVObject* o) override { add("didAdd " + std::string(o->getID())); }
    void onWillRemoveObject(IDORVObject* o) override { add("willRemove " + std::string(o->getID())); }
    void onWillRemoveContent() override { add("willRemoveContent"); }
    void onDidRemoveContent(bool full) override { add(std::string("didRemoveContent ") + (full ? "1" : "0")); }
    // All options go into a single line as key=value pairs, such as "sceneOptions 3=a 5=b". An
    // empty list leaves the bare word.
    void onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>& options) override
    {
        std::string line = "sceneOptions";
        for (std::size_t i = 0; i < options.size(); ++i)
            line += " " + std::to_string(options[i].key) + "=" + std::string(options[i].value);
        add(line);
    }
    void onSceneReady() override { add("sceneReady"); }
    void onChannelDataLoaded(world::TrelvoWorldChannel c) override { add("channel " + std::to_string(c.channelID)); }
    // Only the number of channels is kept, not their ids or the buffer.
    void onChannelsVisualSearchDone(const world::TrelvoWorldChannelVector& channels, ByteBuffer*, bool) override
    {
        add("channelsVisualSearchDone " + std::to_string(channels.size()));
    }
    // The flags appear as 1 or 0 and the progress in the stream's default format, so running, not
    // loading and half done reads "activity 1 0 0.5". The unrounded value stays in lastProgress.
    void onActivityChanged(bool requestRunning, bool loading, float progress) override
    {
        std::ostringstream os;
        os << "activity " << requestRunning << " " << loading << " " << progress;
        add(os.str());
        lastProgress = progress;
    }
    // The duration is kept out of the line, so tests can compare the whole text without knowing
    // how long the request took.
    void logAPIUsage(int status, const std::string& path, const std::string& info, float seconds) override
    {
        std::ostringstream os;
        os << "usage " << status << " " << path << " " << info;
        add(os.str());
        lastSeconds = seconds;
    }
    void onDataSourceEvent(world::DataSourceEvent event) override { add("event " + std::to_string(event)); }
    void onChannelWillChange(unsigned int id) override { add("channelWillChange " + std::to_string(id)); }
    void setUseDORVEngine(bool use) override { add(std::string("useDORV ") + (use ? "1" : "0")); }
    void triggerLoadShaderMaterialsCallback(const std::string& id, bool ok) override
    {
        add("shaderCallback " + id + (ok ? " 1" : " 0"));
    }
    void triggerSetHandEyeCalibrationFromFileCallback(const std::string& id, bool ok) override
    {
        add("handEyeCallback " + id + (ok ? " 1" : " 0"));
    }
    void onError(int code, const stlcompat::String& t) override { add("error " + std::to_string(code) + " " + std::string(t)); }
    void onWarning(int code, const stlcompat::String& t) override
    {
        add("warning " + std::to_string(code) + " " + std::string(t));
    }

    void add(const std::string& line) { calls.push_back(line); }
    // Needs the whole line to be equal, unlike count(), which accepts any line that begins with
    // the text.
    bool has(const std::string& line) const
    {
        for (const std::string& c : calls)
            if (c == line)
                return true;
        return false;
    }
    int count(const std::string& prefix) const { return countPrefix(calls, prefix); }
    std::vector<std::string> calls;
    // Stays -1 until the first activity report, as lastSeconds does until the first usage report.
    float lastProgress = -1;
    float lastSeconds = -1;
};

// The engine the manager drives, recording each event.
class RecordingEngine : public world::IDORVEngine, public world::IDORVCallbackSender {
public:
    // Objects are recorded by id, here and in the other object events, so the pointer must not be
    // null.
    void onTouchStarted(world::TrelvoWorldPOI* o) override { add("touchStarted " + o->id); }
    void onTouchEnded(world::TrelvoWorldPOI* o) override { add("touchEnded " + o->id); }
    void onRenderEvent(RenderEvent) override { add("renderEvent"); }
    // Only the number of tracking values is recorded.
    void onTrackingEvent(std::vector<TrackingValues> v) override { add("tracking " + std::to_string(v.size())); }
    void onSceneReady() override { add("sceneReady"); }
    // Reports every call as handled, so the manager never sees a refusal from this engine.
    bool handleCalls(const std::string& calls) override
    {
        add("handleCalls " + calls);
        return true;
    }
    void onAnimationEnd(world::TrelvoWorldPOI* o, const std::string& n) override { add("animationEnd " + o->id + " " + n); }
    void onMovieEnd(world::TrelvoWorldPOI* o, const Path&) override { add("movieEnd " + o->id); }
    void onObjectReady(world::TrelvoWorldPOI* o, bool ok) override
    {
        add("objectReady " + o->id + (ok ? " 1" : " 0"));
    }
    void onObjectLoad(world::TrelvoWorldPOI* o) override { add("objectLoad " + o->id); }
    void onWillRemoveObject(world::TrelvoWorldPOI* o) override { add("willRemove " + o->id); }
    void reset() override { add("reset"); }
    void onMediaEvent(const std::string& m, world::EDORV_MEDIA_EVENT k) override
    {
        add("media " + m + " " + std::to_string(k));
    }
    // The return value is set by the test through consumeScreenshots, which is false unless
    // changed.
    bool onScreenshot(const ImageStruct*) override
    {
        add("screenshot");
        return consumeScreenshots;
    }
    void onLocationUpdate(LLACoordinate) override { add("location"); }
    void setReady(bool r) override { add(std::string("setReady ") + (r ? "1" : "0")); }
    void onVisualSearchResult(const std::vector<VisualSearchResponse>& r, int code) override
    {
        add("visualSearchResult " + std::to_string(r.size()) + " " + std::to_string(code));
    }
    void reportError(int code, const stlcompat::String& t) override { add("reportError " + std::to_string(code) + " " + std::string(t)); }
    void reportWarning(int code, const stlcompat::String& t) override
    {
        add("reportWarning " + std::to_string(code) + " " + std::string(t));
    }
    void sendCallback(const std::string& script) override { add("callback " + script); }

    void add(const std::string& line) { calls.push_back(line); }
    int count(const std::string& prefix) const { return countPrefix(calls, prefix); }
    std::vector<std::string> calls;
    bool consumeScreenshots = false;
};

// The engine double made for the next manager (one at a time).
inline RecordingEngine*& lastEngine()
{
    // A static local of an inline function is one object for the whole program, so every test
    // source that includes this header shares the pointer. It does not own the engine.
    static RecordingEngine* engine = nullptr;
    return engine;
}
inline world::IDORVEngine* makeRecordingEngine(world::TrelvoWorldPOIManager*, world::NoviroDataSource*,
                                               world::ITrelvoWorldPOIManagerDelegate*)
{
    // A second manager overwrites the pointer, and the earlier engine can then no longer be
    // reached through it. Whoever needs the engine fetches it right after building its manager, as
    // ManagerFixture does.
    lastEngine() = new RecordingEngine();
    return lastEngine();
}

// The desktop SDK recording what the manager sets.
class RecordingSDK : public facadetest::TestSDK {
public:
    using TestSDK::setCameraParameters;
    // With trackingResult false the && stops before the real SDK is called, so the attempt is
    // recorded but the SDK's configuration stays as it was.
    bool setTrackingConfiguration(const stlcompat::String& text, bool readFromFile) override
    {
        add("trackingText " + std::string(text));
        return trackingResult && TestSDK::setTrackingConfiguration(text, readFromFile);
    }
    bool setTrackingConfiguration(const Path& file) override
    {
        add(std::string("trackingFile ") + file.asStringForLogging());
        return trackingResult && TestSDK::setTrackingConfiguration(file);
    }
    void setLLAObjectRenderingLimits(int n, int f) override
    {
        add("llaLimits " + std::to_string(n) + " " + std::to_string(f));
        TestSDK::setLLAObjectRenderingLimits(n, f);
    }
    void setRendererClippingPlaneLimits(float n, float f) override
    {
        std::ostringstream os;
        // The default of six digits would write 1234567 as 1.23457e+06. Ten digits keep it whole,
        // but they also show float rounding: 0.1f is written as 0.1000000015.
        os.precision(10);
        os << "clipping " << n << " " << f;
        add(os.str());
        TestSDK::setRendererClippingPlaneLimits(n, f);
    }
    // Succeeds without passing the call on, so the file is never opened and need not exist.
    bool setCameraParameters(const Path& file, int type) override
    {
        add("cameraFile " + std::to_string(type) + " " + file.asStringForLogging());
        return true;
    }
    // The XML is recorded but not parsed, so any text counts as a success.
    bool setCameraParameters(const stlcompat::String& xml, int type) override
    {
        add("cameraText " + std::to_string(type) + " " + std::string(xml));
        return true;
    }
    stlcompat::String sensorCommand(const stlcompat::String& command, const stlcompat::String& parameter) override
    {
        // Only this command is answered here, with the test's number as text, so 5 becomes "5".
        // All others go to the real SDK, and none of them leaves a line in the log.
        if (std::string(command) == "getNumberOfPossiblePoints")
            return stlcompat::String(std::to_string(possiblePoints).c_str());
        return TestSDK::sensorCommand(command, parameter);
    }
    // Nothing in this class changes the state, so a test plays a server exchange by setting the
    // field between frames.
    int getVisualSearchState() override { return visualSearchState; }
    // The request ends here and no result follows by itself. A test delivers one by calling
    // onVisualSearchResult on the manager.
    void requestVisualSearchWithChannel(const std::string& database, bool full, const std::string& server,
                                        int channel) override
    {
        add("visualSearch " + database + " " + (full ? "1" : "0") + " " + server + " " + std::to_string(channel));
    }
    // The geometry is really unloaded after the line is written. The line does not name it, so
    // tests can count unloads but not tell them apart.
    bool unloadGeometry(IGeometry* geometry) override
    {
        add("unload");
        return TestSDK::unloadGeometry(geometry);
    }
    stlcompat::Vector<Camera> getCameraList() override { return cameras; }
    // No device is opened. The start counts as successful for any camera, listed or not.
    bool startCamera(Camera& camera) override
    {
        add("startCamera " + std::to_string(camera.index) + " " + std::string(camera.friendlyName));
        return true;
    }

    void add(const std::string& line) { log.push_back(line); }
    int count(const std::string& prefix) const { return countPrefix(log, prefix); }
    std::vector<std::string> log;
    // Applies to both forms of setTrackingConfiguration.
    bool trackingResult = true;
    int possiblePoints = 0;
    // 0 is the value of EVSS_IDLE, so a fresh SDK has no search running.
    int visualSearchState = 0;
    stlcompat::Vector<Camera> cameras;
};

// Replaces the DORV engine of managers made in its scope by a recording double.
struct EngineDoubleScope {
    // The factory is static and so applies to every manager built while the scope lives, not just
    // to one.
    EngineDoubleScope() { world::TrelvoWorldPOIManager::setDORVEngineFactory(&makeRecordingEngine); }
    ~EngineDoubleScope()
    {
        // Resets to null and not to an earlier factory, so the scopes must not be nested: the end
        // of an inner one would switch off the outer one too.
        world::TrelvoWorldPOIManager::setDORVEngineFactory(nullptr);
        lastEngine() = nullptr;
    }
};

// A sensors component with a location the test sets.
class FakeSensors : public ISensorsComponent {
public:
    // Reports exactly the requested sensors as started; stop() does the same.
    int start(int sensors) override { return sensors; }
    int stop(int sensors) override { return sensors; }
    void setManualLocation(const LLACoordinate& l) override { manual = l; }
    void resetManualLocation() override { manual.setNull(); }
    // A manual location hides the test's location until it is reset. Setting a null one has the
    // same effect as a reset.
    LLACoordinate getLocation() override { return manual.isNull() ? location : manual; }
    Vector3d getGravity() override { return Vector3d(0, 0, -1); }
    float getHeading() override { return heading; }
    // Returned as stored: changing location or heading does not alter these values, so a test that
    // needs them to agree sets both.
    SensorValues getSensorValues() override { return values; }
    SensorValues getLastSensorValues() const override { return values; }

    LLACoordinate location;
    LLACoordinate manual;
    float heading = -1;
    SensorValues values;
};

// A manager over a data source, recording delegates and an engine double;
// the SDK is optional.
struct ManagerFixture {
    // The engine member is declared after the manager, so lastEngine() is read once the manager's
    // construction has run the factory. The manager is given the sdk parameter, as the member of
    // that name is not yet set at this point.
    explicit ManagerFixture(ITrelvoSDK* sdk = nullptr)
        : manager(&delegate, &forward, &source, &sensors, nullptr, sdk), engine(lastEngine()), sdk(sdk)
    {
    }
    ~ManagerFixture()
    {
        // This body runs before any member is destroyed, so the sensors are still there for the
        // comparison below. A component registered by somebody else is left in place.
        lastEngine() = nullptr;
        // The manager registered these sensors; an SDK that outlives them must not keep them.
        if (sdk && sdk->getRegisteredSensorsComponent() == &sensors)
            sdk->registerSensorsComponent(nullptr);
    }

    // Adds one object through the same addObjects call that takes whole batches. The source is
    // handed the raw pointer and the fixture never deletes it; the returned pointer is for the
    // test to inspect or change the object.
    world::TrelvoWorldPOI* add(const std::string& id, world::EPOI_TYPE type = world::EPT_POI)
    {
        world::TrelvoWorldPOI* o = new world::TrelvoWorldPOI();
        o->id = id;
        o->type = type;
        std::vector<world::TrelvoWorldPOI*> batch{o};
        source.addObjects(batch, false);
        return o;
    }

    // The members are built from top to bottom: the factory is in place first, then come the
    // objects the manager points to, then the manager. Destruction runs the other way, so the
    // manager goes while all of them still exist. Moving a member breaks one of the two orders.
    EngineDoubleScope scope;
    RecordingDelegate delegate;
    RecordingForward forward;
    FakeSensors sensors;
    world::NoviroDataSource source;
    world::TrelvoWorldPOIManager manager;
    // Not owned and not deleted here; use it only while the fixture lives.
    RecordingEngine* engine;
    // Null when the test runs without an SDK, and otherwise owned by the caller, who must keep it
    // alive longer than the fixture.
    ITrelvoSDK* sdk;
};


}  // namespace poitest
}  // namespace trelvo

#endif
