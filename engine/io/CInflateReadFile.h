#ifndef VELA_IO_C_INFLATE_READ_FILE_H
#define VELA_IO_C_INFLATE_READ_FILE_H

#include <zlib.h>

#include <vector>

#include "engine/io/IReadFile.h"

namespace vela {
namespace io {

// One raw deflate stream inside an archive file and what it inflates to.
struct SInflateSegment {
  s64 Offset = 0;
  s64 CompressedSize = 0;
  s64 InflatedSize = 0;
  bool CheckCrc = false;  // compare the inflated bytes with Crc (gzip trailers)
  u32 Crc = 0;
};

// Deflate streams of another read file, inflated one after the other as they
// are read: straight into the caller's buffer, with a fixed amount of working
// memory.
//
// Each stream must inflate to exactly its stated size (and match its CRC-32
// where one is checked): data that ends early, runs past it or fails the check
// is an error, logged once with the member's name, after which reads answer 0.
// A read that would complete a damaged stream answers 0 too, so a caller that
// counts what it got never takes a damaged member for a whole one. Seeking
// forward inflates and drops; seeking backward starts over.
class CInflateReadFile : public IReadFile {
 public:
  CInflateReadFile(IReadFile* archive, const std::vector<SInflateSegment>& segments, const path& name);
  ~CInflateReadFile() override;

  CInflateReadFile(const CInflateReadFile&) = delete;
  CInflateReadFile& operator=(const CInflateReadFile&) = delete;

  s32 read(void* buffer, s32 count) override;
  bool seek(s64 position, bool relative = false) override;
  s64 getSize() const override { return Size; }
  s64 getPos() const override { return Pos; }
  const path& getFileName() const override { return Filename; }

  // False once the data was found damaged (or zlib could not be set up).
  bool isGood() const { return !Failed; }
  // Checks streams that inflate to nothing; true when all are whole.
  bool checkEmptyStreams();

 private:
  bool restart();
  bool startSegment(size_t index);
  bool fillInput();
  // Inflates exactly count bytes of the current segment into out.
  bool inflateInto(u8* out, s64 count);
  // At the end of the current segment: the stream must end there, whole.
  bool finishSegment();
  // Finishes every segment that is complete at the current position.
  bool advance();
  void fail();

  IReadFile* Archive;
  std::vector<SInflateSegment> Segments;
  s64 Size = 0;
  path Filename;

  z_stream Stream;
  bool StreamReady = false;
  bool Failed = false;
  s64 Pos = 0;            // inflated bytes delivered
  size_t Segment = 0;     // current segment
  s64 SegmentPos = 0;     // inflated bytes of the current segment
  s64 InputPos = 0;       // compressed bytes taken from the current segment
  bool SegmentEnded = false;
  uLong Crc = 0;
  u8* Input = nullptr;
};

// The segments inflated at once into a new memory file of their total size,
// or null (the damage is logged) when they do not inflate exactly to it.
IReadFile* inflateToMemoryFile(IReadFile* archive, const std::vector<SInflateSegment>& segments,
                               const path& name);

}  // namespace io
}  // namespace vela

#endif
