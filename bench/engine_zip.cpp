// Reading a deflated ZIP member (about 1 MB) through the engine's archive
// reader, against inflating the same bytes with zlib directly.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/CMemoryFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/MemberLimits.h"

using namespace vela;
using namespace vela::io;

namespace {

// Low byte first, as ZIP fields are stored, whatever the host's byte order: 0x1234 becomes 34 12.
void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first, so 0x04034b50 comes out as the bytes 50 4b 03 04.
void put32(std::string& out, unsigned long v) {
  put16(out, static_cast<unsigned>(v & 0xFFFF));
  put16(out, static_cast<unsigned>(v >> 16));
}

// Builds the input once: plain text, its raw deflate stream, and a ZIP wrapping that same stream.
// The engine and zlib thus inflate identical bytes.
struct Fixture {
  std::string plain;
  std::string deflated;
  std::string zip;

  Fixture() {
    // Text-like content that compresses about as well as scene files do.
    plain.reserve(1 << 20);
    unsigned x = 12345;
    // The fixed seed makes the text repeatable; its first line is "v 438.63 1.0 0.5". The loop may
    // run past 1 MiB by part of a line, and the resize below cuts it to exactly 1048576 bytes.
    while (plain.size() < (1u << 20)) {
      x = x * 1103515245u + 12345u;
      plain += "v " + std::to_string((x >> 8) % 1000) + "." + std::to_string((x >> 4) % 97) + " 1.0 0.5\n";
    }
    plain.resize(1 << 20);

    z_stream s = {};
    // Negative window bits select raw deflate without the zlib header and checksum, which is the
    // form a ZIP member stores. BM_ZlibInflate has to pass the same value.
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this stream's settings, so it follows the init
    // call, and one deflate call with Z_FINISH is enough. The buffer is trimmed to total_out
    // afterwards.
    deflated.resize(deflateBound(&s, plain.size()));
    s.next_in = reinterpret_cast<Bytef*>(&plain[0]);
    s.avail_in = static_cast<uInt>(plain.size());
    s.next_out = reinterpret_cast<Bytef*>(&deflated[0]);
    s.avail_out = static_cast<uInt>(deflated.size());
    deflate(&s, Z_FINISH);
    deflated.resize(s.total_out);
    deflateEnd(&s);

    const std::string name = "mesh/model.obj";
    // ZIP takes the checksum over the uncompressed bytes.
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size()));
    // Local file header, 30 bytes in fixed field order. Method 8 is deflate, and flags of 0 mean
    // that the checksum and sizes stand here and not after the data. The 14-byte name follows, so
    // the stream begins at offset 44.
    put32(zip, 0x04034b50);
    put16(zip, 20);
    put16(zip, 0);
    put16(zip, 8);
    put32(zip, 0);
    put32(zip, crc);
    put32(zip, deflated.size());
    put32(zip, plain.size());
    put16(zip, static_cast<unsigned>(name.size()));
    put16(zip, 0);
    zip += name + deflated;
    put32(zip, 0x06054b50);  // end record with no central entries
    // With the 4-byte signature this makes 22 bytes, the size of an end record without a comment.
    // The member is described by its local header alone.
    zip += std::string(18, '\0');
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_EngineZipMember(benchmark::State& state) {
  const Fixture& f = fixture();
  IReadFile* file = createMemoryReadFile(f.zip.data(), static_cast<s32>(f.zip.size()), L"bench.zip", false);
  CArchiveLoaderZIP loader(nullptr);
  IFileArchive* archive = loader.createArchive(file, true, false);
  // Gives up the caller's reference; the archive goes on reading from the file in the loop below.
  file->drop();
  std::vector<char> out(f.plain.size());
  for (auto _ : state) {
    // The member is opened anew in each iteration, so the time covers lookup and opening as well
    // as inflating. One that fails to open counts as 0 bytes read.
    IReadFile* member = archive->createAndOpenFile(L"mesh/model.obj");
    const s32 got = member ? member->read(out.data(), static_cast<s32>(out.size())) : 0;
    benchmark::DoNotOptimize(got);
    if (member) member->drop();
  }
  archive->drop();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.plain.size()));
}
BENCHMARK(BM_EngineZipMember)->Unit(benchmark::kMillisecond);

// The same member opened as a stream: inflated straight into the reader's buffer.
void BM_EngineZipMemberStreamed(benchmark::State& state) {
  const Fixture& f = fixture();
  IReadFile* file = createMemoryReadFile(f.zip.data(), static_cast<s32>(f.zip.size()), L"bench.zip", false);
  CArchiveLoaderZIP loader(nullptr);
  IFileArchive* archive = loader.createArchive(file, true, false);
  file->drop();
  std::vector<char> out(f.plain.size());
  for (auto _ : state) {
    // Apart from this call, the benchmark matches BM_EngineZipMember, so the difference in time
    // comes from the way the member is opened and read.
    IReadFile* member = archive->createAndOpenMember(L"mesh/model.obj", MEMBER_LIMIT_DEFAULT, true);
    const s32 got = member ? member->read(out.data(), static_cast<s32>(out.size())) : 0;
    benchmark::DoNotOptimize(got);
    if (member) member->drop();
  }
  archive->drop();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.plain.size()));
}
BENCHMARK(BM_EngineZipMemberStreamed)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<char> out(f.plain.size());
  for (auto _ : state) {
    z_stream s = {};
    inflateInit2(&s, -MAX_WBITS);
    // The cast is needed because next_in is not const by default; inflate does not write to its
    // input.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(f.deflated.data()));
    s.avail_in = static_cast<uInt>(f.deflated.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    // The output buffer has the full plain size, so a single call with Z_FINISH can complete the
    // stream.
    benchmark::DoNotOptimize(inflate(&s, Z_FINISH));
    inflateEnd(&s);
  }
  // Counts uncompressed bytes, as the two engine benchmarks do, so the three rates compare
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.plain.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace
