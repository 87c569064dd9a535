#ifndef VELA_I_OS_OPERATOR_H
#define VELA_I_OS_OPERATOR_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/velaString.h"

namespace vela {

// Operating-system services: version text, clipboard, processor and memory.
class IOSOperator : public virtual IReferenceCounted {
 public:
  virtual ~IOSOperator() {}
  virtual const core::stringc& getOperatingSystemVersion() const = 0;
  virtual void copyToClipboard(const c8* text) const = 0;
  // Null when the clipboard holds no text.
  virtual const c8* getTextFromClipboard() const = 0;
  virtual bool getProcessorSpeedMHz(u32* MHz) const = 0;
  virtual bool getSystemMemory(u32* Total, u32* Avail) const = 0;
};

}  // namespace vela

#endif
