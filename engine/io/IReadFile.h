#ifndef VELA_IO_I_READ_FILE_H
#define VELA_IO_I_READ_FILE_H

#include "engine/core/IReferenceCounted.h"
#include "engine/io/path.h"

namespace vela {
namespace io {

// A readable stream of bytes: disk file, memory block or a window of another file.
class IReadFile : public virtual IReferenceCounted {
 public:
  // Copies up to count bytes; answers the number copied (0 for count <= 0).
  virtual s32 read(void* buffer, s32 count) = 0;
  // Moves to position (from the start, or from the current position when
  // relative); answers success.
  virtual bool seek(s64 position, bool relative = false) = 0;
  virtual s64 getSize() const = 0;
  virtual s64 getPos() const = 0;
  virtual const path& getFileName() const = 0;
};

// Each answers a new file holding one reference, or null.
IReadFile* createReadFile(const path& fileName);
IReadFile* createLimitReadFile(const path& fileName, IReadFile* alreadyOpenedFile, s32 offset, s32 size);
IReadFile* createMemoryReadFile(const void* memory, s32 length, const path& fileName,
                                bool deleteMemoryWhenDropped);

}  // namespace io
}  // namespace vela

#endif
