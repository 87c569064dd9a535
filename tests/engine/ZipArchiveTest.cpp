/*
 * Builds ZIP and gzip files as byte strings, opens them through the archive loader and checks the
 * member list, the contents and the way damage is handled. The usual path is builder, memory file,
 * loader, archive, then a member opened by name and read whole. Damage in the container still
 * gives an archive object, with fewer members or none, whereas an unreadable member stays listed
 * and fails when it is opened, with an error in the log. Archives and files are reference counted,
 * and each test drops what it opened.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineIoTestSupport.h"
#include "engine/io/CMemoryFile.h"
#include "engine/io/CZipReader.h"

using namespace vela;
using namespace vela::io;
using vela_io_test::buildGzip;
using vela_io_test::buildZip;
using vela_io_test::CaptureLogger;
using vela_io_test::GzipOptions;
using vela_io_test::ZipMember;
using vela_io_test::ZipOptions;

namespace {

std::string narrowName(const wchar_t* name) { return vela_io_test::narrow(name); }

// Lets a test work out where the compressed data of a member ends, so that an archive can be cut
// at a chosen spot.
size_t rawDeflateSize(const std::string& data) { return vela_io_test::rawDeflate(data).size(); }

// Points the end record's central directory offset elsewhere.
std::string patchEndRecordOffset(std::string zip, unsigned long offset) {
  std::string field;
  vela_io_test::put32(field, offset);
  // The end record is 22 bytes long with the offset field at byte 16, counted here from the end of
  // the file. This holds only for an archive without a comment, as a comment would follow the
  // record.
  zip.replace(zip.size() - 22 + 16, 4, field);
  return zip;
}

// A read file that owns a copy of the bytes.
IReadFile* memoryFile(const std::string& bytes, const path& name = L"archive.zip") {
  // Allocated with new[] because the file takes the block over through the final true. The spare
  // byte keeps the allocation non-empty for empty input.
  char* copy = new char[bytes.size() + 1];
  memcpy(copy, bytes.data(), bytes.size());
  return createMemoryReadFile(copy, static_cast<s32>(bytes.size()), name, true);
}

IFileArchive* openArchive(const std::string& bytes, const path& name = L"archive.zip", bool ignoreCase = true,
                          bool ignorePaths = false) {
  // The loader has no file system, so it can open archives only from a file object. It's gone once
  // this function returns; the archive must not depend on it.
  CArchiveLoaderZIP loader(nullptr);
  IReadFile* file = memoryFile(bytes, name);
  IFileArchive* archive = loader.createArchive(file, ignoreCase, ignorePaths);
  // Gives up this function's reference; the archive holds its own for as long as it reads members.
  file->drop();
  return archive;
}

std::string readAll(IReadFile* file) {
  std::string out(static_cast<size_t>(file->getSize()), '\0');
  // Shrinks the result to the number of bytes delivered, so a short read shows up as a shorter
  // string and not as trailing zeros. Empty files skip the read.
  if (!out.empty()) out.resize(static_cast<size_t>(file->read(&out[0], static_cast<s32>(out.size()))));
  return out;
}

// Content of the member opened by name, or "<null>".
std::string member(IFileArchive* archive, const path& name) {
  IReadFile* file = archive->createAndOpenFile(name);
  // The marker keeps a refused or missing member apart from an empty one, which gives "".
  if (!file) return "<null>";
  std::string out = readAll(file);
  file->drop();
  return out;
}

std::string bigText(size_t n) {
  std::string s;
  s.reserve(n);
  // Produces repeatable text with some variety: the numbers run 0, 919, 838 and so on. The resize
  // below then cuts it to exactly n characters, possibly in mid-line.
  for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 7919 % 1000) + "\n";
  s.resize(n);
  return s;
}

// Types, names and contents are judged independently: a name is accepted without looking at the
// file, and contents without looking at the name.
TEST(ZipLoader, RecognisesTypesNamesAndContent) {
  CArchiveLoaderZIP loader(nullptr);
  EXPECT_TRUE(loader.canLoadType(ArchiveType::Zip));
  EXPECT_TRUE(loader.canLoadType(ArchiveType::GZip));
  EXPECT_FALSE(loader.canLoadType(ArchiveType::Folder));
  EXPECT_FALSE(loader.canLoadType(ArchiveType::Pak));
  EXPECT_FALSE(loader.canLoadType(ArchiveType::Unknown));

  // Matching goes by the last extension and ignores case. A name ending in a dot is accepted,
  // while "zip" without a dot and an extension in a directory part are not.
  const struct {
    const wchar_t* name;
    bool accepted;
  } names[] = {
      {L"model.ZIP", true},   {L"data.pk3", true},      {L"a.gz", true},      {L"b.TGZ", true},
      {L"ends.in.dot.", true}, {L"zip", false},          {L"a.zip.txt", false}, {L"city.3dmap", false},
      {L"dir.zip/file", false}, {L"archive.zipx", false},
  };
  for (const auto& n : names) EXPECT_EQ(n.accepted, loader.canLoadName(n.name)) << narrowName(n.name);

  // A ZIP file has to start with a local header. One that starts with a central directory record
  // is refused, as is a signature cut to three bytes.
  const struct {
    const char* what;
    std::string bytes;
    bool accepted;
  } contents[] = {
      {"local header", std::string("PK\x03\x04rest", 8), true},
      {"gzip magic", std::string("\x1f\x8b\x08\x00", 4), true},
      {"central directory first", std::string("PK\x01\x02", 4), false},
      {"three bytes", std::string("PK\x03", 3), false},
      {"text", "hello world", false},
  };
  for (const auto& c : contents) {
    SCOPED_TRACE(c.what);
    IReadFile* f = memoryFile(c.bytes);
    EXPECT_EQ(c.accepted, loader.canLoadFile(f));
    f->drop();
  }
  EXPECT_FALSE(loader.canLoadFile(nullptr));
  // The cast picks the overload that takes a file over the one that takes a path.
  EXPECT_EQ(nullptr, loader.createArchive(static_cast<IReadFile*>(nullptr), true, true));
  EXPECT_EQ(nullptr, loader.createArchive(path(L"x.zip"), true, true));  // no file system to open it
}

TEST(ZipReader, StoredDeflatedAndDirectoryMembers) {
  const std::string big = bigText(100000);
  // Rows give name, data and method, where 0 is stored and 8 is deflated. A trailing slash marks a
  // directory, and the list shows its name without the slash.
  const std::string bytes = buildZip({
      {"Textures/Wall.PNG", "stored bytes", 0},
      {"models/", "", 0},
      {"models/big.obj", big, 8},
      {"empty.txt", "", 8},
  });
  IFileArchive* archive = openArchive(bytes);
  ASSERT_NE(nullptr, archive);
  EXPECT_EQ(ArchiveType::Zip, archive->getType());
  const IFileList* list = archive->getFileList();
  EXPECT_EQ(path(L"archive.zip"), list->getPath());
  ASSERT_EQ(4u, list->getFileCount());

  // Sorted: the directory first, names lower-cased (the archive ignores case).
  EXPECT_TRUE(list->isDirectory(0));
  EXPECT_EQ(path(L"models"), list->getFullFileName(0));
  EXPECT_EQ(path(L"empty.txt"), list->getFullFileName(1));
  EXPECT_EQ(path(L"models/big.obj"), list->getFullFileName(2));
  EXPECT_EQ(path(L"big.obj"), list->getFileName(2));
  // The list gives the unpacked size, not the size inside the archive.
  EXPECT_EQ(100000u, list->getFileSize(2));
  EXPECT_EQ(path(L"textures/wall.png"), list->getFullFileName(3));

  EXPECT_EQ("stored bytes", member(archive, L"TEXTURES/WALL.png"));
  EXPECT_EQ(big, member(archive, L"models/big.obj"));
  // An empty deflated member opens as a file of length zero; it isn't treated as a failure.
  EXPECT_EQ("", member(archive, L"empty.txt"));
  EXPECT_EQ("<null>", member(archive, L"missing.txt"));
  EXPECT_EQ(nullptr, archive->createAndOpenFile(99u));

  IReadFile* file = archive->createAndOpenFile(L"models/big.obj");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(path(L"models/big.obj"), file->getFileName());
  file->drop();

  // A stored member is a window that keeps the archive file alive.
  IReadFile* stored = archive->createAndOpenFile(L"textures/wall.png");
  ASSERT_NE(nullptr, stored);
  // Dropped on purpose before the read, to prove that the open member doesn't need the archive
  // object.
  archive->drop();
  EXPECT_EQ("stored bytes", readAll(stored));
  stored->drop();
}

// The two flags act independently, one on letter case and one on directories. With both set,
// "Dir/Sub/File.TXT" is listed as "file.txt", and the listed name must also open the member.
TEST(ZipReader, KeepsCaseAndPathsAsAsked) {
  const std::string bytes = buildZip({{"Dir/Sub/File.TXT", "x", 0}});
  const struct {
    bool ignoreCase, ignorePaths;
    const wchar_t* fullName;
  } cases[] = {
      {true, false, L"dir/sub/file.txt"},
      {false, false, L"Dir/Sub/File.TXT"},
      {true, true, L"file.txt"},
      {false, true, L"File.TXT"},
  };
  for (const auto& c : cases) {
    IFileArchive* archive = openArchive(bytes, L"a.zip", c.ignoreCase, c.ignorePaths);
    EXPECT_EQ(path(c.fullName), archive->getFileList()->getFullFileName(0));
    EXPECT_EQ("x", member(archive, c.fullName));
    archive->drop();
  }
}

// A name may carry the path of an outer archive in front: "maps/city.zip/textures/a.png" finds
// "textures/a.png". For "q.zip/inner.3dmap/b.txt" the rest is taken whole as "inner.3dmap/b.txt"
// and gives "inner B", not the "B" that a cut at the second marker would find.
TEST(ZipReader, NestedArchiveNames) {
  IFileArchive* archive = openArchive(buildZip({
      {"textures/a.png", "A", 8},
      {"inner.3dmap/b.txt", "inner B", 0},
      {"b.txt", "B", 0},
      {"c.txt", "C", 8},
  }));
  // The marker needs something in front of it and is case sensitive, unlike the member names. Both
  // kinds of slash work, and a plain directory without a marker isn't stripped.
  const struct {
    const wchar_t* name;
    const char* expected;
  } cases[] = {
      {L"textures/a.png", "A"},
      {L"maps/city.zip/textures/a.png", "A"},
      {L"maps/city.zip\\textures\\a.png", "A"},
      {L".zip/textures/a.png", "<null>"},
      {L"maps/city.ZIP/textures/a.png", "<null>"},
      {L"w.3dmap/textures/a.png", "A"},
      {L"w.3dmap\\c.txt", "C"},
      {L"w.lumora3dmap/c.txt", "C"},
      {L"w.lumora3dmap\\c.txt", "C"},
      {L"a.3dmap/q.zip/b.txt", "B"},
      {L"q.zip/inner.3dmap/b.txt", "inner B"},
      {L"missing.zip/none.txt", "<null>"},
      {L"city.zip/", "<null>"},
      {L"no marker/c.txt", "<null>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, member(archive, c.name)) << narrowName(c.name);
  archive->drop();
}

// Flag 0x8 says that sizes and checksum follow the data, so they have to come from the central
// directory. That is found through the end record, which sits further from the end of the file
// when a comment follows it.
TEST(ZipReader, DataDescriptorsAreReadFromTheCentralDirectory) {
  const std::string big = bigText(5000);
  const struct {
    const char* what;
    // The second comment contains the first three bytes of an end record signature, so a search
    // that matches less than all four would stop in the wrong place.
    std::string comment;
  } cases[] = {{"no comment", ""}, {"comment behind the end record", "built by a test, PK\x05 fake"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZipOptions options;
    options.comment = c.comment;
    IFileArchive* archive = openArchive(buildZip({{"first.txt", big, 8, 0x8}, {"second.txt", "two", 0}}, options));
    // The entries with their raw headers aren't part of the general archive interface, hence the
    // cast to the concrete reader.
    const CZipReader* reader = dynamic_cast<const CZipReader*>(archive);
    ASSERT_NE(nullptr, reader);
    ASSERT_EQ(2u, reader->getEntries().size());
    EXPECT_EQ(vela_io_test::crcOf(big), reader->getEntries()[0].Header.CRC32);
    // The size must be filled in on the entry itself and not just in the file list, which is
    // checked separately below.
    EXPECT_EQ(5000u, reader->getEntries()[0].Header.DataDescriptorUncompressedSize);
    EXPECT_EQ(5000u, archive->getFileList()->getFileSize(0));
    EXPECT_EQ(big, member(archive, L"first.txt"));
    EXPECT_EQ("two", member(archive, L"second.txt"));
    archive->drop();
  }
}

// Makes a member whose headers lie about its seven bytes of data. The rows pass -1 for a size they
// aren't about; long long has room for that beside the full range of unsigned 32-bit sizes.
ZipMember withSizes(const std::string& name, unsigned method, long long size, long long compressed) {
  ZipMember m(name, "payload", method);
  m.claimedSize = size;
  m.claimedCompressed = compressed;
  return m;
}

// Each row is a member that can be listed but not read: unsupported methods, encryption, false
// sizes or data that isn't deflate. The size 0xfffffff0 exceeds a signed 32-bit value, whereas
// 0x7ffffff0 just fits but can't be filled from seven bytes, so the two reach different limits.
TEST(ZipReader, UnreadableMembersAreRefusedWithTheirMessage) {
  CaptureLogger log;
  ZipMember garbage("garbage.txt", "payload", 8);
  // Replaces the packed bytes while the member still claims method 8, so the failure arises during
  // inflating.
  garbage.payload = "\xff\xff\xff\xff not deflate";
  const struct {
    ZipMember member;
    const char* message;
  } cases[] = {
      {ZipMember("bz.txt", "payload", 12), "bzip2 decompression not supported. File cannot be read."},
      {ZipMember("lzma.txt", "payload", 14), "lzma decompression not supported. File cannot be read."},
      {ZipMember("aes.txt", "payload", 99, 0x1), "support not enabled. File cannot be read."},
      {ZipMember("crypt.txt", "payload", 8, 0x1), "support not enabled. File cannot be read."},
      {ZipMember("cryptstored.txt", "payload", 0, 0x1), "support not enabled. File cannot be read."},
      {ZipMember("implode.txt", "payload", 6), "file has unsupported compression method. implode.txt"},
      {ZipMember("high.txt", "payload", 0x8008), "file has unsupported compression method. high.txt"},
      {withSizes("more.txt", 8, 100, -1), "Error decompressing more.txt"},
      {withSizes("less.txt", 8, 3, -1), "Error decompressing less.txt"},
      {garbage, "Error decompressing garbage.txt"},
      {withSizes("huge.txt", 8, 0xfffffff0LL, -1), "Error decompressing huge.txt"},
      {withSizes("bomb.txt", 8, 0x7ffffff0LL, -1), "Error decompressing bomb.txt"},
      {withSizes("past.txt", 8, -1, 0x7ffffff0LL), "Error decompressing past.txt"},
      {withSizes("storedpast.txt", 0, 5000, 5000), "Error decompressing storedpast.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member.name);
    IFileArchive* archive = openArchive(buildZip({c.member}));
    ASSERT_EQ(1u, archive->getFileList()->getFileCount());
    // Cleared after the archive is open, so the counts below cover just the attempt to open the
    // member.
    log.Lines.clear();
    log.Levels.clear();
    EXPECT_EQ("<null>", member(archive, path(c.member.name.c_str())));
    ASSERT_EQ(1u, log.Lines.size());
    // Looks for a part of the line, which leaves room for other words around the message.
    EXPECT_NE(std::string::npos, log.Lines[0].find(c.message)) << log.Lines[0];
    EXPECT_EQ(ELL_ERROR, log.Levels[0]);
    archive->drop();
  }
}

// The name has 304 characters and must appear uncut in the message. Method 6 is there merely to
// provoke the error.
TEST(ZipReader, LongMemberNamesAreLoggedWhole) {
  CaptureLogger log;
  const std::string name = std::string(300, 'n') + ".bin";
  IFileArchive* archive = openArchive(buildZip({{name, "x", 6}}));
  EXPECT_EQ("<null>", member(archive, path(name.c_str())));
  ASSERT_EQ(1u, log.Lines.size());
  EXPECT_NE(std::string::npos, log.Lines[0].find(name));
  archive->drop();
}

// Opening never yields null here: the archive lists the members that are complete up to the
// damage. If a descriptor hides the sizes and the central directory can't be reached, nothing is
// listed.
TEST(ZipReader, DamagedArchivesGiveWhatCanBeRead) {
  const std::string good = buildZip({{"a.txt", "alpha", 8}, {"b.txt", "beta", 0}});
  ZipOptions noEnd;
  noEnd.writeEndRecord = false;
  // Cut positions follow the layout of a local header: 30 fixed bytes, the name, then the data. So
  // 30 + 5 + data + 10 ends ten bytes into the second header, and 32 ends after two letters of the
  // first name.
  const struct {
    const char* what;
    std::string bytes;
    u32 members;
  } cases[] = {
      {"text file", "just some text, no archive", 0},
      {"empty file", "", 0},
      {"cut inside the second header", good.substr(0, 30 + 5 + rawDeflateSize("alpha") + 10), 1},
      {"cut inside the first name", good.substr(0, 32), 0},
      {"data descriptor without an end record", buildZip({{"d.txt", "delta", 8, 0x8}}, noEnd), 0},
      {"data descriptor in a file shorter than an end record", buildZip({{"d", "", 0, 0x8}}, noEnd).substr(0, 21), 0},
      {"central directory offset past the end", patchEndRecordOffset(buildZip({{"d.txt", "x", 0, 0x8}}), 0x7fffffff), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IFileArchive* archive = openArchive(c.bytes);
    ASSERT_NE(nullptr, archive);
    EXPECT_EQ(c.members, archive->getFileList()->getFileCount());
    if (c.members) {
      EXPECT_EQ("alpha", member(archive, L"a.txt"));
    }
    archive->drop();
  }
}

// Flag 0x800 marks a name as UTF-8, so C3 A9 becomes one letter. In the other name the lone byte
// EF widens to U+FFEF.
TEST(ZipReader, MemberNamesFlaggedUtf8AreDecoded) {
  IFileArchive* archive =
      openArchive(buildZip({{"caf\xC3\xA9.txt", "utf8", 0, 0x800}, {"na\xEFve.txt", "bytes", 0}}), L"n.zip", false);
  EXPECT_EQ("utf8", member(archive, L"caf\u00e9.txt"));
  // Without the flag every byte widens on its own (sign-extended).
  const path widened = path(L"na") + path(L"\uFFEF") + path(L"ve.txt");
  EXPECT_EQ("bytes", member(archive, widened));
  archive->drop();
}

// Checks against archives from an independent writer, with stored and deflated members side by
// side.
TEST(ZipReader, ArchivesWrittenByMinizip) {
  vela_io_test::TempDir dir;
  const std::string file = dir.file("made.zip");
  zipFile zf = zipOpen(file.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(nullptr, zf);
  const struct {
    const char* name;
    std::string data;
    int method;
  } members[] = {{"scene/a.xml", "<a/>", Z_DEFLATED}, {"scene/raw.bin", std::string(1000, 'r'), 0},
                 {"big.txt", bigText(300000), Z_DEFLATED}};
  for (const auto& m : members) {
    zip_fileinfo info = {};
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(zf, m.name, &info, nullptr, 0, nullptr, 0, nullptr, m.method,
                                          Z_DEFAULT_COMPRESSION));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zf, m.data.data(), static_cast<unsigned>(m.data.size())));
    // Each member must be closed before the next is opened, because the library writes one at a
    // time.
    ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zf));
  }
  // The comment adds 15 bytes behind the end record, so the reader can't expect the record at a
  // fixed distance from the end.
  ASSERT_EQ(ZIP_OK, zipClose(zf, "archive comment"));

  // The archive is loaded into memory first, so it holds no handle on the file in the temporary
  // directory.
  IFileArchive* archive = openArchive(vela_io_test::readBytes(file), dir.wide("made.zip"));
  ASSERT_EQ(3u, archive->getFileList()->getFileCount());
  for (const auto& m : members) EXPECT_EQ(m.data, member(archive, path(m.name))) << m.name;
  archive->drop();
}

// A gzip file is shown as an archive with one member. A name in the header wins; otherwise the
// file name is used without its directories, with ".tgz" turned into ".tar" and ".gz" removed.
TEST(GzipReader, OneMemberNamedFromTheHeaderOrTheFile) {
  const std::string data = bigText(20000);
  GzipOptions named;
  named.name = "inside.obj";
  GzipOptions everything;
  everything.name = "all.txt";
  everything.extra = "XY\x02\x00ab";
  everything.comment = "a comment";
  everything.headerCrc = true;
  const struct {
    const char* what;
    std::string bytes;
    const wchar_t* fileName;
    const wchar_t* member;
  } cases[] = {
      {"name in the header", buildGzip(data, named), L"dir/whatever.gz", L"inside.obj"},
      {"every optional field", buildGzip(data, everything), L"x.gz", L"all.txt"},
      {"tgz becomes tar", buildGzip(data), L"dir/pack.tgz", L"pack.tar"},
      {"gz is removed", buildGzip(data), L"dir/data.gz", L"data"},
      {"only the last extension", buildGzip(data), L"model.obj.gz", L"model.obj"},
      {"other names stay", buildGzip(data), L"dir/blob.bin", L"blob.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IFileArchive* archive = openArchive(c.bytes, c.fileName);
    EXPECT_EQ(ArchiveType::GZip, archive->getType());
    ASSERT_EQ(1u, archive->getFileList()->getFileCount());
    EXPECT_EQ(path(c.member), archive->getFileList()->getFullFileName(0));
    // The length before packing, which gzip keeps in the last four bytes of a member.
    EXPECT_EQ(20000u, archive->getFileList()->getFileSize(0));
    EXPECT_EQ(data, member(archive, c.member));
    archive->drop();
  }
}

// A file too short to hold a complete gzip member still opens, but lists nothing. The first cut
// leaves the ten fixed header bytes, which announce a name that isn't there; the second leaves
// four of the eight letters of that name.
TEST(GzipReader, TruncatedFilesAreEmptyArchives) {
  GzipOptions named;
  named.name = "name.txt";
  const std::string whole = buildGzip("some data to pack", named);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"header only", whole.substr(0, 10)},
      {"cut in the name", whole.substr(0, 14)},
      {"cut in the trailer", whole.substr(0, whole.size() - 9)},
      {"magic only", whole.substr(0, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IFileArchive* archive = openArchive(c.bytes, L"t.gz");
    EXPECT_EQ(0u, archive->getFileList()->getFileCount());
    archive->drop();
  }
}

// The gzip format allows several members in a row, which unpack to one joined stream. The list
// shows one file under the first name.
TEST(GzipReader, ConcatenatedMembersAreReadInTurn) {
  GzipOptions first;
  first.name = "first.txt";
  GzipOptions second;
  second.name = "second.txt";
  IFileArchive* archive = openArchive(buildGzip("one", first) + buildGzip("two and more", second), L"two.gz");
  ASSERT_EQ(1u, archive->getFileList()->getFileCount());
  // 3 + 12 bytes. The last trailer alone states 12, so the size can't be taken from there.
  EXPECT_EQ(15u, archive->getFileList()->getFileSize(0));
  EXPECT_EQ("onetwo and more", member(archive, L"first.txt"));
  archive->drop();
}

TEST(GzipReader, DamagedStreamIsRefused) {
  CaptureLogger log;
  std::string bytes = buildGzip(bigText(4000));
  // This is the third byte of the little-endian size field: 4000 is A0 0F 00 00 and becomes A0 0F
  // 7F 00, or 8327072.
  bytes[bytes.size() - 2] = '\x7f';  // the stated size no longer matches
  IFileArchive* archive = openArchive(bytes, L"bad.gz");
  ASSERT_EQ(1u, archive->getFileList()->getFileCount());
  // The member is named after the file without ".gz", as no name was put in the header.
  EXPECT_EQ("<null>", member(archive, L"bad"));
  EXPECT_TRUE(log.contains("Error decompressing bad"));
  archive->drop();

  // A method other than deflate is listed but cannot be read.
  std::string other = buildGzip("data");
  // The third header byte is the compression method, and 8 means deflate.
  other[2] = '\x05';
  archive = openArchive(other, L"other.gz");
  ASSERT_EQ(1u, archive->getFileList()->getFileCount());
  EXPECT_EQ("<null>", member(archive, L"other"));
  EXPECT_TRUE(log.contains("file has unsupported compression method. other"));
  archive->drop();
}

}  // namespace
