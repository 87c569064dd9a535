/*
 * Inflates a chain of raw deflate segments from an archive file on demand. read loops over
 * advance, which closes finished segments and opens the next, and inflateInto, which produces
 * bytes and calls fillInput when the compressed input runs dry. The helpers only return false;
 * their callers turn that into the lasting Failed state through fail. inflateToMemoryFile drives
 * the same reader once to get a complete copy in memory.
 */
#include "engine/io/CInflateReadFile.h"

#include <cstring>
#include <new>

#include "engine/io/CMemoryFile.h"
#include "engine/os.h"

namespace vela {
namespace io {

namespace {

// Upper limit of one archive read, 65536 bytes: 100000 compressed bytes need at least two, of
// 65536 and 34464.
const s32 InputChunk = 1 << 16;

void logDamaged(const path& name) {
  path text("Error decompressing ");
  text.append(name);
  os::Printer::log(text.c_str(), ELL_ERROR);
}

}  // namespace

CInflateReadFile::CInflateReadFile(IReadFile* archive, const std::vector<SInflateSegment>& segments,
                                   const path& name)
    : Archive(archive), Segments(segments), Filename(name), Stream() {
  VELA_SET_DEBUG_NAME("CInflateReadFile");
  if (Archive) Archive->grab();
  bool valid = Archive != nullptr;
  for (const SInflateSegment& s : Segments) {
    // The limit of 0x7fffffff is per segment; the sum in Size may be larger. With the ratio test
    // below, a 10-byte stream may state at most 10 * 1032 + 1024 = 11344 bytes.
    if (s.Offset < 0 || s.CompressedSize < 0 || s.InflatedSize < 0 || s.InflatedSize > 0x7fffffff) valid = false;
    // Deflate expands at most about 1032:1: a larger stated size is false,
    // and nothing is allocated for it.
    if (s.InflatedSize > s.CompressedSize * 1032 + 1024) valid = false;
    Size += s.InflatedSize;
  }
  Input = new (std::nothrow) u8[InputChunk];
  // Negative window bits select raw deflate without header or trailer, so zlib checks no checksum
  // itself. On failure StreamReady stays false and the destructor skips inflateEnd.
  if (!valid || !Input || inflateInit2(&Stream, -MAX_WBITS) != Z_OK) {
    Failed = true;
    logDamaged(Filename);
    return;
  }
  StreamReady = true;
  if (!restart()) fail();
}

CInflateReadFile::~CInflateReadFile() {
  if (StreamReady) inflateEnd(&Stream);
  delete[] Input;
  if (Archive) Archive->drop();
}

// Leaves Failed as it is: rewinding does not revive a damaged reader.
bool CInflateReadFile::restart() {
  Pos = 0;
  return startSegment(0);
}

bool CInflateReadFile::startSegment(size_t index) {
  Segment = index;
  SegmentPos = 0;
  InputPos = 0;
  SegmentEnded = false;
  Crc = crc32(0L, Z_NULL, 0);
  Stream.next_in = Input;
  // Drops input left over from the previous segment, so the next inflate first fetches from the
  // new segment's offset.
  Stream.avail_in = 0;
  return inflateReset(&Stream) == Z_OK;
}

bool CInflateReadFile::fillInput() {
  if (Segment >= Segments.size()) return false;
  const SInflateSegment& s = Segments[Segment];
  const s64 left = s.CompressedSize - InputPos;
  const s32 want = static_cast<s32>(left < InputChunk ? left : InputChunk);
  // Seeks every time because other users of the archive may have moved its position. Must only run
  // with avail_in at 0, since it overwrites Input.
  if (want <= 0 || !Archive->seek(s.Offset + InputPos)) return false;
  const s32 got = Archive->read(Input, want);
  if (got <= 0) return false;
  InputPos += got;
  Stream.next_in = Input;
  Stream.avail_in = static_cast<uInt>(got);
  return true;
}

bool CInflateReadFile::inflateInto(u8* out, s64 count) {
  s64 produced = 0;
  while (produced < count) {
    if (Stream.avail_in == 0 && !fillInput()) return false;  // cut off
    const s64 want = count - produced;
    Stream.next_out = out + produced;
    Stream.avail_out = static_cast<uInt>(want > 0x40000000 ? 0x40000000 : want);
    const uInt before = Stream.avail_out;
    const int result = inflate(&Stream, Z_NO_FLUSH);
    const uInt got = before - Stream.avail_out;
    produced += got;
    // Covers just the bytes of this round, which end at out + produced.
    if (Segments[Segment].CheckCrc) Crc = crc32(Crc, out + produced - got, got);
    // An end that coincides with the last wanted byte is fine; finishSegment then has nothing left
    // to pull.
    if (result == Z_STREAM_END) {
      SegmentEnded = true;
      if (produced < count) return false;  // ended early
    } else if (!(result == Z_OK || (result == Z_BUF_ERROR && Stream.avail_in == 0))) {
      return false;
    }
  }
  SegmentPos += produced;
  return true;
}

bool CInflateReadFile::finishSegment() {
  // Nothing more may come out, and the stream must reach its end.
  while (!SegmentEnded) {
    // All stated bytes can be out while the end marker is still unread. One spare byte of room
    // lets inflate reach the marker; if that byte gets filled, the stream is longer than stated.
    u8 probe;
    if (Stream.avail_in == 0 && !fillInput()) return false;
    Stream.next_out = &probe;
    Stream.avail_out = 1;
    const int result = inflate(&Stream, Z_NO_FLUSH);
    if (Stream.avail_out == 0) return false;  // more data than stated
    if (result == Z_STREAM_END) SegmentEnded = true;
    else if (!(result == Z_OK || (result == Z_BUF_ERROR && Stream.avail_in == 0))) return false;
  }
  const SInflateSegment& s = Segments[Segment];
  return !s.CheckCrc || static_cast<u32>(Crc) == s.Crc;
}

bool CInflateReadFile::advance() {
  // A loop, because empty segments complete at once: with sizes 0, 0, 5 it closes two and stops at
  // index 2. Segment equal to Segments.size() means all are closed, and further calls do nothing.
  while (Segment < Segments.size() && SegmentPos == Segments[Segment].InflatedSize) {
    if (!finishSegment()) return false;
    if (Segment + 1 == Segments.size()) {
      Segment = Segments.size();
      break;
    }
    if (!startSegment(Segment + 1)) return false;
  }
  return true;
}

bool CInflateReadFile::checkEmptyStreams() {
  // With Size 0, read returns before reaching advance, so empty streams are checked here.
  if (!Failed && Pos == 0 && Size == 0 && !advance()) fail();
  return !Failed;
}

void CInflateReadFile::fail() {
  if (!Failed) logDamaged(Filename);
  Failed = true;
}

s32 CInflateReadFile::read(void* buffer, s32 count) {
  if (Failed || !buffer || count <= 0 || Pos >= Size) return 0;
  u8* out = static_cast<u8*>(buffer);
  s64 produced = 0;
  while (produced < count && Pos + produced < Size) {
    if (!advance()) {
      fail();
      return 0;
    }
    if (Segment >= Segments.size()) break;
    const s64 left = Segments[Segment].InflatedSize - SegmentPos;
    // Stops at the segment border: with segments of 3 and 4 bytes, read(10) takes 3, then 4, and
    // returns 7.
    const s64 want = count - produced < left ? count - produced : left;
    if (!inflateInto(out + produced, want)) {
      fail();
      return 0;
    }
    produced += want;
  }
  // The last byte of the data also closes its streams.
  if (Failed || (Pos + produced == Size && !advance())) {
    fail();
    return 0;
  }
  Pos += produced;
  return static_cast<s32>(produced);
}

bool CInflateReadFile::seek(s64 position, bool relative) {
  if (relative) position += Pos;
  if (position < 0 || position > Size || Failed) return false;
  // From 10000 back to 5000 this restarts, then discards 4096 and 904 bytes.
  if (position < Pos && !restart()) {
    fail();
    return false;
  }
  u8 scratch[4096];
  while (Pos < position) {
    const s64 step = position - Pos < static_cast<s64>(sizeof(scratch)) ? position - Pos : sizeof(scratch);
    if (read(scratch, static_cast<s32>(step)) != step) return false;
  }
  return true;
}

IReadFile* inflateToMemoryFile(IReadFile* archive, const std::vector<SInflateSegment>& segments,
                               const path& name) {
  CInflateReadFile stream(archive, segments, name);
  if (!stream.isGood()) return nullptr;
  if (stream.getSize() > 0x7fffffff) {
    logDamaged(name);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(stream.getSize());
  // Allocated as c8[] because CMemoryFile, which takes ownership below, releases it as such.
  c8* out = new (std::nothrow) c8[size ? size : 1];
  if (!out) {
    path text("Not enough memory for decompressing ");
    text.append(name);
    os::Printer::log(text.c_str(), ELL_ERROR);
    return nullptr;
  }
  const bool ok = size ? stream.read(out, static_cast<s32>(size)) == static_cast<s32>(size)
                       : stream.checkEmptyStreams();
  if (!ok) {
    delete[] out;
    return nullptr;
  }
  return createMemoryReadFile(out, static_cast<s32>(size), name, true);
}

}  // namespace io
}  // namespace vela
