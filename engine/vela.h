#ifndef VELA_H
#define VELA_H

#include "engine/IEngineDevice.h"
#include "engine/SDeviceCreationParameters.h"

namespace vela {

// A running device holding one reference for the caller, or null: for an
// unknown device type, or when the requested driver could not be made (the
// null driver always can).
IEngineDevice* createDeviceEx(const SDeviceCreationParameters& parameters);

}  // namespace vela

#endif
