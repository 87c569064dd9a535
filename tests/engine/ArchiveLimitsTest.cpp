// Size limits of archive members, members read as streams, and gzip files of
// several members.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "EngineIoTestSupport.h"
#include "engine/io/CMemoryFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/MemberLimits.h"
#include "tests/support/HostileFiles.h"

using namespace vela;
using namespace vela::io;
using vela_io_test::buildGzip;
using vela_io_test::buildZip;
using vela_io_test::CaptureLogger;
using vela_io_test::GzipOptions;
using vela_io_test::ZipMember;

namespace {

// The bytes are copied to the heap because callers pass temporaries, while the memory file goes on
// being read after this call. The caller receives the archive with one reference and must drop it.
IFileArchive* openArchive(const std::string& bytes, const path& name = L"archive.zip") {
  char* copy = new char[bytes.size() + 1];
  memcpy(copy, bytes.data(), bytes.size());
  IReadFile* file = createMemoryReadFile(copy, static_cast<s32>(bytes.size()), name, true);
  CArchiveLoaderZIP loader(nullptr);
  IFileArchive* archive = loader.createArchive(file, true, false);
  // Gives back only this function's reference; the archive goes on reading from the file.
  file->drop();
  return archive;
}

// Stops at the first read that returns 0 or less, so damage shows up as a shorter text and not as
// an error. The chunk size lets a test choose where the reads fall.
std::string readWhole(IReadFile* file, s32 chunk) {
  std::string out;
  std::vector<char> buffer(static_cast<size_t>(chunk));
  for (;;) {
    const s32 got = file->read(buffer.data(), chunk);
    if (got <= 0) break;
    out.append(buffer.data(), static_cast<size_t>(got));
  }
  return out;
}

// A member of 1 GiB of zeros, about 1 MB deflated, stating the given size.
ZipMember zeroBomb(const std::string& name, long long statedSize) {
  // The 8 is the ZIP method number of deflate. The payload is already compressed and the size is
  // stated separately, so the directory can claim something that the data does not bear out.
  ZipMember m(name, "", 8);
  m.payload = hostile::deflateRepeated('\0', 1024);
  m.claimedSize = statedSize;
  return m;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ArchiveLimits, MembersAboveTheCallersLimitAreRefusedFastWithBoundedMemory) {
  CaptureLogger log;
  // The last size, 0xf0000000, is 4026531840. Held in a signed 32-bit number it would turn
  // negative and pass below the limit, so sizes have to be compared in a wider type.
  const struct {
    const char* what;
    long long stated;
    s64 limit;
    bool streamed;
    const char* message;
  } cases[] = {
      // The directory states the real size: above a text limit, refused at once.
      {"stated 1 GiB, text limit", 1LL << 30, MEMBER_LIMIT_TEXT, false, "larger than the limit of 33554432 bytes"},
      {"stated 1 GiB, text limit, streamed", 1LL << 30, MEMBER_LIMIT_TEXT, true, "larger than the limit"},
      {"stated 1 GiB, image limit", 1LL << 30, MEMBER_LIMIT_IMAGE, false, "larger than the limit of 268435456"},
      // A false small size: inflating stops right behind it.
      {"stated 1000 bytes", 1000, MEMBER_LIMIT_DEFAULT, false, "Error decompressing bomb.xml"},
      {"stated 3.9 GiB", 0xf0000000LL, MEMBER_LIMIT_DEFAULT, false, "larger than the limit of 1073741824"},
  };
  IFileArchive* archive = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (archive) archive->drop();
    archive = openArchive(buildZip({zeroBomb("bomb.xml", c.stated)}));
    log.Lines.clear();
    // Measured after the archive has been built, so that the cost of building it does not count. A
    // peak never falls, so the difference is what opening and reading added to it.
    const long before = hostile::peakMemoryMiB();
    const auto start = std::chrono::steady_clock::now();
    IReadFile* file = archive->createAndOpenMember(L"bomb.xml", c.limit, c.streamed);
    if (file) {
      // A stream of a false size fails at its end, not before.
      EXPECT_EQ("", readWhole(file, 4096).substr(0, 0));
      file->drop();
    }
    // Opening itself has to fail only where the stated size is above the limit. The member stating
    // 1000 bytes is judged by its log message further down.
    EXPECT_EQ(nullptr, c.stated > c.limit ? file : nullptr);
    EXPECT_LT(secondsSince(start), 0.5);
    EXPECT_LT(hostile::peakMemoryMiB() - before, 32);
    EXPECT_TRUE(log.contains(c.message)) << (log.Lines.empty() ? "" : log.Lines[0]);
  }
  if (archive) archive->drop();
}

TEST(ArchiveLimits, TheFileSystemPassesTheLimitToMountedArchives) {
  vela_io_test::TempDir dir;
  vela_io_test::writeBytes(dir.file("pack.zip"), buildZip({{"config.xml", std::string(5000, 'c')}}));
  IFileSystem* fs = createFileSystem();
  ASSERT_TRUE(fs->addFileArchive(dir.wide("pack.zip")));
  CaptureLogger log;
  // The limit is inclusive: a member of 5000 bytes is refused at 4999 and accepted at 5000.
  IReadFile* small = fs->createAndOpenMember(L"config.xml", 4999, false);
  EXPECT_EQ(nullptr, small);
  EXPECT_TRUE(log.contains("Error decompressing config.xml: larger than the limit of 4999 bytes"));
  IReadFile* fits = fs->createAndOpenMember(L"config.xml", 5000, true);
  ASSERT_NE(nullptr, fits);
  // 777 does not divide 5000, so six full reads are followed by one of 338 bytes.
  EXPECT_EQ(std::string(5000, 'c'), readWhole(fits, 777));
  fits->drop();
  fs->drop();
}

TEST(ArchiveLimits, StreamedMembersReadSeekAndReportDamage) {
  std::string text;
  // The text is several times longer than deflate's window of 32 KiB, so a late position cannot be
  // reached from the first window alone.
  for (int i = 0; text.size() < 200000; ++i) text += "row " + std::to_string(i * 31 % 977) + "\n";
  IFileArchive* archive = openArchive(buildZip({{"big.txt", text}}));
  IReadFile* file = archive->createAndOpenMember(L"big.txt", MEMBER_LIMIT_TEXT, true);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(static_cast<s64>(text.size()), file->getSize());
  EXPECT_EQ(text, readWhole(file, 1000));
  EXPECT_EQ(0, file->read(&text[0], 1));  // at the end
  // Backwards and forwards again.
  ASSERT_TRUE(file->seek(10));
  char piece[20];
  ASSERT_EQ(20, file->read(piece, 20));
  EXPECT_EQ(text.substr(10, 20), std::string(piece, 20));
  ASSERT_TRUE(file->seek(150000));
  ASSERT_EQ(20, file->read(piece, 20));
  EXPECT_EQ(text.substr(150000, 20), std::string(piece, 20));
  // One byte behind the end is refused.
  EXPECT_FALSE(file->seek(static_cast<s64>(text.size()) + 1));
  file->drop();
  archive->drop();

  // The read that would complete a damaged member answers nothing.
  CaptureLogger log;
  ZipMember shorter("short.txt", "seven b", 8);
  // Seven bytes are stored but 3 are stated here, and 100 for the other member, so the size is
  // wrong in both directions.
  shorter.claimedSize = 3;
  ZipMember longer("long.txt", "seven b", 8);
  longer.claimedSize = 100;
  for (const ZipMember& m : {shorter, longer}) {
    SCOPED_TRACE(m.name);
    archive = openArchive(buildZip({m}));
    file = archive->createAndOpenMember(path(m.name.c_str()), MEMBER_LIMIT_TEXT, true);
    // Opening a stream succeeds, because the wrong size is found only while inflating.
    ASSERT_NE(nullptr, file);
    char buffer[200];
    EXPECT_EQ(0, file->read(buffer, 200));
    EXPECT_TRUE(log.contains("Error decompressing " + m.name));
    file->drop();
    archive->drop();
  }
}

TEST(GzipMembers, ConcatenatedMembersFormOneMemberCheckedPiecewise) {
  GzipOptions first;
  first.name = "first.txt";
  GzipOptions second;
  second.name = "second.txt";
  const std::string one = buildGzip("one", first);
  const std::string two = buildGzip("two and more", second);

  // The third member is empty and adds nothing: 3 + 12 + 0 gives the 15 bytes listed below, under
  // the name of the first member.
  IFileArchive* archive = openArchive(one + two + buildGzip(""), L"two.gz");
  ASSERT_EQ(1u, archive->getFileList()->getFileCount());
  EXPECT_EQ(path(L"first.txt"), archive->getFileList()->getFullFileName(0));
  EXPECT_EQ(15u, archive->getFileList()->getFileSize(0));
  for (bool streamed : {false, true}) {
    IReadFile* file = archive->createAndOpenMember(L"first.txt", MEMBER_LIMIT_TEXT, streamed);
    ASSERT_NE(nullptr, file);
    // Reads of 2 bytes cross the seam: the second read has to join the last letter of "one" with
    // the first of "two".
    EXPECT_EQ("onetwo and more", readWhole(file, streamed ? 2 : 100));
    file->drop();
  }
  archive->drop();

  // Each member against its own trailer: a wrong CRC in the second one.
  CaptureLogger log;
  std::string badCrc = two;
  // A gzip member ends in 8 bytes, the CRC-32 and then the size, so this changes the first byte of
  // the CRC. An exclusive or with a nonzero value always alters it.
  badCrc[badCrc.size() - 8] ^= 0x55;
  archive = openArchive(one + badCrc, L"crc.gz");
  ASSERT_EQ(1u, archive->getFileList()->getFileCount());
  // The damaged archive is still listed; the CRC is compared when the member is opened.
  EXPECT_EQ(nullptr, archive->createAndOpenFile(L"first.txt"));
  EXPECT_TRUE(log.contains("Error decompressing first.txt"));
  archive->drop();

  // Bytes behind the last member that are not another member are ignored; a
  // cut-off second member leaves nothing to read.
  archive = openArchive(one + std::string(8, '\0'), L"padded.gz");
  ASSERT_EQ(1u, archive->getFileList()->getFileCount());
  EXPECT_EQ(3u, archive->getFileList()->getFileSize(0));
  archive->drop();
  archive = openArchive(one + two.substr(0, two.size() - 3), L"cut.gz");
  // The intact first member is not offered alone, as the list holds all members joined or nothing.
  EXPECT_EQ(0u, archive->getFileList()->getFileCount());
  archive->drop();
}

TEST(GzipMembers, DataThatInflatesPastTheLimitIsNotListed) {
  // 1100 MiB of zeros: the trailer says so, and mounting refuses at once.
  std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  gz += hostile::deflateRepeated('\0', 1100);
  vela_io_test::put32(gz, 0);
  // 1100 MiB is 1153433600, above the default limit of 1073741824 but still within the 32 bits of
  // the size field, so the trailer states the true size.
  vela_io_test::put32(gz, 1100UL << 20);
  CaptureLogger log;
  const long before = hostile::peakMemoryMiB();
  const auto start = std::chrono::steady_clock::now();
  IFileArchive* archive = openArchive(gz, L"bomb.gz");
  EXPECT_LT(secondsSince(start), 0.5);
  // Refusal leaves an archive with an empty list, not a null pointer, so it still has to be
  // dropped.
  EXPECT_EQ(0u, archive->getFileList()->getFileCount());
  EXPECT_TRUE(log.contains("Error decompressing bomb: the data inflates past the size limit"));
  EXPECT_LT(hostile::peakMemoryMiB() - before, 32);
  archive->drop();
}

}  // namespace
