#ifndef TRELVO_TESTS_ANDROID_JVMFIXTURE_H
#define TRELVO_TESTS_ANDROID_JVMFIXTURE_H

// A Java VM for the Android layer's tests: started once per test process with
// the Java-side classes and our framework stand-ins on its class path, the
// layer's natives registered (a loaded libtrelvosdk is found by name, see
// the Java load test), and JNI_OnLoad run as when the library loads.

#include <jni.h>

#include "Common/System/Logging.h"

#include <mutex>
#include <string>
#include <vector>

namespace trelvo {
namespace androidtest {

// The test thread's environment (the VM is made on first use).
JNIEnv* jvm();

// A new stand-in activity whose cache folder is 'cacheDir' (a local reference).
jobject newActivity(const std::string& cacheDir);
// android.os.Build.MODEL and Build.VERSION.SDK_INT of the stand-ins.
void setDeviceModel(const std::string& model);
void setAPILevel(int level);
// Declares a stand-in camera device with its preview sizes; removes all.
void addCameraDevice(int facing, const std::vector<std::pair<int, int>>& sizes);
void removeCameraDevices();
// Pushes a frame to device 'index''s running preview; false when none runs.
bool deliverCameraFrame(int index, const std::vector<unsigned char>& bytes);
void setCameraServiceFailing(bool failing);
// A static method of a class answering a String, as UTF-8 ("" for null).
std::string callStaticString(const char* cls, const char* method);
void setSystemProperty(const char* key, const char* value);
void clearSystemProperty(const char* key);
void collectGarbage();

// Log lines of the Android build while it lives.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    std::vector<std::string> lines();
    bool contains(const std::string& line);
    void clear();

private:
    static void record(LogSeverity severity, const char* text);
};

}  // namespace androidtest
}  // namespace trelvo

#endif
