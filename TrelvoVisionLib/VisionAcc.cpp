#include "TrelvoVisionLib/VisionAcc.h"

#include <atomic>

namespace trelvo {
namespace vision {

namespace {
std::atomic<const AccMatching*> g_matching{nullptr};
}

const AccMemory* activeAccMemory()
{
    // No accelerator back-end is available in this build.
    return nullptr;
}

const AccMatching* activeAccMatching() { return g_matching.load(std::memory_order_acquire); }

void setAccMatching(const AccMatching* matching) { g_matching.store(matching, std::memory_order_release); }

}  // namespace vision
}  // namespace trelvo
