#include "Tracking/Features/UniqueID.h"

#include <mutex>

#include "Common/System/Mutex.h"

namespace trelvo {
namespace tracking {
namespace detail {

namespace {
common::Mutex& idMutex()
{
    static common::Mutex mutex;
    return mutex;
}
std::uint64_t g_nextUniqueID = 1;
}  // namespace

std::uint64_t drawUniqueIDValue()
{
    std::lock_guard<common::Mutex> lock(idMutex());
    return g_nextUniqueID++;
}

}  // namespace detail
}  // namespace tracking
}  // namespace trelvo
