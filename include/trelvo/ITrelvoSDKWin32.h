#ifndef TRELVO_ITRELVOSDKWIN32_H
#define TRELVO_ITRELVOSDKWIN32_H

// The desktop platform interface and its factories. On Linux the window is an
// X11 window or null; render system 2 draws into the OpenGL context current
// on the calling thread.

#include <trelvo/Config.h>
#include <trelvo/ITrelvoSDK.h>

namespace trelvo {

/// The SDK object of the desktop platform, made by CreateTrelvoSDKWin32; it adds nothing to ITrelvoSDK.
/// Delete it through either interface.
class TRELVO_API ITrelvoSDKWin32 : public virtual ITrelvoSDK {
public:
    ~ITrelvoSDKWin32() override;
};

/// A new SDK owned by the caller, with the renderer of the given render system
/// installed; null only when allocation fails.
TRELVO_API ITrelvoSDKWin32* CreateTrelvoSDKWin32(int width, int height, ESCREEN_ROTATION rotation,
                                                 ERENDER_SYSTEM renderSystem, void* window);
/// The same with the null renderer (initializeRenderer may be called later).
TRELVO_API ITrelvoSDKWin32* CreateTrelvoSDKWin32();

}  // namespace trelvo

#endif
