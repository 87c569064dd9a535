#ifndef VELA_IO_I_FILE_LIST_H
#define VELA_IO_I_FILE_LIST_H

#include "engine/core/IReferenceCounted.h"
#include "engine/io/path.h"

namespace vela {
namespace io {

// A table of names under one base path: a directory listing or an archive's
// members. Lookups ignore the case of A to Z.
class IFileList : public virtual IReferenceCounted {
 public:
  virtual u32 getFileCount() const = 0;
  // Last path component of the entry; empty out of range.
  virtual const path& getFileName(u32 index) const = 0;
  // Full name with '/' separators; empty out of range.
  virtual const path& getFullFileName(u32 index) const = 0;
  virtual u32 getFileSize(u32 index) const = 0;
  virtual u32 getID(u32 index) const = 0;
  virtual bool isDirectory(u32 index) const = 0;
  // Index of the entry, -1 when absent.
  virtual s32 findFile(const path& filename, bool isFolder = false) const = 0;
  virtual const path& getPath() const = 0;
  virtual u32 addItem(const path& fullPath, u32 size, bool isDirectory, u32 id) = 0;
  virtual void sort() = 0;
};

}  // namespace io
}  // namespace vela

#endif
