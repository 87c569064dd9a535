/*
 * Declares the log levels and the logger interface, with overloads for narrow and wide text, with
 * or without a hint.
 */
#ifndef VELA_I_LOGGER_H
#define VELA_I_LOGGER_H

#include "engine/core/IReferenceCounted.h"

namespace vela {

// The order matters because levels are compared: with the level at ELL_WARNING, information lines
// are dropped, and ELL_NONE lies above all real severities.
enum ELogLevel {
  ELL_INFORMATION = 0,
  ELL_WARNING,
  ELL_ERROR,
  ELL_NONE
};

// Engine log: lines below the log level are dropped.
class ILogger : public virtual IReferenceCounted {
 public:
  virtual ~ILogger() {}
  virtual ELogLevel getLogLevel() const = 0;
  virtual void setLogLevel(ELogLevel ll) = 0;
  virtual void log(const wchar_t* text, ELogLevel ll = ELL_INFORMATION) = 0;
  virtual void log(const wchar_t* text, const wchar_t* hint, ELogLevel ll = ELL_INFORMATION) = 0;
  virtual void log(const c8* text, const wchar_t* hint, ELogLevel ll = ELL_INFORMATION) = 0;
  virtual void log(const c8* text, const c8* hint, ELogLevel ll = ELL_INFORMATION) = 0;
  virtual void log(const c8* text, ELogLevel ll = ELL_INFORMATION) = 0;
};

}  // namespace vela

#endif
