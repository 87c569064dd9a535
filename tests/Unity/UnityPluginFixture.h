#ifndef TRELVO_TESTS_UNITY_UNITYPLUGINFIXTURE_H
#define TRELVO_TESTS_UNITY_UNITYPLUGINFIXTURE_H

// Plays the plug-in's host without a Java VM: an Android SDK made directly
// (no activity) is handed to the plug-in as creation would, the queue is
// registered and drained, and log lines are collected from it.

#include "Android/AndroidFlavour.h"
#include "Android/TrelvoSDKAndroid.h"
#include "Unity/UnityCallbacks.h"
#include "Unity/UnityEventQueue.h"
#include "Unity/UnityExports.h"
#include "Unity/UnityPlugin.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace trelvo {
namespace unitytest {

// An Android SDK whose camera start succeeds without a device and whose
// running sensors are set by the test.
class HostSDK : public TrelvoSDKAndroid {
public:
    bool startCamera(Camera& camera) override
    {
        started = camera;
        return startResult;
    }
    using TrelvoSDKAndroid::startCamera;
    int getRunningSensors() override { return runningSensors; }

    Camera started;
    bool startResult = true;
    int runningSensors = 0;
};

struct Event {
    int id;
    std::string value;
};

// Reads and removes every queued event, as the Unity side polls.
inline std::vector<Event> drainEvents()
{
    std::vector<Event> events;
    for (int id = getUnityCallbackEventID(); id != 0; id = getUnityCallbackEventID()) {
        int length = -1;
        unsigned char* value = getUnityCallbackEventValue(&length);
        events.push_back(Event{id, std::string(reinterpret_cast<char*>(value), static_cast<size_t>(length))});
        freeReturnedMemory(value);
        removeUnityCallbackEvent();
    }
    return events;
}

inline bool hasEvent(const std::vector<Event>& events, int id, const std::string& value)
{
    for (const Event& e : events)
        if (e.id == id && e.value == value)
            return true;
    return false;
}

class UnityPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        android::activateAndroidFlavour();
        deleteTrelvoSDKUnity();
        int token = 0;
        registerCallback(&token);  // only tested against null
        drainEvents();
    }
    void TearDown() override
    {
        deleteTrelvoSDKUnity();
        drainEvents();
        registerCallback(nullptr);
    }
    // The instance creation would make, with a null sensors component.
    HostSDK* adopt(ISensorsComponent* sensors = nullptr)
    {
        HostSDK* sdk = new HostSDK();
        unity::adoptInstance(sdk, sensors);
        return sdk;
    }
};

}  // namespace unitytest
}  // namespace trelvo

#endif
