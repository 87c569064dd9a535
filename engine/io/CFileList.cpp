/*
 * Keeps file and directory entries whose names get the same treatment when stored and when
 * searched, so that differently spelled names can meet. addItem appends an entry, sort orders the
 * array, and findFile uses a binary search if the array reports itself sorted and a linear scan
 * otherwise. An index stays valid only until the list is sorted or cleared. Getters answer an
 * index out of range with an empty name, 0 or false.
 */
#include "engine/io/CFileList.h"

namespace vela {
namespace io {

// Name getters return references, so a bad index needs an object that outlives the call. The
// extern declaration in the header gives this const external linkage.
const path EmptyFileListEntry;

namespace {

// Only ASCII letters fold: 'Q' (81) becomes 81 + 32 = 113, 'q', while accented letters stay
// distinct.
inline u32 foldAZ(wchar_t c) {
  const u32 u = static_cast<u32>(c);
  return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

// <0, 0, >0 comparing full names with A-Z folded; the shorter name first.
int compareFolded(const path& a, const path& b) {
  const u32 na = a.size();
  const u32 nb = b.size();
  const wchar_t* pa = a.c_str();
  const wchar_t* pb = b.c_str();
  const u32 n = na < nb ? na : nb;
  for (u32 i = 0; i < n; ++i) {
    const u32 ca = foldAZ(pa[i]);
    const u32 cb = foldAZ(pb[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // All shared characters matched, so length decides: "maps" sorts before "maps/a".
  if (na == nb) return 0;
  return na < nb ? -1 : 1;
}

void toForwardSlashes(path& p) {
  for (u32 i = 0; i < p.size(); ++i)
    if (p[i] == L'\\') p[i] = L'/';
}

void lowerAZ(path& p) {
  for (u32 i = 0; i < p.size(); ++i)
    if (p[i] >= L'A' && p[i] <= L'Z') p[i] = static_cast<wchar_t>(p[i] + (L'a' - L'A'));
}

// A trailing '/' on a name longer than one character marks a directory and is removed.
bool takeTrailingSlash(path& p) {
  // A lone "/" is kept, since stripping it would leave no name.
  if (p.size() > 1 && p[p.size() - 1] == L'/') {
    p = p.subString(0, static_cast<s32>(p.size() - 1));
    return true;
  }
  return false;
}

}  // namespace

bool SFileListEntry::operator<(const SFileListEntry& other) const {
  if (IsDirectory != other.IsDirectory) return IsDirectory && !other.IsDirectory;
  return compareFolded(FullName, other.FullName) < 0;
}

bool SFileListEntry::operator==(const SFileListEntry& other) const {
  if (IsDirectory != other.IsDirectory) return false;
  return compareFolded(FullName, other.FullName) == 0;
}

CFileList::CFileList(const path& p, bool ignoreCase, bool ignorePaths)
    : IgnorePaths(ignorePaths), IgnoreCase(ignoreCase), Path(p) {
  VELA_SET_DEBUG_NAME("CFileList");
  toForwardSlashes(Path);
}

CFileList::~CFileList() { Files.clear(); }

u32 CFileList::getFileCount() const { return Files.size(); }

const path& CFileList::getFileName(u32 index) const {
  return index < Files.size() ? Files[index].Name : EmptyFileListEntry;
}

const path& CFileList::getFullFileName(u32 index) const {
  return index < Files.size() ? Files[index].FullName : EmptyFileListEntry;
}

u32 CFileList::getFileSize(u32 index) const { return index < Files.size() ? Files[index].Size : 0; }

u32 CFileList::getID(u32 index) const { return index < Files.size() ? Files[index].ID : 0; }

bool CFileList::isDirectory(u32 index) const { return index < Files.size() ? Files[index].IsDirectory : false; }

const path& CFileList::getPath() const { return Path; }

u32 CFileList::addItem(const path& fullPath, u32 size, bool isDirectory, u32 id) {
  SFileListEntry entry;
  entry.FullName = fullPath;
  toForwardSlashes(entry.FullName);
  // The slash must go before Name is taken, or nothing would follow the last separator. With
  // IgnoreCase, "Maps\Town/" is stored as the directory "maps/town" with the name "town".
  if (takeTrailingSlash(entry.FullName)) isDirectory = true;
  if (IgnoreCase) lowerAZ(entry.FullName);
  entry.Name = entry.FullName;
  core::removePathFromName(entry.Name);
  if (IgnorePaths) entry.FullName = entry.Name;
  entry.Size = size;
  entry.ID = id;
  entry.IsDirectory = isDirectory;
  Files.push_back(entry);
  return Files.size() - 1;
}

s32 CFileList::findFile(const path& filename, bool isFolder) const {
  SFileListEntry probe;
  probe.FullName = filename;
  toForwardSlashes(probe.FullName);
  probe.IsDirectory = isFolder;
  if (takeTrailingSlash(probe.FullName)) probe.IsDirectory = true;
  if (IgnoreCase) lowerAZ(probe.FullName);
  // Must mirror addItem, as the comparison sees only FullName and the directory flag.
  if (IgnorePaths) core::removePathFromName(probe.FullName);

  const s32 count = static_cast<s32>(Files.size());
  // Among equal entries the binary search may return any of them; the scan returns the first.
  if (Files.sorted()) {
    s32 low = 0;
    s32 high = count - 1;
    while (low <= high) {
      const s32 mid = low + (high - low) / 2;
      const SFileListEntry& e = Files[static_cast<u32>(mid)];
      if (probe < e) {
        high = mid - 1;
      } else if (e < probe) {
        low = mid + 1;
      } else {
        return mid;
      }
    }
    return -1;
  }
  for (s32 i = 0; i < count; ++i) {
    const SFileListEntry& e = Files[static_cast<u32>(i)];
    if (e.IsDirectory == probe.IsDirectory && compareFolded(e.FullName, probe.FullName) == 0) return i;
  }
  return -1;
}

void CFileList::sort() { Files.sort(); }

void CFileList::clearEntries() { Files.clear(); }

}  // namespace io
}  // namespace vela
