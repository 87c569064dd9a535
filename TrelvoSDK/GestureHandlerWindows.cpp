// Touch records into gesture-handler calls.
#include <trelvo/GestureHandlerWindows.h>

#include <cmath>

namespace trelvo {

namespace {

// Used only to turn the ten-degree rotation threshold into radians.
const float kPi = 3.14159265358979f;
// Two fingers closer than this never start pinch or rotate.
const float kMinimumSpread = 10.0f;

}  // namespace

// initialDistance starts above zero and is later replaced only by spreads above kMinimumSpread, so
// the pinch ratio never divides by zero.
GestureHandlerWindows::GestureHandlerWindows(ITrelvoSDK* sdk, int gestures)
    : handler(sdk, gestures),
      multiTouch(false),
      touching(false),
      primaryPoint{0, 0},
      secondaryPoint{0, 0},
      initialDistance(10.0f),
      initialAngle(0.0f),
      mode(MODE_NONE)
{
}

GestureHandlerWindows::~GestureHandlerWindows()
{
}

void GestureHandlerWindows::registerGestureHandler(CFrameWnd*)
{
}

float GestureHandlerWindows::distance() const
{
    const float dx = static_cast<float>(secondaryPoint[0] - primaryPoint[0]);
    const float dy = static_cast<float>(secondaryPoint[1] - primaryPoint[1]);
    return std::sqrt(dx * dx + dy * dy);
}

// Radians from the primary to the secondary finger; atan2 gives 0 when both points coincide.
float GestureHandlerWindows::angle() const
{
    return std::atan2(static_cast<float>(secondaryPoint[1] - primaryPoint[1]),
                      static_cast<float>(secondaryPoint[0] - primaryPoint[0]));
}

void GestureHandlerWindows::OnTouchInput(CPoint point, int, int inputCount, TOUCHINPUT* input)
{
    if (!input)
        return;
    const unsigned long flags = input->dwFlags;
    const bool primary = (flags & TOUCHEVENTF_PRIMARY) != 0;
    if (flags & TOUCHEVENTF_DOWN) {
        if (primary) {
            // touching keeps a repeated primary press from starting a second drag before the
            // gesture has ended.
            if (!touching) {
                handler.touchesBegan(point.x, point.y);
                touching = true;
            }
            primaryPoint[0] = point.x;
            primaryPoint[1] = point.y;
        } else {
            secondaryPoint[0] = point.x;
            secondaryPoint[1] = point.y;
            const float d = distance();
            // The start spread and angle are the reference for later moves. Fingers at (100,100)
            // and (106,108) are exactly 10 apart, so they do not start a pair.
            if (d > kMinimumSpread) {
                initialDistance = d;
                initialAngle = angle();
                multiTouch = true;
            }
        }
    } else if (flags & TOUCHEVENTF_MOVE) {
        // A single finger, or a pair that never exceeded the minimum spread, falls through to
        // dragging.
        if (inputCount > 1 && multiTouch) {
            int* moved = primary ? primaryPoint : secondaryPoint;
            moved[0] = point.x;
            moved[1] = point.y;
            const float ratio = distance() / initialDistance;
            const float diff = angle() - initialAngle;
            const int enabled = handler.getGestures();
            // The first threshold passed fixes the mode, and rotation is tested first. With a
            // start spread of 200, a spread of 215 gives 1.075 and stays undecided, while 230
            // gives 1.15 and selects pinch.
            if (mode == MODE_NONE) {
                if ((enabled & GestureHandler::GESTURE_ROTATE) && std::fabs(diff) > kPi * 10.0f / 180.0f)
                    mode = MODE_ROTATE;
                else if ((enabled & GestureHandler::GESTURE_PINCH) && std::fabs(ratio - 1.0f) > 0.1f)
                    mode = MODE_PINCH;
            }
            if (mode == MODE_ROTATE)
                handler.handleRotateGesture(diff);
            else if (mode == MODE_PINCH)
                handler.handlePinchGesture(ratio);
        } else if (handler.getGestures() & GestureHandler::GESTURE_DRAG) {
            handler.touchesMoved(point.x, point.y);
        }
    } else if (flags & TOUCHEVENTF_UP) {
        handler.touchesEnded(point.x, point.y);
        // The state is cleared only when the last finger lifts, so the chosen mode outlives the
        // lifting of one finger of two.
        if (inputCount == 1) {
            multiTouch = false;
            touching = false;
            mode = MODE_NONE;
        }
    }
}

}  // namespace trelvo
