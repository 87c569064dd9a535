/*
 * Keeps the set of geometry addresses that may be turned back from plain pointers into IGeometry
 * objects, with one mutex guarding both the set and the use of a geometry found in it.
 */
#include "Unity/UnityMovieHandles.h"

#include "Common/System/Logging.h"

#include <trelvo/IGeometry.h>

namespace trelvo {
namespace unity {

void MovieHandles::add(void* handle)
{
    // Null is never listed, so the result of a failed creation can be passed in unchecked.
    if (!handle)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    live.insert(handle);
}

bool MovieHandles::remove(void* handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    // erase gives 1 for a listed handle and 0 otherwise, so of two removals of the same handle
    // only the first returns true.
    return live.erase(handle) != 0;
}

void MovieHandles::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    live.clear();
}

// Takes no lock itself: the caller must hold the mutex, as with() does, and keep it for as long as
// it uses the result.
IGeometry* MovieHandles::find(void* handle, const char* what) const
{
    if (!handle) {
        logError("NULL movie texture passed from Unity");
        return nullptr;
    }
    if (!live.count(handle)) {
        logError("%s: %p is not a movie texture of this plug-in (deleted or never made)", what, handle);
        return nullptr;
    }
    // Valid because createGeometryFromMovie lists an IGeometry pointer. A handle listed from a
    // pointer to another class could come back with the wrong address.
    return static_cast<IGeometry*>(handle);
}

MovieHandles& movieHandles()
{
    static MovieHandles* handles = new MovieHandles();  // never destroyed: exports may run at unload
    return *handles;
}

}  // namespace unity
}  // namespace trelvo
