#ifndef TESTS_ENGINE_IO_TEST_SUPPORT_H
#define TESTS_ENGINE_IO_TEST_SUPPORT_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ILogger.h"
#include "engine/io/path.h"
#include "engine/os.h"

namespace vela_io_test {

// A fresh private folder removed again by the destructor.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vela-io-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    Dir = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
  }
  const std::string& str() const { return Dir; }
  std::string file(const std::string& name) const { return Dir + "/" + name; }
  vela::io::path wide(const std::string& name) const { return vela::io::fromNativePath(file(name).c_str()); }

 private:
  std::string Dir;
};

inline void writeBytes(const std::string& fileName, const std::string& bytes) {
  std::ofstream out(fileName, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string narrow(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; p && *p; ++p) out += static_cast<char>(*p < 0x80 ? *p : '?');
  return out;
}

// Collects the engine's log lines ("text hint") while installed.
class CaptureLogger : public vela::ILogger {
 public:
  CaptureLogger() { vela::os::Printer::Logger.store(this); }
  ~CaptureLogger() override { vela::os::Printer::Logger.store(nullptr); }

  vela::ELogLevel getLogLevel() const override { return vela::ELL_INFORMATION; }
  void setLogLevel(vela::ELogLevel) override {}
  void log(const wchar_t* text, vela::ELogLevel ll) override { add(narrow(text), ll); }
  void log(const wchar_t* text, const wchar_t* hint, vela::ELogLevel ll) override {
    add(narrow(text) + " " + narrow(hint), ll);
  }
  void log(const vela::c8* text, const wchar_t* hint, vela::ELogLevel ll) override {
    add(std::string(text) + " " + narrow(hint), ll);
  }
  void log(const vela::c8* text, const vela::c8* hint, vela::ELogLevel ll) override {
    add(std::string(text) + " " + hint, ll);
  }
  void log(const vela::c8* text, vela::ELogLevel ll) override { add(text, ll); }

  bool contains(const std::string& part) const {
    for (const std::string& l : Lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> Lines;
  std::vector<vela::ELogLevel> Levels;

 private:
  void add(const std::string& line, vela::ELogLevel ll) {
    Lines.push_back(line);
    Levels.push_back(ll);
  }
};

}  // namespace vela_io_test

#endif
