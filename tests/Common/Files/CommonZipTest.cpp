/*
 * Tests ZipArchive on real archives that minizip writes into a temporary folder of each test's
 * own. writeZip() builds an archive from Member entries, extractAll() unpacks it, and listTree()
 * and readText() compare what is on disk with what was expected. Further tests damage an archive's
 * bytes, provoke each kind of failure for its result code, and mix reader and writer handles in
 * one object. The name decoder is tested directly, without files.
 */
#include "Common/Files/ZipArchive.h"

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using trelvo::Path;
using trelvo::ZipArchive;
namespace fs = std::filesystem;

namespace {

struct Member {
    std::string name;  // bytes as stored
    std::string content;
    // Sets the zip header bit that declares the name to be UTF-8; it does not convert the name.
    bool utf8Flag = false;
    bool stored = false;
};

// The ASSERT macros return from this helper alone, so after a failure the calling test continues
// with the failure recorded.
void addMember(zipFile zip, const Member& m)
{
    zip_fileinfo info;
    std::memset(&info, 0, sizeof(info));
    // This call is used because its last argument sets the header flags. Method 0 stores the data
    // uncompressed, and the negative window size selects raw deflate without a zlib header, as zip
    // files need.
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip4(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           m.stored ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                           DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                           m.utf8Flag ? 0x800 : 0));
    // Folder entries such as "a/" have no content and skip the write.
    if (!m.content.empty()) {
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, m.content.data(), static_cast<unsigned>(m.content.size())));
    }
    ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
}

void writeZip(const fs::path& file, const std::vector<Member>& members)
{
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    for (const Member& m : members)
        addMember(zip, m);
    // Closing writes the central directory; until then the file is not a complete archive.
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

// A file that can't be opened yields an empty string, which then fails a comparison with the
// expected text.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below root, as relative paths ("a/", "a/b.txt").
std::set<std::string> listTree(const fs::path& root)
{
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        // The slash tells a folder from a file of the same name, and the set makes the order of
        // the directory walk irrelevant.
        out.insert(e.is_directory() ? rel + "/" : rel);
    }
    return out;
}

// Changes the byte at the start of a member's data, found behind its local
// header.
void corruptMemberData(const fs::path& file, const std::string& memberName, unsigned char value)
{
    std::string bytes = readText(file);
    const std::string signature("PK\x03\x04", 4);
    std::size_t at = 0;
    for (;;) {
        at = bytes.find(signature, at);
        ASSERT_NE(std::string::npos, at);
        // A local header has 30 fixed bytes, then the name, then the extra field. Both lengths are
        // little-endian 16-bit values at offsets 26 and 28. For "bad.bin" without an extra field
        // the data starts at 30 + 7 = 37 from the signature.
        const std::size_t nameLength = static_cast<unsigned char>(bytes[at + 26]) |
                                       (static_cast<unsigned char>(bytes[at + 27]) << 8);
        const std::size_t extraLength = static_cast<unsigned char>(bytes[at + 28]) |
                                        (static_cast<unsigned char>(bytes[at + 29]) << 8);
        if (bytes.compare(at + 30, nameLength, memberName) == 0) {
            // The checksum in the archive stays as it was, so the data no longer agrees with it.
            bytes[at + 30 + nameLength + extraLength] = static_cast<char>(value);
            break;
        }
        // Steps past this signature, as the search would otherwise find it again forever.
        at += 4;
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // caller opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp() replaces the six X in place, which is why it
        // gets a writable buffer, and creates a folder no other run shares.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvo-zip-test-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(&pattern[0]));
        m_root = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error code overload keeps a failed cleanup from throwing out of the teardown.
        fs::remove_all(m_root, ec);
    }
    Path path(const std::string& relative) const { return Path::fromUTF8((m_root / relative).c_str()); }

    fs::path m_root;
};

TEST_F(ZipArchiveTest, ExtractAllCreatesFoldersAndFiles)
{
    // "deep/er/" has no entry of its own, so both folders have to be made from the file's name.
    writeZip(m_root / "pack.zip", {{"a/", ""}, {"a/b.txt", "bee"}, {"c.txt", "sea"},
                                   {"deep/er/d.bin", std::string(30000, 'd'), false, true}});
    fs::create_directories(m_root / "out");
    // Longer than the new content "sea", so a file that was not truncated would keep a tail.
    std::ofstream(m_root / "out/c.txt") << "an older and longer content";

    ZipArchive zip;
    EXPECT_EQ(0, zip.extractAll(path("pack.zip"), path("out/new")));
    EXPECT_EQ((std::set<std::string>{"a/", "a/b.txt", "c.txt", "deep/", "deep/er/", "deep/er/d.bin"}),
              listTree(m_root / "out/new"));
    EXPECT_EQ("bee", readText(m_root / "out/new/a/b.txt"));
    EXPECT_EQ(std::string(30000, 'd'), readText(m_root / "out/new/deep/er/d.bin"));
    // extractAll() closes the reader it opened.
    EXPECT_EQ(nullptr, zip.getUnzipReader());

    // An existing file is overwritten.
    EXPECT_EQ(0, zip.extractAll(path("pack.zip"), path("out")));
    EXPECT_EQ("sea", readText(m_root / "out/c.txt"));
}

TEST_F(ZipArchiveTest, MemberNamesByTheirEncoding)
{
    // The first two names have the same bytes, C3 BC. With the flag they are one UTF-8 character;
    // without it each byte is a CP437 character and the name becomes two. The third name shows
    // that folder parts are decoded too.
    writeZip(m_root / "names.zip", {{"\xC3\xBC.txt", "utf8", true}, {"\xC3\xBC.dat", "cp437", false},
                                    {"\x80sub/\xE1.txt", "nested", false}});
    ZipArchive zip;
    ASSERT_EQ(0, zip.extractAll(path("names.zip"), path("out")));
    EXPECT_EQ((std::set<std::string>{"\xC3\xBC.txt",                 // u with diaeresis
                                     "\xE2\x94\x9C\xE2\x95\x9D.dat",  // U+251C U+255D
                                     "\xC3\x87sub/", "\xC3\x87sub/\xC3\x9F.txt"}),
              listTree(m_root / "out"));
    EXPECT_EQ("nested", readText(m_root / "out/\xC3\x87sub/\xC3\x9F.txt"));
}

TEST_F(ZipArchiveTest, UnsafeMemberNamesAreNeverWritten)
{
    // Covers steps to the parent, absolute paths and drive letters, with both kinds of slash.
    // "ok/.." is refused although it would end at the destination itself, so a ".." part is
    // enough.
    const std::vector<std::string> unsafe = {
        "../x1.txt", "a/../../x2.txt", "/tmp/x3.txt", "\\x4.txt", "C:x5.txt", "c:/x6.txt",
        "..\\x7.txt", "a\\..\\x8.txt", "..", "ok/..", "../", "../newdir/x9.txt",
    };
    std::vector<Member> members;
    for (const std::string& name : unsafe)
        members.push_back({name, "evil"});
    // Placed after the unsafe names to show that extraction passes over those and goes on.
    members.push_back({"good.txt", "fine"});
    members.push_back({"a..b/..c/d...txt", "dots inside names are fine"});
    writeZip(m_root / "evil.zip", members);

    ZipArchive zip;
    testing::internal::CaptureStderr();
    // The error is returned even though the two good members were written.
    EXPECT_EQ(ZipArchive::ZIP_ERROR_UNSAFE_NAME, zip.extractAll(path("evil.zip"), path("box/out")));
    const std::string log = testing::internal::GetCapturedStderr();
    for (const std::string& name : unsafe)
        EXPECT_NE(std::string::npos, log.find("Not extracting " + name + ":")) << name;
    // The destination is two levels deep, so a file that climbed out with "../" would still land
    // below m_root and appear in this list. No "a/" or "ok/" appears either: a refused name leaves
    // no folder behind.
    EXPECT_EQ((std::set<std::string>{"evil.zip", "box/", "box/out/", "box/out/good.txt", "box/out/a..b/",
                                     "box/out/a..b/..c/", "box/out/a..b/..c/d...txt"}),
              listTree(m_root));
    // Some other program may own a file of this name, so its content is checked as well.
    EXPECT_FALSE(fs::exists("/tmp/x3.txt") && readText("/tmp/x3.txt") == "evil");
}

TEST_F(ZipArchiveTest, OverlongNamesAreRefusedNotCut)
{
    const std::string longName = std::string(300, 'n') + ".txt";
    // The 4 accounts for ".txt", which makes the whole name exactly as long as the limit.
    const std::string limitName = std::string(ZipArchive::MAX_NAME_LENGTH - 4, 'm') + ".txt";
    writeZip(m_root / "long.zip", {{"first.txt", "1"}, {limitName, "at the limit"}, {longName, "too long"}});
    ZipArchive zip;
    EXPECT_EQ(ZipArchive::ZIP_ERROR_MEMBER_INFO, zip.extractAll(path("long.zip"), path("out")));
    // The long name is missing in shortened form too, while the members before it stay on disk.
    EXPECT_EQ((std::set<std::string>{"first.txt", limitName}), listTree(m_root / "out"));
}

TEST_F(ZipArchiveTest, ResultCodes)
{
    writeZip(m_root / "ok.zip", {{"one.txt", "1"}, {"two/deeper/three.txt", "3"}, {"four.txt", "4"}});
    std::ofstream(m_root / "plain.zip") << "no archive here";
    std::ofstream(m_root / "afile") << "x";
    fs::create_directories(m_root / "blocked");
    // "two" is a file here, so the folder "two/deeper" can't be made below it.
    std::ofstream(m_root / "blocked/two") << "a file where a folder must go";
    // Folders with the names of members, so these can't be opened as files.
    fs::create_directories(m_root / "occupied/four.txt");
    fs::create_directories(m_root / "occupied/one.txt");

    struct Case {
        const char* what;
        std::string archive;
        std::string destination;
        int code;
    };
    // The codes are given as plain numbers, so renumbering the constants would fail here.
    const Case cases[] = {
        {"success", "ok.zip", "fresh", 0},
        {"missing archive", "missing.zip", "x", 2},
        {"not an archive", "plain.zip", "x", 2},
        {"folder as archive", "blocked", "x", 2},
        {"destination below a file", "ok.zip", "afile/sub", 20},
        {"member folder blocked", "ok.zip", "blocked", 21},
        {"target is a folder", "ok.zip", "occupied", 22},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps one failure from affecting the next; the reader must be
        // closed after failures as well.
        ZipArchive zip;
        EXPECT_EQ(c.code, zip.extractAll(path(c.archive), path(c.destination))) << c.what;
        EXPECT_EQ(nullptr, zip.getUnzipReader()) << c.what;
    }

    ZipArchive zip;
    EXPECT_EQ(ZipArchive::ZIP_ERROR_NO_READER, zip.extractCurrentFile(path("x")));
    // Closing with nothing open counts as success, for both functions.
    EXPECT_EQ(0, zip.close());
    EXPECT_EQ(0, zip.closeHandles());
    EXPECT_EQ(ZipArchive::ZIP_ERROR_CREATE, zip.open(path("no/such/folder/new.zip"), ZipArchive::MODE_CREATE));
    EXPECT_EQ(ZipArchive::ZIP_ERROR_OPEN_APPEND, zip.open(path("missing.zip"), ZipArchive::MODE_APPEND));
    EXPECT_EQ(ZipArchive::ZIP_ERROR_OPEN_APPEND, zip.open(path("plain.zip"), ZipArchive::MODE_APPEND));
    // None of the three failed opens may leave a writer behind.
    EXPECT_EQ(nullptr, zip.getZipWriter());

    // An unknown mode changes nothing: the open reader stays on its member.
    ASSERT_EQ(0, zip.open(path("ok.zip"), ZipArchive::MODE_READ));
    void* reader = zip.getUnzipReader();
    for (int mode : {3, 7, -1})
        EXPECT_EQ(ZipArchive::ZIP_ERROR_UNKNOWN_MODE, zip.open(path("ok.zip"), mode)) << mode;
    EXPECT_EQ(reader, zip.getUnzipReader());
    // Opening for reading makes the first member current, so this writes "one.txt" and creates the
    // folder "single" for it.
    EXPECT_EQ(0, zip.extractCurrentFile(path("single")));
    EXPECT_EQ("1", readText(m_root / "single/one.txt"));
    EXPECT_EQ(0, zip.close());
    EXPECT_EQ(nullptr, zip.getUnzipReader());
}

TEST_F(ZipArchiveTest, CorruptMembersStopExtractionAfterEarlierOnes)
{
    struct Case {
        const char* what;
        bool stored;
        unsigned char value;
        int code;
    };
    // A first byte of 0xFF announces a reserved deflate block type, so unpacking fails while
    // reading. Stored bytes have no structure to break: the changed one is read without complaint,
    // and the checksum mismatch appears when the member is closed.
    const Case cases[] = {
        {"deflate data broken", false, 0xFF, ZipArchive::ZIP_ERROR_READ_MEMBER},
        {"stored data changed", true, 'X', ZipArchive::ZIP_ERROR_CLOSE_MEMBER},
    };
    for (const Case& c : cases) {
        const fs::path archive = m_root / (std::string(c.stored ? "stored" : "deflated") + ".zip");
        writeZip(archive, {{"before.txt", "intact"}, {"bad.bin", std::string(5000, 'b'), false, c.stored},
                           {"after.txt", "never"}});
        corruptMemberData(archive, "bad.bin", c.value);
        const std::string out = c.stored ? "out-stored" : "out-deflated";
        ZipArchive zip;
        EXPECT_EQ(c.code, zip.extractAll(Path::fromUTF8(archive.c_str()), path(out))) << c.what;
        EXPECT_EQ("intact", readText(m_root / out / "before.txt")) << c.what;
        // A corrupt member ends the extraction, whereas an unsafe name is passed over.
        EXPECT_FALSE(fs::exists(m_root / out / "after.txt")) << c.what;
    }
}

TEST_F(ZipArchiveTest, WriterCreatesAndAppendsBesideAReader)
{
    writeZip(m_root / "other.zip", {{"o.txt", "o"}});
    ZipArchive zip;
    ASSERT_EQ(0, zip.open(path("other.zip"), ZipArchive::MODE_READ));
    // Creating an archive leaves the open reader alone, so one object can hold both handles.
    ASSERT_EQ(0, zip.open(path("made.zip"), ZipArchive::MODE_CREATE));
    ASSERT_NE(nullptr, zip.getZipWriter());
    ASSERT_NE(nullptr, zip.getUnzipReader());
    addMember(static_cast<zipFile>(zip.getZipWriter()), {"first.txt", "first"});
    // Creating again closes the previous writer first.
    ASSERT_EQ(0, zip.open(path("made2.zip"), ZipArchive::MODE_CREATE));
    addMember(static_cast<zipFile>(zip.getZipWriter()), {"x.txt", "x"});
    // One call closes the reader and the writer.
    EXPECT_EQ(0, zip.close());
    EXPECT_EQ(nullptr, zip.getZipWriter());
    EXPECT_EQ(nullptr, zip.getUnzipReader());

    // Appending needs a finished archive, so this also proves that "made.zip" was completed when
    // "made2.zip" was opened.
    ASSERT_EQ(0, zip.open(path("made.zip"), ZipArchive::MODE_APPEND));
    addMember(static_cast<zipFile>(zip.getZipWriter()), {"second.txt", "second"});
    // closeHandles() has to finish the archive too; otherwise the extraction below could not find
    // "second.txt".
    EXPECT_EQ(0, zip.closeHandles());

    ZipArchive reader;
    ASSERT_EQ(0, reader.extractAll(path("made.zip"), path("out")));
    EXPECT_EQ((std::set<std::string>{"first.txt", "second.txt"}), listTree(m_root / "out"));
    EXPECT_EQ("second", readText(m_root / "out/second.txt"));
}

TEST(ZipArchiveNamesTest, DecodeCP437Name)
{
    struct Case {
        std::string bytes;
        std::vector<unsigned int> codePoints;
    };
    // Bytes up to 0x7F map to themselves and higher ones to CP437 characters, so 0x80 becomes
    // 0xC7. The zero byte in the last case shows that the length decides where the name ends.
    const Case cases[] = {
        {"", {}},
        {"Az09/.", {'A', 'z', '0', '9', '/', '.'}},
        {"\x7F\x80\x81", {0x7F, 0xC7, 0xFC}},
        {"\xC3\xBC", {0x251C, 0x255D}},
        {"\x9E\x9F\xA9\xE0\xE1\xEC\xF9\xFA\xFE\xFF", {0x20A7, 0x0192, 0x2310, 0x03B1, 0x00DF, 0x221E, 0x2219, 0x00B7,
                                                      0x25A0, 0x00A0}},
        {std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const Case& c : cases) {
        // The old contents must be replaced, not appended to; the empty name has to leave an empty
        // list.
        std::vector<unsigned int> out = {99, 98};
        ZipArchive::decodeCP437Name(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(c.codePoints, out) << c.bytes;
    }
}

}  // namespace
