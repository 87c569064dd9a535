/*
 * Supplies the file tests with temporary folders, raw file access, a log collector and builders
 * for ZIP and gzip data. The builders return archives as byte strings, which writeBytes puts on
 * disk or which become members of another archive. They share put16, put32, rawDeflate and crcOf,
 * and their option structs can make headers disagree with the data. CaptureLogger and TempDir work
 * by scope: constructing one sets up global or disk state and destroying it clears that state.
 */
#ifndef TESTS_ENGINE_IO_TEST_SUPPORT_H
#define TESTS_ENGINE_IO_TEST_SUPPORT_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/ILogger.h"
#include "engine/io/path.h"
#include "engine/os.h"

namespace vela {
namespace core {
// Readable engine strings in test failures.
inline void PrintTo(const string<wchar_t>& s, std::ostream* os) { *os << '"' << vela::io::toNativePath(s) << '"'; }
// GoogleTest finds PrintTo through argument-dependent lookup, so these overloads have to live in
// the namespace of the string type.
inline void PrintTo(const string<char>& s, std::ostream* os) { *os << '"' << s.c_str() << '"'; }
}  // namespace core
}  // namespace vela

namespace vela_io_test {

// A fresh private folder removed again by the destructor.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name into its argument, so this must be a modifiable array. On
    // failure Dir stays empty.
    char tmpl[] = "/tmp/vela-io-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    Dir = made ? made : "";
  }
  ~TempDir() {
    // The error_code overload reports failures without throwing, which a destructor must not do.
    // An empty Dir means that nothing was created.
    std::error_code ec;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
  }
  const std::string& str() const { return Dir; }
  std::string file(const std::string& name) const { return Dir + "/" + name; }
  vela::io::path wide(const std::string& name) const { return vela::io::fromNativePath(file(name).c_str()); }

 private:
  std::string Dir;
};

// Replaces an existing file. Binary mode and the explicit length keep zero bytes and line ends as
// given.
inline void writeBytes(const std::string& fileName, const std::string& bytes) {
  std::ofstream out(fileName, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, the same as an empty file.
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
  // The logger pointer is global and is reset to null, not to an earlier logger, so one
  // CaptureLogger should exist at a time and it has to outlive the calls it observes.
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

  // Matches any part of a line, so a test can leave out the hint that follows the text.
  bool contains(const std::string& part) const {
    for (const std::string& l : Lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> Lines;
  // Filled together with Lines, so equal indices belong together until one of the two is cleared
  // alone.
  std::vector<vela::ELogLevel> Levels;

 private:
  void add(const std::string& line, vela::ELogLevel ll) {
    Lines.push_back(line);
    Levels.push_back(ll);
  }
};


// --- archive fixtures, built byte by byte --------------------------------

inline void put16(std::string& out, unsigned v) {
  // ZIP and gzip store numbers with the low byte first: 0x1234 is written as 34 12.
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void put32(std::string& out, unsigned long v) {
  put16(out, static_cast<unsigned>(v & 0xFFFF));
  put16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

inline std::string rawDeflate(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
  // Negative window bits produce bare deflate data without the zlib header and checksum, as both
  // archive formats require.
  z_stream s = {};
  deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete.
  // The string is cut to the real length afterwards.
  std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

inline unsigned long crcOf(const std::string& data) {
  return crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
}

struct ZipMember {
  ZipMember(const std::string& n, const std::string& d, unsigned m = 8, unsigned f = 0)
      : name(n), data(d), method(m), flags(f) {}
  std::string name;
  std::string data;
  unsigned method = 8;        // 0 stored, 8 deflated; others keep the data as it is
  unsigned flags = 0;         // general purpose bits (0x8 adds a data descriptor)
  // -1 means the real size is written; 0 and above are taken literally, so a size of 0 can be
  // claimed too.
  long long claimedSize = -1;        // uncompressed size to write instead of the real one
  long long claimedCompressed = -1;  // compressed size to write instead of the real one
  std::string extra;
  std::string payload;  // replaces the compressed bytes when not empty
};

struct ZipOptions {
  std::string comment;
  bool writeEndRecord = true;
};

inline std::string buildZip(const std::vector<ZipMember>& members, const ZipOptions& options = ZipOptions()) {
  std::string out;
  std::string central;
  for (const ZipMember& m : members) {
    std::string body = m.payload;
    // An empty payload counts as not given. Methods other than 8 store the data unchanged,
    // whatever number the header carries.
    if (body.empty()) body = m.method == 8 ? rawDeflate(m.data) : m.data;
    // The checksum covers the plain data, even when a payload or a claimed size replaces the real
    // values.
    const unsigned long crc = crcOf(m.data);
    const unsigned long csize = m.claimedCompressed >= 0 ? static_cast<unsigned long>(m.claimedCompressed) : body.size();
    const unsigned long usize = m.claimedSize >= 0 ? static_cast<unsigned long>(m.claimedSize) : m.data.size();
    const bool descriptor = (m.flags & 0x8) != 0;
    // Taken before the local header is written, because the central directory has to point at the
    // start of that header.
    const unsigned long offset = out.size();

    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, m.flags);
    put16(out, m.method);
    put16(out, 0);
    put16(out, 0);
    // With a data descriptor the local header leaves checksum and sizes at zero and the real
    // values follow the body. The central directory below carries them in either case.
    put32(out, descriptor ? 0 : crc);
    put32(out, descriptor ? 0 : csize);
    put32(out, descriptor ? 0 : usize);
    put16(out, static_cast<unsigned>(m.name.size()));
    put16(out, static_cast<unsigned>(m.extra.size()));
    out += m.name;
    out += m.extra;
    out += body;
    if (descriptor) {
      put32(out, 0x08074b50);
      put32(out, crc);
      put32(out, csize);
      put32(out, usize);
    }

    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, m.flags);
    put16(central, m.method);
    put16(central, 0);
    put16(central, 0);
    put32(central, crc);
    put32(central, csize);
    put32(central, usize);
    put16(central, static_cast<unsigned>(m.name.size()));
    // The extra field is written to the local header alone, so its length here is 0 and the two
    // headers may differ in size.
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += m.name;
  }
  // The central directory follows all the members, and its start is known only now; the end record
  // needs both this offset and its size.
  const unsigned long centralOffset = out.size();
  out += central;
  if (options.writeEndRecord) {
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(members.size()));
    put16(out, static_cast<unsigned>(members.size()));
    put32(out, central.size());
    put32(out, centralOffset);
    put16(out, static_cast<unsigned>(options.comment.size()));
    out += options.comment;
  }
  return out;
}

struct GzipOptions {
  std::string name;  // FNAME when not empty
  std::string extra;
  std::string comment;
  bool headerCrc = false;
};

inline std::string buildGzip(const std::string& data, const GzipOptions& o = GzipOptions()) {
  // The explicit length fixes the prefix at three bytes: the gzip signature and method 8, deflate.
  std::string out("\x1f\x8b\x08", 3);
  unsigned flags = 0;
  if (o.headerCrc) flags |= 0x02;
  if (!o.extra.empty()) flags |= 0x04;
  if (!o.name.empty()) flags |= 0x08;
  if (!o.comment.empty()) flags |= 0x10;
  out += static_cast<char>(flags);
  put32(out, 0);
  out += '\0';
  out += '\x03';
  // The optional fields must follow in this order, extra, name, comment, header checksum, since
  // readers locate them by the flag bits alone.
  if (!o.extra.empty()) {
    put16(out, static_cast<unsigned>(o.extra.size()));
    out += o.extra;
  }
  // Name and comment end with a zero byte. It is built as a one-character string because appending
  // the literal "\0" would add nothing.
  if (!o.name.empty()) out += o.name + std::string(1, '\0');
  if (!o.comment.empty()) out += o.comment + std::string(1, '\0');
  // Sets the flag and the space for a header checksum, but the value written is 0, not a computed
  // one.
  if (o.headerCrc) put16(out, 0);
  out += rawDeflate(data);
  // The trailer holds the checksum and length of the uncompressed data, the length modulo 2^32.
  put32(out, crcOf(data));
  put32(out, data.size());
  return out;
}

}  // namespace vela_io_test

#endif
