/*
 * Serves reads and writes from one fixed memory block. Both go through clampCount, copy at Pos and
 * advance it, so a write followed by a read continues behind the written bytes unless seek is
 * called between them.
 */
#include "engine/io/CMemoryFile.h"

#include <cstring>

namespace vela {
namespace io {

CMemoryFile::CMemoryFile(void* memory, s32 length, const path& fileName, bool deleteMemoryWhenDropped)
    : Buffer(memory),
      Len(memory ? static_cast<s64>(length) : 0),
      Pos(0),
      Filename(fileName),
      DeleteMemoryWhenDropped(deleteMemoryWhenDropped) {
  VELA_SET_DEBUG_NAME("CMemoryFile");
}

CMemoryFile::~CMemoryFile() {
  // The block must come from new c8[] if ownership is handed over.
  if (DeleteMemoryWhenDropped) delete[] static_cast<c8*>(Buffer);
}

s64 CMemoryFile::clampCount(s32 count) const {
  s64 n = count;
  // With Len 10 and Pos 8, a request for 5 gives 2; at the end, or for a negative count, it gives
  // 0.
  if (Pos + n > Len) n = Len - Pos;
  return n > 0 ? n : 0;
}

s32 CMemoryFile::read(void* buffer, s32 count) {
  const s64 n = clampCount(count);
  if (n <= 0 || !buffer) return 0;
  memcpy(buffer, static_cast<const c8*>(Buffer) + Pos, static_cast<size_t>(n));
  Pos += n;
  return static_cast<s32>(n);
}

s32 CMemoryFile::write(const void* buffer, s32 count) {
  const s64 n = clampCount(count);
  if (n <= 0 || !buffer) return 0;
  memcpy(static_cast<c8*>(Buffer) + Pos, buffer, static_cast<size_t>(n));
  Pos += n;
  return static_cast<s32>(n);
}

bool CMemoryFile::seek(s64 position, bool relative) {
  s64 target = position;
  if (relative) {
    // Relative moves that would overflow cannot land inside the block.
    if ((position > 0 && Pos > INT64_MAX - position) || (position < 0 && Pos < INT64_MIN - position)) return false;
    target = Pos + position;
  }
  // Neither past the end nor before the start.
  if (target > Len || target < 0) return false;
  Pos = target;
  return true;
}

s64 CMemoryFile::getSize() const { return Len; }

s64 CMemoryFile::getPos() const { return Pos; }

const path& CMemoryFile::getFileName() const { return Filename; }

IReadFile* createMemoryReadFile(const void* memory, s32 length, const path& fileName, bool deleteMemoryWhenDropped) {
  // The cast is needed for the shared class; the returned interface is the reading one.
  return new CMemoryFile(const_cast<void*>(memory), length, fileName, deleteMemoryWhenDropped);
}

IWriteFile* createMemoryWriteFile(void* memory, s32 length, const path& fileName, bool deleteMemoryWhenDropped) {
  return new CMemoryFile(memory, length, fileName, deleteMemoryWhenDropped);
}

}  // namespace io
}  // namespace vela
