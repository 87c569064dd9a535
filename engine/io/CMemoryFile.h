#ifndef VELA_IO_C_MEMORY_FILE_H
#define VELA_IO_C_MEMORY_FILE_H

#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"

namespace vela {
namespace io {

// A block of memory seen as a file, readable and writable through one position.
// The block never grows. With deleteMemoryWhenDropped the block (from new[])
// is released by the destructor.
class CMemoryFile : public IReadFile, public IWriteFile {
 public:
  CMemoryFile(void* memory, s32 length, const path& fileName, bool deleteMemoryWhenDropped);
  ~CMemoryFile() override;

  s32 read(void* buffer, s32 count) override;
  s32 write(const void* buffer, s32 count) override;
  bool seek(s64 position, bool relative = false) override;
  s64 getSize() const override;
  s64 getPos() const override;
  const path& getFileName() const override;

 private:
  // Bytes that fit between Pos and Len for a request of count (0 or more).
  s64 clampCount(s32 count) const;

  void* Buffer;
  s64 Len;
  s64 Pos;
  path Filename;
  bool DeleteMemoryWhenDropped;
};

}  // namespace io
}  // namespace vela

#endif
