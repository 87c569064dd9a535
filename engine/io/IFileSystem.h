#ifndef VELA_IO_I_FILE_SYSTEM_H
#define VELA_IO_I_FILE_SYSTEM_H

#include "engine/core/IReferenceCounted.h"
#include "engine/io/IFileArchive.h"
#include "engine/io/IFileList.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLReader.h"
#include "engine/io/IXMLWriter.h"

namespace vela {
namespace video {
class IVideoDriver;
}  // namespace video

namespace io {

class IAttributes;

// Native: the process's current directory; Virtual: a directory kept over the
// mounted archives. Any value other than Native behaves as Virtual.
enum class FileSystemType : s32 { Native = 0, Virtual = 1 };

// The engine's entry point to files: reading and writing, mounted archives
// (searched before the disk), working directories and path questions.
// Everything answered by a create operation holds one reference for the caller.
class IFileSystem : public virtual IReferenceCounted {
 public:
  // From the mounted archives in search order, else from the disk; null when missing.
  virtual IReadFile* createAndOpenFile(const path& filename) = 0;
  virtual IReadFile* createMemoryReadFile(const void* memory, s32 len, const path& fileName,
                                          bool deleteMemoryWhenDropped = false) = 0;
  virtual IReadFile* createLimitReadFile(const path& fileName, IReadFile* alreadyOpenedFile, s32 pos,
                                         s32 areaSize) = 0;
  virtual IWriteFile* createMemoryWriteFile(void* memory, s32 len, const path& fileName,
                                            bool deleteMemoryWhenDropped = false) = 0;
  virtual IWriteFile* createWriteFile(const path& filename, bool append = false) = 0;
  // True at once when an archive of the same absolute name is mounted already.
  virtual bool addFileArchive(const path& filename, bool ignoreCase = true, bool ignorePaths = true,
                              ArchiveType archiveType = ArchiveType::Unknown,
                              const core::stringc& password = "") = 0;
  virtual void addArchiveLoader(IArchiveLoader* loader) = 0;
  virtual u32 getFileArchiveCount() const = 0;
  virtual bool removeFileArchive(const path& filename) = 0;
  virtual bool removeFileArchive(u32 index) = 0;
  virtual bool moveFileArchive(s32 sourceIndex, s32 relative) = 0;
  virtual IFileArchive* getFileArchive(u32 index) = 0;
  // Narrow names are UTF-8.
  virtual bool addZipFileArchive(const c8* filename, bool ignoreCase = true, bool ignorePaths = true) = 0;
  virtual bool addFolderFileArchive(const c8* filename, bool ignoreCase = true, bool ignorePaths = true) = 0;
  virtual bool addPakFileArchive(const c8* filename, bool ignoreCase = true, bool ignorePaths = true) = 0;
  virtual const path& getWorkingDirectory() = 0;
  virtual bool setWorkingDirectory(const path& newWorkingDirectory) = 0;
  virtual path getAbsolutePath(const path& filename) const = 0;
  virtual path getFileDirectory(const path& filename) const = 0;
  virtual path getFileBasename(const path& filename, bool keepExtension = true) const = 0;
  virtual path& flattenPath(path& directory, const path& root = "/") const = 0;
  virtual IFileList* createFileList() = 0;
  virtual IFileList* createEmptyFileList(const path& path, bool ignoreCase, bool ignorePaths) = 0;
  // Answers the previous type.
  virtual FileSystemType setFileSystemType(FileSystemType listType) = 0;
  virtual bool fileExists(const path& filename) const = 0;
  virtual IXMLReaderW* createXMLReader(IReadFile* file) = 0;
  virtual IXMLReaderW* createXMLReader(const path& filename) = 0;
  virtual IXMLReaderUTF8* createXMLReaderUTF8(IReadFile* file) = 0;
  virtual IXMLReaderUTF8* createXMLReaderUTF8(const path& filename) = 0;
  virtual IXMLWriter* createXMLWriter(IWriteFile* file) = 0;
  virtual IXMLWriter* createXMLWriter(const path& filename) = 0;
  // A new empty attribute set bound to the driver (which may be null).
  virtual IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) = 0;
  // As createAndOpenFile, for content of at most maxSize bytes: an archive
  // member above it is refused with an error line (see
  // IFileArchive::createAndOpenMember, also for streamed). createAndOpenFile
  // itself uses MEMBER_LIMIT_DEFAULT.
  virtual IReadFile* createAndOpenMember(const path& filename, s64 maxSize, bool streamed) = 0;
};

// A new file system: Native, the process's current directory, no archive
// mounted, the ZIP and gzip loader registered.
IFileSystem* createFileSystem();

}  // namespace io
}  // namespace vela

#endif
