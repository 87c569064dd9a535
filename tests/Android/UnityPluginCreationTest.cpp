// The Unity plug-in's instance on a real Java VM: made for the Unity
// player's activity with the Java sensors component, seen by UnityProxy.
#include "JvmFixture.h"

#include "Unity/UnityEventQueue.h"
#include "Unity/UnityExports.h"
#include "Unity/UnityPlugin.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace androidtest {
namespace {

// Sets the static field the plug-in's creation depends on; nullptr empties it again. A failed
// ASSERT only leaves this helper, not the calling test.
void setUnityActivity(jobject activity)
{
    JNIEnv* env = jvm();
    jclass player = env->FindClass("com/unity3d/player/UnityPlayer");
    ASSERT_NE(player, nullptr);
    env->SetStaticObjectField(player, env->GetStaticFieldID(player, "currentActivity", "Landroid/app/Activity;"),
                              activity);
    env->DeleteLocalRef(player);
}

// Asks through the Java method, so the test sees the instance as Java code would; 0 means there is
// none.
jlong proxyInstance()
{
    JNIEnv* env = jvm();
    jclass proxy = env->FindClass("com/trelvo/unity/UnityProxy");
    jlong value = env->CallStaticLongMethod(proxy, env->GetStaticMethodID(proxy, "getTrelvoSDKUnity", "()J"));
    env->DeleteLocalRef(proxy);
    return value;
}

// Follows the instance through creation, replacement and deletion. Creating returns 0 on success
// and 1 when there is no current activity.
TEST(UnityPluginCreation, CreatesForTheUnityActivityReplacesAndDeletes)
{
    testsupport::ScratchDir cache;
    jobject activity = newActivity(cache.path);
    setUnityActivity(activity);
    int token = 0;
    registerCallback(&token);

    EXPECT_EQ(proxyInstance(), 0);
    ASSERT_EQ(createTrelvoSDKUnity(), 0);
    const jlong first = proxyInstance();
    EXPECT_NE(first, 0);
    EXPECT_NE(unity::plugin().sensors, nullptr);
    EXPECT_EQ(static_cast<ITrelvoSDK*>(unity::plugin().instance)->getRegisteredSensorsComponent(),
              unity::plugin().sensors);
    startSensors(0);

    // Queued on purpose before the second creation: the event ID of 0 afterwards shows that the
    // old event did not survive the replacement.
    unity::addUnityCallbackEvent(unity::EUCE_SDK_READY, "");
    ASSERT_EQ(createTrelvoSDKUnity(), 0);  // replaces the first and empties the queue
    // Only compared with 0, not with the first handle, because a new object may get the address of
    // a freed one.
    EXPECT_NE(proxyInstance(), 0);
    EXPECT_EQ(getUnityCallbackEventID(), 0);

    deleteTrelvoSDKUnity();
    EXPECT_EQ(proxyInstance(), 0);
    EXPECT_EQ(unity::plugin().sensors, nullptr);

    setUnityActivity(nullptr);
    EXPECT_EQ(createTrelvoSDKUnity(), 1);
    // The token lives on this function's stack, so its address is withdrawn before the test
    // returns.
    registerCallback(nullptr);
    jvm()->DeleteLocalRef(activity);
}

}  // namespace
}  // namespace androidtest
}  // namespace trelvo
