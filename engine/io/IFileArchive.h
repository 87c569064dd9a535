#ifndef VELA_IO_I_FILE_ARCHIVE_H
#define VELA_IO_I_FILE_ARCHIVE_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/velaString.h"
#include "engine/io/IFileList.h"
#include "engine/io/IReadFile.h"

namespace vela {
namespace io {

// Four-character codes, the first character in the lowest byte.
constexpr u32 makeArchiveCode(char c0, char c1, char c2, char c3) {
  return static_cast<u32>(static_cast<u8>(c0)) | (static_cast<u32>(static_cast<u8>(c1)) << 8) |
         (static_cast<u32>(static_cast<u8>(c2)) << 16) | (static_cast<u32>(static_cast<u8>(c3)) << 24);
}

enum class ArchiveType : u32 {
  Zip = makeArchiveCode('Z', 'I', 'P', 0),
  GZip = makeArchiveCode('g', 'z', 'i', 'p'),
  Folder = makeArchiveCode('f', 'l', 'd', 'r'),
  Pak = makeArchiveCode('P', 'A', 'K', 0),
  Unknown = makeArchiveCode('u', 'n', 'k', 'n'),
};

// A mounted archive: its members as a file list and as read files.
class IFileArchive : public virtual IReferenceCounted {
 public:
  // A new file for the member at a list index, or null.
  virtual IReadFile* createAndOpenFile(u32 index) = 0;
  // A new file for the member of that name, or null.
  virtual IReadFile* createAndOpenFile(const path& filename) = 0;
  // The members; its getPath() is the archive's own file name.
  virtual const IFileList* getFileList() const = 0;
  virtual ArchiveType getType() const { return ArchiveType::Unknown; }
  // As createAndOpenFile(filename), for a caller that reads at most maxSize
  // bytes of such content: a larger member is refused with an error line.
  // streamed asks for a member that is inflated while it is read (cheap to
  // open, costly to seek backwards) instead of at once into memory.
  virtual IReadFile* createAndOpenMember(const path& filename, s64 maxSize, bool streamed) {
    (void)maxSize;
    (void)streamed;
    return createAndOpenFile(filename);
  }

  // Set when mounting; not used by the ZIP reader.
  core::stringc Password;
};

// Creates archives of the kinds it knows.
class IArchiveLoader : public virtual IReferenceCounted {
 public:
  virtual bool canLoadType(ArchiveType type) const = 0;
  // Looks at the content at the file's current position.
  virtual bool canLoadFile(IReadFile* file) const = 0;
  virtual bool canLoadName(const path& filename) const = 0;
  virtual IFileArchive* createArchive(IReadFile* file, bool ignoreCase, bool ignorePaths) const = 0;
  virtual IFileArchive* createArchive(const path& filename, bool ignoreCase, bool ignorePaths) const = 0;
};

}  // namespace io
}  // namespace vela

#endif
