#include "Unity/UnityEventQueue.h"

#include "Android/AndroidFlavour.h"
#include "Common/System/Mutex.h"
#include "Unity/UnityExports.h"

#include <cstring>
#include <deque>
#include <mutex>

namespace trelvo {
namespace unity {

namespace {

struct EventQueue {
    common::Mutex mutex{true};
    std::deque<UnityCallbackEvent> events;
    void* callback = nullptr;
};

EventQueue& queue()
{
    static EventQueue* q = new EventQueue();  // outlives threads that log at exit
    return *q;
}

// Formatted log lines keep at most 1022 characters, as a 1024-byte buffer would.
void queueLogLine(LogSeverity severity, const char* text)
{
    if (!text)
        return;
    EUNITY_CALLBACK_EVENT id = severity == LOG_SEVERITY_ERROR     ? EUCE_ERROR
                               : severity == LOG_SEVERITY_WARNING ? EUCE_WARNING
                                                                  : EUCE_INFO;
    addUnityCallbackEvent(id, std::string(text, strnlen(text, 1022)));
}

void dropOneForRoom(std::deque<UnityCallbackEvent>& events)
{
    for (auto it = events.begin(); it != events.end(); ++it) {
        if (it->id == EUCE_INFO) {
            events.erase(it);
            return;
        }
    }
    events.pop_front();
}

}  // namespace

void addUnityCallbackEvent(EUNITY_CALLBACK_EVENT id, const std::string& value)
{
    EventQueue& q = queue();
    std::lock_guard<common::Mutex> lock(q.mutex);
    if (!q.callback)
        return;
    if (q.events.size() >= kMaxQueuedEvents)
        dropOneForRoom(q.events);
    q.events.push_back(UnityCallbackEvent{id, value});
}

void clearUnityCallbackEvents()
{
    EventQueue& q = queue();
    std::lock_guard<common::Mutex> lock(q.mutex);
    q.events.clear();
}

std::size_t queuedUnityCallbackEvents()
{
    EventQueue& q = queue();
    std::lock_guard<common::Mutex> lock(q.mutex);
    return q.events.size();
}

}  // namespace unity
}  // namespace trelvo

using trelvo::unity::queue;

void registerCallback(void* callback)
{
    trelvo::unity::EventQueue& q = queue();
    {
        std::lock_guard<trelvo::common::Mutex> lock(q.mutex);
        q.callback = callback;
    }
    trelvo::android::setLogListener(&trelvo::unity::queueLogLine);
}

int getUnityCallbackEventID()
{
    trelvo::unity::EventQueue& q = queue();
    std::lock_guard<trelvo::common::Mutex> lock(q.mutex);
    return q.events.empty() ? 0 : static_cast<int>(q.events.front().id);
}

unsigned char* getUnityCallbackEventValue(int* length)
{
    trelvo::unity::EventQueue& q = queue();
    std::lock_guard<trelvo::common::Mutex> lock(q.mutex);
    std::string value = q.events.empty() ? std::string() : q.events.front().value;
    unsigned char* out = new unsigned char[value.size() + 1];
    std::memcpy(out, value.data(), value.size());
    out[value.size()] = 0;
    if (length)
        *length = static_cast<int>(value.size());
    return out;
}

void removeUnityCallbackEvent()
{
    trelvo::unity::EventQueue& q = queue();
    std::lock_guard<trelvo::common::Mutex> lock(q.mutex);
    if (!q.events.empty())
        q.events.pop_front();
}
