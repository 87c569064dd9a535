// Extraction of hostile archives: planted links, members that cannot be read
// as they are meant, and archives larger than the extraction limit.
#include "Common/Files/ZipArchive.h"
#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using trelvo::Path;
using trelvo::ZipArchive;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode. A file that is missing or cannot be opened gives an empty
// string, so a comparison with non-empty text also proves that the file exists.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Member {
    std::string name;
    std::string content;
    unsigned method = Z_DEFLATED;  // another value is patched into the headers of a stored member
    unsigned flags = 0;            // general purpose bits patched in
};

// Sets the method and ors the flags into the member's local header and
// central directory record.
void patchHeaders(std::string& zip, const std::string& name, unsigned method, unsigned flags)
{
    // Both fields are 16-bit little-endian numbers: method 77 is stored as the bytes 0x4D 0x00.
    // The casts to unsigned char keep a byte above 0x7F from being sign-extended. With orIn the
    // bits already set by the zip writer stay.
    auto patch16 = [&zip](std::size_t at, unsigned value, bool orIn) {
        unsigned old = static_cast<unsigned char>(zip[at]) | (static_cast<unsigned char>(zip[at + 1]) << 8);
        const unsigned v = orIn ? (old | value) : value;
        zip[at] = static_cast<char>(v & 0xFF);
        zip[at + 1] = static_cast<char>(v >> 8);
    };
    // The second number of each pair is the size of the fixed part of that record, which the
    // member's name follows directly: 30 bytes in a local header, 46 in a central directory
    // record. The same number then tells which field offsets apply.
    for (const auto& sig : {std::make_pair(std::string("PK\x03\x04", 4), 30), std::make_pair(std::string("PK\x01\x02", 4), 46)}) {
        const bool local = sig.second == 30;
        for (std::size_t at = zip.find(sig.first); at != std::string::npos; at = zip.find(sig.first, at + 4)) {
            // Only name.size() bytes are compared, so within one archive no patched name may be
            // the beginning of another member's name: patching "a" would also change "ab".
            if (zip.compare(at + sig.second, name.size(), name) != 0)
                continue;
            patch16(at + (local ? 8 : 10), method, false);
            patch16(at + (local ? 6 : 8), flags, true);
        }
    }
}

// The ASSERT macros return from the function they stand in, which is why this one returns void.
// After such a failure the calling test still runs on.
void writeZip(const fs::path& file, const std::vector<Member>& members)
{
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    for (const Member& m : members) {
        // A method other than stored or deflated is written as stored, so the content goes into
        // the archive byte for byte, and its headers get the wanted number afterwards. For method
        // 12 the member is first written with method 0.
        const bool plain = m.method == 0 || m.method == Z_DEFLATED;
        zip_fileinfo info = {};
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                              plain ? static_cast<int>(m.method) : 0, Z_DEFAULT_COMPRESSION));
        if (!m.content.empty()) {
            ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, m.content.data(), static_cast<unsigned>(m.content.size())));
        }
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    }
    // Closing writes the central directory, so the archive can be read back and patched only after
    // this call. Patching changes bytes in place and keeps the length, so the offsets recorded in
    // the archive stay right.
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
    std::string bytes = readText(file);
    for (const Member& m : members) {
        if ((m.method != 0 && m.method != Z_DEFLATED) || m.flags != 0)
            patchHeaders(bytes, m.name, m.method, m.flags);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class ZipExtractionSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp then writes the final name into the string's
        // own buffer, so m_root may be taken from it only after the call. If the call fails, the
        // fatal failure in SetUp keeps gtest from running the test body.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvo-unzip-safety-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(&pattern[0]));
        m_root = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        // remove_all deletes symbolic links themselves and does not follow them.
        fs::remove_all(m_root, ec);
    }
    Path path(const std::string& relative) const { return Path::fromUTF8((m_root / relative).c_str()); }

    // Captures stderr for exactly one extraction and replaces the log, so the log checks after a
    // call see nothing from an earlier call. The ZipArchive comes from the caller, which lets a
    // test extract twice with the same object.
    int extract(ZipArchive& zip, const std::string& archive, const std::string& destination)
    {
        testing::internal::CaptureStderr();
        const int result = zip.extractAll(path(archive), path(destination));
        log = testing::internal::GetCapturedStderr();
        return result;
    }

    fs::path m_root;
    std::string log;
};

TEST_F(ZipExtractionSafetyTest, PlantedLinksInTheDestinationAreNeverWrittenThrough)
{
    fs::create_directories(m_root / "outside");
    std::ofstream(m_root / "outside/target.txt") << "precious";
    fs::create_directories(m_root / "out");
    // The destination now holds a linked folder at the top, a link in place of a file, and a
    // linked folder one level down. All three lead into "outside", which must stay as it is.
    fs::create_directory_symlink(m_root / "outside", m_root / "out/linked");
    fs::create_symlink(m_root / "outside/target.txt", m_root / "out/file.txt");
    fs::create_directories(m_root / "out/real");
    fs::create_directory_symlink(m_root / "outside", m_root / "out/real/deeper");

    const struct {
        const char* member;
        int code;
        const char* message;
    } cases[] = {
        {"linked/evil.txt", ZipArchive::ZIP_ERROR_CREATE_MEMBER_FOLDER, "its folder linked is a symbolic link"},
        {"real/deeper/evil.txt", ZipArchive::ZIP_ERROR_CREATE_MEMBER_FOLDER, "its folder deeper is a symbolic link"},
        {"linked/new/evil.txt", ZipArchive::ZIP_ERROR_CREATE_MEMBER_FOLDER, "is a symbolic link"},
        {"file.txt", ZipArchive::ZIP_ERROR_OPEN_TARGET, "a symbolic link is in its place"},
        {"real/deeper/", ZipArchive::ZIP_ERROR_CREATE_MEMBER_FOLDER, "is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // The cases share one destination, so from the second case on first.txt already exists and
        // has to be overwritten without an error. It comes before the refused member, which shows
        // that members ahead of the refusal are extracted.
        writeZip(m_root / "links.zip", {{"first.txt", "1"}, {c.member, "evil"}});
        ZipArchive zip;
        EXPECT_EQ(c.code, extract(zip, "links.zip", "out"));
        EXPECT_NE(std::string::npos, log.find(std::string("Not extracting ") + c.member)) << log;
        EXPECT_NE(std::string::npos, log.find(c.message)) << log;
        EXPECT_EQ("1", readText(m_root / "out/first.txt"));
        EXPECT_EQ("precious", readText(m_root / "outside/target.txt"));
        // Lists the whole folder and does not look for evil.txt alone, so a file or folder created
        // there under another name, such as "new", is noticed too.
        EXPECT_EQ((std::vector<fs::path>{m_root / "outside/target.txt"}),
                  std::vector<fs::path>(fs::directory_iterator(m_root / "outside"), fs::directory_iterator()));
        // The link must still be a link: replacing it with a regular file would leave the target
        // untouched and still be wrong.
        EXPECT_TRUE(fs::is_symlink(m_root / "out/file.txt"));
    }
}

TEST_F(ZipExtractionSafetyTest, MembersOfOtherMethodsOrEncryptedAreRefusedBeforeWriting)
{
    const struct {
        Member member;
        const char* message;
    } cases[] = {
        {{"bz.txt", "BZh91AY&SY", 12}, "Not extracting bz.txt: compression method 12 (bzip2) is not supported"},
        {{"lzma.txt", "]\x00\x00\x80", 14}, "Not extracting lzma.txt: compression method 14 (LZMA) is not supported"},
        {{"d64.txt", "\x05\xc1", 9}, "Not extracting d64.txt: compression method 9 (Deflate64) is not supported"},
        {{"odd.txt", "?", 77}, "Not extracting odd.txt: compression method 77 (unknown) is not supported"},
        {{"crypt.txt", "looks encrypted", Z_DEFLATED, 0x1}, "Not extracting crypt.txt: the member is encrypted"},
        {{"cryptstored.txt", "looks encrypted", 0, 0x1}, "Not extracting cryptstored.txt: the member is encrypted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member.name);
        writeZip(m_root / "methods.zip", {{"before.txt", "b"}, c.member, {"after.txt", "a"}});
        // Each case gets its own destination, so files left by an earlier case can neither satisfy
        // nor spoil the checks below. The last member has to be absent because extraction ends at
        // the refused one.
        const std::string out = "out-" + c.member.name;
        ZipArchive zip;
        EXPECT_EQ(ZipArchive::ZIP_ERROR_UNSUPPORTED_MEMBER, extract(zip, "methods.zip", out));
        EXPECT_NE(std::string::npos, log.find(c.message)) << log;
        EXPECT_EQ("b", readText(m_root / out / "before.txt"));
        EXPECT_FALSE(fs::exists(m_root / out / c.member.name));
        EXPECT_FALSE(fs::exists(m_root / out / "after.txt"));
    }
}

TEST_F(ZipExtractionSafetyTest, ExtractionStopsAtTheLimit)
{
    ZipArchive defaults;
    // The default is 4 GiB, or 4294967296 bytes. The ULL suffix is needed because that value does
    // not fit in 32 bits.
    EXPECT_EQ(4ULL << 30, defaults.getExtractionLimit());

    writeZip(m_root / "three.zip", {{"a.bin", std::string(60, 'a')}, {"b.bin", std::string(60, 'b')},
                                    {"c.bin", std::string(10, 'c')}});
    ZipArchive zip;
    // a.bin brings the total to 60 bytes and b.bin would bring it to 120, above 100, so b.bin is
    // refused as a whole and not cut off at the limit.
    zip.setExtractionLimit(100);
    EXPECT_EQ(ZipArchive::ZIP_ERROR_SIZE_LIMIT, extract(zip, "three.zip", "out"));
    EXPECT_NE(std::string::npos, log.find("Not extracting b.bin: the archive holds more than the extraction limit of 100 bytes"))
        << log;
    EXPECT_EQ(std::string(60, 'a'), readText(m_root / "out/a.bin"));
    EXPECT_FALSE(fs::exists(m_root / "out/b.bin"));
    // 60 + 60 + 10 is exactly 130, so a total equal to the limit is still allowed. Had the 60
    // bytes of the first run been kept, this run would fail.
    zip.setExtractionLimit(130);
    EXPECT_EQ(0, extract(zip, "three.zip", "out2"));  // the count starts again

    // 1 GiB of zeros in about 1 MB: refused at once, nothing written.
    const std::string raw = hostile::deflateRepeated('\0', 1024);
    zipFile bomb = zipOpen64((m_root / "bomb.zip").c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, bomb);
    zip_fileinfo info = {};
    // The last argument selects raw mode: minizip stores the bytes as given and does not deflate
    // them again, while the header says deflated.
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip2(bomb, "zeros.bin", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(bomb, raw.data(), static_cast<unsigned>(raw.size())));
    // In raw mode minizip cannot work out the unpacked size and the CRC, so they are passed in
    // here. The size of 1073741824 bytes is far above the 67108864 allowed below, so the refusal
    // can rest on the recorded size alone.
    ASSERT_EQ(ZIP_OK, zipCloseFileInZipRaw(bomb, 1UL << 30, 0));
    ASSERT_EQ(ZIP_OK, zipClose(bomb, nullptr));
    zip.setExtractionLimit(64 << 20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZipArchive::ZIP_ERROR_SIZE_LIMIT, extract(zip, "bomb.zip", "out3"));
    // The time bound checks that the refusal does not come after unpacking the data. steady_clock
    // is used because changes to the system time do not move it.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
    EXPECT_FALSE(fs::exists(m_root / "out3/zeros.bin"));
    EXPECT_NE(std::string::npos, log.find("Not extracting zeros.bin")) << log;
}

}  // namespace
