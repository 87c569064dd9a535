/*
 * Exercises the engine's file layer from a single file list up to the whole file system: name
 * storage, path arithmetic, mounting, listings and XML on disk. Tests that need real files make a
 * TempDir, often step into it with CwdGuard, write fixtures there and read members back through
 * readMember. The process directory is shared state, so the TempDir is declared before the guard:
 * the guard is destroyed first and leaves the folder before it is deleted. Objects handed out by
 * create calls are released with drop(), the file system after the rest. PakArchive and PakLoader
 * add a small format to observe how loaders are asked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "EngineIoTestSupport.h"
#include "engine/io/CFileList.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IFileSystem.h"

using namespace vela;
using namespace vela::io;
using vela_io_test::buildGzip;
using vela_io_test::buildZip;
using vela_io_test::CaptureLogger;
using vela_io_test::TempDir;
using vela_io_test::writeBytes;

namespace {

// Converts to the native narrow form, so results compare directly with strings from getcwd and
// TempDir.
std::string n(const path& p) { return toNativePath(p); }

// Runs the test inside a folder and returns to the previous one afterwards.
class CwdGuard {
 public:
  // A constructor cannot use the fatal ASSERT macros, so the result of chdir is kept for the test
  // to check through entered(). The previous directory must be read before chdir; if it cannot be
  // read, the guard goes back to "/".
  explicit CwdGuard(const std::string& dir) {
    char buffer[4096];
    Previous = getcwd(buffer, sizeof buffer) ? buffer : "/";
    Entered = chdir(dir.c_str()) == 0;
  }
  ~CwdGuard() {
    // ADD_FAILURE records a non-fatal failure and does not return or throw, which makes it usable
    // in a destructor. A silent failure here would let later tests resolve relative names in the
    // wrong folder.
    if (chdir(Previous.c_str()) != 0) ADD_FAILURE() << "cannot return to " << Previous;
  }
  bool entered() const { return Entered; }

 private:
  std::string Previous;
  bool Entered;
};

// Gives an empty string when getcwd fails, so a comparison with an expected directory then fails
// visibly.
std::string currentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Opens a member, reads it whole and releases the file. A name that cannot be opened yields
// "<null>", which keeps it distinct from a member of zero bytes, which yields "". The result is
// cut to the count that read() reports, so a short read shows up as a shorter string instead of
// trailing zeros.
std::string readMember(IFileSystem* fs, const path& name) {
  IReadFile* f = fs->createAndOpenFile(name);
  if (!f) return "<null>";
  std::string out(static_cast<size_t>(f->getSize()), '\0');
  if (!out.empty()) out.resize(static_cast<size_t>(f->read(&out[0], static_cast<s32>(out.size()))));
  f->drop();
  return out;
}

// --- file lists -------------------------------------------------------------

TEST(FileList, AddItemStoresNamesByTheListOptions) {
  // The slash cases carry the rules: "models/" loses its slash and becomes a directory although
  // the flag is false, while a lone "/" stays a file with that name. "/root" keeps its leading
  // slash in the short name too, since a slash at position 0 does not split off a path. With
  // ignorePaths the folder part is gone even from the full name.
  const struct {
    bool ignoreCase, ignorePaths;
    const wchar_t* added;
    bool addedAsDir;
    const wchar_t* fullName;
    const wchar_t* name;
    bool isDir;
  } cases[] = {
      {true, false, L"Textures\\Wall.PNG", false, L"textures/wall.png", L"wall.png", false},
      {false, false, L"Textures\\Wall.PNG", false, L"Textures/Wall.PNG", L"Wall.PNG", false},
      {true, true, L"Textures/Wall.PNG", false, L"wall.png", L"wall.png", false},
      {false, false, L"models/", false, L"models", L"models", true},
      {false, false, L"/", false, L"/", L"/", false},
      {false, false, L"plain", true, L"plain", L"plain", true},
      {false, false, L"/root", false, L"/root", L"/root", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vela_io_test::narrow(c.added));
    CFileList list(L"base\\dir", c.ignoreCase, c.ignorePaths);
    EXPECT_EQ(path(L"base/dir"), list.getPath());
    // The return value is the index of the new entry, 0 for the first one.
    EXPECT_EQ(0u, list.addItem(c.added, 10, c.addedAsDir, 7));
    EXPECT_EQ(path(c.fullName), list.getFullFileName(0));
    EXPECT_EQ(path(c.name), list.getFileName(0));
    EXPECT_EQ(c.isDir, list.isDirectory(0));
    EXPECT_EQ(10u, list.getFileSize(0));
    EXPECT_EQ(7u, list.getID(0));
  }
}

TEST(FileList, LookupsIgnoreCaseAndRespectTheDirectoryFlag) {
  // Runs the same lookups on both states of the list, because sorting changes how findFile
  // searches but must not change what it finds.
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    CFileList list(L"", false, false);
    list.addItem(L"Textures/Wall.PNG", 1, false, 0);
    list.addItem(L"models/", 0, false, 1);
    // "b" and "D" sort differently by raw code ('D' is 68, 'b' is 98) than when folded (b before
    // d). A search that compares differently from the sort would miss one of them.
    list.addItem(L"b", 0, false, 2);
    list.addItem(L"D", 0, false, 3);
    if (sorted) list.sort();
    const struct {
      const wchar_t* name;
      bool isDir;
      // A trailing slash in the name asks for a directory by itself, so "models/" is found with
      // the flag false while "models" is not. "Wall.PNG" is absent because this list keeps paths
      // and compares full names.
      const wchar_t* found;  // null: absent
    } cases[] = {
        {L"TEXTURES/WALL.png", false, L"Textures/Wall.PNG"},
        {L"textures\\wall.png", false, L"Textures/Wall.PNG"},
        {L"models/", false, L"models"},
        {L"models", false, nullptr},
        {L"models", true, L"models"},
        {L"Textures/Wall.PNG", true, nullptr},
        {L"d", false, L"D"},
        {L"Wall.PNG", false, nullptr},
        {L"", false, nullptr},
    };
    for (const auto& c : cases) {
      const s32 i = list.findFile(c.name, c.isDir);
      if (!c.found) {
        EXPECT_EQ(-1, i) << vela_io_test::narrow(c.name);
      } else {
        ASSERT_GE(i, 0) << vela_io_test::narrow(c.name);
        EXPECT_EQ(path(c.found), list.getFullFileName(static_cast<u32>(i)));
      }
    }
  }
  // An empty list must answer -1 rather than touch a first entry.
  CFileList empty(L"", true, true);
  EXPECT_EQ(-1, empty.findFile(L"x"));
}

TEST(FileList, SortPutsDirectoriesFirstThenFoldedNames) {
  CFileList list(L"", false, false);
  // The names separate the possible orderings. '_' (95) lies between the upper and lower case
  // letters, so "a_" comes before "ab" only when folding goes to lower case; folding to upper
  // would put 'B' (66) first. "ab" precedes "abc" as its prefix, and "abc" precedes "aZ" because b
  // is less than z.
  const wchar_t* names[] = {L"abc", L"D", L"zdir/", L"b", L"ab", L"Adir/", L"a_", L"aZ"};
  for (u32 i = 0; i < 8; ++i) list.addItem(names[i], 0, false, i);
  list.sort();
  const wchar_t* expected[] = {L"Adir", L"zdir", L"a_", L"ab", L"abc", L"aZ", L"b", L"D"};
  ASSERT_EQ(8u, list.getFileCount());
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(path(expected[i]), list.getFullFileName(i)) << i;

  // Adding after the sort keeps lookups working (linear until the next sort).
  list.addItem(L"Aaa", 0, false, 9);
  // The new entry is appended at index 8, after the eight sorted ones, and is found there despite
  // being out of order.
  EXPECT_EQ(8, list.findFile(L"aaa"));
  list.sort();
  // The position is looked up again because sorting moves entries, so an index taken before sort()
  // is no longer valid.
  EXPECT_EQ(path(L"Aaa"), list.getFullFileName(static_cast<u32>(list.findFile(L"AAA"))));
}

// With one entry, index 1 is the first invalid one and 99 is far outside. Both must give empty or
// zero values, so a caller cannot tell a bad index from an empty entry by the value alone.
TEST(FileList, OutOfRangeGivesNeutralValues) {
  CFileList list(L"p", true, true);
  list.addItem(L"x", 5, false, 3);
  EXPECT_EQ(path(), list.getFileName(1));
  EXPECT_EQ(path(), list.getFullFileName(99));
  EXPECT_EQ(0u, list.getFileSize(1));
  EXPECT_EQ(0u, list.getID(1));
  EXPECT_FALSE(list.isDirectory(1));
}

TEST(PathHelpers, RemovePathAndTrimComponents) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } names[] = {{L"/root", L"/root"}, {L"a/b", L"b"}, {L"a\\b", L"b"}, {L"plain", L"plain"}, {L"a/", L""},
               {L"", L""},          {L"x/y/z.txt", L"z.txt"}};
  for (const auto& c : names) {
    path p = c.in;
    EXPECT_EQ(path(c.out), core::removePathFromName(p)) << vela_io_test::narrow(c.in);
  }
  const struct {
    const wchar_t* in;
    s32 n;
    const wchar_t* out;
  } trims[] = {{L"a/b/", 2, L"a/"}, {L"a/", 2, L""}, {L"/x/", 2, L""}, {L"c:/a/", 2, L"c:/"},
               {L"a/b/c", 1, L"a/b/"}, {L"a\\b\\", 2, L"a\\"}, {L"", 2, L""}};
  for (const auto& c : trims) {
    path p = c.in;
    EXPECT_EQ(path(c.out), core::trimPathComponents(p, c.n)) << vela_io_test::narrow(c.in);
  }
}

// --- path questions -------------------------------------------------------

TEST(FileSystem, DirectoryAndBaseNames) {
  IFileSystem* fs = createFileSystem();
  const struct {
    const wchar_t* in;
    // The split is at the last separator of either kind, and the part before it is returned with
    // its own slashes unchanged. A name without a separator gives ".", whereas "/x.txt" gives an
    // empty directory.
    const wchar_t* dir;
  } dirs[] = {{L"x.txt", L"."}, {L"/x.txt", L""}, {L"a\\b/c.txt", L"a\\b"}, {L"a/b\\c.txt", L"a/b"}, {L"dir/", L"dir"}};
  for (const auto& c : dirs) EXPECT_EQ(path(c.dir), fs->getFileDirectory(c.in)) << vela_io_test::narrow(c.in);

  const struct {
    const wchar_t* in;
    bool keep;
    // The extension starts at the last dot after the last separator: "archive.tar.gz" loses just
    // ".gz", and the dot in "a/b.c/d" belongs to a folder and is ignored. ".hidden" is all
    // extension, so nothing is left of it.
    const wchar_t* out;
  } bases[] = {{L".hidden", false, L""},          {L"dir/file", false, L"file"},
               {L"archive.tar.gz", false, L"archive.tar"}, {L"a/b.c/d", false, L"d"},
               {L"dir/file.txt", true, L"file.txt"}, {L"x.y", true, L"x.y"},
               {L"a\\b.txt", false, L"b"},          {L"name", false, L"name"},
               {L"dir/", false, L""}};
  for (const auto& c : bases)
    EXPECT_EQ(path(c.out), fs->getFileBasename(c.in, c.keep)) << vela_io_test::narrow(c.in);
  fs->drop();
}

TEST(FileSystem, FlattenPath) {
  IFileSystem* fs = createFileSystem();
  const struct {
    const wchar_t* in;
    const wchar_t* root;
    // A non-empty result ends in a slash, even when the input named a file. ".." removes the
    // component before it, or stays when there is none to remove: "../../a/.." becomes "../../".
    // An empty component brings in the root, so "/x/y" with "r/" gives "r/x/y/", and "a//b" drops
    // "a" and restarts as "r/b/". A drive can be removed like a folder, as in "c:/../x".
    const wchar_t* out;
  } cases[] = {
      {L"a/b/../c", L"", L"a/c/"},   {L"../a", L"", L"../a/"},       {L"a/./b/", L"", L"a/b/"},
      {L"a/..", L"", L""},           {L"/x/y", L"r/", L"r/x/y/"},    {L"c:/../x", L"", L"x/"},
      {L"c:/a/..", L"", L"c:/"},     {L"a\\b\\..\\c", L"", L"a/c/"}, {L"", L"", L""},
      {L"", L"/", L"/"},             {L"a//b", L"r/", L"r/b/"},      {L"../../a/..", L"", L"../../"},
  };
  for (const auto& c : cases) {
    path p = c.in;
    EXPECT_EQ(path(c.out), fs->flattenPath(p, c.root)) << vela_io_test::narrow(c.in);
    // flattenPath changes its argument in place as well as returning the result, which is why a
    // local copy is passed.
    EXPECT_EQ(path(c.out), p);
  }
  fs->drop();
}

TEST(FileSystem, AbsolutePathsResolveAgainstTheProcessDirectory) {
  TempDir dir;
  CwdGuard guard(dir.str());
  ASSERT_TRUE(guard.entered());
  // The expected base comes from getcwd, not from the TempDir string, because getcwd reports the
  // resolved directory and the two differ if the temporary folder is reached through a symbolic
  // link.
  const std::string cwd = currentDirectory();
  IFileSystem* fs = createFileSystem();
  const struct {
    const wchar_t* in;
    // Unlike flattenPath, this adds no slash of its own: a trailing slash survives if the input
    // had one, so "./" gives the directory with a slash and "" gives it without. ".." at the top
    // stays at "/". Components that merely begin with dots, such as ".b" and "..c", are ordinary
    // names.
    std::string out;
  } cases[] = {
      {L"a/./b/../c", cwd + "/a/c"}, {L"/x/../y", "/y"}, {L"/", "/"},        {L"/a//b/", "/a/b/"},
      {L"", cwd},                    {L"/..", "/"},      {L"f.txt", cwd + "/f.txt"}, {L"./", cwd + "/"},
      // Names that are their own absolute path, and near misses.
      {L"/a/b.obj", "/a/b.obj"},     {L"/a/.b/..c/", "/a/.b/..c/"},  {L"/a/b/.", "/a/b"},
      {L"/a/b/..", "/a"},            {L"//a", "/a"},                 {L"/a//", "/a/"},
      {L"/a/./b", "/a/b"},           {L"/\u00e9/x", "/\xc3\xa9/x"}, {L"/a/b/../", "/a/"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, n(fs->getAbsolutePath(c.in))) << vela_io_test::narrow(c.in);
  fs->drop();
}

TEST(FileSystem, WorkingDirectoriesPerMode) {
  TempDir dir;
  CwdGuard guard(dir.str());
  IFileSystem* fs = createFileSystem();
  EXPECT_EQ(currentDirectory(), n(fs->getWorkingDirectory()));

  ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0700));
  // In native mode this changes the directory of the whole process, which the next line confirms
  // with getcwd. CwdGuard undoes it at the end of the test.
  EXPECT_TRUE(fs->setWorkingDirectory(L"sub"));
  EXPECT_EQ(dir.file("sub"), currentDirectory());
  EXPECT_EQ(currentDirectory(), n(fs->getWorkingDirectory()));
  EXPECT_FALSE(fs->setWorkingDirectory(L"does-not-exist"));

  // setFileSystemType returns the mode that was active before the call, not the new one.
  EXPECT_EQ(FileSystemType::Native, fs->setFileSystemType(FileSystemType::Virtual));
  EXPECT_EQ(path(), fs->getWorkingDirectory());
  // The virtual directory is flattened text: "a/b/../c" is accepted as "a/c/" although no archive
  // is mounted and no such folder exists on disk.
  EXPECT_TRUE(fs->setWorkingDirectory(L"a/b/../c"));
  EXPECT_EQ(path(L"a/c/"), fs->getWorkingDirectory());
  EXPECT_EQ(FileSystemType::Virtual, fs->setFileSystemType(static_cast<FileSystemType>(5)));
  EXPECT_EQ(path(L"a/c/"), fs->getWorkingDirectory());  // any other value is virtual too
  EXPECT_EQ(static_cast<FileSystemType>(5), fs->setFileSystemType(FileSystemType::Native));
  // Each mode keeps its own directory, so the virtual change above left the process in "sub".
  EXPECT_EQ(dir.file("sub"), n(fs->getWorkingDirectory()));
  fs->drop();
}

// --- mounting ---------------------------------------------------------------

TEST(FileSystem, MountingArchives) {
  TempDir dir;
  CwdGuard guard(dir.str());
  // "shared.txt" exists both in this archive and on disk with different contents, so the text read
  // back later tells which source won.
  writeBytes(dir.file("pack.zip"), buildZip({{"shared.txt", "from archive", 8}, {"only.txt", "only", 0}}));
  writeBytes(dir.file("data.bin"), buildZip({{"detected.txt", "by content", 8}}));
  writeBytes(dir.file("model.obj.gz"), buildGzip("v 1 2 3\n"));
  writeBytes(dir.file("notes.txt"), "plain text");
  writeBytes(dir.file("text.zip"), "plain text");
  writeBytes(dir.file("shared.txt"), "from disk");
  ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0700));

  CaptureLogger log;
  IFileSystem* fs = createFileSystem();
  // The cases run in order on one file system and build on each other. The second "pack.zip"
  // succeeds with a type that no loader here handles, because the mounted archive is found first.
  // "text.zip" and "notes.txt" hold the same bytes, yet the first mounts through its extension and
  // the second is refused by content.
  const struct {
    const wchar_t* name;
    ArchiveType type;
    bool mounted;
  } cases[] = {
      {L"pack.zip", ArchiveType::Zip, true},
      {L"data.bin", ArchiveType::Unknown, true},
      {L"model.obj.gz", ArchiveType::GZip, true},
      {L"text.zip", ArchiveType::Unknown, true},  // an archive without members
      {L"folder", ArchiveType::Folder, false},
      {L"pack.zip", ArchiveType::Pak, true},  // already mounted
      {L"notes.txt", ArchiveType::Pak, false},
      {L"notes.txt", ArchiveType::Unknown, false},
      {L"missing.zip", ArchiveType::Zip, false},
      {L"missing.zip", ArchiveType::Unknown, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vela_io_test::narrow(c.name));
    // Clearing first keeps a message from an earlier failed case from satisfying or breaking this
    // one.
    log.Lines.clear();
    EXPECT_EQ(c.mounted, fs->addFileArchive(c.name, true, false, c.type, ""));
    EXPECT_EQ(c.mounted, !log.contains("Could not create archive for"));
    if (!c.mounted) {
      EXPECT_TRUE(log.contains(std::string("Could not create archive for ") + vela_io_test::narrow(c.name)));
    }
  }
  // Five calls succeeded but the repeated "pack.zip" added nothing, which leaves pack.zip,
  // data.bin, model.obj.gz and text.zip at indices 0 to 3. Index 4 is therefore the first invalid
  // one.
  ASSERT_EQ(4u, fs->getFileArchiveCount());
  EXPECT_EQ(dir.file("pack.zip"), n(fs->getFileArchive(0)->getFileList()->getPath()));
  EXPECT_EQ(ArchiveType::GZip, fs->getFileArchive(2)->getType());
  EXPECT_EQ(nullptr, fs->getFileArchive(4));

  // Archives come before the disk; the gzip member is named after the file.
  EXPECT_EQ("from archive", readMember(fs, L"shared.txt"));
  EXPECT_EQ("by content", readMember(fs, L"detected.txt"));
  EXPECT_EQ("v 1 2 3\n", readMember(fs, L"model.obj"));
  EXPECT_EQ("<null>", readMember(fs, L"nowhere.txt"));

  IReadFile* disk = fs->createAndOpenFile(L"notes.txt");
  ASSERT_NE(nullptr, disk);
  // A file opened from disk by a relative name reports its absolute path.
  EXPECT_EQ(dir.file("notes.txt"), n(disk->getFileName()));
  disk->drop();

  // Passwords: a second mount with one replaces the stored one.
  EXPECT_TRUE(fs->addFileArchive(L"pack.zip", true, false, ArchiveType::Zip, "secret"));
  EXPECT_EQ(core::stringc("secret"), fs->getFileArchive(0)->Password);
  // An empty password means none was given and leaves the stored one in place.
  EXPECT_TRUE(fs->addFileArchive(L"pack.zip", true, false, ArchiveType::Zip, ""));
  EXPECT_EQ(core::stringc("secret"), fs->getFileArchive(0)->Password);
  EXPECT_EQ(4u, fs->getFileArchiveCount());

  // Removing: by exact path only, or by index.
  EXPECT_FALSE(fs->removeFileArchive(L"pack.zip"));
  EXPECT_TRUE(fs->removeFileArchive(fs->getAbsolutePath(L"pack.zip")));
  EXPECT_EQ("from disk", readMember(fs, L"shared.txt"));
  // Three archives remain after the removal, so index 3 is now out of range. Removing index 0 then
  // takes data.bin and leaves two.
  EXPECT_FALSE(fs->removeFileArchive(3u));
  EXPECT_TRUE(fs->removeFileArchive(0u));
  EXPECT_EQ(2u, fs->getFileArchiveCount());
  fs->drop();
}

// A loader for "PAK" files that start with "PACK": one member, "pak.txt".
class PakArchive : public IFileArchive {
 public:
  // The list ignores case and paths, so the member is found by its last name component. The
  // archive holds the reference from new and gives it up in its destructor.
  explicit PakArchive(const path& name) : List(new CFileList(name, true, true)) { List->addItem(L"pak.txt", 3, false, 0); }
  ~PakArchive() override { List->drop(); }
  IReadFile* createAndOpenFile(u32 index) override {
    return index == 0 ? createMemoryReadFile("pak", 3, L"pak.txt", false) : nullptr;
  }
  // Resolves the name to an index and shares the index version, so both ways of opening return a
  // new file for the caller to drop.
  IReadFile* createAndOpenFile(const path& name) override {
    const s32 i = List->findFile(name);
    return i < 0 ? nullptr : createAndOpenFile(static_cast<u32>(i));
  }
  const IFileList* getFileList() const override { return List; }

 private:
  CFileList* List;
};

class PakLoader : public IArchiveLoader {
 public:
  bool canLoadType(ArchiveType type) const override { return type == ArchiveType::Pak; }
  // Accepts a file by its first four bytes. It insists on starting at position 0, so the test also
  // fails if the file system hands over a file that an earlier loader has already read from. A
  // file shorter than four bytes is declined.
  bool canLoadFile(IReadFile* file) const override {
    ++ContentChecks;
    if (file->getPos() != 0) return false;
    char sig[4] = {};
    // The length is passed explicitly because sig has no room for a terminating zero.
    return file->read(sig, 4) == 4 && std::string(sig, 4) == "PACK";
  }
  bool canLoadName(const path& name) const override {
    // A result of 1 stands for the first extension in the argument list, "pak".
    return core::isFileExtension(name, path("pak"), path(""), path("x")) == 1;
  }
  // canLoadFile has moved the position by four bytes, so creation works only if the caller rewinds
  // in between.
  IFileArchive* createArchive(IReadFile* file, bool, bool) const override {
    return file->getPos() == 0 ? new PakArchive(file->getFileName()) : nullptr;
  }
  // Declining by path, although canLoadName accepts the name, forces the file system to go on to
  // the content check.
  IFileArchive* createArchive(const path&, bool, bool) const override { return nullptr; }
  // Counts calls to canLoadFile; mutable because that method is const.
  mutable int ContentChecks = 0;
};

TEST(FileSystem, FurtherLoadersAreAskedInOrder) {
  TempDir dir;
  writeBytes(dir.file("data.pak"), "PACK....");
  writeBytes(dir.file("fake.pak"), "NOPE....");
  CaptureLogger log;
  IFileSystem* fs = createFileSystem();
  // The test keeps its own reference so it can read ContentChecks while the file system uses the
  // loader.
  PakLoader* loader = new PakLoader;
  fs->addArchiveLoader(loader);
  fs->addArchiveLoader(nullptr);  // ignored

  EXPECT_TRUE(fs->addFileArchive(dir.wide("data.pak"), true, true, ArchiveType::Pak, ""));
  EXPECT_EQ(1, loader->ContentChecks);
  // PakArchive does not override getType(), so the base class answers Unknown, whatever type was
  // requested.
  EXPECT_EQ(ArchiveType::Unknown, fs->getFileArchive(0)->getType());
  EXPECT_EQ("pak", readMember(fs, L"pak.txt"));

  // By name the loader declines to create; by content it is asked after the ZIP loader.
  EXPECT_TRUE(fs->removeFileArchive(0u));
  EXPECT_TRUE(fs->addFileArchive(dir.wide("data.pak")));
  EXPECT_EQ(2, loader->ContentChecks);
  // The requested type matches the loader, but the content starts with "NOPE", so the signature
  // check still refuses it.
  EXPECT_FALSE(fs->addFileArchive(dir.wide("fake.pak"), true, true, ArchiveType::Pak, ""));
  EXPECT_TRUE(log.contains("Could not create archive for"));
  EXPECT_EQ(1u, fs->getFileArchiveCount());
  loader->drop();  // the file system still holds it
  fs->drop();
}

TEST(FileSystem, MoveFileArchive) {
  TempDir dir;
  for (const char* name : {"P.zip", "Q.zip", "R.zip"}) writeBytes(dir.file(name), buildZip({{name, "x", 0}}));
  // The move is clamped to the ends: Q at 1 moved by 5 stops last, giving PRQ. A source past the
  // end or a move by 0 changes nothing. A negative source can still have an effect: -3 by 4 ends
  // at slot 1 and gives QPR, as if slots 0 and 1 were swapped. The last two cases use extreme
  // values, where careless index arithmetic or stepping would go wrong.
  const struct {
    s32 source, relative;
    bool moved;
    const char* order;
  } cases[] = {
      {0, 2, true, "QRP"},   {2, -2, true, "RPQ"}, {5, 1, false, "PQR"},      {0, 0, false, "PQR"},
      {1, 5, true, "PRQ"},   {-3, 4, true, "QPR"}, {2, -0x7fffffff, true, "RPQ"}, {-0x7fffffff, 0x7fffffff, false, "PQR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " by " + std::to_string(c.relative));
    // A fresh file system per case, since each move changes the order the next one would start
    // from.
    IFileSystem* fs = createFileSystem();
    for (const char* name : {"P.zip", "Q.zip", "R.zip"}) ASSERT_TRUE(fs->addFileArchive(dir.wide(name)));
    EXPECT_EQ(c.moved, fs->moveFileArchive(c.source, c.relative));
    std::string order;
    // Skips the folder and its slash and takes one character, so "/tmp/.../Q.zip" contributes "Q".
    for (u32 i = 0; i < 3; ++i) order += n(fs->getFileArchive(i)->getFileList()->getPath()).substr(dir.str().size() + 1, 1);
    EXPECT_EQ(c.order, order);
    fs->drop();
  }
}

TEST(FileSystem, NestedArchivesAndNestedNames) {
  TempDir dir;
  CwdGuard guard(dir.str());
  const std::string inner = buildZip({{"deep.txt", "deep", 8}});
  ASSERT_EQ(0, mkdir(dir.file("maps").c_str(), 0700));
  // The same inner archive is embedded twice, stored as "inner.zip" and deflated as "sub.3dmap",
  // to cover both storage methods and an extension that does not name the format.
  writeBytes(dir.file("maps/city.zip"),
             buildZip({{"textures/a.png", "A", 8}, {"inner.zip", inner, 0}, {"sub.3dmap", inner, 8}}));

  IFileSystem* fs = createFileSystem();
  ASSERT_TRUE(fs->addFileArchive(L"maps/city.zip", true, false));
  // Paths that run through the archive's own name.
  EXPECT_EQ("A", readMember(fs, L"maps/city.zip/textures/a.png"));
  EXPECT_EQ("A", readMember(fs, (fs->getAbsolutePath(L"maps/city.zip") + L"/textures/a.png")));
  // fileExists looks the name up as it is.
  EXPECT_TRUE(fs->fileExists(L"textures/a.png"));
  EXPECT_FALSE(fs->fileExists(L"maps/city.zip/textures/a.png"));
  EXPECT_TRUE(fs->fileExists(L"maps/city.zip"));  // on disk
  EXPECT_FALSE(fs->fileExists(L"maps/none.zip"));

  // An archive inside a mounted archive mounts through the file system,
  // stored or deflated, by name or by content.
  EXPECT_TRUE(fs->addFileArchive(L"inner.zip"));
  EXPECT_TRUE(fs->addFileArchive(L"sub.3dmap"));
  EXPECT_EQ(3u, fs->getFileArchiveCount());
  // A nested archive has no location on disk, so it is registered under its member name rather
  // than an absolute path.
  EXPECT_EQ(path(L"inner.zip"), fs->getFileArchive(1)->getFileList()->getPath());
  EXPECT_EQ("deep", readMember(fs, L"deep.txt"));
  EXPECT_EQ("deep", readMember(fs, L"x.lumora3dmap/deep.txt"));
  fs->drop();
}

TEST(FileSystem, NarrowNamesAreUtf8) {
  TempDir dir;
  writeBytes(dir.file("caf\xC3\xA9.zip"), buildZip({{"inside.txt", "ok", 0}}));
  IFileSystem* fs = createFileSystem();
  EXPECT_TRUE(fs->addZipFileArchive(dir.file("caf\xC3\xA9.zip").c_str()));
  // The two UTF-8 bytes C3 A9 become the single character U+00E9. Called without the second
  // argument, getFileBasename keeps the extension.
  EXPECT_EQ(path(L"caf\u00e9.zip"), fs->getFileBasename(fs->getFileArchive(0)->getFileList()->getPath()));
  EXPECT_FALSE(fs->addFolderFileArchive(dir.str().c_str()));
  writeBytes(dir.file("other.zip"), buildZip({{"x", "y", 0}}));
  // The file is a valid ZIP, but a request for one type is not passed on to the loader of another,
  // so it fails.
  EXPECT_FALSE(fs->addPakFileArchive(dir.file("other.zip").c_str()));
  fs->drop();
}

// --- listings -----------------------------------------------------------------

TEST(FileSystem, NativeListingOfTheProcessDirectory) {
  TempDir dir;
  CwdGuard guard(dir.str());
  writeBytes(dir.file("b.txt"), "12345");
  writeBytes(dir.file("A.txt"), "1");
  ASSERT_EQ(0, mkdir(dir.file("Sub").c_str(), 0700));
  IFileSystem* fs = createFileSystem();
  IFileList* list = fs->createFileList();
  const std::string base = currentDirectory() + "/";
  // The list's own path keeps its case; the entries below do not.
  EXPECT_EQ(base, n(list->getPath()));
  ASSERT_EQ(5u, list->getFileCount());
  // Directories first, names folded: ., .., sub, then a.txt and b.txt.
  const char* expected[] = {".", "..", "sub", "a.txt", "b.txt"};
  // Entry names are folded together with their folder, and mkdtemp may put capitals in the folder
  // name, so the expected prefix has to be folded too.
  std::string lowerBase = base;
  for (char& ch : lowerBase)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(lowerBase + expected[i], n(list->getFullFileName(i))) << i;
  EXPECT_TRUE(list->isDirectory(2));
  EXPECT_EQ(5u, list->getFileSize(4));
  // Entries carry absolute names, so the lookup needs an absolute path; case still does not
  // matter.
  EXPECT_NE(-1, list->findFile(fs->getAbsolutePath(L"B.TXT")));
  list->drop();
  fs->drop();
}

TEST(FileSystem, VirtualListingOverTheArchives) {
  TempDir dir;
  // Members at several depths, plus an explicit entry for the folder "Sub" but none for "deeper".
  writeBytes(dir.file("pack.zip"), buildZip({{"textures/a.png", "A", 0},
                                              {"textures/deeper/b.png", "B", 0},
                                              {"textures/Sub/", "", 0},
                                              {"top.txt", "T", 0}}));
  IFileSystem* fs = createFileSystem();
  ASSERT_TRUE(fs->addFileArchive(dir.wide("pack.zip"), false, false));
  fs->setFileSystemType(FileSystemType::Virtual);

  IFileList* root = fs->createFileList();
  // Without a working directory just the two dot entries appear; "top.txt" is not listed.
  ASSERT_EQ(2u, root->getFileCount());
  EXPECT_EQ(path(L"/."), root->getFullFileName(0));
  EXPECT_EQ(path(L"/.."), root->getFullFileName(1));
  root->drop();

  fs->setWorkingDirectory(L"textures");
  IFileList* list = fs->createFileList();
  EXPECT_EQ(path(L"textures/"), list->getPath());
  // Folders come from entries of their own: "Sub" has one and is listed, while "deeper" is known
  // only from the path of b.png and is not. That file lies one level further down and is left out
  // as well.
  const wchar_t* expected[] = {L"textures/.", L"textures/..", L"textures/Sub", L"textures/a.png"};
  ASSERT_EQ(4u, list->getFileCount());
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(path(expected[i]), list->getFullFileName(i)) << i;
  EXPECT_EQ(1u, list->getFileSize(3));
  list->drop();

  IFileList* empty = fs->createEmptyFileList(L"x\\y", true, true);
  EXPECT_EQ(0u, empty->getFileCount());
  EXPECT_EQ(path(L"x/y"), empty->getPath());
  empty->drop();
  fs->drop();

  EXPECT_EQ(0, directoryDepthDifference(L"", L"top.txt"));
  // The comparison is case sensitive, so "Textures/" does not contain "textures/a.png" and gives
  // -1. Otherwise the result is how many levels deeper the file lies: 0 directly inside, 1 for one
  // folder below.
  EXPECT_EQ(-1, directoryDepthDifference(L"Textures/", L"textures/a.png"));
  EXPECT_EQ(1, directoryDepthDifference(L"textures/", L"textures/deeper/b.png"));
}

// --- files and XML through the file system ---------------------------------

TEST(FileSystem, FactoryWrappersRefuseNull) {
  IFileSystem* fs = createFileSystem();
  char block[4] = {};
  EXPECT_EQ(nullptr, fs->createMemoryReadFile(nullptr, 4, L"m"));
  EXPECT_EQ(nullptr, fs->createMemoryWriteFile(nullptr, 4, L"m"));
  EXPECT_EQ(nullptr, fs->createLimitReadFile(L"l", nullptr, 0, 4));
  // The cast selects the overload that takes an open file; a bare nullptr could also mean the file
  // name.
  EXPECT_EQ(nullptr, fs->createXMLReader(static_cast<IReadFile*>(nullptr)));
  EXPECT_EQ(nullptr, fs->createXMLReaderUTF8(static_cast<IReadFile*>(nullptr)));
  IReadFile* r = fs->createMemoryReadFile(block, 4, L"m");
  IReadFile* l = fs->createLimitReadFile(L"l", r, 1, 2);
  // The view covers two bytes from offset 1 of the four-byte block, and its size is that of the
  // window.
  EXPECT_EQ(2, l->getSize());
  l->drop();
  r->drop();
  IWriteFile* w = fs->createMemoryWriteFile(block, 4, L"m");
  // Writing stops at the end of the block: of six bytes asked for, four are written and reported.
  EXPECT_EQ(4, w->write("abcdef", 6));
  w->drop();
  fs->drop();
}

TEST(FileSystem, XmlRoundTripOnDisk) {
  TempDir dir;
  IFileSystem* fs = createFileSystem();
  IXMLWriter* writer = fs->createXMLWriter(dir.wide("scene.xml"));
  ASSERT_NE(nullptr, writer);
  writer->writeXMLHeader();
  writer->writeElement(L"vela_scene");
  writer->writeLineBreak();
  // The value needs escaping for '&' and, in UTF-16, a surrogate pair for the character above
  // U+FFFF, so both have to survive the round trip. The flag true makes the element empty, which
  // is why it gets no closing tag.
  writer->writeElement(L"node", true, L"name", L"caf\u00e9 & \U0001F600");
  writer->writeLineBreak();
  writer->writeClosingTag(L"vela_scene");
  // The writer must be released before the file is read back, so that everything it wrote has
  // reached the disk.
  writer->drop();

  const std::string bytes = vela_io_test::readBytes(dir.file("scene.xml"));
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the UTF-16 little-endian byte order mark, which the reader uses to report the source
  // format below.
  EXPECT_EQ(std::string("\xFF\xFE"), bytes.substr(0, 2));

  IXMLReaderW* reader = fs->createXMLReader(dir.wide("scene.xml"));
  ASSERT_NE(nullptr, reader);
  EXPECT_EQ(TextFormat::Utf16LE, reader->getSourceFormat());
  std::vector<std::wstring> seen;
  // Reads to the end and keeps opening elements; the header, line breaks and closing tag have
  // other node types and are skipped.
  while (reader->read())
    if (reader->getNodeType() == XmlNodeType::Element) seen.push_back(reader->getNodeName());
  EXPECT_EQ((std::vector<std::wstring>{L"vela_scene", L"node"}), seen);
  reader->drop();

  // Reading goes forward and the first reader has reached the end, so attributes need a new one.
  // The loop stops on "node" because attribute values belong to the current node.
  IXMLReaderW* again = fs->createXMLReader(dir.wide("scene.xml"));
  while (again->read() && std::wstring(again->getNodeName()) != L"node") {
  }
  EXPECT_STREQ(L"caf\u00e9 & \U0001F600", again->getAttributeValue(L"name"));
  again->drop();

  IXMLReaderUTF8* narrowReader = fs->createXMLReaderUTF8(dir.wide("scene.xml"));
  ASSERT_NE(nullptr, narrowReader);
  narrowReader->drop();

  EXPECT_EQ(nullptr, fs->createXMLReader(dir.wide("missing.xml")));
  EXPECT_EQ(nullptr, fs->createXMLReaderUTF8(dir.wide("missing.xml")));
  // The writer does not create missing folders, so a path below a folder that does not exist gives
  // null.
  EXPECT_EQ(nullptr, fs->createXMLWriter(dir.wide("no/such/folder/out.xml")));
  fs->drop();
}

}  // namespace
