/*
 * Writes a disk file through a buffered C stream that is opened in the constructor and closed in
 * the destructor. createWriteFile discards an object whose open failed, so its callers get either
 * an open file or null.
 */
#include "engine/io/CWriteFile.h"

namespace vela {
namespace io {

CWriteFile::CWriteFile(const path& fileName, bool append) : Filename(fileName), File(nullptr), FileSize(0) {
  VELA_SET_DEBUG_NAME("CWriteFile");
  openFile(append);
}

CWriteFile::~CWriteFile() {
  if (File) fclose(File);
}

void CWriteFile::openFile(bool append) {
  if (Filename.size() == 0) return;
  const std::string native = toNativePath(Filename);
  // "wb" empties an existing file, so the size measured below is 0; "ab" keeps the content and
  // measures its length.
  File = fopen(native.c_str(), append ? "ab" : "wb");
  if (!File) return;
  fseeko(File, 0, SEEK_END);
  FileSize = ftello(File);
  if (FileSize < 0) FileSize = 0;
  // Positioned at the start; an "ab" stream still writes every byte at the end.
  fseeko(File, 0, SEEK_SET);
}

s32 CWriteFile::write(const void* buffer, s32 count) {
  if (!File || !buffer || count <= 0) return 0;
  // Counts bytes the stream accepted; buffered ones are flushed by fclose in the destructor.
  return static_cast<s32>(fwrite(buffer, 1, static_cast<size_t>(count), File));
}

bool CWriteFile::seek(s64 position, bool relative) {
  if (!File) return false;
  return fseeko(File, static_cast<off_t>(position), relative ? SEEK_CUR : SEEK_SET) == 0;
}

s64 CWriteFile::getPos() const { return File ? static_cast<s64>(ftello(File)) : 0; }

const path& CWriteFile::getFileName() const { return Filename; }

IWriteFile* createWriteFile(const path& fileName, bool append) {
  CWriteFile* file = new CWriteFile(fileName, append);
  if (file->isOpen()) return file;
  file->drop();
  return nullptr;
}

}  // namespace io
}  // namespace vela
