#ifndef TRELVO_TOUCHINPUT_H
#define TRELVO_TOUCHINPUT_H

// The touch records GestureHandlerWindows reads. Applications build one per
// touch point of a touch event (from X11 XInput2 touch events, evdev
// multi-touch slots or a recording) and hand it to OnTouchInput with the
// point in client pixels. Names follow the desktop touch API the handler
// was first written for.

#include <trelvo/Config.h>

#include <cstddef>
#include <vector>

namespace trelvo {

/// A point in client coordinates (pixels).
struct CPoint {
    CPoint() : x(0), y(0) {}
    /// The point (px, py).
    CPoint(int px, int py) : x(px), y(py) {}
    int x;  ///< pixels from the left
    int y;  ///< pixels from the top
};

/// Flags of TOUCHINPUT::dwFlags.
enum : unsigned long {
    TOUCHEVENTF_MOVE = 0x0001,
    TOUCHEVENTF_DOWN = 0x0002,
    TOUCHEVENTF_UP = 0x0004,
    TOUCHEVENTF_INRANGE = 0x0008,
    TOUCHEVENTF_PRIMARY = 0x0010
};

/// One touch point of a touch event.
struct TOUCHINPUT {
    /// Position in hundredths of a pixel (informative; the handler uses the
    /// point it is given).
    long x = 0;
    long y = 0;  ///< the other coordinate, as x
    /// Identifies the contact from down to up.
    unsigned long dwID = 0;
    unsigned long dwFlags = 0;  ///< TOUCHEVENTF_* flags
    /// Milliseconds.
    unsigned long dwTime = 0;
};

/// A touch record for the point (x, y) in pixels.
TRELVO_API TOUCHINPUT makeTouchInput(int x, int y, unsigned long id, unsigned long flags, unsigned long timeMs = 0);

/// Turns per-contact touch reports (X11 XInput2 TouchBegin/Update/End,
/// evdev multi-touch slots, libinput touch events) into the records of one
/// touch event each: every active contact, the changed one with DOWN, MOVE
/// or UP; the contact that went down while no other was is primary until it
/// lifts.
class TRELVO_API TouchContacts {
public:
    /// What a report tells of its contact: it went down, moved, or lifted.
    enum Phase { BEGIN, UPDATE, END };

    /// The records of the event the report makes; empty for an update or end
    /// of an unknown contact.
    std::vector<TOUCHINPUT> report(unsigned long id, int x, int y, Phase phase, unsigned long timeMs = 0);
    /// The number of contacts down now.
    size_t activeContacts() const { return contacts.size(); }

private:
    struct Contact {
        unsigned long id;
        int x;  ///< pixels from the left
        int y;  ///< pixels from the top
    };
    std::vector<Contact> contacts;
    /// The contact reported primary until it lifts; none when 0 contacts.
    unsigned long primaryId = 0;
    bool hasPrimary = false;
};

/// The application's frame window. Touch input is not delivered through the
/// window on this platform: applications feed records themselves.
class CFrameWnd {
public:
    virtual ~CFrameWnd() {}
};

}  // namespace trelvo

#endif
