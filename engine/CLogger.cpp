/*
 * Filters log lines by level and offers the rest to an event receiver. The other log overloads
 * turn wide text into UTF-8, join text and hint with ": ", and end in the plain text and level
 * overload, which alone calls the receiver. They test level and null first, so a filtered line
 * costs no conversion.
 */
#include "engine/CLogger.h"

#include "engine/core/velaString.h"

namespace vela {

CLogger::CLogger(IEventReceiver* r) : LogLevel(ELL_INFORMATION), Receiver(r) { VELA_SET_DEBUG_NAME("CLogger"); }

ELogLevel CLogger::getLogLevel() const { return LogLevel; }

void CLogger::setLogLevel(ELogLevel ll) { LogLevel = ll; }

void CLogger::log(const c8* text, ELogLevel ll) {
  if (ll < LogLevel || !text) return;
  if (Receiver) {
    SEvent event;
    event.EventType = EET_LOG_TEXT_EVENT;
    // The event only borrows the text. For joined or converted lines it points into a caller's
    // local string, so a receiver that keeps it must copy it.
    event.LogEvent.Text = text;
    event.LogEvent.Level = ll;
    if (Receiver->OnEvent(event)) return;
  }
  // Nobody took the line: it is dropped.
}

void CLogger::log(const c8* text, const c8* hint, ELogLevel ll) {
  if (ll < LogLevel || !text) return;
  core::stringc s = text;
  s += ": ";
  s += hint ? hint : "";
  log(s.c_str(), ll);
}

// Wide texts hold code points: they become UTF-8.
void CLogger::log(const wchar_t* text, ELogLevel ll) {
  if (ll < LogLevel || !text) return;
  const core::stringc s = core::wideToUtf8(text);
  log(s.c_str(), ll);
}

void CLogger::log(const wchar_t* text, const wchar_t* hint, ELogLevel ll) {
  if (ll < LogLevel || !text) return;
  const core::stringc s1 = core::wideToUtf8(text);
  const core::stringc s2 = core::wideToUtf8(hint);
  log(s1.c_str(), s2.c_str(), ll);
}

void CLogger::log(const c8* text, const wchar_t* hint, ELogLevel ll) {
  if (ll < LogLevel || !text) return;
  const core::stringc s2 = core::wideToUtf8(hint);
  log(text, s2.c_str(), ll);
}

void CLogger::setReceiver(IEventReceiver* r) { Receiver = r; }

}  // namespace vela
