#ifndef VELA_IO_C_LIMIT_READ_FILE_H
#define VELA_IO_C_LIMIT_READ_FILE_H

#include "engine/io/IReadFile.h"

namespace vela {
namespace io {

// A window of fixed size at an offset of another read file. Every read seeks
// the underlying file, so several windows may share it.
class CLimitReadFile : public IReadFile {
 public:
  CLimitReadFile(IReadFile* alreadyOpenedFile, s32 offset, s32 areaSize, const path& name);
  ~CLimitReadFile() override;

  s32 read(void* buffer, s32 count) override;
  // Clamps into the window; always succeeds.
  bool seek(s64 position, bool relative = false) override;
  s64 getSize() const override;
  s64 getPos() const override;
  const path& getFileName() const override;

 private:
  path Filename;
  s64 AreaStart;
  s64 AreaEnd;
  s64 Pos;
  IReadFile* File;
};

}  // namespace io
}  // namespace vela

#endif
