/*
 * Tracks the touch contacts that are down and turns a change of one contact into records for all
 * of them. Each report updates the list, builds the records, and only then drops a lifted contact,
 * so its UP record still carries the final position.
 */
#include "platform/touch/TouchInput.h"

namespace trelvo {

TOUCHINPUT makeTouchInput(int x, int y, unsigned long id, unsigned long flags, unsigned long timeMs)
{
    TOUCHINPUT input;
    // Record coordinates are hundredths of a pixel: 12 becomes 1200.
    input.x = static_cast<long>(x) * 100;
    input.y = static_cast<long>(y) * 100;
    input.dwID = id;
    input.dwFlags = flags;
    input.dwTime = timeMs;
    return input;
}

std::vector<TOUCHINPUT> TouchContacts::report(unsigned long id, int x, int y, Phase phase, unsigned long timeMs)
{
    size_t index = contacts.size();
    for (size_t i = 0; i < contacts.size(); ++i)
        if (contacts[i].id == id)
            index = i;
    if (phase == BEGIN) {
        // Primary: the first contact down while no other is.
        if (contacts.empty()) {
            primaryId = id;
            hasPrimary = true;
        }
        // A repeated BEGIN for a contact already down only moves it.
        if (index == contacts.size())
            contacts.push_back(Contact{id, x, y});
    } else if (index == contacts.size()) {
        return std::vector<TOUCHINPUT>();
    }
    for (Contact& c : contacts)
        if (c.id == id) {
            c.x = x;
            c.y = y;
        }

    std::vector<TOUCHINPUT> records;
    for (const Contact& c : contacts) {
        unsigned long flags = TOUCHEVENTF_MOVE;
        if (c.id == id)
            flags = phase == BEGIN ? TOUCHEVENTF_DOWN : phase == END ? TOUCHEVENTF_UP : TOUCHEVENTF_MOVE;
        if (hasPrimary && c.id == primaryId)
            flags |= TOUCHEVENTF_PRIMARY;
        records.push_back(makeTouchInput(c.x, c.y, c.id, flags, timeMs));
    }
    if (phase == END) {
        for (size_t i = 0; i < contacts.size(); ++i)
            if (contacts[i].id == id) {
                contacts.erase(contacts.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        // No remaining contact is promoted. If 1 and 2 are down and 1 lifts, neither 2 nor a new 3
        // is primary; the list must empty first.
        if (hasPrimary && primaryId == id)
            hasPrimary = false;
    }
    return records;
}

}  // namespace trelvo
