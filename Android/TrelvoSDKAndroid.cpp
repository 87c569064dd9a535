/*
 * Creates the Android SDK object and adapts the base SDK to the device. CreateTrelvoSDKAndroid
 * stores the activity and checks the processor before it constructs the object; the constructor
 * then takes the temporary folder from the activity over JNI and starts render system 0. A started
 * camera leaves its resolution in a member, which together with the device model selects the
 * built-in calibrations. Movie creation and the OpenGL reload use the renderer under
 * rendererMutex. Calls with an explicit calibration file or text go on to the base class, while
 * empty ones use device defaults.
 */
#include "Android/TrelvoSDKAndroid.h"

#include "Android/AndroidFlavour.h"
#include "Android/AndroidJNI.h"
#include "Android/DeviceCalibrations.h"
#include "Android/JavaBridges.h"
#include "Android/NullRendererAndroid.h"
#include "Android/UnityMovieTextureGeometry.h"
#include "Android/SystemInfo.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Rendering/Renderer/IRenderer.h"

#include <trelvo/Rotation.h>

#include <mutex>

namespace trelvo {

ITrelvoSDKAndroid::~ITrelvoSDKAndroid() {}

namespace {

void clearException(JNIEnv* env)
{
    if (env->ExceptionCheck())
        env->ExceptionClear();
}

}  // namespace

TrelvoSDKAndroid::TrelvoSDKAndroid() : m_cameraResolution(0, 0)
{
    // Paired with releaseActivity in the destructor; determineCacheDirectory needs the activity
    // right after this.
    android::holdActivity();
    // A failure is only logged, and construction goes on with the temporary path set earlier.
    if (determineCacheDirectory() != 0)
        trelvo::logError("Failed to determine the temporary path");
    // Inside this constructor body virtual calls already reach this class's overrides, so
    // createRendererFor can supply the Android null renderer.
    TrelvoSDKBase::initializeRenderer(0, 0, ESCREEN_ROTATION_0, static_cast<ERENDER_SYSTEM>(0), nullptr);
}

IRenderer* TrelvoSDKAndroid::createRendererFor(int width, int height, ESCREEN_ROTATION rotation,
                                               unsigned int renderSystem, void* window)
{
    // Width, height and window play no part for render system 0.
    if (renderSystem == 0)
        return new NullRendererAndroid(rotation, this);
    return TrelvoSDKBase::createRendererFor(width, height, rotation, renderSystem, window);
}

// Under the Android null renderer asBillboard is ignored and this SDK object is passed as the
// movie callback.
IGeometry* TrelvoSDKAndroid::createGeometryFromMovie(const Path& movieFile, bool transparentMovie, bool asBillboard)
{
    {
        // Held across both the type test and the creation, so code that takes the same mutex
        // cannot replace the renderer in between. It is released before the base version is
        // called.
        std::lock_guard<common::Mutex> lock(rendererMutex);
        if (renderer && renderer->getRendererType() == IRenderer::RENDERER_TYPE_NULL) {
            // The plain null renderer (an unknown render system) holds no
            // movies: the facade refuses the request as for any geometry.
            if (NullRendererAndroid* nullRenderer = dynamic_cast<NullRendererAndroid*>(renderer))
                return nullRenderer->createGeometryFromMovie(movieFile, transparentMovie, this);
        }
    }
    return TrelvoSDKBase::createGeometryFromMovie(movieFile, transparentMovie, asBillboard);
}

TrelvoSDKAndroid::~TrelvoSDKAndroid()
{
    // Only the last holder deletes the reference (another SDK or the POI
    // manager may still use it).
    JNIEnv* env = g_javaVM ? getJNIEnv() : nullptr;
    // Also called with a null environment, when no Java VM is known.
    android::releaseActivity(env);
}

// Calls getCacheDir on the activity and getAbsolutePath on the resulting File. A missing folder or
// path is not an error: it returns 0 and leaves the temporary path as CreateTrelvoSDKAndroid reset
// it.
int TrelvoSDKAndroid::determineCacheDirectory()
{
    JNIEnv* env = g_javaVM ? getJNIEnv() : nullptr;
    if (!env || !g_androidActivity) {
        trelvo::logError("A valid Android activity is not passed or JNI environment failed to initalize");
        return 1;
    }
    jclass activityClass = env->GetObjectClass(g_androidActivity);
    if (!activityClass) {
        clearException(env);
        trelvo::logError("Android activity class not found");
        return 2;
    }
    jmethodID getCacheDir = env->GetMethodID(activityClass, "getCacheDir", "()Ljava/io/File;");
    // The method ID outlives this reference, because the activity object keeps its class loaded.
    env->DeleteLocalRef(activityClass);
    if (!getCacheDir) {
        clearException(env);
        trelvo::logError("method getCacheDir not found");
        return 3;
    }
    jobject file = env->CallObjectMethod(g_androidActivity, getCacheDir);
    // getCacheDir may have thrown, and FindClass must not run with an exception pending.
    clearException(env);
    jclass fileClass = env->FindClass("java/io/File");
    if (!fileClass) {
        clearException(env);
        trelvo::logError("class java.io.File not found");
        return 4;
    }
    jmethodID getAbsolutePath = env->GetMethodID(fileClass, "getAbsolutePath", "()Ljava/lang/String;");
    if (!getAbsolutePath) {
        clearException(env);
        env->DeleteLocalRef(fileClass);
        trelvo::logError("method getAbsolutePath not found");
        return 5;
    }
    // An activity without cache folder: the folder falls back to the default.
    jstring path = file ? static_cast<jstring>(env->CallObjectMethod(file, getAbsolutePath)) : nullptr;
    clearException(env);
    env->DeleteLocalRef(fileClass);
    if (file)
        env->DeleteLocalRef(file);
    if (!path)
        return 0;
    const char* chars = env->GetStringUTFChars(path, nullptr);
    if (!chars) {
        env->DeleteLocalRef(path);
        return 0;
    }
    // JNI hands out modified UTF-8, which encodes the null character and characters beyond 16 bits
    // differently from standard UTF-8, hence the special conversion. It has to happen before chars
    // is released.
    common::setTempPath(Path::fromJNIModifiedUTF8(chars).withSeparatorAtEnd());
    env->ReleaseStringUTFChars(path, chars);
    env->DeleteLocalRef(path);
    return 0;
}

bool TrelvoSDKAndroid::startCamera(Camera& camera)
{
    const bool started = TrelvoSDKBase::startCamera(camera);
    if (started) {
        // Stored before the next call, because setCameraParameters with an empty string reads it
        // to pick a calibration. The result of that call is dropped: a camera without a built-in
        // calibration still counts as started.
        m_cameraResolution = camera.resolution;
        setCameraParameters(stlcompat::String(), ECT_ALL);
    }
    return started;
}

bool TrelvoSDKAndroid::setCameraParameters(const stlcompat::String& fileOrXml, int cameraType)
{
    if (!fileOrXml.empty())
        return TrelvoSDKBase::setCameraParameters(fileOrXml, cameraType);
    const std::string model = android::SystemInfo::getDeviceModel();
    const std::vector<android::BuiltInCalibration> calibrations =
        android::builtInCalibrations(model, m_cameraResolution.x, m_cameraResolution.y);
    // Stays false when the device model and resolution have no built-in calibration.
    bool result = false;
    for (const android::BuiltInCalibration& c : calibrations) {
        MobileCamera camera(c.fx, c.fy, c.cx, c.cy, c.width, c.height);
        camera.setDistortion(Vector4d(c.distortion[0], c.distortion[1], c.distortion[2], c.distortion[3]));
        // An entry with camera type 0 takes the caller's type, any other keeps its own. From
        // startCamera, which passes ECT_ALL, an entry with 0 is applied to ECT_ALL.
        result = applyCameraModel(camera, c.cameraType ? c.cameraType : cameraType);
        // The first failure ends the loop and gives false; entries applied before it are not
        // undone here.
        if (!result)
            break;
    }
    return result;
}

stlcompat::Vector<Camera> TrelvoSDKAndroid::getCameraList() { return android::enumerateCameras(); }

capture::IImageCaptureComponent* TrelvoSDKAndroid::createCaptureComponent(bool dummy, int cameraIndex)
{
    return android::createImageCaptureComponent(dummy, cameraIndex);
}

// Needs an exact match of the model name. When the model cannot be read, getDeviceModel gives
// "Unknown" and this returns false.
bool TrelvoSDKAndroid::setHandEyeCalibrationByDevice()
{
    if (android::SystemInfo::getDeviceModel() != "embt2")
        return false;
    // The two eyes share y and z and differ only in x, by 114.80006 - 50.05471 = 64.74535, besides
    // slightly different rotations.
    setHandEyeCalibration(Vector3d(114.80006f, -13.80968f, -27.35704f),
                          Rotation(Vector4d(-0.039633f, 0.02731f, 0.008648f, 0.998804f)), ECT_RENDERING_STEREO_LEFT);
    setHandEyeCalibration(Vector3d(50.05471f, -13.80968f, -27.35704f),
                          Rotation(Vector4d(-0.039569f, 0.030557f, 0.006026f, 0.998731f)), ECT_RENDERING_STEREO_RIGHT);
    trelvo::logInfo("setHandEyeCalibrationByDevice: Applied stereo hand-eye calibration for known device '%s', using "
                    "built-in values (may not fit your device)",
                    "EPSON Moverio BT-200");
    return true;
}

// An empty path means the default file, whose location is asked from the Java tools class.
bool TrelvoSDKAndroid::setHandEyeCalibrationFromFile(const Path& file)
{
    if (!file.empty())
        return TrelvoSDKBase::setHandEyeCalibrationFromFile(file);
    const char* name = android::kToolsSystemInfoName;
    JNIEnv* env = g_javaVM ? getJNIEnv() : nullptr;
    if (!env) {
        trelvo::logError("JNI environment failed to initalize");
        return false;
    }
    jclass tools = env->FindClass(android::kToolsSystemInfoClass);
    if (!tools) {
        clearException(env);
        trelvo::logError("%s class not found", name);
        return false;
    }
    jmethodID method = env->GetStaticMethodID(tools, "getHandEyeCalibrationFilePath", "()Ljava/lang/String;");
    if (!method) {
        clearException(env);
        env->DeleteLocalRef(tools);
        trelvo::logError("%s.getHandEyeCalibrationFilePath method not found", name);
        return false;
    }
    jstring text = static_cast<jstring>(env->CallStaticObjectMethod(tools, method));
    clearException(env);
    env->DeleteLocalRef(tools);
    // A Java exception, a null result and a failed conversion all end in null chars and share one
    // error path; only the last still has a reference to delete.
    const char* chars = text ? env->GetStringUTFChars(text, nullptr) : nullptr;
    if (!chars) {
        if (text)
            env->DeleteLocalRef(text);
        trelvo::logError("%s.getHandEyeCalibrationFilePath failed", name);
        return false;
    }
    const Path path = Path::fromJNIModifiedUTF8(chars);
    env->ReleaseStringUTFChars(text, chars);
    env->DeleteLocalRef(text);
    // Used only for the log line below.
    std::string device;
    if (!loadHandEyeCalibrationFile(path, device))
        return false;
    trelvo::logInfo("setHandEyeCalibrationFromFile: Applied stereo hand-eye calibration for device '%s', loaded from "
                    "default file '%s'",
                    device.c_str(), path.asStringForLogging());
    return true;
}

bool TrelvoSDKAndroid::isAdvancedRenderingSupported()
{
    // Needs API level 14 and four cores: level 13 with eight cores fails, level 14 with four
    // passes. A failed level query is negative and counts as unsupported.
    return android::SystemInfo::getAPILevel() > 13 && android::SystemInfo::getAvailableCPUCores() > 3;
}

void TrelvoSDKAndroid::reloadOpenGLResources()
{
    // Keeps the renderer from being replaced during the reload by code that takes the same mutex.
    std::lock_guard<common::Mutex> lock(rendererMutex);
    if (renderer)
        renderer->reloadOpenGLResources();
}

// Returns null after an error line when a precondition fails; otherwise the caller receives a
// newly allocated object.
ITrelvoSDKAndroid* CreateTrelvoSDKAndroid(jobject activity)
{
    trelvo::android::activateAndroidFlavour();
    // Drops a path left by an earlier instance. This must come before the constructor, which sets
    // the new one.
    trelvo::common::setTempPath(trelvo::Path());
    JNIEnv* env = g_javaVM ? getJNIEnv() : nullptr;
    if (!env) {
        trelvo::logError("JNI environment failed to initialize");
        return nullptr;
    }
    // Must succeed before the constructor runs, since that reads the stored activity.
    if (!trelvo::android::storeActivity(env, activity)) {
        trelvo::logError("Please pass a valid Android activity");
        return nullptr;
    }
    // The family test comes first because isNEONSupported is false for every other family; without
    // it 64-bit ARM and x86 devices would be refused.
    if (trelvo::android::SystemInfo::getCPUFamily() == 1 && !trelvo::android::SystemInfo::isNEONSupported()) {
        trelvo::logError("Unsupported ARMv7a CPU because it lacks NEON support.");
        return nullptr;
    }
    return new trelvo::TrelvoSDKAndroid();
}

}  // namespace trelvo
