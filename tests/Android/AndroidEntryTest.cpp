// The Android entry points on a real Java VM: the library's load, the JNI
// environment per thread, the SDK factory with its activity and temporary
// folder, and the activity reference shared by several holders.
#include "JvmFixture.h"

#include "Android/AndroidJNI.h"
#include "Android/SystemInfo.h"
#include "Common/Files/FileSystem.h"
#include "platform/cpufeatures/CpuFeatures.h"

#include <trelvo/android/ITrelvoSDKAndroid.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace trelvo {
namespace androidtest {
namespace {

TEST(AndroidEntry, LoadStoresTheVmAndEnvironmentsArePerThread)
{
    ASSERT_NE(jvm(), nullptr);
    // 0x10004 is the value of JNI_VERSION_1_4, the version the library reports to the VM.
    EXPECT_EQ(JNI_OnLoad(g_javaVM, nullptr), 0x10004);
    EXPECT_EQ(getJNIEnv(), jvm());

    LogRecorder log;
    // Starts as a non-null dummy, so the null seen after the join proves that getJNIEnv answered
    // null on the other thread.
    JNIEnv* other = reinterpret_cast<JNIEnv*>(1);
    std::thread([&] { other = getJNIEnv(); }).join();
    EXPECT_EQ(other, nullptr);
    EXPECT_TRUE(log.contains("Failed to get JNIEnv"));
    // A native thread never gets attached.
    void* env = nullptr;
    std::thread([&] { EXPECT_EQ(g_javaVM->GetEnv(&env, JNI_VERSION_1_4), JNI_EDETACHED); }).join();
}

// The Android build's log lines: plain text on standard error, no prefix and
// no line end, information only at level 0.
TEST(AndroidEntry, LogLinesArePlainTextOnStandardError)
{
    jvm();
    testing::internal::CaptureStderr();
    logError("code %d", 7);
    logWarning("careful");
    logInfo("hidden");
    const std::string out = testing::internal::GetCapturedStderr();
    // The two messages run together because nothing separates them, and the missing "hidden" shows
    // that the information line was dropped.
    EXPECT_EQ(out, "code 7careful");
}

TEST(AndroidEntry, FactoryRefusesANullActivity)
{
    jvm();
    // The recorder has to exist before the factory call, since the message is logged during it.
    LogRecorder log;
    std::unique_ptr<ITrelvoSDKAndroid> sdk(CreateTrelvoSDKAndroid(nullptr));
    EXPECT_EQ(sdk, nullptr);
    EXPECT_TRUE(log.contains("Please pass a valid Android activity"));
}

TEST(AndroidEntry, TheActivityCacheFolderIsTheTemporaryFolderAndTheRendererStartsNull)
{
    jobject activity = newActivity("/tmp/trelvo-android-cache");
    std::unique_ptr<ITrelvoSDKAndroid> sdk(CreateTrelvoSDKAndroid(activity));
    ASSERT_NE(sdk, nullptr);
    // The path comes back with a trailing slash that the activity's folder was not given.
    EXPECT_EQ(std::string(common::getTempPath().asUTF8()), "/tmp/trelvo-android-cache/");
    EXPECT_EQ(sdk->getRendererType(), ERENDER_SYSTEM_NULL);
    // References to one Java object can differ as pointers, so the VM has to compare them.
    EXPECT_TRUE(jvm()->IsSameObject(g_androidActivity, activity));
    // This SDK is the only holder, so deleting it must clear the activity, while the temporary
    // path must still be non-empty.
    sdk.reset();
    EXPECT_EQ(g_androidActivity, nullptr);
    EXPECT_NE(std::string(common::getTempPath().asUTF8()), "");
}

TEST(AndroidEntry, AnActivityWithoutCacheFolderStillGivesAWorkingSdk)
{
    JNIEnv* env = jvm();
    jclass cls = env->FindClass("android/app/Activity");
    // Passes a null File to the constructor, so the activity has no cache folder to offer.
    jobject activity = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Ljava/io/File;)V"), nullptr);
    std::unique_ptr<ITrelvoSDKAndroid> sdk(CreateTrelvoSDKAndroid(activity));
    ASSERT_NE(sdk, nullptr);
    // Falls back to the user's private folder.
    EXPECT_EQ(std::string(common::getTempPath().asUTF8()), std::string(common::getTempDirectory().asUTF8()));
}

TEST(AndroidEntry, ArmWithoutNeonIsRefusedAndX86IsNotAsked)
{
    jobject activity = newActivity("/tmp/trelvo-android-cache");
    struct Case {
        AndroidCpuFamily family;
        uint64_t features;
        bool created;
    };
    // The second case has NEON but not the ARMv7 flag and is still accepted, so NEON is what
    // decides on ARM. The x86 case reports no features at all and must pass too.
    const Case cases[] = {
        {ANDROID_CPU_FAMILY_ARM, ANDROID_CPU_ARM_FEATURE_ARMv7 | ANDROID_CPU_ARM_FEATURE_VFPv3, false},
        {ANDROID_CPU_FAMILY_ARM,
         ANDROID_CPU_ARM_FEATURE_VFPv3 | ANDROID_CPU_ARM_FEATURE_NEON | ANDROID_CPU_ARM_FEATURE_VFP_D32, true},
        {ANDROID_CPU_FAMILY_X86, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.family));
        platform::cpufeatures::setCpuAnswers(c.family, c.features);
        // Cached answers from the previous case would hide the new ones, so the caches are cleared
        // after the answers are set and before the factory asks.
        android::SystemInfo::clearCaches();
        // A fresh recorder for each case keeps the refusal logged in the first from counting in
        // the later ones.
        LogRecorder log;
        std::unique_ptr<ITrelvoSDKAndroid> sdk(CreateTrelvoSDKAndroid(activity));
        EXPECT_EQ(sdk != nullptr, c.created);
        EXPECT_EQ(log.contains("Unsupported ARMv7a CPU because it lacks NEON support."), !c.created);
    }
    // The answers outlive this test unless removed, and the caches still hold the last case, so
    // both are reset for the tests that follow.
    platform::cpufeatures::clearCpuAnswers();
    android::SystemInfo::clearCaches();
}

// Deleting one SDK keeps the activity for the other holders; a collection in
// between does not free it.
TEST(AndroidEntry, TheActivityLivesWhileAnyHolderDoes)
{
    JNIEnv* env = jvm();
    jobject first = newActivity("/tmp/trelvo-android-a");
    std::unique_ptr<ITrelvoSDKAndroid> a(CreateTrelvoSDKAndroid(first));
    jobject second = newActivity("/tmp/trelvo-android-b");
    std::unique_ptr<ITrelvoSDKAndroid> b(CreateTrelvoSDKAndroid(second));
    ASSERT_TRUE(a && b);
    // Without these local references only the SDKs' own hold can keep the activities alive, which
    // gives the collection below something to prove.
    env->DeleteLocalRef(first);
    env->DeleteLocalRef(second);
    EXPECT_EQ(android::activityHolders(), 2);
    a.reset();
    collectGarbage();
    ASSERT_NE(g_androidActivity, nullptr);
    jclass cls = env->GetObjectClass(g_androidActivity);
    // Calling a method shows that the reference still leads to a live object; a non-null pointer
    // alone would not.
    jobject dir = env->CallObjectMethod(g_androidActivity, env->GetMethodID(cls, "getCacheDir", "()Ljava/io/File;"));
    ASSERT_NE(dir, nullptr);
    // The second SDK's folder is the one in force, and deleting the first SDK must not change it.
    EXPECT_EQ(std::string(common::getTempPath().asUTF8()), "/tmp/trelvo-android-b/");
    // The last holder goes here, and only now may the shared reference become null.
    b.reset();
    EXPECT_EQ(g_androidActivity, nullptr);
}

}  // namespace
}  // namespace androidtest
}  // namespace trelvo
