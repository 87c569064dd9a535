#ifndef VELA_IO_I_WRITE_FILE_H
#define VELA_IO_I_WRITE_FILE_H

#include "engine/core/IReferenceCounted.h"
#include "engine/io/path.h"

namespace vela {
namespace io {

// A writable stream of bytes: disk file or memory block.
class IWriteFile : public virtual IReferenceCounted {
 public:
  // Writes up to count bytes; answers the number written.
  virtual s32 write(const void* buffer, s32 count) = 0;
  virtual bool seek(s64 position, bool relative = false) = 0;
  virtual s64 getPos() const = 0;
  virtual const path& getFileName() const = 0;
};

// A new disk file for writing (appending when append is set), or null.
IWriteFile* createWriteFile(const path& fileName, bool append);

// The write side of a memory file over the caller's block; writes never grow it.
IWriteFile* createMemoryWriteFile(void* memory, s32 length, const path& fileName,
                                  bool deleteMemoryWhenDropped);

}  // namespace io
}  // namespace vela

#endif
