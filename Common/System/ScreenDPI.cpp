#include "Common/System/ScreenDPI.h"

namespace trelvo {
namespace common {

float getScreenDPI()
{
    return 96.0f;
}

}  // namespace common
}  // namespace trelvo
