/*
 * Opens files by asking the mounted archives in order and then falling back to the disk, and
 * creates the lists, readers, writers and attribute sets that go with them. Archive loaders turn a
 * name or an opened file into an archive, which addFileArchive appends to the search order. A
 * native and a virtual working directory are kept side by side, and FSType selects which one
 * directory calls and listings use. Archives and loaders are reference counted: the arrays own one
 * reference to each element, given back on removal or destruction.
 */
#include "engine/io/CFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/io/CFileList.h"
#include "engine/io/CLimitReadFile.h"
#include "engine/io/CMemoryFile.h"
#include "engine/io/CReadFile.h"
#include "engine/io/CWriteFile.h"
#include "engine/io/CXMLReader.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/CZipReader.h"
#include "engine/io/MemberLimits.h"
#include "engine/os.h"


namespace vela {
namespace io {

namespace {

// Indexes into WorkingDirectory. Separate slots let setFileSystemType switch modes without losing
// the other mode's directory.
const s32 NativeSlot = 0;
const s32 VirtualSlot = 1;

// Doubles the buffer while getcwd reports ERANGE, from 256 bytes up to a last attempt with 2 MiB.
// On failure the output is left untouched.
bool readCurrentDirectory(path& out) {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) {
      out = fromNativePath(buffer.data());
      return true;
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

// Resolves "." and ".." and doubled separators without touching the disk;
// ".." at the root stays at the root.
std::string normalizeAbsolute(const std::string& absolute) {
  // Kept parts act as a stack that ".." pops: "/a/./b//../c" pushes a and b, pops b, pushes c and
  // gives "/a/c". A trailing slash is lost here, so getAbsolutePath puts it back.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= absolute.size()) {
    size_t j = absolute.find('/', i);
    if (j == std::string::npos) j = absolute.size();
    const std::string part = absolute.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  // With no parts left the loop below would produce an empty string instead of the root.
  if (parts.empty()) return std::string(1, '/');
  std::string out;
  for (const std::string& p : parts) {
    out += '/';
    out += p;
  }
  return out;
}

void replaceBackslashes(path& p) {
  for (u32 i = 0; i < p.size(); ++i)
    if (p[i] == L'\\') p[i] = L'/';
}

// Both separator styles count and the later one wins: "a/b\c" gives 3. Callers read a negative
// result as no separator.
s32 lastSeparator(const path& p) {
  const s32 a = p.findLast(L'/');
  const s32 b = p.findLast(L'\\');
  return a > b ? a : b;
}

}  // namespace

// Returns -1 unless the name starts with the directory, compared case-sensitively; otherwise the
// number of '/' beyond those in the directory. For "maps/", "maps/a.map" gives 0 (directly inside)
// and "maps/town/a.map" gives 2 - 1 = 1.
s32 directoryDepthDifference(const path& directory, const path& name) {
  if (directory.size() != 0) {
    if (name.size() < directory.size()) return -1;
    for (u32 i = 0; i < directory.size(); ++i)
      if (name[i] != directory[i]) return -1;
  }
  s32 depth = 0;
  for (u32 i = 0; i < name.size(); ++i)
    if (name[i] == L'/') ++depth;
  for (u32 i = 0; i < directory.size(); ++i)
    if (directory[i] == L'/') --depth;
  return depth;
}

CFileSystem::CFileSystem() : FSType(io::FileSystemType::Native) {
  VELA_SET_DEBUG_NAME("CFileSystem");
  // Called for its side effect: it fills the native slot. FSType is already Native at this point,
  // so the process directory is read.
  getWorkingDirectory();
  addArchiveLoader(new CArchiveLoaderZIP(this));
  // The list holds its own reference now.
  ArchiveLoaders[ArchiveLoaders.size() - 1]->drop();
}

CFileSystem::~CFileSystem() {
  for (u32 i = 0; i < FileArchives.size(); ++i) FileArchives[i]->drop();
  FileArchives.clear();
  for (u32 i = 0; i < ArchiveLoaders.size(); ++i) ArchiveLoaders[i]->drop();
  ArchiveLoaders.clear();
}

IReadFile* CFileSystem::createAndOpenFile(const path& filename) {
  return createAndOpenMember(filename, MEMBER_LIMIT_DEFAULT, false);
}

// The first archive that yields a file wins, so archive order is priority and moveFileArchive
// changes it. The size limit and the streamed flag go to the archives only; the disk fallback does
// not use them.
IReadFile* CFileSystem::createAndOpenMember(const path& filename, s64 maxSize, bool streamed) {
  for (u32 i = 0; i < FileArchives.size(); ++i) {
    IReadFile* file = FileArchives[i]->createAndOpenMember(filename, maxSize, streamed);
    if (file) return file;
  }
  return createReadFile(getAbsolutePath(filename));
}

IReadFile* CFileSystem::createMemoryReadFile(const void* memory, s32 len, const path& fileName,
                                             bool deleteMemoryWhenDropped) {
  if (!memory) return nullptr;
  // The io:: prefix is required. The plain name would find this member function first and recurse
  // without end.
  return io::createMemoryReadFile(memory, len, fileName, deleteMemoryWhenDropped);
}

IReadFile* CFileSystem::createLimitReadFile(const path& fileName, IReadFile* alreadyOpenedFile, s32 pos,
                                            s32 areaSize) {
  if (!alreadyOpenedFile) return nullptr;
  return io::createLimitReadFile(fileName, alreadyOpenedFile, pos, areaSize);
}

IWriteFile* CFileSystem::createMemoryWriteFile(void* memory, s32 len, const path& fileName,
                                               bool deleteMemoryWhenDropped) {
  if (!memory) return nullptr;
  return io::createMemoryWriteFile(memory, len, fileName, deleteMemoryWhenDropped);
}

IWriteFile* CFileSystem::createWriteFile(const path& filename, bool append) {
  return io::createWriteFile(filename, append);
}

bool CFileSystem::addFileArchive(const path& filename, bool ignoreCase, bool ignorePaths, ArchiveType archiveType,
                                 const core::stringc& password) {
  const path absolute = getAbsolutePath(filename);
  // Mounting the same absolute path again succeeds without adding a second archive. The new call's
  // case, path and type arguments are then ignored, and only a non-empty password takes effect.
  for (u32 i = 0; i < FileArchives.size(); ++i) {
    if (FileArchives[i]->getFileList()->getPath() == absolute) {
      if (password.size()) FileArchives[i]->Password = password;
      return true;
    }
  }

  IFileArchive* archive = nullptr;
  if (archiveType == ArchiveType::Unknown || archiveType == ArchiveType::Folder) {
    // The name pass comes first because it needs no open file. A loader that accepts the name but
    // returns null does not end the search.
    for (u32 i = 0; i < ArchiveLoaders.size() && !archive; ++i) {
      if (ArchiveLoaders[i]->canLoadName(filename))
        archive = ArchiveLoaders[i]->createArchive(filename, ignoreCase, ignorePaths);
    }
    if (!archive) {
      IReadFile* file = createAndOpenFile(filename);
      if (!file) {
        os::Printer::log("Could not create archive for", filename, ELL_ERROR);
        return false;
      }
      for (u32 i = 0; i < ArchiveLoaders.size() && !archive; ++i) {
        // An earlier loader's probe may have moved the read position, so the file is rewound
        // before each probe and again before the archive is built.
        file->seek(0);
        if (ArchiveLoaders[i]->canLoadFile(file)) {
          file->seek(0);
          archive = ArchiveLoaders[i]->createArchive(file, ignoreCase, ignorePaths);
        }
      }
      // Gives up this function's reference; an archive that goes on reading from the file must
      // hold its own.
      file->drop();
    }
  } else {
    if (ArchiveLoaders.size() == 0) {
      os::Printer::log("Could not create archive for", filename, ELL_ERROR);
      return false;
    }
    IReadFile* file = nullptr;
    for (u32 i = 0; i < ArchiveLoaders.size() && !archive; ++i) {
      if (!ArchiveLoaders[i]->canLoadType(archiveType)) continue;
      // Opened only once a loader accepts the type, then shared by later candidates. If no loader
      // accepts it, the file is never opened and the null archive is reported below.
      if (!file) {
        file = createAndOpenFile(filename);
        if (!file) {
          os::Printer::log("Could not create archive for", filename, ELL_ERROR);
          return false;
        }
      }
      file->seek(0);
      if (ArchiveLoaders[i]->canLoadFile(file)) {
        file->seek(0);
        archive = ArchiveLoaders[i]->createArchive(file, ignoreCase, ignorePaths);
      }
    }
    if (file) file->drop();
  }

  if (!archive) {
    os::Printer::log("Could not create archive for", filename, ELL_ERROR);
    return false;
  }
  // The array takes over the reference that came from createArchive, so there is no grab here;
  // removeFileArchive and the destructor drop it.
  FileArchives.push_back(archive);
  if (password.size()) archive->Password = password;
  return true;
}

void CFileSystem::addArchiveLoader(IArchiveLoader* loader) {
  if (!loader) return;
  // Matches the drop in the destructor. The caller keeps its own reference and must still release
  // it, as the constructor does for the ZIP loader.
  loader->grab();
  ArchiveLoaders.push_back(loader);
}

u32 CFileSystem::getFileArchiveCount() const { return FileArchives.size(); }

bool CFileSystem::removeFileArchive(u32 index) {
  if (index >= FileArchives.size()) return false;
  FileArchives[index]->drop();
  // Later archives move down by one, so indexes held by callers go stale.
  FileArchives.erase(index);
  return true;
}

bool CFileSystem::removeFileArchive(const path& filename) {
  for (u32 i = 0; i < FileArchives.size(); ++i) {
    // The name has to equal the stored path exactly: addFileArchive resolves its argument with
    // getAbsolutePath, but here it is compared as given.
    if (FileArchives[i]->getFileList()->getPath() == filename) return removeFileArchive(i);
  }
  return false;
}

// Moves an archive by swapping neighbours, which keeps the order of the others. With A B C D,
// index 0 and relative 2, the swaps 0-1 and 1-2 give B C A D. The result tells whether anything
// was swapped, so relative 0 returns false.
bool CFileSystem::moveFileArchive(s32 sourceIndex, s32 relative) {
  bool moved = false;
  const s32 count = static_cast<s32>(FileArchives.size());
  const s32 step = relative >= 0 ? 1 : -1;
  // 64-bit bounds so extreme arguments cannot overflow.
  const s64 end = static_cast<s64>(sourceIndex) + relative;
  s64 i = sourceIndex;
  // Places before the first or past the last swap nothing: skip them at once.
  if (step > 0 && i < -1) i = end < -1 ? end : -1;
  // With 4 archives, start 9 and relative -8, end is 1 and i jumps to 4. Place 4 holds nothing, so
  // the first swaps are 3-2 and 2-1.
  if (step < 0 && i > count) i = end > count ? end : count;
  for (; i != end; i += step) {
    const s64 j = i + step;
    if (i >= 0 && i < count && j >= 0 && j < count) {
      IFileArchive* t = FileArchives[static_cast<u32>(i)];
      FileArchives[static_cast<u32>(i)] = FileArchives[static_cast<u32>(j)];
      FileArchives[static_cast<u32>(j)] = t;
      moved = true;
    } else if ((step > 0 && i >= count) || (step < 0 && i < 0)) {
      break;  // every later place lies outside too
    }
  }
  return moved;
}

IFileArchive* CFileSystem::getFileArchive(u32 index) {
  return index < FileArchives.size() ? FileArchives[index] : nullptr;
}

bool CFileSystem::addZipFileArchive(const c8* filename, bool ignoreCase, bool ignorePaths) {
  return addFileArchive(fromNativePath(filename), ignoreCase, ignorePaths, ArchiveType::Zip, "");
}

bool CFileSystem::addFolderFileArchive(const c8* filename, bool ignoreCase, bool ignorePaths) {
  // addFileArchive treats Folder like Unknown: loaders are asked by name first and by content
  // second.
  return addFileArchive(fromNativePath(filename), ignoreCase, ignorePaths, ArchiveType::Folder, "");
}

bool CFileSystem::addPakFileArchive(const c8* filename, bool ignoreCase, bool ignorePaths) {
  // Succeeds only if a registered loader accepts Pak in canLoadType and then recognises the
  // content.
  return addFileArchive(fromNativePath(filename), ignoreCase, ignorePaths, ArchiveType::Pak, "");
}

// In native mode the process directory is read again on each call, since a chdir elsewhere may
// have changed it. The reference points at a member that later calls can overwrite, so copy it to
// keep the value.
const path& CFileSystem::getWorkingDirectory() {
  if (isVirtual()) return WorkingDirectory[VirtualSlot];
  path current;
  // An unreadable directory keeps the previous value.
  if (readCurrentDirectory(current)) WorkingDirectory[NativeSlot] = current;
  return WorkingDirectory[NativeSlot];
}

bool CFileSystem::setWorkingDirectory(const path& newWorkingDirectory) {
  if (isVirtual()) {
    // The virtual directory is only text: nothing checks that an archive contains it, and the call
    // always succeeds.
    WorkingDirectory[VirtualSlot] = newWorkingDirectory;
    flattenPath(WorkingDirectory[VirtualSlot], "");
    return true;
  }
  WorkingDirectory[NativeSlot] = newWorkingDirectory;
  const std::string native = toNativePath(newWorkingDirectory);
  // chdir affects the whole process, including relative names used by other code.
  return chdir(native.c_str()) == 0;
}

namespace {

// An absolute ASCII name without empty, "." or ".." parts (a trailing
// separator aside) is its own absolute path.
bool isNormalAbsolute(const path& filename) {
  const wchar_t* s = filename.c_str();
  const u32 size = filename.size();
  if (size == 0 || s[0] != L'/') return false;
  u32 partStart = 1;
  for (u32 i = 1; i <= size; ++i) {
    // A separator is imagined after the end so that the last part is checked like the others.
    const u32 c = i < size ? static_cast<u32>(s[i]) : static_cast<u32>(L'/');
    // Embedded zeros and non-ASCII characters take the slower route through the native conversion.
    if (c == 0 || c >= 0x80) return false;
    if (c != L'/') continue;
    const u32 length = i - partStart;
    // An empty part is allowed only at the very end: "/a/" passes, "/a//b" does not.
    if ((length == 0 && i != size) || (length == 1 && s[partStart] == L'.') ||
        (length == 2 && s[partStart] == L'.' && s[partStart + 1] == L'.'))
      return false;
    partStart = i + 1;
  }
  return true;
}

}  // namespace

path CFileSystem::getAbsolutePath(const path& filename) const {
  if (isNormalAbsolute(filename)) return filename;
  std::string name = toNativePath(filename);
  if (name.empty() || name[0] != '/') {
    path cwd;
    // An empty result means that the current directory could not be read.
    if (!readCurrentDirectory(cwd)) return path();
    std::string base = toNativePath(cwd);
    name = name.empty() ? base : base + "/" + name;
  }
  // Noted before normalising, which drops it. From "/home/game", "../maps/" becomes "/home/maps/".
  const bool trailing = name.size() > 1 && name[name.size() - 1] == '/';
  std::string out = normalizeAbsolute(name);
  if (trailing && out != "/") out += '/';
  return fromNativePath(out.c_str(), out.size());
}

path CFileSystem::getFileDirectory(const path& filename) const {
  const s32 last = lastSeparator(filename);
  if (last < 0) return path(".");
  return filename.subString(0, last);
}

path CFileSystem::getFileBasename(const path& filename, bool keepExtension) const {
  const s32 last = lastSeparator(filename);
  s32 extension = 0;
  if (!keepExtension) {
    const s32 dot = filename.findLast(L'.');
    // A dot before the last separator belongs to a directory: "a.b/c" has no extension. For
    // "maps/town.map" the dot is at 9 of 13 characters, so the extension takes 4 and 13 - 4 - 1 -
    // 4 = 4 characters remain, "town".
    if (dot >= 0 && dot >= last) extension = static_cast<s32>(filename.size()) - dot;
  }
  if (last >= 0)
    return filename.subString(static_cast<u32>(last + 1), static_cast<s32>(filename.size()) - last - 1 - extension);
  if (extension != 0) return filename.subString(0, static_cast<s32>(filename.size()) - extension);
  return filename;
}

path& CFileSystem::flattenPath(path& directory, const path& root) const {
  replaceBackslashes(directory);
  // The loop cuts at each '/', so without a closing one the last part would be missed.
  if (directory.size() == 0 || directory[directory.size() - 1] != L'/') directory.append(L'/');

  path dir;
  bool lastWasRealDir = false;
  u32 lastpos = 0;
  s32 pos;
  while ((pos = directory.findNext(L'/', lastpos)) >= 0) {
    const path subdir = directory.subString(lastpos, pos - static_cast<s32>(lastpos) + 1);
    if (subdir == L"../") {
      if (lastWasRealDir) {
        core::trimPathComponents(dir, 2);
        // Once no directory is left, a further "../" is kept as text instead of cancelling
        // something. "../x/./y" therefore becomes "../x/y/".
        lastWasRealDir = dir.size() != 0;
      } else {
        dir.append(subdir);
        lastWasRealDir = false;
      }
    } else if (subdir == L"/") {
      // An empty part, from a leading or doubled slash, restarts at the root: "a//b" with root
      // "/r/" gives "/r/b/".
      dir = root;
    } else if (subdir != L"./") {
      dir.append(subdir);
      lastWasRealDir = true;
    }
    lastpos = static_cast<u32>(pos + 1);
  }
  directory = dir;
  return directory;
}

IFileList* CFileSystem::createFileList() {
  path dir = getWorkingDirectory();
  replaceBackslashes(dir);
  if (dir.size() == 0 || dir[dir.size() - 1] != L'/') dir.append(L'/');

  CFileList* list = nullptr;
  if (!isVirtual()) {
    list = new CFileList(dir, true, false);
    DIR* d = opendir(".");
    // If the directory cannot be opened, the caller still gets a list, just without entries.
    if (d) {
      while (struct dirent* entry = readdir(d)) {
        struct stat st;
        u32 size = 0;
        bool isDir = false;
        // stat follows links and fails on a dangling one; lstat then describes the link itself. If
        // both fail, the entry is still listed with size 0.
        if (stat(entry->d_name, &st) == 0 || lstat(entry->d_name, &st) == 0) {
          size = static_cast<u32>(st.st_size);
          isDir = S_ISDIR(st.st_mode);
        }
        list->addItem(dir + fromNativePath(entry->d_name), size, isDir, 0);
      }
      closedir(d);
    }
  } else {
    list = new CFileList(dir, false, false);
    // readdir normally supplies these two entries in native mode; here they are added by hand.
    list->addItem(dir + L".", 0, true, 0);
    list->addItem(dir + L"..", 0, true, 0);
    for (u32 i = 0; i < FileArchives.size(); ++i) {
      const IFileList* members = FileArchives[i]->getFileList();
      for (u32 j = 0; j < members->getFileCount(); ++j) {
        // Only members directly inside the directory are taken, not those in deeper ones. Two
        // archives holding the same name contribute an entry each.
        const path& full = members->getFullFileName(j);
        if (directoryDepthDifference(dir, full) == 0)
          list->addItem(full, members->getFileSize(j), members->isDirectory(j), 0);
      }
    }
  }
  // Puts directories first and lets findFile use its binary search.
  list->sort();
  return list;
}

IFileList* CFileSystem::createEmptyFileList(const path& p, bool ignoreCase, bool ignorePaths) {
  return new CFileList(p, ignoreCase, ignorePaths);
}

// Returns the former type so that a caller can switch for a while and restore it.
FileSystemType CFileSystem::setFileSystemType(io::FileSystemType listType) {
  const io::FileSystemType previous = FSType;
  FSType = listType;
  return previous;
}

bool CFileSystem::fileExists(const path& filename) const {
  for (u32 i = 0; i < FileArchives.size(); ++i)
    if (FileArchives[i]->getFileList()->findFile(filename, false) != -1) return true;
  char buffer[512];
  const size_t length = toNativePath(filename, buffer, sizeof buffer);
  // A length below the buffer size means the whole name fitted, and the heap is avoided. Longer
  // names are converted again into a string; an empty conversion counts as not existing.
  if (length < sizeof buffer) return length != 0 && access(buffer, F_OK) == 0;
  const std::string native = toNativePath(filename);
  return access(native.c_str(), F_OK) == 0;
}

IXMLReaderW* CFileSystem::createXMLReader(IReadFile* file) { return createXMLReaderFromFile(file); }

IXMLReaderW* CFileSystem::createXMLReader(const path& filename) {
  IReadFile* file = createAndOpenFile(filename);
  if (!file) return nullptr;
  IXMLReaderW* reader = createXMLReaderFromFile(file);
  // Drops the local reference whether or not a reader was made, so a reader that still needs the
  // file must hold its own.
  file->drop();
  return reader;
}

IXMLReaderUTF8* CFileSystem::createXMLReaderUTF8(IReadFile* file) { return createXMLReaderUTF8FromFile(file); }

IXMLReaderUTF8* CFileSystem::createXMLReaderUTF8(const path& filename) {
  IReadFile* file = createAndOpenFile(filename);
  if (!file) return nullptr;
  IXMLReaderUTF8* reader = createXMLReaderUTF8FromFile(file);
  file->drop();
  return reader;
}

IXMLWriter* CFileSystem::createXMLWriter(IWriteFile* file) { return new CXMLWriter(file); }

IXMLWriter* CFileSystem::createXMLWriter(const path& filename) {
  IWriteFile* file = createWriteFile(filename, false);
  if (!file) return nullptr;
  IXMLWriter* writer = new CXMLWriter(file);
  // As with the readers, only the local reference ends here; the writer has to keep the file alive
  // itself.
  file->drop();
  return writer;
}

IAttributes* CFileSystem::createEmptyAttributes(video::IVideoDriver* driver) {
  return new CAttributes(driver);
}

// The caller receives the initial reference and is responsible for dropping it.
IFileSystem* createFileSystem() { return new CFileSystem(); }

}  // namespace io
}  // namespace vela
