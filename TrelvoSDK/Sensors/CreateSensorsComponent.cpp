/*
 * Hands out a new SensorsComponentWinTab, or null when its allocation fails.
 */
#include <trelvo/SensorsComponentFactory.h>

#include "TrelvoSDK/Sensors/SensorsComponentWinTab.h"

#include <new>

namespace trelvo {

ISensorsComponent* CreateSensorsComponent() { return new (std::nothrow) SensorsComponentWinTab(); }

}  // namespace trelvo
