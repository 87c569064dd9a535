/*
 * Checks that the SDK runs just the sensors its tracking configuration needs, and that events
 * reach whichever callback is registered at the time. A loaded configuration determines a bit mask
 * of required sensors, and the tests compare it with what the registered component was asked to
 * start and stop. Visual search answers wait until the next render() and go to the receiver
 * registered then. Components and callbacks are plain pointers the SDK does not own, so the
 * fixture's member order and its TearDown matter.
 */
#include "FacadeTestSupport.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/IVisualSearchCallback.h>

#include "TrelvoSDK/Sensors/SensorsComponentDummy.h"
#include "Tracking/Framework/TrackingManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvo {
namespace facadetest {
namespace {

// Starts what it is asked for except the refused bits; records every call.
class ScriptedSensors : public ISensorsComponent {
public:
    // Returns only the bits that were granted, and this is how the SDK learns of a refusal. Asked
    // for 6 with 2 refused, it adds 4 to running and returns 4. Sensors already running stay on.
    int start(int sensors) override
    {
        starts.push_back(sensors);
        running |= sensors & ~refused;
        return sensors & ~refused;
    }
    // Returns the mask it was given, including bits that were not running.
    int stop(int sensors) override
    {
        stops.push_back(sensors);
        running &= ~sensors;
        return sensors;
    }
    LLACoordinate getLocation() override { return LLACoordinate(); }
    Vector3d getGravity() override { return Vector3d(0, 0, -1); }
    float getHeading() override { return 0; }
    SensorValues getSensorValues() override { return SensorValues(); }

    // Read at each start(), so changing it does not affect sensors that already run.
    int refused = 0;
    int running = 0;
    std::vector<int> starts;
    std::vector<int> stops;
};

class RecordingVisualSearch : public IVisualSearchCallback {
public:
    // Adds one entry to each vector per call, so results and sizes stay in step.
    void onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& response, int errorCode) override
    {
        results.push_back(errorCode);
        sizes.push_back(static_cast<int>(response.size()));
    }
    void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state) override { states.push_back(state); }
    std::vector<int> results;
    std::vector<int> sizes;
    std::vector<int> states;
};

class FacadeSensorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGlobalLogLevel(1);
        log = std::make_shared<EventLog>();
        sdk.install(new FakeCapture(log));
        sdk.installRenderer(new RecordingRenderer(log));
        sdk.registerCallback(&callback);
    }
    // Unregistering can report 0x301 to the callback, so it is done here while all members are
    // still alive.
    void TearDown() override { sdk.registerSensorsComponent(nullptr); }

    bool load(const char* text) { return sdk.setTrackingConfiguration(stlcompat::String(text), false); }
    // Asks the tracking manager directly, so the expected mask does not come from the component
    // under test.
    int required() { return sdk.getTrackingManager()->getRequiredSensors(); }

    LogLevelGuard guard;
    std::shared_ptr<EventLog> log;
    // Outlive the SDK, which never owns them.
    ScriptedSensors sensors;
    SensorsComponentDummy dummySensors;
    TestSDK sdk;
    RecordingCallback callback;
};

// A configuration whose only source is a dummy one, so it requires no sensors. Loading it after
// another must stop everything.
const char* const kDummy =
    "<TrackingData><Sensors><Sensor Type=\"DummySensorSource\"><SensorID>D</SensorID><Parameters/>"
    "<SensorCOS><SensorCosID>A</SensorCosID><Parameters/></SensorCOS></Sensor></Sensors><Connections><COS>"
    "<Name>A</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource><SensorCosID>A</SensorCosID>"
    "</SensorSource></COS></Connections></TrackingData>";

TEST_F(FacadeSensorsTest, ConfigurationsStartAndStopWhatTheyNeed)
{
    sdk.registerSensorsComponent(&dummySensors);
    EXPECT_EQ(sdk.getRegisteredSensorsComponent(), &dummySensors);
    EXPECT_EQ(sdk.getRunningSensors(), 0);

    // The order matters, since each step starts from the sensors the one before left running.
    const struct {
        const char* configuration;
        bool loaded;
        bool needsSensors;
    } steps[] = {
        {"GPS", true, true},
        {"ORIENTATION", true, true},
        {"GPS", true, true},
        {kDummy, true, false},
        {"GPS", true, true},
        {"<broken", false, true},  // GPS keeps running
    };
    int expected = 0;
    for (const auto& step : steps) {
        EXPECT_EQ(load(step.configuration), step.loaded) << step.configuration;
        // A failed load keeps the running configuration and its sensors.
        expected = step.loaded ? required() : expected;
        EXPECT_EQ(expected != 0, step.needsSensors) << step.configuration;
        // Exactly the needed sensors run: the ones no longer needed were stopped.
        EXPECT_EQ(sdk.getRunningSensors(), expected) << step.configuration;
        EXPECT_EQ(dummySensors.getRunning(), expected) << step.configuration;
    }
    // One error for the whole run, so the five good loads report nothing.
    EXPECT_TRUE(callback.errors == std::vector<int>{0x300});
}

TEST_F(FacadeSensorsTest, PauseResumeAndReRegistration)
{
    ASSERT_TRUE(load("GPS"));
    // Loaded before any component: reported once, then started at registration.
    EXPECT_EQ(callback.errors, std::vector<int>{0x301});
    sdk.registerSensorsComponent(&sensors);
    EXPECT_EQ(sensors.starts, std::vector<int>{required()});
    EXPECT_EQ(sdk.getRunningSensors(), required());

    // The registered one again: nothing stops or starts.
    sdk.registerSensorsComponent(&sensors);
    // Still one start and no stop, so registering the same component again has no effect.
    EXPECT_EQ(sensors.starts.size(), 1u);
    EXPECT_TRUE(sensors.stops.empty());

    sdk.pauseSensors();
    EXPECT_EQ(sdk.getRunningSensors(), 0);
    EXPECT_EQ(sensors.running, 0);
    sdk.resumeSensors();
    EXPECT_EQ(sdk.getRunningSensors(), required());
    // Resuming again asks for nothing already running.
    sdk.resumeSensors();
    // One start from the registration, one from the first resume, and one with an empty mask from
    // the second: the component is still called, but with nothing left to ask for.
    EXPECT_EQ(sensors.starts, (std::vector<int>{required(), required(), 0}));
    EXPECT_EQ(sdk.getRunningSensors(), required());

    // Removing the component stops its sensors. The configuration still needs them, so the missing
    // component is reported again.
    sdk.registerSensorsComponent(nullptr);
    EXPECT_EQ(sensors.running, 0);
    EXPECT_EQ(sdk.getRegisteredSensorsComponent(), nullptr);
    EXPECT_EQ(callback.errors.back(), 0x301);
}

TEST_F(FacadeSensorsTest, RefusedSensorsAreReportedByTheirBits)
{
    sdk.registerSensorsComponent(&sensors);
    ASSERT_TRUE(load("GPS"));
    const int needed = required();
    ASSERT_NE(needed, 0);
    // For example 6 & -6 = 2. This needs a mask that is not zero, hence the check above.
    const int refused = needed & -needed;  // the lowest needed bit
    // Paused first, so that resuming has to ask for every needed sensor again and meets the
    // refusal.
    sdk.pauseSensors();
    sensors.refused = refused;
    callback.errors.clear();
    sdk.resumeSensors();
    EXPECT_EQ(callback.errors, std::vector<int>{0x301});
    EXPECT_EQ(callback.lastText,
              "Failed to start the following required sensors by the tracking configuration: " +
                  std::to_string(refused));
    // One refusal does not hold back the others.
    EXPECT_EQ(sdk.getRunningSensors(), needed & ~refused);
}

TEST_F(FacadeSensorsTest, NoComponentAndNoNeedReportsNothing)
{
    // There is no component here either, but the required mask is zero, so 0x301 is not reported.
    ASSERT_TRUE(load(kDummy));
    sdk.resumeSensors();
    EXPECT_TRUE(callback.errors.empty());
}

TEST_F(FacadeSensorsTest, VisualSearchStartsMovementSensingOnce)
{
    EXPECT_EQ(sdk.getVisualSearchState(), EVSS_IDLE);
    // Without a component the search still starts.
    sdk.requestVisualSearch("db", false, "");
    EXPECT_EQ(sdk.getVisualSearchState(), EVSS_IDLE);

    sdk.registerSensorsComponent(&sensors);
    // Paused so that the last check can tell whether a request turns tracking back on.
    sdk.pauseTracking(true);
    sdk.requestVisualSearch("db", true, "");
    sdk.requestVisualSearch("db", true, "");
    int movementStarts = 0;
    // Counts the starts that include the movement bit; a start with other bits or an empty mask
    // adds 0.
    for (int started : sensors.starts)
        movementStarts += (started & ISensorsComponent::SENSOR_DEVICE_MOVEMENT) != 0;
    EXPECT_EQ(movementStarts, 1);
    // No configuration is loaded, so movement is the only sensor running.
    EXPECT_EQ(sdk.getRunningSensors(), ISensorsComponent::SENSOR_DEVICE_MOVEMENT);
    // A request resumes tracking: frames are tracked again.
    sdk.render();
    EXPECT_EQ(log->count("done 0 2"), 1);
}

TEST_F(FacadeSensorsTest, CallbacksAreStoredAndReplaced)
{
    RecordingCallback second;
    EXPECT_EQ(sdk.getRegisteredCallback(), &callback);
    sdk.registerCallback(&second);
    EXPECT_EQ(sdk.getRegisteredCallback(), &second);
    // Registration alone calls nothing.
    EXPECT_EQ(second.ready, 0);
    sdk.render();
    EXPECT_EQ(second.ready, 1);
    EXPECT_EQ(callback.ready, 0);
    // From here on the SDK renders with no callback, which it has to cope with.
    sdk.registerCallback(nullptr);
    EXPECT_EQ(sdk.getRegisteredCallback(), nullptr);
    sdk.render();

    RecordingVisualSearch first;
    RecordingVisualSearch replacement;
    sdk.registerVisualSearchCallback(&first);
    sdk.requestVisualSearch("db", false, "");
    sdk.render();
    // No server: the client reports a failed, empty search.
    EXPECT_EQ(first.results, std::vector<int>{-1});
    sdk.registerVisualSearchCallback(&replacement);
    // Later answers (any thread) reach only the current receiver, on the
    // frame loop, once.
    sdk.onVisualSearchStatusChanged(EVSS_SERVER_COMMUNICATION);
    // The code 5 tells this answer apart from the -1 of the failed search above.
    sdk.onVisualSearchResult(stlcompat::Vector<VisualSearchResponse>(), 5);
    // Nothing is delivered from within the call itself; the answer waits for render().
    EXPECT_TRUE(replacement.results.empty());
    sdk.render();
    // A second frame shows that the delivered answer was taken out and does not come again.
    sdk.render();
    EXPECT_EQ(first.results.size(), 1u);
    EXPECT_EQ(replacement.results, std::vector<int>{5});
    EXPECT_EQ(replacement.states, std::vector<int>{EVSS_SERVER_COMMUNICATION});
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
