#ifndef TRELVO_UNITY_UNITYMOVIEHANDLES_H
#define TRELVO_UNITY_UNITYMOVIEHANDLES_H

// The movie geometries the plug-in handed to Unity and that still live.
// Unity passes them back as plain pointers; only those listed here are ever
// turned back into geometries.

#include <mutex>
#include <unordered_set>

namespace trelvo {

class IGeometry;

namespace unity {

class MovieHandles {
public:
    void add(void* handle);
    // False for a handle that is not (or no longer) listed.
    bool remove(void* handle);
    // Forgets all: the SDK that made them is gone.
    void clear();

    // Runs 'action' with the geometry while the handle cannot be removed;
    // false (after an error line naming 'what') for an unknown handle.
    template <class Action>
    bool with(void* handle, const char* what, Action action)
    {
        std::lock_guard<std::mutex> lock(mutex);
        IGeometry* geometry = find(handle, what);
        if (!geometry)
            return false;
        action(geometry);
        return true;
    }

private:
    IGeometry* find(void* handle, const char* what) const;

    std::mutex mutex;
    std::unordered_set<void*> live;
};

MovieHandles& movieHandles();

}  // namespace unity
}  // namespace trelvo

#endif
