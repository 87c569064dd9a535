#ifndef TRELVO_GESTUREHANDLERWINDOWS_H
#define TRELVO_GESTUREHANDLERWINDOWS_H

// Turns touch records into GestureHandler calls: one finger drags, two
// fingers pinch or rotate (whichever moves first past its threshold holds
// until the fingers lift). Applications feed every touch point of every
// touch event to OnTouchInput (see trelvo/TouchInput.h).

#include <trelvo/Config.h>
#include <trelvo/GestureHandler.h>

#include <trelvo/TouchInput.h>

namespace trelvo {

/// Drives a GestureHandler of its own from touch records (see the notes at the top of this file); sdk is not
/// owned.
class TRELVO_API GestureHandlerWindows {
public:
    /// A handler of the gestures (GESTURE_* bits) on the geometries of sdk (not owned).
    GestureHandlerWindows(ITrelvoSDK* sdk, int gestures);
    virtual ~GestureHandlerWindows();

    /// Touch events are fed by the application here: registers nothing.
    void registerGestureHandler(CFrameWnd* window);
    /// One touch point: point in client pixels, inputNumber its index in the
    /// event, inputCount the event's number of points.
    void OnTouchInput(CPoint point, int inputNumber, int inputCount, TOUCHINPUT* input);

    /// The gesture handler the touch events drive (owned by this object).
    GestureHandler& getGestureHandler() { return handler; }

private:
    enum { MODE_NONE = 0, MODE_ROTATE = 2, MODE_PINCH = 4 };

    float distance() const;
    float angle() const;

    GestureHandler handler;
    bool multiTouch;
    bool touching;
    int primaryPoint[2];
    int secondaryPoint[2];
    float initialDistance;
    float initialAngle;
    int mode;
};

}  // namespace trelvo

#endif
