#ifndef VELA_IO_C_FILE_LIST_H
#define VELA_IO_C_FILE_LIST_H

#include "engine/core/velaArray.h"
#include "engine/io/IFileList.h"

namespace vela {
namespace io {

// Name and full name of an index outside a file list.
extern const path EmptyFileListEntry;

struct SFileListEntry {
  path Name;      // part after the last separator
  path FullName;  // '/' separators; the bare name when paths are ignored
  u32 Size = 0;
  u32 ID = 0;
  bool IsDirectory = false;

  // Directories first; then by full name with A-Z folded, shorter first.
  bool operator<(const SFileListEntry& other) const;
  bool operator==(const SFileListEntry& other) const;
};

class CFileList : public virtual IFileList {
 public:
  CFileList(const path& path, bool ignoreCase, bool ignorePaths);
  ~CFileList() override;

  u32 getFileCount() const override;
  const path& getFileName(u32 index) const override;
  const path& getFullFileName(u32 index) const override;
  u32 getFileSize(u32 index) const override;
  u32 getID(u32 index) const override;
  bool isDirectory(u32 index) const override;
  s32 findFile(const path& filename, bool isFolder = false) const override;
  const path& getPath() const override;
  u32 addItem(const path& fullPath, u32 size, bool isDirectory, u32 id) override;
  void sort() override;

 protected:
  // Drops every entry (the list is sorted afterwards).
  void clearEntries();

  bool IgnorePaths;
  bool IgnoreCase;
  path Path;
  core::array<SFileListEntry> Files;
};

}  // namespace io
}  // namespace vela

#endif
