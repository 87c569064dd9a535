/*
 * Declares the IFileSystem implementation through which callers open files, manage a list of
 * archives, work with paths and create file lists, XML readers and writers. Its state is four
 * members: the file system type, a pair of working directories, the archive loaders and the
 * archives. Archives are addressed by index or by path, so an index held by a caller is only
 * meaningful while the list keeps its order.
 */
#ifndef VELA_IO_C_FILE_SYSTEM_H
#define VELA_IO_C_FILE_SYSTEM_H

#include "engine/core/velaArray.h"
#include "engine/io/IFileSystem.h"

namespace vela {
namespace io {

class CFileSystem : public IFileSystem {
 public:
  CFileSystem();
  ~CFileSystem() override;

  IReadFile* createAndOpenFile(const path& filename) override;
  IReadFile* createAndOpenMember(const path& filename, s64 maxSize, bool streamed) override;
  // Inside this class the member name hides the free function io::createMemoryReadFile, so a
  // member body that wants the free one must qualify the call. The same holds for
  // createLimitReadFile, createMemoryWriteFile and createWriteFile.
  IReadFile* createMemoryReadFile(const void* memory, s32 len, const path& fileName,
                                  bool deleteMemoryWhenDropped = false) override;
  IReadFile* createLimitReadFile(const path& fileName, IReadFile* alreadyOpenedFile, s32 pos,
                                 s32 areaSize) override;
  IWriteFile* createMemoryWriteFile(void* memory, s32 len, const path& fileName,
                                    bool deleteMemoryWhenDropped = false) override;
  IWriteFile* createWriteFile(const path& filename, bool append = false) override;
  // Default arguments are taken from the static type at the call, not from the override that runs,
  // so they must stay equal to those in IFileSystem.
  bool addFileArchive(const path& filename, bool ignoreCase = true, bool ignorePaths = true,
                      ArchiveType archiveType = ArchiveType::Unknown, const core::stringc& password = "") override;
  void addArchiveLoader(IArchiveLoader* loader) override;
  u32 getFileArchiveCount() const override;
  bool removeFileArchive(const path& filename) override;
  bool removeFileArchive(u32 index) override;
  bool moveFileArchive(s32 sourceIndex, s32 relative) override;
  IFileArchive* getFileArchive(u32 index) override;
  bool addZipFileArchive(const c8* filename, bool ignoreCase = true, bool ignorePaths = true) override;
  bool addFolderFileArchive(const c8* filename, bool ignoreCase = true, bool ignorePaths = true) override;
  bool addPakFileArchive(const c8* filename, bool ignoreCase = true, bool ignorePaths = true) override;
  const path& getWorkingDirectory() override;
  bool setWorkingDirectory(const path& newWorkingDirectory) override;
  path getAbsolutePath(const path& filename) const override;
  path getFileDirectory(const path& filename) const override;
  path getFileBasename(const path& filename, bool keepExtension = true) const override;
  path& flattenPath(path& directory, const path& root = "/") const override;
  IFileList* createFileList() override;
  // The first parameter hides the type of the same name for the rest of the declaration; a later
  // parameter of type path would not compile.
  IFileList* createEmptyFileList(const path& path, bool ignoreCase, bool ignorePaths) override;
  FileSystemType setFileSystemType(FileSystemType listType) override;
  bool fileExists(const path& filename) const override;
  IXMLReaderW* createXMLReader(IReadFile* file) override;
  IXMLReaderW* createXMLReader(const path& filename) override;
  IXMLReaderUTF8* createXMLReaderUTF8(IReadFile* file) override;
  IXMLReaderUTF8* createXMLReaderUTF8(const path& filename) override;
  IXMLWriter* createXMLWriter(IWriteFile* file) override;
  IXMLWriter* createXMLWriter(const path& filename) override;
  IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) override;

 private:
  // Every type other than Native counts as virtual, including one added later.
  bool isVirtual() const { return FSType != io::FileSystemType::Native; }

  io::FileSystemType FSType;
  path WorkingDirectory[2];
  core::array<IArchiveLoader*> ArchiveLoaders;
  // Plain pointers: removing an entry does not by itself drop a reference.
  core::array<IFileArchive*> FileArchives;
};

// Number of '/' in name minus those in directory; -1 when a non-empty
// directory is not a prefix of name. 0: the entry lies directly inside it.
s32 directoryDepthDifference(const path& directory, const path& name);

}  // namespace io
}  // namespace vela

#endif
