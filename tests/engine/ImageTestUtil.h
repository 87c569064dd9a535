// Helpers shared by the image tests: growable in-memory write file, memory
// read files over byte vectors, and a logger that records engine log lines.
#ifndef TESTS_ENGINE_IMAGE_TEST_UTIL_H
#define TESTS_ENGINE_IMAGE_TEST_UTIL_H

#include <cstring>
#include <string>
#include <vector>

#include "engine/ILogger.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/os.h"
#include "engine/video/images/CImage.h"

namespace imagetest {

using namespace vela;

// Collects written bytes; with a limit, writes beyond it store nothing.
class VectorWriteFile : public io::IWriteFile {
 public:
  explicit VectorWriteFile(const char* name = "out.bin", size_t limit = size_t(-1)) : Name(name), Limit(limit) {}
  s32 write(const void* buffer, s32 count) override {
    if (count <= 0) return 0;
    size_t n = static_cast<size_t>(count);
    if (Pos + n > Limit) n = Pos < Limit ? Limit - Pos : 0;
    if (n == 0) return 0;
    if (Pos + n > Data.size()) Data.resize(Pos + n);
    std::memcpy(Data.data() + Pos, buffer, n);
    Pos += n;
    return static_cast<s32>(n);
  }
  bool seek(s64 position, bool relative = false) override {
    const s64 p = relative ? static_cast<s64>(Pos) + position : position;
    if (p < 0) return false;
    Pos = static_cast<size_t>(p);
    return true;
  }
  s64 getPos() const override { return static_cast<s64>(Pos); }
  const io::path& getFileName() const override { return Name; }

  std::vector<u8> Data;

 private:
  io::path Name;
  size_t Limit;
  size_t Pos = 0;
};

// A read file over a copy of bytes (the file owns the copy).
inline io::IReadFile* readFileOf(const std::vector<u8>& bytes, const char* name = "in.bin") {
  u8* copy = new u8[bytes.empty() ? 1 : bytes.size()];
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  return io::createMemoryReadFile(copy, static_cast<s32>(bytes.size()), io::path(name), true);
}

// Records every engine log line while installed as the global logger.
class LogCapture : public ILogger {
 public:
  LogCapture() : Previous(os::Printer::Logger.load()) { os::Printer::Logger.store(this); }
  ~LogCapture() override { os::Printer::Logger.store(Previous); }
  ELogLevel getLogLevel() const override { return ELL_INFORMATION; }
  void setLogLevel(ELogLevel) override {}
  void log(const wchar_t*, ELogLevel) override { Lines.push_back("<wide>"); }
  void log(const wchar_t*, const wchar_t*, ELogLevel) override { Lines.push_back("<wide>"); }
  void log(const c8* text, const wchar_t*, ELogLevel) override { Lines.push_back(text); }
  void log(const c8* text, const c8* hint, ELogLevel) override {
    Lines.push_back(text);
    Hints.push_back(hint ? hint : "");
  }
  void log(const c8* text, ELogLevel) override { Lines.push_back(text); }
  bool has(const std::string& text) const {
    for (const std::string& l : Lines)
      if (l == text) return true;
    return false;
  }
  std::vector<std::string> Lines;
  std::vector<std::string> Hints;

 private:
  ILogger* Previous;
};

// Drops an engine object at the end of a scope.
template <class T>
struct Dropper {
  T* p;
  explicit Dropper(T* q = nullptr) : p(q) {}
  ~Dropper() {
    if (p) p->drop();
  }
  Dropper(const Dropper&) = delete;
  Dropper& operator=(const Dropper&) = delete;
  T* operator->() const { return p; }
  T* get() const { return p; }
  void reset(T* q) {
    if (p) p->drop();
    p = q;
  }
};

inline std::vector<u8> bytesOf(video::IImage* img) {
  const u8* d = static_cast<const u8*>(img->lock());
  std::vector<u8> v(d, d + img->getDataSizeInBytes());
  img->unlock();
  return v;
}

}  // namespace imagetest

#endif
