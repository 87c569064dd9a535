#include "engine/io/CReadFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/os.h"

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
  // Opening does not wait for a writer (a FIFO) and only regular files are
  // read: a pipe, a device or a socket could block the reader for ever.
  int fd;
  do {
    fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A directory has no bytes to read; anything else is reported.
    if (!S_ISDIR(st.st_mode)) os::Printer::log("Could not open file, it is not a regular file", Filename, ELL_ERROR);
    ::close(fd);
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  File = fdopen(fd, "rb");
  if (!File) {
    ::close(fd);
    return;
  }
  FileSize = st.st_size;
  if (FileSize < 0) FileSize = 0;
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
