#ifndef TRELVO_SDK_TRELVOSDKWIN32_H
#define TRELVO_SDK_TRELVOSDKWIN32_H

// The desktop platform class behind CreateTrelvoSDKWin32.

#include <trelvo/ITrelvoSDKWin32.h>

#include "TrelvoSDK/TrelvoSDKBase.h"

namespace trelvo {

class TrelvoSDKWin32 : public TrelvoSDKBase, public ITrelvoSDKWin32 {
public:
    TrelvoSDKWin32();
    ~TrelvoSDKWin32() override;

    bool isAdvancedRenderingSupported() override;
};

}  // namespace trelvo

#endif
