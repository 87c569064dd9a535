#ifndef TRELVO_UNITY_UNITYEVENTQUEUE_H
#define TRELVO_UNITY_UNITYEVENTQUEUE_H

// The events the Unity scripts poll: SDK callbacks and log lines, queued only
// while the Unity side has registered a callback pointer.

#include <cstddef>
#include <string>

namespace trelvo {
namespace unity {

enum EUNITY_CALLBACK_EVENT {
    EUCE_NONE = 0,
    EUCE_INFO = 1,
    EUCE_WARNING = 2,
    EUCE_ERROR = 3,
    EUCE_SDK_READY = 4,
    EUCE_TRACKING_EVENT = 5,
    EUCE_INSTANT_TRACKING_EVENT = 6,
    EUCE_CAMERA_IMAGE_SAVED = 7,
    EUCE_VISUAL_SEARCH_RESULT = 8,
    EUCE_VISUAL_SEARCH_STATUS_CHANGED = 9,
    EUCE_MOVIE_END = 10
};

struct UnityCallbackEvent {
    EUNITY_CALLBACK_EVENT id;
    std::string value;  // may hold zero bytes
};

// At most this many entries wait; beyond it the oldest information event
// (or, with none queued, the oldest event) is dropped.
constexpr std::size_t kMaxQueuedEvents = 10000;

// Appends a copy of value when a callback pointer is registered. Any thread.
void addUnityCallbackEvent(EUNITY_CALLBACK_EVENT id, const std::string& value);
// Drops every entry; the registration stays.
void clearUnityCallbackEvents();
std::size_t queuedUnityCallbackEvents();

}  // namespace unity
}  // namespace trelvo

#endif
