#ifndef TRELVO_SENSORSCOMPONENTFACTORY_H
#define TRELVO_SENSORSCOMPONENTFACTORY_H

#include <trelvo/Config.h>
#include <trelvo/ISensorsComponent.h>

namespace trelvo {

/// A sensors component over the device's own sensors. The caller owns it
/// (delete it after unregistering it from the SDK). Never null except when
/// memory runs out.
TRELVO_API ISensorsComponent* CreateSensorsComponent();

}  // namespace trelvo

#endif
