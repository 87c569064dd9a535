#ifndef VELA_IO_C_READ_FILE_H
#define VELA_IO_C_READ_FILE_H

#include <cstdio>

#include "engine/io/IReadFile.h"

namespace vela {
namespace io {

// A disk file opened for reading with the buffered stream functions.
class CReadFile : public IReadFile {
 public:
  explicit CReadFile(const path& fileName);
  ~CReadFile() override;

  s32 read(void* buffer, s32 count) override;
  bool seek(s64 position, bool relative = false) override;
  s64 getSize() const override;
  s64 getPos() const override;
  const path& getFileName() const override;

  virtual bool isOpen() const { return File != nullptr; }

 private:
  void openFile();

  FILE* File;
  s64 FileSize;
  path Filename;
};

}  // namespace io
}  // namespace vela

#endif
