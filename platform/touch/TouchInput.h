#ifndef TRELVO_PLATFORM_TOUCH_TOUCHINPUT_H
#define TRELVO_PLATFORM_TOUCH_TOUCHINPUT_H

// The touch records are public: applications build them.
#include <trelvo/TouchInput.h>

#endif
