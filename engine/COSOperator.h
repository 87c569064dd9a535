#ifndef VELA_C_OS_OPERATOR_H
#define VELA_C_OS_OPERATOR_H

#include "engine/IOSOperator.h"

namespace vela {

class COSOperator : public IOSOperator {
 public:
  explicit COSOperator(const core::stringc& osversion);

  const core::stringc& getOperatingSystemVersion() const override;
  // There is no system clipboard for the engine here: copying does nothing and
  // reading answers null.
  void copyToClipboard(const c8* text) const override;
  const c8* getTextFromClipboard() const override;
  // From the first "cpu MHz" line of /proc/cpuinfo; false without one.
  bool getProcessorSpeedMHz(u32* MHz) const override;
  // Total and available physical memory in KiB.
  bool getSystemMemory(u32* Total, u32* Avail) const override;

  // Parsers of the /proc texts (exposed for tests).
  static bool parseCpuInfoMHz(const c8* text, u32* MHz);
  static bool parseMemAvailableKB(const c8* text, u64* kb);

 private:
  core::stringc OperatingSystem;
};

}  // namespace vela

#endif
