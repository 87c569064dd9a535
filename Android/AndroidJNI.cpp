/*
 * Keeps the process-wide Java VM pointer and a counted global reference to the activity, and gives
 * native code its JNI environment. JNI_OnLoad stores the VM before it activates the Android
 * flavour; getJNIEnv() depends on that pointer. The activity reference and its holder count change
 * under one mutex, but storing an activity does not add a holder.
 */
#include "Android/AndroidJNI.h"

#include "Android/AndroidFlavour.h"
#include "Common/System/Logging.h"

#include <map>
#include <mutex>
#include <string>

JavaVM* g_javaVM = nullptr;
jobject g_androidActivity = nullptr;

namespace trelvo {
namespace android {

const char* const kToolsSystemInfoClass = "com/trelvo/tools/SystemInfo";
const char* const kToolsSystemInfoName = "com.trelvo.tools.SystemInfo";
const char* const kBindingPackage = "com/trelvo/sdk/";

namespace {
std::mutex g_activityMutex;
int g_activityHolders = 0;
}  // namespace

bool storeActivity(JNIEnv* env, jobject activity)
{
    // The new reference is made before the old one is deleted, so passing the activity that is
    // already stored works. A null activity clears the stored one.
    jobject ref = activity ? env->NewGlobalRef(activity) : nullptr;
    std::lock_guard<std::mutex> lock(g_activityMutex);
    // The replaced reference is released: every user reads the current one.
    if (g_androidActivity)
        env->DeleteGlobalRef(g_androidActivity);
    g_androidActivity = ref;
    return ref != nullptr;
}

void holdActivity()
{
    std::lock_guard<std::mutex> lock(g_activityMutex);
    ++g_activityHolders;
}

void releaseActivity(JNIEnv* env)
{
    std::lock_guard<std::mutex> lock(g_activityMutex);
    if (g_activityHolders > 0)
        --g_activityHolders;
    // With two holders the first release takes the count from 2 to 1 and returns here; the second
    // reaches 0 and drops the reference.
    if (g_activityHolders > 0)
        return;
    if (g_androidActivity && env)
        env->DeleteGlobalRef(g_androidActivity);
    g_androidActivity = nullptr;
}

int activityHolders()
{
    std::lock_guard<std::mutex> lock(g_activityMutex);
    return g_activityHolders;
}

const char* bindingClass(const char* simpleName)
{
    static std::mutex mutex;
    static std::map<std::string, std::string> names;
    std::lock_guard<std::mutex> lock(mutex);
    // Map nodes do not move and entries are not erased, so the returned pointer stays valid after
    // the lock is released and other names are added.
    std::string& name = names[simpleName];
    if (name.empty())
        name = std::string(kBindingPackage) + simpleName;
    return name.c_str();
}

}  // namespace android
}  // namespace trelvo

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    g_javaVM = vm;
    trelvo::android::activateAndroidFlavour();
    return JNI_VERSION_1_4;
}

JNIEnv* getJNIEnv()
{
    if (!g_javaVM) {
        trelvo::logError("No JVM attached");
        return nullptr;
    }
    void* env = nullptr;
    // GetEnv fails on a thread that is not attached to the VM. A returned environment is valid on
    // the calling thread only and must not be handed to another.
    if (g_javaVM->GetEnv(&env, JNI_VERSION_1_4) != JNI_OK) {
        trelvo::logError("Failed to get JNIEnv");
        return nullptr;
    }
    return static_cast<JNIEnv*>(env);
}
