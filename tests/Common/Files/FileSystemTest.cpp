/*
 * Runs the file functions of trelvo::common on real files, folders and links in a temporary folder
 * and compares results, file contents and exact log text. Messages go to stderr, so a test
 * captures it around the call whose wording matters. The fixture's at(), path(), write() and
 * read() all take names relative to that folder. Some tests point TMPDIR elsewhere; it is
 * process-wide, so SetUp remembers it and TearDown restores it. Many checks concern what must stay
 * untouched: link targets, sources of failed copies, and files an open call refuses.
 */
#include "Common/Files/FileSystem.h"

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using trelvo::Path;
namespace fs = std::filesystem;
namespace tc = trelvo::common;

namespace {

// Each test runs in a fresh folder of its own, removed afterwards.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_level = trelvo::getLogLevel();
        trelvo::setGlobalLogLevel(1);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvo-fs-test-XXXXXX";
        // mkdtemp writes the chosen name into the string, so m_root is taken from pattern after
        // this call.
        ASSERT_NE(nullptr, ::mkdtemp(&pattern[0]));
        m_root = pattern;
        const char* oldTmp = std::getenv("TMPDIR");
        // The flag keeps an unset TMPDIR apart from one set to an empty string, so TearDown can
        // restore either state.
        m_hadTmpdir = oldTmp != nullptr;
        if (oldTmp)
            m_oldTmpdir = oldTmp;
    }

    void TearDown() override
    {
        if (m_hadTmpdir)
            ::setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        // Gives the owner full access to the folder again before removal; without write permission
        // on it, its entries could not be deleted.
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
        trelvo::setGlobalLogLevel(m_level);
    }

    std::string at(const std::string& rel) const { return m_root + "/" + rel; }
    Path path(const std::string& rel) const { return Path::fromUTF8(at(rel).c_str()); }

    // Makes the parent folders as needed, so a test can set up a whole tree with write() calls.
    // The stream is closed on return, and the content is on disk for the next call.
    void write(const std::string& rel, const std::string& content) const
    {
        fs::create_directories(fs::path(at(rel)).parent_path());
        std::ofstream(at(rel), std::ios::binary) << content;
    }

    // A missing file reads as an empty string, so an expected empty content is paired with an
    // existence check where that matters.
    std::string read(const std::string& rel) const
    {
        std::ifstream in(at(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_root;
    int m_level = 1;
    bool m_hadTmpdir = false;
    std::string m_oldTmpdir;
};

// The order in which a folder is listed is not defined, so the names are sorted before they are
// compared.
std::vector<std::string> names(const std::vector<Path>& paths)
{
    std::vector<std::string> out;
    for (const Path& p : paths)
        out.push_back(p.asUTF8());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(FileSystemTest, CreateDirectoriesMakesEveryLevel)
{
    EXPECT_TRUE(tc::createDirectories(path("a/b/c")));
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    // A folder that already exists counts as success, so callers need not check first.
    EXPECT_TRUE(tc::createDirectories(path("a/b/c")));  // already there
    EXPECT_TRUE(tc::createDirectories(path("x/y/")));
    EXPECT_TRUE(fs::is_directory(at("x/y")));
    EXPECT_TRUE(tc::createFolder(path("single"), false));
    EXPECT_TRUE(fs::is_directory(at("single")));
}

TEST_F(FileSystemTest, CreateFolderFailures)
{
    write("file", "x");
    // A file where a folder belongs: that level and every level below it fail.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(tc::createDirectories(path("file/a/b")));
    // Both levels below the file are tried and logged. The intermediate one carries its trailing
    // separator, and the last one appears as it was passed.
    EXPECT_EQ("ERROR: Failed to create folder " + at("file/a/") + "\nERROR: Failed to create folder " + at("file/a/b") + "\n",
              ::testing::internal::GetCapturedStderr());
    EXPECT_FALSE(fs::exists(at("file/a")));

    // Without recursion a missing parent is an error of its own.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(tc::createFolder(path("missing/leaf"), false));
    EXPECT_EQ("ERROR: Failed to create folder " + at("missing/leaf") + "\n", ::testing::internal::GetCapturedStderr());

    // A level without a base path fails without a message.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(tc::createFolder(Path(), true));
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

TEST_F(FileSystemTest, ExistenceAndSize)
{
    write("empty", "");
    write("five", "12345");
    fs::create_directory(at("dir"));
    fs::create_symlink(at("five"), at("link"));
    fs::create_symlink(at("nowhere"), at("dangling"));

    struct Case {
        const char* name;
        bool exists;
        bool existsNonEmpty;
        bool pathExists;
        bool isDir;
        long long size;
        std::string log;  // of isDirectory and getFileSize together
    };
    // fileExists accepts regular files, also through a link, so a folder is no file although its
    // path exists. A link whose target is gone counts as missing in all the queries. The size -1
    // marks failure and keeps it apart from the 0 of an empty file.
    const Case cases[] = {
        {"five", true, true, true, false, 5, ""},
        {"empty", true, false, true, false, 0, ""},
        {"link", true, true, true, false, 5, ""},
        {"dir", false, false, true, true, -1, "ERROR: Cannot get size of a directory ('" + at("dir") + "')\n"},
        {"missing", false, false, false, false, -1,
         "Warning: isDirectory: Path does not exist: " + at("missing") + "\nERROR: Failed to stat file '" + at("missing") + "'\n"},
        {"dangling", false, false, false, false, -1,
         "Warning: isDirectory: Path does not exist: " + at("dangling") + "\nERROR: Failed to stat file '" + at("dangling") + "'\n"},
    };
    for (const Case& c : cases) {
        const Path p = path(c.name);
        EXPECT_EQ(c.exists, tc::fileExists(p, false)) << c.name;
        EXPECT_EQ(c.existsNonEmpty, tc::fileExists(p, true)) << c.name;
        EXPECT_EQ(c.pathExists, tc::pathExists(p)) << c.name;
        ::testing::internal::CaptureStderr();
        // Both calls share one capture, so the expected text has the line of isDirectory first and
        // that of getFileSize second. Swapping the calls would break the comparison.
        EXPECT_EQ(c.isDir, tc::isDirectory(p)) << c.name;
        EXPECT_EQ(c.size, tc::getFileSize(p)) << c.name;
        EXPECT_EQ(c.log, ::testing::internal::GetCapturedStderr()) << c.name;
    }
    EXPECT_FALSE(fs::exists(at("missing")));  // nothing is created by the queries
}

TEST_F(FileSystemTest, DeleteFile)
{
    write("plain", "x");
    write("readonly", "x");
    // Removing a file needs write permission on its folder and not on the file, so a read-only
    // file has to go as well.
    fs::permissions(at("readonly"), fs::perms::owner_read);
    write("target", "keep");
    fs::create_symlink(at("target"), at("link"));
    fs::create_directory(at("dir"));

    EXPECT_TRUE(tc::deleteFile(path("plain")));
    EXPECT_FALSE(fs::exists(at("plain")));
    EXPECT_TRUE(tc::deleteFile(path("readonly")));
    EXPECT_FALSE(fs::exists(at("readonly")));
    EXPECT_TRUE(tc::deleteFile(path("link")));  // the link goes, its target stays
    EXPECT_FALSE(fs::is_symlink(at("link")));
    EXPECT_EQ("keep", read("target"));
    EXPECT_FALSE(tc::deleteFile(path("missing")));
    // Even an empty folder is refused; folders are the business of removeDirectory.
    EXPECT_FALSE(tc::deleteFile(path("dir")));
    EXPECT_TRUE(fs::is_directory(at("dir")));
}

TEST_F(FileSystemTest, RemoveDirectoryRemovesTreeButNeverFollowsLinks)
{
    write("tree/a.txt", "a");
    write("tree/sub/b.txt", "b");
    write("tree/sub/deeper/c.txt", "c");
    write("tree/sub/readonly", "r");
    fs::permissions(at("tree/sub/readonly"), fs::perms::owner_read);
    write("outside/keep.txt", "keep");
    // One link to a folder and one to a file lie inside the tree. Following either during removal
    // would destroy outside/keep.txt, which is checked afterwards.
    fs::create_directory_symlink(at("outside"), at("tree/sub/linkToOutside"));
    fs::create_symlink(at("outside/keep.txt"), at("tree/fileLink"));

    EXPECT_TRUE(tc::removeDirectory(path("tree")));
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_EQ("keep", read("outside/keep.txt"));

    // A link given as the folder is not entered.
    fs::create_directory_symlink(at("outside"), at("topLink"));
    // Here the call fails instead of removing the link or emptying the folder behind it.
    EXPECT_FALSE(tc::removeDirectory(path("topLink")));
    EXPECT_EQ("keep", read("outside/keep.txt"));

    EXPECT_FALSE(tc::removeDirectory(path("missing")));
    write("notAFolder", "x");
    // A regular file is refused and left in place, the counterpart of deleteFile refusing folders.
    EXPECT_FALSE(tc::removeDirectory(path("notAFolder")));
    EXPECT_TRUE(fs::exists(at("notAFolder")));
}

TEST_F(FileSystemTest, CopyFile)
{
    // The pattern runs through all 256 byte values, zero among them, so a copy that stopped at a
    // zero or changed line ends would differ.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    write("big.bin", big);
    write("empty", "");
    write("long", std::string(1000, 'L'));
    fs::create_directory(at("dir"));

    // The target's parent folders do not exist yet and are created by the copy.
    EXPECT_TRUE(tc::copyFile(path("big.bin"), path("new/folders/copy.bin")));
    EXPECT_EQ(big, read("new/folders/copy.bin"));

    EXPECT_TRUE(tc::copyFile(path("empty"), path("emptyCopy")));
    EXPECT_TRUE(fs::exists(at("emptyCopy")));
    EXPECT_EQ(0u, fs::file_size(at("emptyCopy")));

    EXPECT_TRUE(tc::copyFile(path("empty"), path("long")));  // an existing target is truncated
    EXPECT_EQ("", read("long"));

    struct Failure {
        const char* source;
        const char* target;
        std::string log;
    };
    // A folder opens neither as source nor as target. The message names the side that failed, so
    // each expected text has just one of the two paths.
    const Failure failures[] = {
        {"missing", "missingCopy", "ERROR: Failed to open source file '" + at("missing") + "'\n"},
        {"dir", "dirCopy", "ERROR: Failed to open source file '" + at("dir") + "'\n"},
        {"big.bin", "dir", "ERROR: Failed to open target file '" + at("dir") + "'\n"},
    };
    for (const Failure& f : failures) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(tc::copyFile(path(f.source), path(f.target))) << f.source;
        EXPECT_EQ(f.log, ::testing::internal::GetCapturedStderr()) << f.source;
    }
    // Neither failed source may leave an empty target behind.
    EXPECT_FALSE(fs::exists(at("missingCopy")));
    EXPECT_FALSE(fs::exists(at("dirCopy")));
}

TEST_F(FileSystemTest, CopyFileOntoItselfKeepsTheContent)
{
    write("self.txt", "precious");
    fs::create_symlink(at("self.txt"), at("alias"));
    fs::create_hard_link(at("self.txt"), at("hard"));
    // Four names of one file: its own path, a symbolic link, a hard link and a path with a dot
    // step. Comparing path strings would miss the last three, and opening the target for writing
    // would empty the source before it was read.
    const std::string sameNames[] = {"self.txt", "alias", "hard", "./self.txt"};
    for (const std::string& target : sameNames) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(tc::copyFile(path("self.txt"), path(target))) << target;
        EXPECT_EQ("ERROR: Source and target are the same file '" + at(target) + "'\n",
                  ::testing::internal::GetCapturedStderr());
        // Checked after each name, so a loss of content points to the name that caused it.
        EXPECT_EQ("precious", read("self.txt")) << target;
    }
}

TEST_F(FileSystemTest, OpenFileAndStreams)
{
    FILE* f = tc::openFile(path("f.bin"), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("data", f);
    std::fclose(f);
    f = tc::openFile(path("f.bin"), "rb");
    ASSERT_NE(nullptr, f);
    char buf[8] = {};
    EXPECT_EQ(4u, std::fread(buf, 1, sizeof(buf), f));
    std::fclose(f);
    EXPECT_STREQ("data", buf);
    EXPECT_EQ(nullptr, tc::openFile(path("missing"), "rb"));
    // A missing mode gives null like a missing file, instead of reaching the C library.
    EXPECT_EQ(nullptr, tc::openFile(path("f.bin"), nullptr));

    std::ifstream in;
    // The stream carries an end-of-file mark as if it had been used before. If the mark stayed,
    // the extraction below would fail although the file is open.
    in.setstate(std::ios::eofbit);
    tc::openInputFileStream(in, path("f.bin"), std::ios::binary);
    EXPECT_TRUE(in.good());
    std::string s;
    in >> s;
    EXPECT_EQ("data", s);

    std::ifstream missing;
    tc::openInputFileStream(missing, path("missing"), std::ios::binary);
    EXPECT_TRUE(missing.fail());

    std::ofstream out;
    tc::openOutputFileStream(out, path("o.txt"), std::ios::trunc);
    EXPECT_TRUE(out.good());
    out << "written";
    // The text may still be in the stream's buffer, so the stream is closed before the file is
    // read back.
    out.close();
    EXPECT_EQ("written", read("o.txt"));

    std::ofstream bad;
    // Unlike copyFile, opening an output stream does not create missing folders.
    tc::openOutputFileStream(bad, path("no/such/folder/o.txt"), std::ios::trunc);
    EXPECT_TRUE(bad.fail());
}

TEST_F(FileSystemTest, OpenFileNoFollow)
{
    write("victim", "untouched");
    fs::create_symlink(at("victim"), at("trap"));
    write("existing", "old content");

    // A link as the last part of the path is refused with either value of the third argument, and
    // the file behind it is not emptied.
    EXPECT_EQ(nullptr, tc::openFileNoFollow(path("trap"), "wb", false));
    EXPECT_EQ(nullptr, tc::openFileNoFollow(path("trap"), "wb", true));
    EXPECT_EQ("untouched", read("victim"));

    // With true the file must not exist yet. The refusal has to come before "wb" could empty the
    // old content.
    EXPECT_EQ(nullptr, tc::openFileNoFollow(path("existing"), "wb", true));
    EXPECT_EQ("old content", read("existing"));

    // With false an existing regular file is opened and emptied as usual, so the old content is
    // gone.
    FILE* f = tc::openFileNoFollow(path("existing"), "wb", false);
    ASSERT_NE(nullptr, f);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ("new", read("existing"));

    f = tc::openFileNoFollow(path("fresh"), "wb", true);
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    struct stat st;
    ASSERT_EQ(0, ::stat(at("fresh").c_str(), &st));
    // The mask picks the permissions of group and others, and none may be set: 0600 passes, while
    // 0644 would leave 0044.
    EXPECT_EQ(0u, st.st_mode & 0077);
}

TEST_F(FileSystemTest, ListFilesWithExtension)
{
    write("lst/a.txt", "");
    write("lst/b.txt", "");
    write("lst/c.png", "");
    write("lst/txt", "");
    write("lst/sub/d.txt", "");
    // A folder whose name ends in the extension must not be listed, nor a file called just "txt",
    // nor a match inside a subfolder.
    fs::create_directory(at("lst/folder.txt"));
    write("none/x.png", "");

    // The vector starts with an entry because results are appended to what the caller already has.
    std::vector<Path> out = {Path::fromUTF8("kept")};
    EXPECT_TRUE(tc::listFilesWithExtension(path("lst"), Path::fromUTF8("txt"), out));
    EXPECT_EQ((std::vector<std::string>{at("lst/a.txt"), at("lst/b.txt"), "kept"}), names(out));

    std::vector<Path> unchanged = {Path::fromUTF8("kept")};
    // No match is still a success; false is reserved for a folder that cannot be listed, as below.
    EXPECT_TRUE(tc::listFilesWithExtension(path("none"), Path::fromUTF8("txt"), unchanged));
    EXPECT_EQ(std::vector<std::string>{"kept"}, names(unchanged));

    std::vector<Path> withSlash;
    // The trailing separator is not doubled in the result, which comes out as lst/c.png.
    EXPECT_TRUE(tc::listFilesWithExtension(path("lst/"), Path::fromUTF8("png"), withSlash));
    EXPECT_EQ(std::vector<std::string>{at("lst/c.png")}, names(withSlash));

    EXPECT_FALSE(tc::listFilesWithExtension(path("missing"), Path::fromUTF8("txt"), unchanged));
    EXPECT_EQ(1u, unchanged.size());
}

TEST_F(FileSystemTest, ListDirectory)
{
    write("ls/f1", "");
    write("ls/f2", "");
    write("ls/sub/inner", "");
    fs::create_directory(at("ls/sub2"));
    // A link to a folder is listed among the folders and not among the files.
    fs::create_directory_symlink(at("ls/sub"), at("ls/subLink"));

    struct Case {
        bool files;
        bool folders;
        std::vector<std::string> expected;
    };
    // The results are bare names, whereas listFilesWithExtension puts the folder in front of each
    // name.
    const Case cases[] = {
        {true, false, {"f1", "f2"}},
        {false, true, {"sub", "sub2", "subLink"}},
        {true, true, {"f1", "f2", "sub", "sub2", "subLink"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, names(tc::listDirectory(path("ls"), c.files, c.folders))) << c.files << c.folders;

    ::testing::internal::CaptureStderr();
    // Asking for neither files nor folders is a caller's mistake and is logged. The result is
    // empty, just as for a missing folder, so the return value alone does not tell the cases
    // apart.
    EXPECT_TRUE(tc::listDirectory(path("ls"), false, false).empty());
    EXPECT_EQ("ERROR: Invalid parameters to listDirectory\n", ::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(tc::listDirectory(path("missing"), true, true).empty());
}

TEST_F(FileSystemTest, TempDirectoryIsPrivatePerUserFolder)
{
    ::setenv("TMPDIR", m_root.c_str(), 1);
    // The name carries the effective user id, so users who share one temporary folder get separate
    // subfolders.
    const std::string expected = at("trelvo-" + std::to_string(::geteuid()) + "/");

    const Path temp = tc::getTempDirectory();
    EXPECT_EQ(expected, temp.asUTF8());
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder would not pass the check below.
    ASSERT_EQ(0, ::lstat(expected.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_EQ(expected, tc::getTempPath().asUTF8());

    // Too wide permissions of our own folder are narrowed.
    ::chmod(expected.c_str(), 0777);
    // The folder is there already, so this call takes the path for an existing folder: 0777 has to
    // become 0700.
    EXPECT_EQ(expected, tc::getTempDirectory().asUTF8());
    ASSERT_EQ(0, ::lstat(expected.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);

    // A trailing separator of TMPDIR does not double.
    ::setenv("TMPDIR", (m_root + "/").c_str(), 1);
    EXPECT_EQ(expected, tc::getTempDirectory().asUTF8());
}

TEST_F(FileSystemTest, TempDirectoryRefusesUnsafeFolders)
{
    const std::string name = "trelvo-" + std::to_string(::geteuid());
    struct Case {
        const char* base;
        bool ownedByOther;  // only where chown is allowed
        bool link;
    };
    // The three things that may sit at the expected name: a link, a folder of another user and a
    // regular file. The link is refused although it leads to a folder this user owns.
    const Case cases[] = {{"linked", false, true}, {"foreign", true, false}, {"file", false, false}};
    for (const Case& c : cases) {
        fs::create_directories(at(c.base));
        const std::string folder = at(std::string(c.base) + "/" + name);
        if (c.link) {
            fs::create_directory(at("elsewhere"));
            fs::create_directory_symlink(at("elsewhere"), folder);
        } else if (c.ownedByOther) {
            // Giving a folder to another user needs root, so for anyone else this case is skipped
            // before TMPDIR is changed.
            if (::geteuid() != 0)
                continue;
            fs::create_directory(folder);
            ASSERT_EQ(0, ::chown(folder.c_str(), 12345, 12345));
        } else {
            write(std::string(c.base) + "/" + name, "not a folder");
        }
        ::setenv("TMPDIR", at(c.base).c_str(), 1);
        ::testing::internal::CaptureStderr();
        // The answer is an empty path and no fallback folder, so callers have to handle having no
        // temporary folder.
        EXPECT_TRUE(tc::getTempDirectory().empty()) << c.base;
        EXPECT_EQ("ERROR: Temporary folder " + folder + " is not a private folder of this user, not used\n",
                  ::testing::internal::GetCapturedStderr());
    }
    // The unsafe folders were left as they were.
    EXPECT_TRUE(fs::is_symlink(at("linked/" + name)));

    ::setenv("TMPDIR", at("no/such/base").c_str(), 1);
    ::testing::internal::CaptureStderr();
    // Only the user's own subfolder is ever created. A missing base folder is not made, and the
    // single message names the full path.
    EXPECT_TRUE(tc::getTempDirectory().empty());
    EXPECT_EQ("ERROR: Failed to create folder " + at("no/such/base/" + name) + "\n", ::testing::internal::GetCapturedStderr());
}

TEST_F(FileSystemTest, EngineStringIsWideForm)
{
    // The name has a two-byte and a four-byte UTF-8 sequence, U+00E9 and U+1F600. Its 14 bytes
    // become 10 wide characters, since wchar_t holds a whole code point on this platform.
    const Path p = Path::fromUTF8("dir/\xC3\xA9\xF0\x9F\x98\x80.xml");
    const vela::core::stringw w = trelvo::toEngineString(p);
    EXPECT_EQ(std::wstring(L"dir/\u00E9\U0001F600.xml"), std::wstring(w.c_str(), w.size()));
    EXPECT_EQ(0u, tc::toEngineString(Path()).size());
    // A relative path comes back from toLongPath unchanged.
    EXPECT_TRUE(tc::toLongPath(Path::fromUTF8("rel/x")).equals(Path::fromUTF8("rel/x"), false));
}

}  // namespace
