/*
 * Checks the memory, window and disk files, and the conversion between wide and native paths. The
 * position tests are driven by tables: a row seeks to its start, performs one operation, then
 * compares the result and the position left behind. Files are reference counted, so each created
 * file is given up with drop(), and a window keeps its own reference to the file below it. The
 * disk tests work in a TempDir and compare whole contents through the support helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineIoTestSupport.h"
#include "engine/io/CLimitReadFile.h"
#include "engine/io/CMemoryFile.h"
#include "engine/io/CReadFile.h"
#include "engine/io/CWriteFile.h"

using namespace vela;
using namespace vela::io;
using vela_io_test::TempDir;

namespace {

// In each row expectedPos equals startPos plus expectedRead: a read moves the position by the
// bytes delivered, not by the bytes asked for.
struct MemoryReadCase {
  const char* what;
  s64 startPos;
  s32 count;
  s32 expectedRead;
  s64 expectedPos;
};

// At position 8 a request for 5 bytes finds 10 - 8 = 2 left, returns 2 and stops at 10. A zero or
// negative count returns 0 and leaves the position alone.
TEST(MemoryFile, ReadClampsToTheEnd) {
  const MemoryReadCase cases[] = {
      {"inside", 2, 3, 3, 5},
      {"past the end", 8, 5, 2, 10},
      {"at the end", 10, 5, 0, 10},
      {"zero count", 4, 0, 0, 4},
      {"negative count", 4, -3, 0, 4},
      {"huge count", 0, 0x7fffffff, 10, 10},
  };
  const char data[] = "0123456789";
  for (const MemoryReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    IReadFile* f = createMemoryReadFile(data, 10, L"mem", false);
    ASSERT_TRUE(f->seek(c.startPos));
    // Sixteen bytes are enough only because read clamps to the ten in the file; the huge count
    // would otherwise run over this buffer.
    char buffer[16] = {};
    EXPECT_EQ(c.expectedRead, f->read(buffer, c.count));
    EXPECT_EQ(c.expectedPos, f->getPos());
    EXPECT_EQ(0, memcmp(buffer, data + c.startPos, static_cast<size_t>(c.expectedRead)));
    f->drop();
  }
}

// Used for both memory files and windows, which treat an outside target differently. expectedPos
// is absolute even when the seek is relative.
struct SeekCase {
  const char* what;
  s64 startPos;
  s64 position;
  bool relative;
  bool expectedOk;
  s64 expectedPos;
};

// The length itself is a valid position, so 10 succeeds and 11 fails. A refused seek returns false
// and keeps the old position: 5 - 6 = -1 leaves it at 5. In the overflow row, 5 + INT64_MAX does
// not fit in s64, so the range must be checked without forming that sum.
TEST(MemoryFile, SeekStaysInsideTheBlock) {
  const SeekCase cases[] = {
      {"to the length", 0, 10, false, true, 10},
      {"one past the length", 3, 11, false, false, 3},
      {"to the start", 5, 0, false, true, 0},
      {"negative target", 5, -1, false, false, 5},
      {"relative forward", 5, 3, true, true, 8},
      {"relative below the start", 5, -6, true, false, 5},
      {"relative past the end", 5, 6, true, false, 5},
      {"relative overflow", 5, INT64_MAX, true, false, 5},
  };
  char data[10] = {};
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.what);
    IReadFile* f = createMemoryReadFile(data, 10, L"mem", false);
    ASSERT_TRUE(f->seek(c.startPos));
    EXPECT_EQ(c.expectedOk, f->seek(c.position, c.relative));
    EXPECT_EQ(c.expectedPos, f->getPos());
    f->drop();
  }
}

// Reading 2 bytes moves the shared position to 2, so "XYZ" lands on bytes 2 to 4. One byte then
// remains, so "123" stores only its first character, and the next write returns 0.
TEST(MemoryFile, WritesShareThePositionAndNeverGrow) {
  char block[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  CMemoryFile* f = new CMemoryFile(block, 6, L"block", false);
  char got[2] = {};
  EXPECT_EQ(2, f->read(got, 2));
  EXPECT_EQ(3, f->write("XYZ", 3));
  EXPECT_EQ(5, f->getPos());
  EXPECT_EQ(1, f->write("123", 3));  // cut at the end of the block
  EXPECT_EQ(0, f->write("4", 1));
  EXPECT_EQ(6, f->getSize());
  EXPECT_EQ(std::string("abXYZ1"), std::string(block, 6));
  EXPECT_EQ(path(L"block"), f->getFileName());
  f->drop();
}

TEST(MemoryFile, OwnsMemoryOnlyWhenAsked) {
  // Released with delete[] by the file (the sanitizer build checks this).
  char* owned = new char[4]{'w', 'x', 'y', 'z'};
  // Passing true hands the array over, so it must come from new[] and must not be deleted here.
  IReadFile* f = createMemoryReadFile(owned, 4, L"owned", true);
  char c = 0;
  EXPECT_EQ(1, f->read(&c, 1));
  EXPECT_EQ('w', c);
  f->drop();

  // An array on the stack has to be passed with false. It stays readable after the drop, and the
  // written bytes are in it directly.
  char kept[2] = {'k', 'l'};
  IWriteFile* w = createMemoryWriteFile(kept, 2, L"kept", false);
  EXPECT_EQ(2, w->write("mn", 2));
  w->drop();
  EXPECT_EQ('m', kept[0]);
}

// The stated length of 100 is ignored when the pointer is null. The size becomes 0, so even
// position 1 is out of range.
TEST(MemoryFile, NullMemoryIsAnEmptyFile) {
  IReadFile* f = createMemoryReadFile(nullptr, 100, L"none", false);
  char buffer[4];
  EXPECT_EQ(0, f->getSize());
  EXPECT_EQ(0, f->read(buffer, 4));
  EXPECT_FALSE(f->seek(1));
  f->drop();
}

// Unlike a memory file, a window moves an outside target to its nearest end and still reports
// success: 150 becomes 100, and 20 - 500 becomes 0.
TEST(LimitReadFile, SeekClampsIntoTheWindow) {
  std::string data(2000, '\0');
  // The pattern repeats every 251 bytes, so a small offset mistake shows up. Byte 1080 holds 76,
  // while byte 80 holds 80, which tells a window read from one that forgot the start offset.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  IReadFile* base = createMemoryReadFile(data.data(), 2000, L"base", false);
  IReadFile* window = createLimitReadFile(L"win", base, 1000, 100);
  EXPECT_EQ(100, window->getSize());

  const SeekCase cases[] = {
      {"past the end", 0, 150, false, true, 100},
      {"relative below the start", 20, -500, true, true, 0},
      {"inside", 0, 42, false, true, 42},
      {"relative inside", 10, 5, true, true, 15},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(window->seek(c.startPos));
    EXPECT_EQ(c.expectedOk, window->seek(c.position, c.relative));
    EXPECT_EQ(c.expectedPos, window->getPos());
  }

  // Reading 50 bytes at 80 gives the last 20 of the window.
  ASSERT_TRUE(window->seek(80));
  char buffer[50];
  EXPECT_EQ(20, window->read(buffer, 50));
  EXPECT_EQ(0, memcmp(buffer, data.data() + 1080, 20));
  EXPECT_EQ(100, window->getPos());
  EXPECT_EQ(0, window->read(buffer, 50));
  EXPECT_EQ(0, window->read(buffer, -5));

  window->drop();
  base->drop();
}

// Both windows move the position of the one base file, so each has to put it back to its own place
// before reading. After the second window's read the base stands at 6; without that step the third
// read would return "BB" instead of "AA".
TEST(LimitReadFile, WindowsShareTheirFileAndKeepItAlive) {
  const char data[] = "AAAABBBB";
  IReadFile* base = createMemoryReadFile(data, 8, L"base", false);
  IReadFile* first = createLimitReadFile(L"a", base, 0, 4);
  IReadFile* second = createLimitReadFile(L"b", base, 4, 4);
  base->drop();  // the windows hold it

  char x[2], y[2];
  EXPECT_EQ(2, first->read(x, 2));
  EXPECT_EQ(2, second->read(y, 2));
  EXPECT_EQ(2, first->read(x, 2));
  EXPECT_EQ(std::string("AA"), std::string(x, 2));
  EXPECT_EQ(std::string("BB"), std::string(y, 2));
  EXPECT_EQ(4, first->getPos());
  first->drop();
  second->drop();
}

// With no file below, the window still reports the size it was given, but reads return 0.
TEST(LimitReadFile, NullFileOrBadOffsetReadsNothing) {
  char buffer[4];
  IReadFile* none = createLimitReadFile(L"none", nullptr, 0, 10);
  EXPECT_EQ(0, none->read(buffer, 4));
  EXPECT_EQ(10, none->getSize());
  none->drop();

  const char data[] = "abcdef";
  IReadFile* base = createMemoryReadFile(data, 6, L"base", false);
  // Position 2 makes a wrong read visible: if the failed seek to -4 were ignored, the read would
  // return bytes from here on.
  ASSERT_TRUE(base->seek(2));
  IReadFile* before = createLimitReadFile(L"before", base, -4, 8);
  // The window starts before the file: nothing is read from elsewhere.
  EXPECT_EQ(0, before->read(buffer, 4));
  before->drop();
  base->drop();
}

TEST(DiskFiles, OpenReadSeekAndName) {
  TempDir dir;
  vela_io_test::writeBytes(dir.file("data.bin"), "hello disk");

  EXPECT_EQ(nullptr, createReadFile(L""));
  EXPECT_EQ(nullptr, createReadFile(dir.wide("missing.bin")));
  EXPECT_EQ(nullptr, createReadFile(dir.wide("")));  // a directory is not a file

  IReadFile* f = createReadFile(dir.wide("data.bin"));
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(10, f->getSize());
  EXPECT_EQ(0, f->getPos());
  EXPECT_EQ(dir.wide("data.bin"), f->getFileName());
  char buffer[16] = {};
  EXPECT_EQ(5, f->read(buffer, 5));
  EXPECT_EQ(std::string("hello"), std::string(buffer));
  // Skips the space: 5 + 1 = 6, which leaves the four bytes of "disk" for the oversized read.
  EXPECT_TRUE(f->seek(1, true));
  EXPECT_EQ(6, f->getPos());
  EXPECT_EQ(4, f->read(buffer, 16));
  EXPECT_EQ(0, f->read(buffer, 16));
  EXPECT_EQ(0, f->read(buffer, -1));
  EXPECT_FALSE(f->seek(-1));
  f->drop();
}

TEST(DiskFiles, WriteAndAppend) {
  TempDir dir;
  IWriteFile* w = createWriteFile(dir.wide("out.txt"), false);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(5, w->write("first", 5));
  EXPECT_EQ(5, w->getPos());
  EXPECT_EQ(0, w->write("x", 0));
  w->drop();
  EXPECT_EQ("first", vela_io_test::readBytes(dir.file("out.txt")));

  CWriteFile* a = new CWriteFile(dir.wide("out.txt"), true);
  ASSERT_TRUE(a->isOpen());
  EXPECT_EQ(5, a->getOpenSize());
  // In append mode the position counts from 0 although the file already holds 5 bytes;
  // getOpenSize() gives that earlier length.
  EXPECT_EQ(0, a->getPos());
  EXPECT_EQ(6, a->write("second", 6));
  a->drop();
  EXPECT_EQ("firstsecond", vela_io_test::readBytes(dir.file("out.txt")));

  // Truncated again without append.
  w = createWriteFile(dir.wide("out.txt"), false);
  ASSERT_NE(nullptr, w);
  w->drop();
  EXPECT_EQ("", vela_io_test::readBytes(dir.file("out.txt")));

  // Failure to open is reported as a null pointer, and missing parent directories are not created.
  EXPECT_EQ(nullptr, createWriteFile(L"", false));
  EXPECT_EQ(nullptr, createWriteFile(dir.wide("no/such/dir/file.txt"), false));
}

// The file is made under a wide name and looked up by its UTF-8 bytes: U+00E9 becomes C3 A9 and
// U+6587 becomes E6 96 87.
TEST(DiskFiles, NamesAreUtf8OnDisk) {
  TempDir dir;
  const path name = dir.wide("") + path(L"\u00e9t\u00e9 \u6587.txt");
  IWriteFile* w = createWriteFile(name, false);
  ASSERT_NE(nullptr, w);
  w->write("x", 1);
  w->drop();
  EXPECT_EQ("x", vela_io_test::readBytes(dir.file("\xC3\xA9t\xC3\xA9 \xE6\x96\x87.txt")));
  IReadFile* r = createReadFile(name);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(1, r->getSize());
  r->drop();
}

// Bytes that are not valid UTF-8 become one wide unit each, so that converting back restores them.
// The encoded surrogate therefore gives 3 units, while the valid four-byte sequence gives 1, which
// needs a 32-bit wchar_t.
TEST(NativePath, RoundTripsEveryByteSequence) {
  const struct {
    const char* what;
    std::string bytes;
    size_t units;
  } cases[] = {
      {"ascii", "plain/name.txt", 14},
      {"two-byte", "\xC3\xA9", 1},
      {"four-byte", "\xF0\x9F\x98\x80", 1},
      {"lone continuation", "a\x80z", 3},
      {"latin-1 byte", "caf\xE9", 4},
      {"overlong slash", "\xC0\xAF", 2},
      {"cut sequence", "x\xE6\x96", 3},
      {"encoded surrogate", "\xED\xA0\x80", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const path wide = fromNativePath(c.bytes.c_str());
    EXPECT_EQ(c.units, wide.size());
    EXPECT_EQ(c.bytes, toNativePath(wide));
    // Into a buffer: the same bytes when they fit with their zero, else only their count.
    char room[32];
    ASSERT_EQ(c.bytes.size(), toNativePath(wide, room, sizeof room));
    EXPECT_EQ(c.bytes, std::string(room));
    char tight[32];
    std::memset(tight, '#', sizeof tight);
    // The room offered is one byte short because of the closing zero: 14 for "plain/name.txt",
    // which needs 15. The full count is still returned, and the '#' bytes past the offered room
    // must survive.
    EXPECT_EQ(c.bytes.size(), toNativePath(wide, tight, c.bytes.size()));
    EXPECT_EQ(std::string(sizeof tight - c.bytes.size(), '#'), std::string(tight + c.bytes.size(), sizeof tight - c.bytes.size()));
  }
  char none[1];
  EXPECT_EQ(0u, toNativePath(path(), none, sizeof none));
  EXPECT_EQ('\0', none[0]);
  // The payload bits 0x1F, 0x18 and 0 combine as 0x1F000 + 0x600 = 0x1F600.
  EXPECT_EQ(0x1F600u, static_cast<u32>(fromNativePath("\xF0\x9F\x98\x80")[0]));
}

}  // namespace
