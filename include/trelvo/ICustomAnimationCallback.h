#ifndef TRELVO_ICUSTOMANIMATIONCALLBACK_H
#define TRELVO_ICUSTOMANIMATIONCALLBACK_H

#include <trelvo/Config.h>
#include <trelvo/IGeometry.h>

namespace trelvo {

/// Notified when a geometry's custom animation has ended.
class TRELVO_API ICustomAnimationCallback {
public:
    ICustomAnimationCallback();
    /// Copies (an interface carries no state of its own).
    ICustomAnimationCallback(const ICustomAnimationCallback& other);
    /// Copies (an interface carries no state of its own).
    ICustomAnimationCallback& operator=(const ICustomAnimationCallback& other);
    virtual ~ICustomAnimationCallback();

    /// The custom animation of geometry has ended; called on the rendering thread.
    virtual void onCustomAnimationEnd(IGeometry* geometry) = 0;
};

}  // namespace trelvo

#endif
