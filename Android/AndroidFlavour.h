#ifndef TRELVO_ANDROID_ANDROIDFLAVOUR_H
#define TRELVO_ANDROID_ANDROIDFLAVOUR_H

// What the Android library does differently from the desktop one, switched on
// once when the library is loaded: log lines to standard error as plain text
// without line end, the content clients' Android answers (API level 19, the
// date from the Java side, the Android SDK version), the accelerator's
// Android selection (/sdcard/vqa.ini), the device answers from the Java side
// and movie sound through OpenSL ES.

#include "Common/System/Logging.h"

namespace trelvo {
namespace android {

void activateAndroidFlavour();
bool isAndroidFlavourActive();

// Also called with every log line while set (the Unity plug-in queues them).
void setLogListener(LogSink listener);

}  // namespace android
}  // namespace trelvo

#endif
