/*
 * Starts one Java VM for the whole test process, binds the native functions to their Java classes
 * and offers helpers that drive the Java test classes through JNI. The helpers get their
 * environment from jvm(), whose first call runs start(); they look classes up by name and finish
 * the Java work with check(), which turns a Java exception into a test failure. Settings such as
 * the device model, cameras and system properties live in static Java state, so they last from one
 * test to the next until changed. LogRecorder is separate: it collects log lines in globals
 * guarded by one mutex.
 */
#include "JvmFixture.h"

#include "Android/AndroidFlavour.h"
#include "Android/AndroidJNI.h"
#include "Android/BindingNatives.h"
#include "Android/DORVInterpreterNatives.h"
#include "Unity/UnityProxyNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace trelvo {
namespace androidtest {

namespace {

// Set once by start(). It stays null if the VM could not be made, and jvm() then answers nullptr.
JavaVM* g_vm = nullptr;

// Binds a table of C++ functions to the native methods of one Java class. A method's name and
// signature must match the Java declaration exactly: "(J[BIIID)Z", for example, takes a long, a
// byte array, three ints and a double and returns a boolean. A failed ASSERT leaves only this
// helper, so start() still goes on to the next class while the test is marked failed.
void registerNatives(JNIEnv* env, const char* cls, const std::vector<JNINativeMethod>& methods)
{
    jclass c = env->FindClass(cls);
    ASSERT_NE(c, nullptr) << cls;
    ASSERT_EQ(env->RegisterNatives(c, methods.data(), static_cast<jint>(methods.size())), 0) << cls;
    env->DeleteLocalRef(c);
}

// Runs under the once flag in jvm(), so at most one VM is created. A failed ASSERT returns
// normally, which uses up the flag too: a later jvm() call does not try again.
void start()
{
    // The options hold bare pointers into this string, so it has to live until JNI_CreateJavaVM
    // returns.
    std::string classPath = std::string("-Djava.class.path=") + TRELVO_ANDROID_CLASSPATH;
    JavaVMOption options[2];
    options[0].optionString = const_cast<char*>(classPath.c_str());
    // The VM keeps away from the signals the sanitizers and tests use.
    options[1].optionString = const_cast<char*>("-Xrs");
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    // An option the VM does not know makes creation fail instead of being dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    // The thread that makes this call becomes attached to the VM as its main thread; other threads
    // have no environment until they attach themselves.
    ASSERT_EQ(JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&env), &args), JNI_OK);
    // Natives are found by their exported names once libtrelvosdk is loaded;
    // this test program has them linked in, so they are registered instead.
    registerNatives(env, "com/trelvo/sdk/ImageCaptureComponentAndroid",
                    {{const_cast<char*>("nativeCreate"), const_cast<char*>("()J"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_ImageCaptureComponentAndroid_nativeCreate)},
                     {const_cast<char*>("nativeDeliverFrame"), const_cast<char*>("(J[BIIID)Z"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_ImageCaptureComponentAndroid_nativeDeliverFrame)}});
    registerNatives(env, "com/trelvo/sdk/CameraVector",
                    {{const_cast<char*>("nativeNew"), const_cast<char*>("()J"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_CameraVector_nativeNew)},
                     {const_cast<char*>("nativeDelete"), const_cast<char*>("(J)V"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_CameraVector_nativeDelete)},
                     {const_cast<char*>("nativeAdd"), const_cast<char*>("(JILjava/lang/String;IIIDD)V"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_CameraVector_nativeAdd)},
                     {const_cast<char*>("nativeSize"), const_cast<char*>("(J)I"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_CameraVector_nativeSize)},
                     {const_cast<char*>("nativeClear"), const_cast<char*>("(J)V"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_CameraVector_nativeClear)}});
    registerNatives(env, "com/trelvo/sdk/FaceDetectorAndroid",
                    {{const_cast<char*>("nativeCreate"), const_cast<char*>("()J"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_FaceDetectorAndroid_nativeCreate)}});
    registerNatives(env, "com/trelvo/sdk/SensorsComponentAndroid",
                    {{const_cast<char*>("nativeCreate"), const_cast<char*>("()J"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_SensorsComponentAndroid_nativeCreate)}});
    registerNatives(env, "com/trelvo/tools/SystemInfo",
                    {{const_cast<char*>("getDeviceABI"), const_cast<char*>("()Ljava/lang/String;"),
                      reinterpret_cast<void*>(Java_com_trelvo_tools_SystemInfo_getDeviceABI)}});
    registerNatives(env, "com/trelvo/sdk/DORVInterpreterAndroid",
                    {{const_cast<char*>("nativeNew"), const_cast<char*>("()J"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeNew)},
                     {const_cast<char*>("nativeDelete"), const_cast<char*>("(J)V"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeDelete)},
                     {const_cast<char*>("nativeInitialize"), const_cast<char*>("(JJJ)V"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeInitialize)},
                     {const_cast<char*>("nativeUpdate"), const_cast<char*>("(J)V"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeUpdate)},
                     {const_cast<char*>("nativeLoadDORVFile"), const_cast<char*>("(JLjava/lang/String;)Z"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeLoadDORVFile)},
                     {const_cast<char*>("nativeLoadFinished"), const_cast<char*>("(J)V"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeLoadFinished)},
                     {const_cast<char*>("nativeOnDetailViewClosed"), const_cast<char*>("(J)V"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeOnDetailViewClosed)},
                     {const_cast<char*>("nativeProcessURL"), const_cast<char*>("(JLjava/lang/String;)Z"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeProcessURL)},
                     {const_cast<char*>("nativeGetBasePath"), const_cast<char*>("(J)Ljava/lang/String;"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeGetBasePath)},
                     {const_cast<char*>("nativeCallMediaEvent"), const_cast<char*>("(JLjava/lang/String;I)V"),
                      reinterpret_cast<void*>(Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeCallMediaEvent)}});
    registerNatives(env, "com/trelvo/unity/UnityProxy",
                    {{const_cast<char*>("getTrelvoSDKUnity"), const_cast<char*>("()J"),
                      reinterpret_cast<void*>(Java_com_trelvo_unity_UnityProxy_getTrelvoSDKUnity)}});
    // Called by hand because no library load triggers it here. The answer 0x10004 is JNI version
    // 1.4, the same version jvm() asks GetEnv for.
    EXPECT_EQ(JNI_OnLoad(g_vm, nullptr), 0x10004);
}

// Reports a pending Java exception as a non-fatal failure and clears it. Clearing matters because
// most JNI functions must not be called while an exception is pending, so one failed helper would
// otherwise upset the next. The description is printed first, while the exception is still there
// to describe.
void check(JNIEnv* env)
{
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        ADD_FAILURE() << "Java exception";
    }
}

// The Java VM handles its own faults with signals the sanitizers take over:
// these tests run in plain builds only.
class SanitizerSkip : public ::testing::Environment {
public:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the Java VM does not run under the sanitizers";
#endif
    }
};
::testing::Environment* const g_skip = ::testing::AddGlobalTestEnvironment(new SanitizerSkip());

// Guards g_lines and g_recording, since log lines can arrive from threads other than the test's
// own.
std::mutex g_logMutex;
std::vector<std::string> g_lines;
// Lets record() drop a line that arrives on another thread after the recorder has ended.
bool g_recording = false;

}  // namespace

// Answers the environment of the calling thread, not a shared one, as a JNIEnv is valid only on
// its own thread. A thread that was never attached gets nullptr, because GetEnv reports it as
// detached and nothing here attaches it.
JNIEnv* jvm()
{
    static std::once_flag once;
    std::call_once(once, start);
    void* env = nullptr;
    if (!g_vm || g_vm->GetEnv(&env, JNI_VERSION_1_4) != JNI_OK)
        return nullptr;
    return static_cast<JNIEnv*>(env);
}

// Wraps the path in a java.io.File and hands that to the Activity constructor. The result belongs
// to the calling thread's local references; a caller done with it can release it with
// DeleteLocalRef.
jobject newActivity(const std::string& cacheDir)
{
    JNIEnv* env = jvm();
    jclass file = env->FindClass("java/io/File");
    jobject folder = env->NewObject(file, env->GetMethodID(file, "<init>", "(Ljava/lang/String;)V"),
                                    env->NewStringUTF(cacheDir.c_str()));
    jclass activity = env->FindClass("android/app/Activity");
    jobject result = env->NewObject(activity, env->GetMethodID(activity, "<init>", "(Ljava/io/File;)V"), folder);
    check(env);
    return result;
}

void setDeviceModel(const std::string& model)
{
    JNIEnv* env = jvm();
    jclass build = env->FindClass("android/os/Build");
    env->SetStaticObjectField(build, env->GetStaticFieldID(build, "MODEL", "Ljava/lang/String;"),
                              env->NewStringUTF(model.c_str()));
    check(env);
}

void setAPILevel(int level)
{
    JNIEnv* env = jvm();
    // The dollar sign is how JNI names a nested class: VERSION inside Build.
    jclass version = env->FindClass("android/os/Build$VERSION");
    env->SetStaticIntField(version, env->GetStaticFieldID(version, "SDK_INT", "I"), level);
    check(env);
}

// Builds a Java int[][] with one {first, second} row for each size and passes it to addDevice.
// Sizes {640, 480} and {320, 240} give an array of two rows with two ints each; an empty vector
// gives an array of length zero.
void addCameraDevice(int facing, const std::vector<std::pair<int, int>>& sizes)
{
    JNIEnv* env = jvm();
    // The element class of an int[][] is int[] itself, written "[I".
    jclass intArray = env->FindClass("[I");
    jobjectArray all = env->NewObjectArray(static_cast<jsize>(sizes.size()), intArray, nullptr);
    for (size_t i = 0; i < sizes.size(); ++i) {
        jintArray pair = env->NewIntArray(2);
        const jint values[2] = {sizes[i].first, sizes[i].second};
        env->SetIntArrayRegion(pair, 0, 2, values);
        env->SetObjectArrayElement(all, static_cast<jsize>(i), pair);
    }
    jclass camera = env->FindClass("android/hardware/Camera");
    env->CallStaticVoidMethod(camera, env->GetStaticMethodID(camera, "addDevice", "(I[[I)V"), facing, all);
    check(env);
}

void removeCameraDevices()
{
    JNIEnv* env = jvm();
    jclass camera = env->FindClass("android/hardware/Camera");
    env->CallStaticVoidMethod(camera, env->GetStaticMethodID(camera, "removeDevices", "()V"));
    check(env);
}

// Looks up the opened device at the index and calls its deliver method with a Java copy of the
// bytes. No opened device means false without building the array; otherwise the answer is whatever
// deliver returned.
bool deliverCameraFrame(int index, const std::vector<unsigned char>& bytes)
{
    JNIEnv* env = jvm();
    jclass camera = env->FindClass("android/hardware/Camera");
    jobject device = env->CallStaticObjectMethod(
        camera, env->GetStaticMethodID(camera, "openedDevice", "(I)Landroid/hardware/Camera;"), index);
    if (!device)
        return false;
    jbyteArray data = env->NewByteArray(static_cast<jsize>(bytes.size()));
    env->SetByteArrayRegion(data, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    const jboolean delivered = env->CallBooleanMethod(device, env->GetMethodID(camera, "deliver", "([B)Z"), data);
    check(env);
    // The test thread runs native code with no Java caller to return to, so local references are
    // not freed on the way out. Without these deletes, a loop over many frames would keep their
    // byte arrays alive.
    env->DeleteLocalRef(data);
    env->DeleteLocalRef(device);
    return delivered != JNI_FALSE;
}

// The flag is a static Java field, so a test that turns it on has to turn it off again before
// later tests use the camera.
void setCameraServiceFailing(bool failing)
{
    JNIEnv* env = jvm();
    jclass camera = env->FindClass("android/hardware/Camera");
    env->SetStaticBooleanField(camera, env->GetStaticFieldID(camera, "serviceFailing", "Z"),
                               failing ? JNI_TRUE : JNI_FALSE);
    check(env);
}

// Calls a static method that takes no arguments and returns a String. If it throws, check()
// records the failure and clears the exception; the null result then becomes an empty string, just
// like a plain null answer.
std::string callStaticString(const char* cls, const char* method)
{
    JNIEnv* env = jvm();
    jclass c = env->FindClass(cls);
    jstring text = static_cast<jstring>(
        env->CallStaticObjectMethod(c, env->GetStaticMethodID(c, method, "()Ljava/lang/String;")));
    check(env);
    if (!text)
        return std::string();
    const char* chars = env->GetStringUTFChars(text, nullptr);
    // The text is copied before the release, after which chars no longer points to valid memory.
    std::string result(chars);
    env->ReleaseStringUTFChars(text, chars);
    return result;
}

// The properties belong to the whole VM, so a value stays for later tests until
// clearSystemProperty() removes it. An empty key makes Java throw, which check() reports.
void setSystemProperty(const char* key, const char* value)
{
    JNIEnv* env = jvm();
    jclass system = env->FindClass("java/lang/System");
    env->CallStaticObjectMethod(
        system, env->GetStaticMethodID(system, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"),
        env->NewStringUTF(key), env->NewStringUTF(value));
    check(env);
}

// Removes the property entirely, so Java answers null for it; setting it to an empty string would
// leave it present.
void clearSystemProperty(const char* key)
{
    JNIEnv* env = jvm();
    jclass system = env->FindClass("java/lang/System");
    env->CallStaticObjectMethod(
        system, env->GetStaticMethodID(system, "clearProperty", "(Ljava/lang/String;)Ljava/lang/String;"),
        env->NewStringUTF(key));
    check(env);
}

// Repeats collection and finalization because a finalizer can let go of further objects, which
// only a later collection can find.
void collectGarbage()
{
    JNIEnv* env = jvm();
    jclass system = env->FindClass("java/lang/System");
    for (int i = 0; i < 3; ++i) {
        env->CallStaticVoidMethod(system, env->GetStaticMethodID(system, "gc", "()V"));
        env->CallStaticVoidMethod(system, env->GetStaticMethodID(system, "runFinalization", "()V"));
    }
    check(env);
}

// Starts the VM first so that anything logged while it comes up stays out of the recording. Lines
// left by an earlier recorder are dropped. The state is shared, so use one recorder at a time: a
// second would empty the first one's lines, and the end of either stops both.
LogRecorder::LogRecorder()
{
    jvm();
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.clear();
    g_recording = true;
    android::setLogListener(record);
}

LogRecorder::~LogRecorder()
{
    // Detached before the mutex is taken; a record() call still waiting for the mutex then finds
    // g_recording false.
    android::setLogListener(nullptr);
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_recording = false;
}

// Static, so that it can be passed as a plain function and works on the globals. The severity is
// ignored and the text is copied into a string.
void LogRecorder::record(LogSeverity, const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_recording)
        g_lines.push_back(text);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
std::vector<std::string> LogRecorder::lines()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_lines;
}

// Matches a whole line exactly; part of a line is not enough.
bool LogRecorder::contains(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return std::find(g_lines.begin(), g_lines.end(), line) != g_lines.end();
}

void LogRecorder::clear()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.clear();
}

}  // namespace androidtest
}  // namespace trelvo
