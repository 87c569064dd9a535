#ifndef TRELVO_TESTS_FUZZ_LOG_RECEIVER_H
#define TRELVO_TESTS_FUZZ_LOG_RECEIVER_H

// A receiver for the engine's log lines in the fuzz targets: every line and
// hint is read to its end, so the message-building paths run (and a line cut
// off or left unterminated shows up under the sanitizers), but nothing is
// printed.
#include <cwchar>

#include "engine/ILogger.h"
#include "engine/os.h"

class FuzzLogReceiver : public vela::ILogger {
 public:
  vela::ELogLevel getLogLevel() const override { return vela::ELL_INFORMATION; }
  void setLogLevel(vela::ELogLevel) override {}
  void log(const wchar_t* text, vela::ELogLevel) override { take(text); }
  void log(const wchar_t* text, const wchar_t* hint, vela::ELogLevel) override {
    take(text);
    take(hint);
  }
  void log(const vela::c8* text, const wchar_t* hint, vela::ELogLevel) override {
    take(text);
    take(hint);
  }
  void log(const vela::c8* text, const vela::c8* hint, vela::ELogLevel) override {
    take(text);
    take(hint);
  }
  void log(const vela::c8* text, vela::ELogLevel) override { take(text); }

  // Installed once for the whole run.
  static void install() {
    static FuzzLogReceiver receiver;
    vela::os::Printer::Logger.store(&receiver);
  }

  unsigned long Characters = 0;

 private:
  template <class C>
  void take(const C* text) {
    for (; text && *text; ++text) ++Characters;
  }
};

#endif
