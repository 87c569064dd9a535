#include "TrelvoVisionLib/VisionAcc.h"

namespace trelvo {
namespace vision {

const AccMemory* activeAccMemory()
{
    // No accelerator back-end is available in this build.
    return nullptr;
}

}  // namespace vision
}  // namespace trelvo
