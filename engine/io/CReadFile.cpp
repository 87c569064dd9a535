#include "engine/io/CReadFile.h"

#include <sys/stat.h>

namespace vela {
namespace io {

CReadFile::CReadFile(const path& fileName) : File(nullptr), FileSize(0), Filename(fileName) {
  VELA_SET_DEBUG_NAME("CReadFile");
  openFile();
}

CReadFile::~CReadFile() {
  if (File) fclose(File);
}

void CReadFile::openFile() {
  if (Filename.size() == 0) return;
  const std::string native = toNativePath(Filename);
  File = fopen(native.c_str(), "rb");
  if (!File) return;
  // A directory opens as a stream here but has no bytes to read.
  struct stat st;
  if (fstat(fileno(File), &st) != 0 || S_ISDIR(st.st_mode)) {
    fclose(File);
    File = nullptr;
    return;
  }
  fseeko(File, 0, SEEK_END);
  FileSize = ftello(File);
  if (FileSize < 0) FileSize = 0;
  fseeko(File, 0, SEEK_SET);
}

s32 CReadFile::read(void* buffer, s32 count) {
  if (!File || !buffer || count <= 0) return 0;
  return static_cast<s32>(fread(buffer, 1, static_cast<size_t>(count), File));
}

bool CReadFile::seek(s64 position, bool relative) {
  if (!File) return false;
  return fseeko(File, static_cast<off_t>(position), relative ? SEEK_CUR : SEEK_SET) == 0;
}

s64 CReadFile::getSize() const { return FileSize; }

s64 CReadFile::getPos() const { return File ? static_cast<s64>(ftello(File)) : 0; }

const path& CReadFile::getFileName() const { return Filename; }

IReadFile* createReadFile(const path& fileName) {
  CReadFile* file = new CReadFile(fileName);
  if (file->isOpen()) return file;
  file->drop();
  return nullptr;
}

}  // namespace io
}  // namespace vela
