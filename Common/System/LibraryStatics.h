#ifndef TRELVO_COMMON_LIBRARYSTATICS_H
#define TRELVO_COMMON_LIBRARYSTATICS_H

// Steps of ITrelvoSDK::shutdownLibrary.

namespace trelvo {
namespace common {

// Shuts protobuf's global state down the first time; true when it ran now.
// Messages cannot be used afterwards, so later calls do nothing.
bool shutdownProtobufOnce();

// Clears OpenSSL's error queue of the calling thread and releases its tables
// (the state comes back on next use).
void cleanupOpenSSL();

}  // namespace common
}  // namespace trelvo

#endif
