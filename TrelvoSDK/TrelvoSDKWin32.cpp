/*
 * Creates the Win32 SDK object and starts its renderer; the overload without arguments does the
 * same with the null render system, a zero size and no window.
 */
#include "TrelvoSDK/TrelvoSDKWin32.h"

#include <new>

namespace trelvo {

ITrelvoSDKWin32::~ITrelvoSDKWin32()
{
}

TrelvoSDKWin32::TrelvoSDKWin32()
{
}

TrelvoSDKWin32::~TrelvoSDKWin32()
{
}

bool TrelvoSDKWin32::isAdvancedRenderingSupported()
{
    return true;
}

ITrelvoSDKWin32* CreateTrelvoSDKWin32(int width, int height, ESCREEN_ROTATION rotation, ERENDER_SYSTEM renderSystem,
                                      void* window)
{
    TrelvoSDKWin32* sdk = new (std::nothrow) TrelvoSDKWin32();
    // The nothrow form of new yields null when memory runs out, so callers must test the result.
    if (!sdk)
        return nullptr;
    sdk->initializeRenderer(width, height, rotation, renderSystem, window);
    return sdk;
}

ITrelvoSDKWin32* CreateTrelvoSDKWin32()
{
    return CreateTrelvoSDKWin32(0, 0, ESCREEN_ROTATION_0, ERENDER_SYSTEM_NULL, nullptr);
}

}  // namespace trelvo
