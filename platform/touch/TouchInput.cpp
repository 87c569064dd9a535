#include "platform/touch/TouchInput.h"

namespace trelvo {

TOUCHINPUT makeTouchInput(int x, int y, unsigned long id, unsigned long flags, unsigned long timeMs)
{
    TOUCHINPUT input;
    input.x = static_cast<long>(x) * 100;
    input.y = static_cast<long>(y) * 100;
    input.dwID = id;
    input.dwFlags = flags;
    input.dwTime = timeMs;
    return input;
}

}  // namespace trelvo
