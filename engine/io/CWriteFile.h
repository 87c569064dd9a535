#ifndef VELA_IO_C_WRITE_FILE_H
#define VELA_IO_C_WRITE_FILE_H

#include <cstdio>

#include "engine/io/IWriteFile.h"

namespace vela {
namespace io {

// A disk file opened for writing ("wb") or appending ("ab").
class CWriteFile : public IWriteFile {
 public:
  CWriteFile(const path& fileName, bool append);
  ~CWriteFile() override;

  s32 write(const void* buffer, s32 count) override;
  bool seek(s64 position, bool relative = false) override;
  s64 getPos() const override;
  const path& getFileName() const override;

  bool isOpen() const { return File != nullptr; }
  // Size measured at open; never updated.
  s64 getOpenSize() const { return FileSize; }

 private:
  void openFile(bool append);

  path Filename;
  FILE* File;
  s64 FileSize;
};

}  // namespace io
}  // namespace vela

#endif
