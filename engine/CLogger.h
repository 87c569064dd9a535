#ifndef VELA_C_LOGGER_H
#define VELA_C_LOGGER_H

#include "engine/IEventReceiver.h"
#include "engine/ILogger.h"

namespace vela {

// Hands each line to the event receiver as a log-text event; lines nobody takes
// are dropped.
class CLogger : public ILogger {
 public:
  explicit CLogger(IEventReceiver* r);

  ELogLevel getLogLevel() const override;
  void setLogLevel(ELogLevel ll) override;
  void log(const wchar_t* text, ELogLevel ll = ELL_INFORMATION) override;
  void log(const wchar_t* text, const wchar_t* hint, ELogLevel ll = ELL_INFORMATION) override;
  void log(const c8* text, const wchar_t* hint, ELogLevel ll = ELL_INFORMATION) override;
  void log(const c8* text, const c8* hint, ELogLevel ll = ELL_INFORMATION) override;
  void log(const c8* text, ELogLevel ll = ELL_INFORMATION) override;

  void setReceiver(IEventReceiver* r);

 private:
  ELogLevel LogLevel;
  IEventReceiver* Receiver;
};

}  // namespace vela

#endif
