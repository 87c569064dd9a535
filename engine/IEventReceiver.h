/*
 * Defines the event record that carries mouse, key, log and user events, and the interface that
 * receives them. A sender sets EventType and fills the matching union member; the receiver looks
 * at EventType first and reads that member only. OnEvent's answer tells the sender whether the
 * event was used.
 */
#ifndef VELA_I_EVENT_RECEIVER_H
#define VELA_I_EVENT_RECEIVER_H

#include "engine/ILogger.h"
#include "engine/core/velaTypes.h"

namespace vela {

enum EEventType {
  EET_MOUSE_INPUT_EVENT = 1,
  EET_KEY_INPUT_EVENT = 2,
  EET_LOG_TEXT_EVENT = 4,
  EET_USER_EVENT = 5,
};

enum EMouseInputEvent {
  EMIE_LMOUSE_PRESSED_DOWN = 0,
  EMIE_RMOUSE_PRESSED_DOWN,
  EMIE_MMOUSE_PRESSED_DOWN,
  EMIE_LMOUSE_LEFT_UP,
  EMIE_RMOUSE_LEFT_UP,
  EMIE_MMOUSE_LEFT_UP,
  EMIE_MOUSE_MOVED,
  EMIE_MOUSE_WHEEL,
  EMIE_LMOUSE_DOUBLE_CLICK,
  EMIE_RMOUSE_DOUBLE_CLICK,
  EMIE_MMOUSE_DOUBLE_CLICK,
  EMIE_LMOUSE_TRIPLE_CLICK,
  EMIE_RMOUSE_TRIPLE_CLICK,
  EMIE_MMOUSE_TRIPLE_CLICK,
  EMIE_COUNT
};

// Bits that are combined in ButtonStates: 0x05 means left and middle are held together.
enum E_MOUSE_BUTTON_STATE_MASK {
  EMBSM_LEFT = 0x01,
  EMBSM_RIGHT = 0x02,
  EMBSM_MIDDLE = 0x04,
  EMBSM_EXTRA1 = 0x08,
  EMBSM_EXTRA2 = 0x10,
};

struct SEvent {
  struct SMouseInput {
    s32 X;
    s32 Y;
    f32 Wheel;
    bool Shift : 1;
    bool Control : 1;
    u32 ButtonStates;
    EMouseInputEvent Event;

    bool isLeftPressed() const { return 0 != (ButtonStates & EMBSM_LEFT); }
    bool isRightPressed() const { return 0 != (ButtonStates & EMBSM_RIGHT); }
    bool isMiddlePressed() const { return 0 != (ButtonStates & EMBSM_MIDDLE); }
  };

  struct SKeyInput {
    u16 Char;
    u32 Key;
    bool PressedDown : 1;
    bool Shift : 1;
    bool Control : 1;
  };

  struct SLogEvent {
    // A bare pointer: the event does not keep the text alive, so a receiver that needs it after
    // OnEvent must copy it.
    const c8* Text;
    ELogLevel Level;
  };

  struct SUserEvent {
    s32 UserData1;
    s32 UserData2;
  };

  // Says which union member is valid; the members share storage, so reading another one is
  // meaningless.
  EEventType EventType;
  union {
    SMouseInput MouseInput;
    SKeyInput KeyInput;
    SLogEvent LogEvent;
    SUserEvent UserEvent;
  };
};

// Receives events and log lines; not reference counted.
class IEventReceiver {
 public:
  virtual ~IEventReceiver() {}
  // True when the receiver used the event.
  virtual bool OnEvent(const SEvent& event) = 0;
};

}  // namespace vela

#endif
