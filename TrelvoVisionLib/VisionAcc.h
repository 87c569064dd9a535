#ifndef TRELVO_VISIONLIB_VISIONACC_H
#define TRELVO_VISIONLIB_VISIONACC_H

// Seam between the vision library and the optional vision accelerator.
// When an accelerator is active the library's image and buffer memory comes
// from it; otherwise every routine takes its plain CPU path.

#include <cstddef>

namespace trelvo {
namespace vision {

struct AccMemory {
    void* (*allocMem)(std::size_t size);
    void (*freeMem)(void* block);
};

// Memory services of the active accelerator, or null when there is none.
// The answer never changes within a process once given.
const AccMemory* activeAccMemory();

}  // namespace vision
}  // namespace trelvo

#endif
