#ifndef VELA_IO_C_ZIP_READER_H
#define VELA_IO_C_ZIP_READER_H

#include <vector>

#include "engine/core/velaArray.h"
#include "engine/io/CFileList.h"
#include "engine/io/CInflateReadFile.h"
#include "engine/io/IFileArchive.h"

namespace vela {
namespace io {

class IFileSystem;

// The 30-byte local file header of a ZIP member, fields as stored.
struct SZIPFileHeader {
  u32 Sig = 0;
  u16 VersionToExtract = 0;
  u16 GeneralBitFlag = 0;
  u16 CompressionMethod = 0;
  u16 LastModFileTime = 0;
  u16 LastModFileDate = 0;
  u32 CRC32 = 0;
  u32 DataDescriptorCompressedSize = 0;
  u32 DataDescriptorUncompressedSize = 0;
  u16 FilenameLength = 0;
  u16 ExtraFieldLength = 0;
};

// One member: where its data starts, and its header.
struct SZipFileEntry {
  u32 Offset = 0;
  SZIPFileHeader Header;
};

// Loads ZIP (also .pk3) and gzip files as archives.
class CArchiveLoaderZIP : public IArchiveLoader {
 public:
  // The file system is not grabbed: it holds the loader.
  explicit CArchiveLoaderZIP(IFileSystem* fs);

  bool canLoadType(ArchiveType type) const override;
  bool canLoadFile(IReadFile* file) const override;
  bool canLoadName(const path& filename) const override;
  IFileArchive* createArchive(IReadFile* file, bool ignoreCase, bool ignorePaths) const override;
  IFileArchive* createArchive(const path& filename, bool ignoreCase, bool ignorePaths) const override;

 private:
  IFileSystem* FileSystem;
};

// A ZIP file, or a gzip file as an archive of one member (the data of all its
// gzip members in turn). Stored members open as windows onto the archive
// file, deflated ones are inflated into memory, or while they are read when
// the caller asks for a stream. Members above the caller's size limit
// (MEMBER_LIMIT_DEFAULT for the plain calls) are refused.
class CZipReader : public virtual IFileArchive, public CFileList {
 public:
  CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, bool isGZip = false);
  ~CZipReader() override;

  IReadFile* createAndOpenFile(u32 index) override;
  // Names not in the archive are looked up behind a ".zip/", ".3dmap/" or
  // ".lumora3dmap/" component (either separator).
  IReadFile* createAndOpenFile(const path& filename) override;
  IReadFile* createAndOpenMember(const path& filename, s64 maxSize, bool streamed) override;
  IReadFile* createAndOpenMember(u32 index, s64 maxSize, bool streamed);
  const IFileList* getFileList() const override;
  ArchiveType getType() const override;

  const core::array<SZipFileEntry>& getEntries() const { return FileInfo; }

 private:
  bool scanGZipHeader();
  bool readGZipHeader(path* name, u8& method);
  bool scanZipHeader(bool ignoreGPBits = false);
  bool scanCentralDirectory();
  bool scanCentralDirectoryHeader();

  IReadFile* File;
  core::array<SZipFileEntry> FileInfo;
  bool IsGZip;
  // gzip: the deflate stream of every member in the file, in turn.
  std::vector<SInflateSegment> GZipSegments;
};

}  // namespace io
}  // namespace vela

#endif
