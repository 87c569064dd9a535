/*
 * Exercises reading and writing through reference-counted readers and writers: memory blocks, disk
 * files, members of mounted ZIP archives, single lines, and Base64 text in XML. The fixture moves
 * the process into a fresh temporary folder, so relative names and the absolute ones from path()
 * lead to the same files. Mounts live in a shared file system that outlasts a test, so TearDown
 * releases it before the folder is removed. Readers have to survive both unmounting and that
 * release. A file that cannot be opened gives a reader that is not open, while a null reader means
 * there was nothing to read from.
 */
#include "Common/Files/FileReader.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/XmlLibXML2.h"
#include "engine/io/IFileList.h"

#include <gtest/gtest.h>

#include "tests/support/ZipMembers.h"


#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <atomic>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using trelvo::IFileReader;
using trelvo::Path;
using trelvo::RefCountedPtr;
using trelvo::testsupport::writeZipMembers;
namespace fs = std::filesystem;

namespace {

// A missing file gives the same empty string as an empty one, so tests that care about the
// difference check existence separately.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller opens it.
    std::ofstream(file, std::ios::binary) << text;
}

// Reads from the current position, so the reader should be at its start. The string is first made
// as large as the whole content and then cut to the count that read() returned, so a short read
// shows up as a shorter string.
std::string readAllOf(const RefCountedPtr<IFileReader>& reader)
{
    std::string out(static_cast<std::size_t>(reader->getSize()), '\0');
    if (!out.empty())
        out.resize(reader->read(&out[0], static_cast<uint32_t>(out.size())));
    return out;
}

class FileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log level is global; it is remembered here and put back in TearDown, so the level
        // chosen for these tests does not leak into others.
        m_level = trelvo::getLogLevel();
        trelvo::setGlobalLogLevel(1);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvo-reader-test-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(&pattern[0]));
        m_root = pattern;
        m_oldCwd = fs::current_path();
        // Tests here pass names such as "config/a.xml" without a folder, and those resolve against
        // the current folder.
        ASSERT_EQ(0, ::chdir(m_root.c_str()));
    }
    void TearDown() override
    {
        // Without this release, archives mounted by one test would still answer names in the next
        // one.
        trelvo::releaseSharedFileSystem();
        trelvo::setGlobalLogLevel(m_level);
        // The process leaves the temporary folder before it is removed, so later tests do not
        // start in a folder that is gone.
        fs::current_path(m_oldCwd);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // Gives an absolute name below the temporary folder. Tests that need a relative name call
    // Path::fromUTF8 directly.
    Path path(const std::string& relative) const { return Path::fromUTF8((m_root / relative).c_str()); }

    fs::path m_root;
    fs::path m_oldCwd;
    int m_level = 1;
};

// A reader that deletes itself records it here.
struct Probe : public IFileReader {
    explicit Probe(bool* deleted) : m_deleted(deleted) {}
    // The flag belongs to the test, so it can still be read after the probe itself is gone.
    ~Probe() override { *m_deleted = true; }
    uint32_t read(void*, uint32_t) override
    {
        // Lets a test see what a caller of read() does when the device fails with an exception
        // instead of a short count.
        if (m_throw)
            throw std::runtime_error("device gone");
        return 0;
    }
    bool seek(int64_t, bool) override { return false; }
    int64_t getSize() override { return 0; }
    int64_t getPosition() override { return 0; }
    Path getPath() override { return Path::fromUTF8("probe.bin"); }
    bool isOpen() override { return true; }
    bool* m_deleted;
    bool m_throw = false;
};

TEST(RefCountedPtrTest, CountsHoldersAndDeletesWithTheLast)
{
    bool deleted = false;
    Probe* probe = new Probe(&deleted);
    // A new object starts without holders. The first RefCountedPtr brings the count to 1, and from
    // then on the pointers own the probe, so the test never deletes it.
    EXPECT_EQ(0, probe->getReferenceCount());
    {
        RefCountedPtr<IFileReader> a(probe);
        EXPECT_EQ(1, probe->getReferenceCount());
        RefCountedPtr<IFileReader> b = a;
        EXPECT_EQ(2, probe->getReferenceCount());
        // A move hands over the reference of b: b becomes empty, and the two holders are now a and
        // c.
        RefCountedPtr<IFileReader> c(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(2, probe->getReferenceCount());
        a = c;  // same object: the count stays
        EXPECT_EQ(2, probe->getReferenceCount());
        a.reset();
        EXPECT_FALSE(deleted);
        // c is the last holder here. An assignment that released the old object before taking the
        // new one would reach zero and delete the probe it is about to keep.
        c = c;
        EXPECT_EQ(1, probe->getReferenceCount());
    }
    EXPECT_TRUE(deleted);
}

TEST(MemoryReaderTest, ReadsAndSeeksThroughTheBlock)
{
    // The array has 11 bytes with its terminating zero. The size of 10 passed below leaves that
    // byte out of the block.
    const char block[] = "0123456789";
    RefCountedPtr<IFileReader> reader = trelvo::createMemoryReader(block, 10);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->isOpen());
    EXPECT_EQ(10, reader->getSize());
    EXPECT_TRUE(reader->getPath().empty());

    struct Step {
        const char* what;
        int64_t seekTo;  // -100: no seek
        bool relative;
        uint32_t count;
        std::string expected;
        int64_t position;
        bool atEnd;
    };
    // The steps share one reader, so each starts where the one before it stopped, and their order
    // matters. After "absolute seek" the position is 3; 3 + 3 = 6 reads "67" and ends at 8; then 8
    // - 8 = 0 reads "012" and ends at 3.
    const Step steps[] = {
        {"first four", -100, false, 4, "0123", 4, false},
        {"rest is shorter than asked", -100, false, 10, "456789", 10, true},
        {"at the end", -100, false, 10, "", 10, true},
        {"absolute seek", 2, false, 1, "2", 3, false},
        {"relative seek", 3, true, 2, "67", 8, false},
        {"relative back", -8, true, 3, "012", 3, false},
        {"before the block", -5, false, 4, "", -5, false},
        {"behind the block", 25, false, 4, "", 25, true},
        {"largest relative", INT64_MAX, true, 1, "", INT64_MAX, true},
        {"zero count", 0, false, 0, "", 0, false},
    };
    for (const Step& s : steps) {
        if (s.seekTo != -100) {
            EXPECT_TRUE(reader->seek(s.seekTo, s.relative)) << s.what;
        }
        char buffer[16] = {};
        const uint32_t got = reader->read(buffer, s.count);
        EXPECT_EQ(s.expected, std::string(buffer, got)) << s.what;
        // A seek outside the block succeeds and the position stays as given, -5 or 25, with reads
        // there returning nothing. The largest relative seek starts from 25, where the sum would
        // overflow, so the position stops at INT64_MAX.
        EXPECT_EQ(s.position, reader->getPosition()) << s.what;
        // At the end means at or behind the size: 10 and 25 count for this block of 10 bytes, -5
        // does not.
        EXPECT_EQ(s.atEnd, trelvo::isAtEnd(reader)) << s.what;
    }
    EXPECT_EQ(0u, reader->read(nullptr, 4));
}

TEST(MemoryReaderTest, KeepsItsOwnCopyAndHandlesEmptyBlocks)
{
    std::string source = "abc";
    RefCountedPtr<IFileReader> reader = trelvo::createMemoryReader(source.data(), source.size());
    // The source changes after the reader was made. A reader that merely pointed at the caller's
    // bytes could now show the new ones.
    source = "xyz";
    EXPECT_EQ("abc", readAllOf(reader));

    for (const void* bytes : {static_cast<const void*>(""), static_cast<const void*>(nullptr)}) {
        // The null block claims 50 bytes. It has to become an empty reader, since copying that
        // many bytes from null would crash.
        RefCountedPtr<IFileReader> empty = trelvo::createMemoryReader(bytes, bytes ? 0 : 50);
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isOpen());
        EXPECT_EQ(0, empty->getSize());
        EXPECT_TRUE(trelvo::isAtEnd(empty));
        char c;
        EXPECT_EQ(0u, empty->read(&c, 1));
    }
    // A null reader is not at its end, so a loop that runs until the end has to test for null by
    // itself.
    EXPECT_FALSE(trelvo::isAtEnd(static_cast<IFileReader*>(nullptr)));
}

TEST(ReadLineTest, StopsAtLineFeedBufferSizeOrEnd)
{
    struct Case {
        std::string text;
        std::size_t bufferSize;
        std::vector<std::string> lines;  // successive results; then null
    };
    // The buffer size counts the terminating zero. With size 3, "ab" fills the buffer and the line
    // feed comes alone in the next call; with size 4 it still fits behind "ab". Size 1 has no room
    // for a character, so the result is null although text is left.
    const Case cases[] = {
        {"ab\ncd", 4, {"ab\n", "cd"}},
        {"ab\ncd", 2, {"a", "b", "\n", "c", "d"}},
        {"ab\ncd", 3, {"ab", "\n", "cd"}},
        {"\n\n", 8, {"\n", "\n"}},
        {"", 8, {}},
        {"abc", 1, {}},
    };
    for (const Case& c : cases) {
        RefCountedPtr<IFileReader> reader = trelvo::createMemoryReader(c.text.data(), c.text.size());
        std::vector<char> buffer(c.bufferSize + 1, 'x');
        for (const std::string& line : c.lines) {
            const char* got = trelvo::readLine(buffer.data(), c.bufferSize, reader);
            ASSERT_NE(nullptr, got) << c.text << " / " << c.bufferSize;
            EXPECT_EQ(line, std::string(got)) << c.text << " / " << c.bufferSize;
        }
        EXPECT_EQ(nullptr, trelvo::readLine(buffer.data(), c.bufferSize, reader)) << c.text;
        EXPECT_EQ(1, reader->getReferenceCount());  // the by-value holder gave its reference back
    }
    char buffer[4];
    // Without a reader or without a buffer the result is null, the same as at the end of the text.
    EXPECT_EQ(nullptr, trelvo::readLine(buffer, 4, RefCountedPtr<IFileReader>()));
    EXPECT_EQ(nullptr, trelvo::readLine(nullptr, 4, trelvo::createMemoryReader("a", 1)));
}

TEST(ReadLineTest, ReadThatThrowsLogsAndGivesNull)
{
    bool deleted = false;
    Probe* probe = new Probe(&deleted);
    probe->m_throw = true;
    RefCountedPtr<IFileReader> reader(probe);
    char buffer[8];
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, trelvo::readLine(buffer, sizeof(buffer), reader));
    const std::string err = testing::internal::GetCapturedStderr();
    // The exception does not leave readLine. The log names the file by the reader's getPath() and
    // then gives the exception's own text.
    EXPECT_EQ("ERROR: An exception occurred while reading from file: probe.bin:\ndevice gone\n", err);
}

TEST_F(FileReaderTest, ArchiveFileReaderOnDisk)
{
    writeText(m_root / "data.bin", "hello world");
    fs::create_directories(m_root / "folder");

    struct Case {
        const char* name;
        bool open;
        int64_t size;
    };
    // A folder is refused with and without its trailing separator, and the empty path is refused
    // as well. In each of these cases the reader exists and answers size 0.
    const Case cases[] = {
        {"data.bin", true, 11},
        {"missing.bin", false, 0},
        {"folder/", false, 0},
        {"folder", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // path("") would name the temporary folder itself, so the case of an empty name needs an
        // empty Path.
        const Path p = *c.name ? path(c.name) : Path();
        RefCountedPtr<IFileReader> reader = trelvo::createArchiveFileReader(p);
        ASSERT_TRUE(reader) << c.name;
        EXPECT_EQ(c.open, reader->isOpen()) << c.name;
        EXPECT_EQ(c.size, reader->getSize()) << c.name;
        // The path is the one asked for, even if nothing could be opened under it.
        EXPECT_TRUE(reader->getPath().equals(p, false)) << c.name;
        char buffer[4];
        EXPECT_EQ(c.open ? 4u : 0u, reader->read(buffer, 4)) << c.name;
        EXPECT_EQ(c.open ? 4 : 0, reader->getPosition()) << c.name;
        EXPECT_EQ(c.open, reader->seek(6, false)) << c.name;
        // From position 6 the 11 bytes leave 5. The two reads give 4 and 1, and the sum is the
        // same whichever of them the compiler evaluates first.
        EXPECT_EQ(c.open ? 5u : 0u, reader->read(buffer, 4) + reader->read(buffer, 4)) << c.name;
        EXPECT_EQ(0u, reader->read(nullptr, 4)) << c.name;
    }

    std::vector<unsigned char> bytes;
    EXPECT_TRUE(trelvo::readAll(path("data.bin"), bytes));
    EXPECT_EQ("hello world", std::string(bytes.begin(), bytes.end()));
    writeText(m_root / "empty.bin", "");
    // The vector still holds the 11 bytes of data.bin, so this also shows that old content is
    // replaced. An empty file is a success, unlike a missing one.
    EXPECT_TRUE(trelvo::readAll(path("empty.bin"), bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(trelvo::readAll(path("missing.bin"), bytes));
}

TEST_F(FileReaderTest, MountAndUnmountArchives)
{
    // Both archives and the disk folder have a config/a.xml with different text, so the content
    // tells which of them answered.
    writeZipMembers(m_root / "pack.zip", {{"config/a.xml", "<a>zip</a>"}, {"Top.TXT", "top"}});
    writeZipMembers(m_root / "second.zip", {{"config/a.xml", "<a>second</a>"}, {"only2.txt", "2"}});
    writeText(m_root / "disk/config/a.xml", "<a>disk</a>");
    writeText(m_root / "notazip.txt", "plain text, no archive");

    // Opens the name anew on each call and drops the reader on return, so each result reflects the
    // mounts of that moment. The marker "<closed>" cannot be mistaken for any of the contents used
    // here.
    auto contentOf = [](const std::string& name) -> std::string {
        RefCountedPtr<IFileReader> reader = trelvo::createArchiveFileReader(Path::fromUTF8(name.c_str()));
        return reader->isOpen() ? readAllOf(reader) : std::string("<closed>");
    };

    EXPECT_EQ("<closed>", contentOf("config/a.xml"));
    EXPECT_FALSE(trelvo::unmountArchive(path("pack.zip")));

    const vela::io::IFileList* list = trelvo::mountArchive(path("pack.zip"));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(std::string(path("pack.zip").asUTF8()), vela::io::toNativePath(list->getPath()));
    // findFile gives an index, so 0 is already a hit and a negative value means not found.
    EXPECT_GE(list->findFile(L"config/a.xml"), 0);
    // Mounting again answers the same list.
    EXPECT_EQ(list, trelvo::mountArchive(path("pack.zip")));
    ASSERT_NE(nullptr, trelvo::mountArchive(path("second.zip")));

    struct Case {
        std::string name;
        std::string content;
    };
    // A member is reached by its path inside the archive or by the archive's own path followed by
    // that path. The bare file name is not enough, and disk files stay reachable beside the
    // mounts.
    const Case mounted[] = {
        {"config/a.xml", "<a>zip</a>"},  // first mounted archive wins
        {"CONFIG/A.xml", "<a>zip</a>"},  // names without case
        {"top.txt", "top"},
        {"only2.txt", "2"},
        {std::string(path("pack.zip/config/a.xml").asUTF8()), "<a>zip</a>"},
        {"a.xml", "<closed>"},  // folders inside are kept
        {"disk/config/a.xml", "<a>disk</a>"},
    };
    for (const Case& c : mounted)
        EXPECT_EQ(c.content, contentOf(c.name)) << c.name;

    // A reader stays valid after its archive is unmounted and the file
    // system released.
    RefCountedPtr<IFileReader> held = trelvo::createArchiveFileReader(Path::fromUTF8("config/a.xml"));
    EXPECT_TRUE(trelvo::unmountArchive(path("pack.zip")));
    // pack.zip was mounted twice above, yet one unmount removed it: repeated mounts are not
    // counted.
    EXPECT_FALSE(trelvo::unmountArchive(path("pack.zip")));
    // With the first archive gone, the same name falls through to the second one.
    EXPECT_EQ("<a>second</a>", contentOf("config/a.xml"));
    EXPECT_TRUE(trelvo::unmountArchive(path("second.zip")));
    EXPECT_EQ("<closed>", contentOf("config/a.xml"));
    EXPECT_EQ("<closed>", contentOf("top.txt"));
    trelvo::releaseSharedFileSystem();
    // This reader was opened from pack.zip before the unmount, so it has to give that archive's
    // text and not the text of second.zip.
    EXPECT_EQ("<a>zip</a>", readAllOf(held));

    // The capture keeps the expected messages out of the test output; their wording is not
    // compared here.
    testing::internal::CaptureStderr();
    const vela::io::IFileList* none1 = trelvo::mountArchive(path("notazip.txt"));
    const vela::io::IFileList* none2 = trelvo::mountArchive(path("absent.zip"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, none1);
    EXPECT_EQ(nullptr, none2);
}

TEST_F(FileReaderTest, SharedFileSystemAcrossThreads)
{
    writeZipMembers(m_root / "pack.zip", {{"config/a.xml", "<a>zip</a>"}});
    writeZipMembers(m_root / "other.zip", {{"config/a.xml", "<a>other</a>"}});
    // Mounted before the threads start, so this archive is first for the whole run and other.zip,
    // which has the same member name, never wins.
    ASSERT_NE(nullptr, trelvo::mountArchive(path("pack.zip")));

    // The threads only count mismatches, and the main thread judges the sum after joining them.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&wrong] {
            for (int i = 0; i < 200; ++i) {
                RefCountedPtr<IFileReader> r = trelvo::createArchiveFileReader(Path::fromUTF8("config/a.xml"));
                // The first mounted archive answers, whatever else is mounted meanwhile.
                if (!r->isOpen() || readAllOf(r) != "<a>zip</a>")
                    ++wrong;
            }
        });
    }
    // Mounts and unmounts run while the four threads make their 800 lookups, so lookups meet the
    // list of archives while it changes.
    for (int i = 0; i < 100; ++i) {
        EXPECT_NE(nullptr, trelvo::mountArchive(path("other.zip")));
        EXPECT_TRUE(trelvo::unmountArchive(path("other.zip")));
    }
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(0, wrong.load());

    // Released while a reader lives on another thread: the reader stays valid.
    RefCountedPtr<IFileReader> held = trelvo::createArchiveFileReader(Path::fromUTF8("config/a.xml"));
    std::string content;
    // This thread drops the last reference to the reader. The release below may come before,
    // during or after the read, and each order has to give the full text.
    std::thread user([&] { content = readAllOf(held); held.reset(); });
    trelvo::releaseSharedFileSystem();
    // content is written by the other thread, so it may be read only after the join.
    user.join();
    EXPECT_EQ("<a>zip</a>", content);
    // A new file system starts without mounts.
    EXPECT_FALSE(trelvo::createArchiveFileReader(Path::fromUTF8("config/a.xml"))->isOpen());
}

TEST_F(FileReaderTest, CopyFileReadsOutOfAMountedArchive)
{
    // The member has 20003 bytes. The different ending shows that the last part arrives as well,
    // not just the run of equal characters.
    writeZipMembers(m_root / "pack.zip", {{"inside/data.bin", std::string(20000, 'q') + "end"}, {"empty.txt", ""}});
    ASSERT_NE(nullptr, trelvo::mountArchive(path("pack.zip")));
    // The folder "out" does not exist yet, so the copy has to create it.
    EXPECT_TRUE(trelvo::common::copyFile(Path::fromUTF8("inside/data.bin"), path("out/copy.bin")));
    EXPECT_EQ(std::string(20000, 'q') + "end", readText(m_root / "out/copy.bin"));
    // An empty member is still a successful copy and has to leave a file of size 0.
    EXPECT_TRUE(trelvo::common::copyFile(Path::fromUTF8("empty.txt"), path("out/empty.txt")));
    EXPECT_TRUE(fs::exists(m_root / "out/empty.txt"));
    EXPECT_EQ(0u, fs::file_size(m_root / "out/empty.txt"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(trelvo::common::copyFile(Path::fromUTF8("inside/none.bin"), path("out/none.bin")));
    testing::internal::GetCapturedStderr();
    // A source that cannot be opened must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(m_root / "out/none.bin"));
}

TEST_F(FileReaderTest, SimpleFileWriterCreatesTruncatesAndAppends)
{
    const Path target = path("new/deeper/out.txt");
    {
        // The inner scope ends the writer's life, which closes the file before its text is
        // compared.
        RefCountedPtr<trelvo::IFileWriter> w = trelvo::createSimpleFileWriter(target);
        ASSERT_TRUE(w->isOpen());
        EXPECT_EQ(5u, w->write(std::string("hello")));
        EXPECT_EQ(5, w->getPosition());
        // Writing "hello" ends at position 5. Seeking to 1 and writing "E" replaces one character
        // and ends at 2, so the relative seek by -2 arrives at 0.
        EXPECT_TRUE(w->seek(1, false));
        EXPECT_EQ(1u, w->write("E", 1));
        EXPECT_TRUE(w->seek(-2, true));
        EXPECT_EQ(0, w->getPosition());
        EXPECT_TRUE(w->getPath().equals(target, false));
    }
    EXPECT_EQ("hEllo", readText(m_root / "new/deeper/out.txt"));
    {
        // With true the writer continues behind the existing 5 characters instead of emptying the
        // file.
        trelvo::SimpleFileWriter w(target, true);
        ASSERT_TRUE(w.isOpen());
        EXPECT_EQ(6u, w.write(std::string(" world")));
    }
    EXPECT_EQ("hEllo world", readText(m_root / "new/deeper/out.txt"));
    {
        // Opening without append empties the file first; otherwise the "x" would replace just the
        // first of 11 characters.
        RefCountedPtr<trelvo::IFileWriter> w = trelvo::createSimpleFileWriter(target);
        EXPECT_EQ(1u, w->write(std::string("x")));
    }
    EXPECT_EQ("x", readText(m_root / "new/deeper/out.txt"));
    // Blanks around the name are dropped; a relative name is made absolute.
    {
        trelvo::SimpleFileWriter w(Path::fromUTF8("  rel/name.txt \t"), false);
        EXPECT_TRUE(w.isOpen());
        w.write(std::string("r"));
    }
    EXPECT_EQ("r", readText(m_root / "rel/name.txt"));
}

TEST_F(FileReaderTest, SimpleFileWriterFailures)
{
    writeText(m_root / "file", "x");
    fs::create_directories(m_root / "dir");
    struct Case {
        Path path;
        std::string message;
    };
    // "file" is a regular file, so no folder can be made below it, while "dir" is a folder and
    // cannot be opened for writing. A name of blanks alone counts as empty because blanks are
    // dropped first.
    const Case cases[] = {
        {Path(), "ERROR: File name is empty\n"},
        {Path::fromUTF8("  \t "), "ERROR: File name is empty\n"},
        {path("file/sub/x.txt"),
         "ERROR: Failed to create directories: " + std::string(path("file/sub/").asUTF8()) + " (file '" +
             path("file/sub/x.txt").asUTF8() + "')\n"},
        {path("dir"), "ERROR: Could not open file for write: " + std::string(path("dir").asUTF8()) + "\n"},
    };
    for (const Case& c : cases) {
        // The constructor itself opens the file and logs, so the capture has to begin before it.
        testing::internal::CaptureStderr();
        trelvo::SimpleFileWriter w(c.path, false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(w.isOpen()) << c.message;
        // Folder creation may log its own lines first.
        ASSERT_GE(err.size(), c.message.size()) << err;
        EXPECT_EQ(c.message, err.substr(err.size() - c.message.size())) << err;
        EXPECT_EQ(0, w.getPosition());
        EXPECT_FALSE(w.seek(0, false));
        testing::internal::CaptureStderr();
        // A writer that failed to open can still be called: it writes nothing and logs the
        // refusal.
        EXPECT_EQ(0u, w.write("abc", 3));
        EXPECT_EQ("ERROR: Writing to file not possible. No file opened.\n", testing::internal::GetCapturedStderr());
    }
}

TEST_F(FileReaderTest, ReadBase64Binary)
{
    writeText(m_root / "maps/map.bin", "FILEDATA");
    writeText(m_root / "plain.bin", "PLAIN");
    // 120 bytes, so the Base64 text is 160 characters.
    std::string payload;
    // The bytes begin with a zero and pass 127 from i = 19 on (19 * 7 = 133), so handling the
    // decoded data as text would damage it.
    for (int i = 0; i < 120; ++i)
        payload.push_back(static_cast<char>(i * 7));
    std::string encoded;
    // Base64 turns 3 bytes into 4 characters: 120 / 3 * 4 = 160. The exact length shows that this
    // form has no line breaks, so it can be split by hand below.
    trelvo::common::base64Encode(payload.data(), payload.size(), encoded, true);
    ASSERT_EQ(160u, encoded.size());
    std::string newStyle;
    trelvo::common::base64Encode(payload.data(), payload.size(), newStyle, false);
    // A break after 80 characters makes the old form, which is decoded to the same payload but
    // with a warning.
    const std::string oldStyle = encoded.substr(0, 80) + "\n" + encoded.substr(80);

    struct Case {
        const char* what;
        std::string element;
        std::string expected;  // "<null>": no reader; "<closed>": reader not open
        bool warns;
    };
    const std::string plainPath = path("plain.bin").asUTF8();
    // The Type attribute decides how the text is read. "Base64Binary" differs in case from
    // "base64Binary", so its text is taken as a file name. File names are tried against the base
    // folder, and an absolute name works as it is.
    const Case cases[] = {
        {"three bytes", "<Map Type=\"base64Binary\">QUJD</Map>", "ABC", false},
        {"new line width", "<Map Type=\"base64Binary\">" + newStyle + "</Map>", payload, false},
        {"old line width", "<Map Type=\"base64Binary\">" + oldStyle + "</Map>", payload, true},
        {"empty text", "<Map Type=\"base64Binary\"></Map>", "<null>", false},
        {"not Base64", "<Map Type=\"base64Binary\">@@@@</Map>", "<null>", false},
        {"file relative to base", "<Map>maps/map.bin</Map>", "FILEDATA", false},
        {"type compared with case", "<Map Type=\"Base64Binary\">maps/map.bin</Map>", "FILEDATA", false},
        {"file as written", "<Map>" + plainPath + "</Map>", "PLAIN", false},
        {"missing file", "<Map>maps/none.bin</Map>", "<closed>", false},
    };
    for (const Case& c : cases) {
        trelvo::xml::XML_libXML2 doc(false);
        const std::string text = "<Root>" + c.element + "</Root>";
        ASSERT_TRUE(doc.loadFromMemory(text.c_str(), static_cast<int>(text.size()), false)) << c.what;
        testing::internal::CaptureStderr();
        RefCountedPtr<IFileReader> reader = trelvo::xml::readBase64Binary(doc, "/Root/Map", Path::fromUTF8(m_root.c_str()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.warns ? "Warning: Detected old Base64 encoding, using compatiblity workaround\n" : "", err)
            << c.what;
        // Text that decodes to nothing gives null, whereas a file name that leads nowhere gives a
        // reader that is not open. Callers have to check both.
        if (c.expected == "<null>") {
            EXPECT_FALSE(reader) << c.what;
            continue;
        }
        ASSERT_TRUE(reader) << c.what;
        if (c.expected == "<closed>") {
            EXPECT_FALSE(reader->isOpen()) << c.what;
            continue;
        }
        ASSERT_TRUE(reader->isOpen()) << c.what;
        EXPECT_EQ(c.expected, readAllOf(reader)) << c.what;
    }
}

}  // namespace
