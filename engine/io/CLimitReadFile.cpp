/*
 * Keeps its own position within a byte range and turns each read into a seek and a read on the
 * underlying file, to which it holds a reference until destruction.
 */
#include "engine/io/CLimitReadFile.h"

#include <algorithm>

namespace vela {
namespace io {

CLimitReadFile::CLimitReadFile(IReadFile* alreadyOpenedFile, s32 offset, s32 areaSize, const path& name)
    : Filename(name),
      AreaStart(offset),
      AreaEnd(static_cast<s64>(offset) + (areaSize > 0 ? areaSize : 0)),
      Pos(0),
      File(alreadyOpenedFile) {
  VELA_SET_DEBUG_NAME("CLimitReadFile");
  if (File) File->grab();
}

CLimitReadFile::~CLimitReadFile() {
  if (File) File->drop();
}

s32 CLimitReadFile::read(void* buffer, s32 count) {
  if (!File || !buffer || count <= 0) return 0;
  const s64 r = AreaStart + Pos;
  // Cuts the request at the window's end: for the range 100 to 150 with Pos 40, read(20) starts at
  // 140 and gets 150 - 140 = 10 bytes.
  const s64 toRead = std::min(AreaEnd, r + count) - std::max(AreaStart, r);
  if (toRead <= 0) return 0;
  if (!File->seek(r, false)) return 0;
  const s32 got = File->read(buffer, static_cast<s32>(toRead));
  if (got > 0) Pos += got;
  return got > 0 ? got : 0;
}

bool CLimitReadFile::seek(s64 position, bool relative) {
  s64 target = static_cast<s32>(position);
  if (relative) target += Pos;
  target = std::max<s64>(0, std::min(target, AreaEnd - AreaStart));
  Pos = target;
  return true;
}

s64 CLimitReadFile::getSize() const { return AreaEnd - AreaStart; }

s64 CLimitReadFile::getPos() const { return Pos; }

const path& CLimitReadFile::getFileName() const { return Filename; }

IReadFile* createLimitReadFile(const path& fileName, IReadFile* alreadyOpenedFile, s32 offset, s32 size) {
  return new CLimitReadFile(alreadyOpenedFile, offset, size, fileName);
}

}  // namespace io
}  // namespace vela
