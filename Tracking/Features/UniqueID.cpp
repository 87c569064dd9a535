#include "Tracking/Features/UniqueID.h"

#include <mutex>

namespace trelvo {
namespace tracking {
namespace detail {

namespace {
// Both constant-initialised: usable before any dynamic initialisation runs.
std::mutex g_uniqueIDMutex;
std::uint64_t g_nextUniqueID = 1;
}  // namespace

std::uint64_t drawUniqueIDValue()
{
    std::lock_guard<std::mutex> lock(g_uniqueIDMutex);
    return g_nextUniqueID++;
}

}  // namespace detail
}  // namespace tracking
}  // namespace trelvo
