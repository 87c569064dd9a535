/*
 * Forwards the SDK's log level to the global logger and answers a fixed version string.
 */
#include <trelvo/ITrelvoSDK.h>

#include "Common/Logging.h"

namespace trelvo {

ITrelvoSDK::~ITrelvoSDK()
{
}

void ITrelvoSDK::setLogLevel(ELOG_LEVEL level)
{
    setGlobalLogLevel(static_cast<int>(level));
}

stlcompat::String ITrelvoSDK::getVersion()
{
    return stlcompat::String("trelvo SDK v6.0.1");
}

}  // namespace trelvo
