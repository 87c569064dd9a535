/*
 * Answers processor speed and memory size from the Linux /proc texts and the sysinfo call; the
 * clipboard calls have no effect. Each of the two getters loads a file into a string and hands it
 * to a static parser that needs nothing but the text. The parsers and the speed getter write their
 * result only on success, and they accept a null result pointer.
 */
#include "engine/COSOperator.h"

#include <sys/sysinfo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vela {

namespace {

// Reads a small /proc file into out (cut at the buffer size).
bool readSmallFile(const char* name, core::stringc& out) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  // Reads until fread gives 0 instead of asking for the length first, since /proc files report a
  // size of 0. Text is appended, so out should come in empty; it then holds at most 1 MiB plus one
  // 4096-byte chunk.
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
    out.append(buf, static_cast<u32>(n));
    if (out.size() > (1u << 20)) break;
  }
  std::fclose(f);
  return true;
}

}  // namespace

COSOperator::COSOperator(const core::stringc& osversion) : OperatingSystem(osversion) {
  VELA_SET_DEBUG_NAME("COSOperator");
}

const core::stringc& COSOperator::getOperatingSystemVersion() const { return OperatingSystem; }

void COSOperator::copyToClipboard(const c8* text) const { (void)text; }

const c8* COSOperator::getTextFromClipboard() const { return nullptr; }

bool COSOperator::parseCpuInfoMHz(const c8* text, u32* MHz) {
  if (!text) return false;
  const c8* line = text;
  while (*line) {
    const c8* end = std::strchr(line, '\n');
    const size_t len = end ? static_cast<size_t>(end - line) : std::strlen(line);
    if (len > 7 && std::strncmp(line, "cpu MHz", 7) == 0) {
      const c8* colon = static_cast<const c8*>(std::memchr(line, ':', len));
      if (!colon) return false;
      char* stop = nullptr;
      const double v = std::strtod(colon + 1, &stop);
      // The form !(v >= 0.0) refuses NaN as well as negatives, and the upper bound keeps the
      // result within 32 bits. "cpu MHz : 2399.998" gives 2400.
      if (stop == colon + 1 || !(v >= 0.0) || v > 4294967295.0) return false;
      if (MHz) *MHz = static_cast<u32>(std::lround(v));
      return true;
    }
    if (!end) break;
    line = end + 1;
  }
  return false;
}

bool COSOperator::parseMemAvailableKB(const c8* text, u64* kb) {
  if (!text) return false;
  const c8* p = std::strstr(text, "MemAvailable:");
  if (!p) return false;
  char* stop = nullptr;
  // 13 is the length of "MemAvailable:"; strtoull skips the blanks that follow and stops at the
  // unit.
  const unsigned long long v = std::strtoull(p + 13, &stop, 10);
  if (stop == p + 13) return false;
  if (kb) *kb = v;
  return true;
}

bool COSOperator::getProcessorSpeedMHz(u32* MHz) const {
  core::stringc text;
  if (!readSmallFile("/proc/cpuinfo", text)) return false;
  u32 value = 0;
  if (!parseCpuInfoMHz(text.c_str(), &value)) return false;
  if (MHz) *MHz = value;
  return true;
}

bool COSOperator::getSystemMemory(u32* Total, u32* Avail) const {
  u64 totalKB = 0;
  u64 availKB = 0;
  struct sysinfo info;
  if (sysinfo(&info) == 0) {
    // Widened to 64 bits before multiplying, then shifted from bytes to KiB: 4194304 units of 4096
    // bytes give 16777216.
    totalKB = (static_cast<u64>(info.totalram) * info.mem_unit) >> 10;
    availKB = (static_cast<u64>(info.freeram) * info.mem_unit) >> 10;
  }
  core::stringc meminfo;
  u64 kb = 0;
  // MemAvailable replaces free RAM when it can be read, because it also counts cache the kernel
  // can reclaim.
  if (readSmallFile("/proc/meminfo", meminfo) && parseMemAvailableKB(meminfo.c_str(), &kb)) availKB = kb;
  // KiB values beyond 32 bits (4 TiB) saturate.
  if (Total) *Total = totalKB > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(totalKB);
  if (Avail) *Avail = availKB > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(availKB);
  return true;
}

}  // namespace vela
