/*
 * Turns a ZIP or gzip file into a list of members and opens them as read files. The loader tells
 * the formats apart by their first bytes; the reader scans the file once, in its constructor, into
 * two tables: the inherited Files with names and sizes, and FileInfo with data offsets and
 * headers. An item's ID in Files is its index in FileInfo, which keeps the two linked after
 * sorting. Opening follows that ID, checks encryption, size and bounds, then chooses by
 * compression method. The scan steps share the archive file's position, so many start where the
 * previous one stopped.
 */
#include "engine/io/CZipReader.h"

#include <zlib.h>

#include <new>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/core/velaEndian.h"
#include "engine/io/CInflateReadFile.h"
#include "engine/io/CLimitReadFile.h"
#include "engine/io/CMemoryFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/MemberLimits.h"
#include "engine/os.h"

namespace vela {
namespace io {

namespace {

const u32 LocalHeaderSignature = 0x04034b50;
const u32 CentralHeaderSignature = 0x02014b50;

// A short read counts as failure, so a record cut off by the end of the file is refused instead of
// being parsed half filled.
bool readExactly(IReadFile* file, void* buffer, s32 count) { return file->read(buffer, count) == count; }

// Widens each byte on its own, as the engine's narrow-to-wide assignment does.
path widenBytes(const u8* bytes, u32 length) {
  path out;
  for (u32 i = 0; i < length && bytes[i]; ++i) out.append(core::convertChar<wchar_t>(static_cast<c8>(bytes[i])));
  return out;
}

// Length of the raw deflate stream that starts at offset; -1 when it does not
// end before the end of the file, -2 when it inflates to more than maxOut.
s64 measureDeflateStream(IReadFile* file, s64 offset, s64 maxOut) {
  if (!file->seek(offset)) return -1;
  z_stream stream = {};
  // Negative window bits make zlib expect raw deflate data without a zlib header or checksum, the
  // form used inside gzip. The inflated bytes are discarded; the stream is run just for its
  // totals.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return -1;
  std::vector<u8> in(1 << 16);
  std::vector<u8> out(1 << 16);
  int result = Z_OK;
  while (result == Z_OK) {
    if (stream.avail_in == 0) {
      const s32 got = file->read(in.data(), static_cast<s32>(in.size()));
      // Running out of file here leaves result at Z_OK, which becomes -1 below because the
      // stream's end was not reached.
      if (got <= 0) break;
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    result = inflate(&stream, Z_NO_FLUSH);
    // Happens when the input ran out just as the output buffer became full, so the next call could
    // make no progress. With input still left, the error stands and ends the loop.
    if (result == Z_BUF_ERROR && stream.avail_in == 0) result = Z_OK;  // needs more input
    // Tested after every block of at most 65536 output bytes, so a stream that expands enormously
    // is given up soon after it passes maxOut.
    if (static_cast<s64>(stream.total_out) > maxOut) {
      inflateEnd(&stream);
      return -2;
    }
  }
  // total_in counts the bytes the stream used, not those read from the file, so offset plus this
  // length is exactly where the trailer begins.
  const s64 length = result == Z_STREAM_END ? static_cast<s64>(stream.total_in) : -1;
  inflateEnd(&stream);
  return length;
}

void logMemberError(const char* prefix, const path& name, const char* suffix = "") {
  // Built to its full length: no fixed-size message buffer.
  path text(prefix);
  text.append(name);
  text.append(path(suffix));
  os::Printer::log(text.c_str(), ELL_ERROR);
}

}  // namespace

// --- loader ---------------------------------------------------------------

CArchiveLoaderZIP::CArchiveLoaderZIP(IFileSystem* fs) : FileSystem(fs) { VELA_SET_DEBUG_NAME("CArchiveLoaderZIP"); }

bool CArchiveLoaderZIP::canLoadType(ArchiveType type) const {
  return type == ArchiveType::Zip || type == ArchiveType::GZip;
}

bool CArchiveLoaderZIP::canLoadFile(IReadFile* file) const {
  if (!file) return false;
  u8 sig[4];
  // Reads from the current position and does not move back; createArchive rewinds for itself. Four
  // bytes are needed even for gzip, whose mark is only two.
  if (!readExactly(file, sig, 4)) return false;
  return core::readLE32(sig) == LocalHeaderSignature || (sig[0] == 0x1f && sig[1] == 0x8b);
}

bool CArchiveLoaderZIP::canLoadName(const path& filename) const {
  return core::isFileExtension(filename, path("zip"), path("pk3"), path("")) != 0 ||
         core::isFileExtension(filename, path("gz"), path("tgz"), path("")) != 0;
}

IFileArchive* CArchiveLoaderZIP::createArchive(IReadFile* file, bool ignoreCase, bool ignorePaths) const {
  if (!file) return nullptr;
  file->seek(0);
  u8 magic[2] = {0, 0};
  // A file too short for the mark is treated as ZIP, where the scan finds no complete header and
  // the archive stays empty.
  const bool gotMagic = readExactly(file, magic, 2);
  file->seek(0);
  const bool isGZip = gotMagic && magic[0] == 0x1f && magic[1] == 0x8b;
  return new CZipReader(file, ignoreCase, ignorePaths, isGZip);
}

IFileArchive* CArchiveLoaderZIP::createArchive(const path& filename, bool ignoreCase, bool ignorePaths) const {
  if (!FileSystem) return nullptr;
  IReadFile* file = FileSystem->createAndOpenFile(filename);
  if (!file) return nullptr;
  IFileArchive* archive = createArchive(file, ignoreCase, ignorePaths);
  // The reader took its own reference in its constructor, so this one is given up and the file
  // lives as long as the archive.
  file->drop();
  return archive;
}

// --- reader ---------------------------------------------------------------

CZipReader::CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, bool isGZip)
    : CFileList(file ? file->getFileName() : path(""), ignoreCase, ignorePaths), File(file), IsGZip(isGZip) {
  VELA_SET_DEBUG_NAME("CZipReader");
  if (File) {
    File->grab();
    if (IsGZip) {
      scanGZipHeader();
    } else {
      // Each successful call leaves the file at the next local header. The loop ends at the first
      // thing that is not one, normally the central directory.
      while (scanZipHeader()) {
      }
    }
  }
  // Must come after the scan: scanCentralDirectoryHeader corrects the last item of Files and
  // relies on it being the one just added.
  sort();
}

CZipReader::~CZipReader() {
  if (File) File->drop();
}

const IFileList* CZipReader::getFileList() const { return this; }

ArchiveType CZipReader::getType() const { return IsGZip ? ArchiveType::GZip : ArchiveType::Zip; }

// Leaves the file at the first byte of compressed data. The optional fields have no index and
// follow in a fixed order, so each one present must be read past to reach the next, even when name
// is null and the stored name is not wanted.
bool CZipReader::readGZipHeader(path* name, u8& method) {
  u8 header[10];
  if (!readExactly(File, header, 10) || header[0] != 0x1f || header[1] != 0x8b) return false;
  method = header[2];
  const u8 flags = header[3];

  if (flags & 0x04) {  // FEXTRA
    u8 len[2];
    if (!readExactly(File, len, 2) || !File->seek(core::readLE16(len), true)) return false;
  }

  if (flags & 0x08) {  // FNAME, ends at a zero byte or the end of the file
    std::string bytes;
    u8 c;
    while (File->read(&c, 1) == 1 && c != 0) bytes += static_cast<char>(c);
    if (name) *name = widenBytes(reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size()));
  } else if (name) {
    *name = File->getFileName();
    core::removePathFromName(*name);
    // Without a stored name the archive's own is used: maps.tgz lists its member as maps.tar.
    if (core::isFileExtension(*name, path("tgz"), path(""), path("")) != 0 && name->size() >= 2) {
      (*name)[name->size() - 2] = L'a';
      (*name)[name->size() - 1] = L'r';
    } else if (core::isFileExtension(*name, path("gz"), path(""), path("")) != 0) {
      // Drops the three characters of ".gz": map.gz has 6, so 3 are kept and the member is called
      // map. A file named just .gz gives an empty name.
      const s32 keep = static_cast<s32>(name->size()) - 3;
      *name = keep > 0 ? name->subString(0, keep) : path();
    }
  }

  if (flags & 0x10) {  // FCOMMENT
    u8 c;
    while (File->read(&c, 1) == 1 && c != 0) {
    }
  }
  return !(flags & 0x02) || File->seek(2, true);  // FHCRC
}

bool CZipReader::scanGZipHeader() {
  path name;
  u8 method = 0;
  if (!readGZipHeader(&name, method)) return false;

  SZipFileEntry entry;
  const s64 pos = File->getPos();
  if (pos < 0 || pos > 0x7fffffff) return false;
  entry.Offset = static_cast<u32>(pos);
  entry.Header.CompressionMethod = method;
  entry.Header.FilenameLength = static_cast<u16>(name.size());

  // Example: with data at 20 in a file of 128 bytes, 128 - 20 - 8 leaves 100 bytes of data before
  // the trailer.
  if (method != 8) {
    // Other methods cannot be read; their data is taken to run up to the trailer.
    const s64 compressed = File->getSize() - pos - 8;
    if (compressed < 0 || compressed > 0x7fffffff || !File->seek(pos + compressed)) return false;
    u8 trailer[8];
    if (!readExactly(File, trailer, 8)) return false;
    entry.Header.DataDescriptorCompressedSize = static_cast<u32>(compressed);
    entry.Header.CRC32 = core::readLE32(trailer);
    entry.Header.DataDescriptorUncompressedSize = core::readLE32(trailer + 4);
  } else {
    // Every deflate stream must end inside the file, followed by its trailer:
    // a cut-off file has no member. Members written one after the other
    // ("cat a.gz b.gz") form one member holding all their data.
    // The last trailer's size alone may tell that the data is too large (a
    // value deflate could not reach is taken for bytes behind the data).
    u8 lastSize[4];
    // Any failure to read the size gives 0, which merely skips this early test; the streams are
    // still measured below.
    const s64 lastInflated = File->getSize() >= pos + 8 && File->seek(File->getSize() - 4) &&
                                     readExactly(File, lastSize, 4)
                                 ? static_cast<s64>(core::readLE32(lastSize))
                                 : 0;
    // 1032 to 1 is about the most deflate can compress. With 1000 bytes left the bound is 1033024,
    // so a larger number found there does not refuse the file by itself.
    if (lastInflated > MEMBER_LIMIT_DEFAULT && lastInflated <= (File->getSize() - pos) * 1032 + 1024) {
      logMemberError("Error decompressing ", name, ": the data inflates past the size limit");
      return false;
    }
    std::vector<SInflateSegment> segments;
    s64 dataStart = pos;
    s64 total = 0;
    for (;;) {
      // Each stream may use only what the earlier ones left of the limit, so many small members
      // cannot add up to more than one large one.
      const s64 compressed = measureDeflateStream(File, dataStart, MEMBER_LIMIT_DEFAULT - total);
      if (compressed == -2) {
        logMemberError("Error decompressing ", name, ": the data inflates past the size limit");
        return false;
      }
      // Moves to the trailer: measuring read the file in large blocks and left the position
      // somewhere beyond it.
      if (compressed < 0 || compressed > 0x7fffffff || !File->seek(dataStart + compressed)) return false;
      u8 trailer[8];
      if (!readExactly(File, trailer, 8)) return false;
      SInflateSegment segment;
      segment.Offset = dataStart;
      segment.CompressedSize = compressed;
      // The trailer holds the CRC in its first four bytes and the inflated size in the last four.
      segment.InflatedSize = core::readLE32(trailer + 4);
      segment.CheckCrc = true;
      segment.Crc = core::readLE32(trailer);
      segments.push_back(segment);
      total += segment.InflatedSize;
      if (total > MEMBER_LIMIT_DEFAULT) {
        logMemberError("Error decompressing ", name, ": the data inflates past the size limit");
        return false;
      }
      u8 magic[2];
      // Looks two bytes ahead for another member. The end of the file or other bytes finish the
      // list normally, but a following gzip mark with a bad header, or a method other than 8,
      // refuses the whole file.
      if (!readExactly(File, magic, 2) || magic[0] != 0x1f || magic[1] != 0x8b) break;
      u8 nextMethod = 0;
      if (!File->seek(-2, true) || !readGZipHeader(nullptr, nextMethod) || nextMethod != 8) return false;
      dataStart = File->getPos();
    }
    // The header describes the first stream's compressed size and CRC but the inflated size of all
    // of them. Opening a deflated member uses GZipSegments for the actual data ranges.
    entry.Header.DataDescriptorCompressedSize = static_cast<u32>(segments[0].CompressedSize);
    entry.Header.CRC32 = segments[0].Crc;
    entry.Header.DataDescriptorUncompressedSize = static_cast<u32>(total);
    GZipSegments = segments;
  }

  // Nothing is added before this point, so any failure above leaves the archive without members.
  // The ID 0 is the index of the entry pushed next.
  addItem(name, entry.Header.DataDescriptorUncompressedSize, false, 0);
  FileInfo.push_back(entry);
  return true;
}

// Reads one local header at the current position and records its member. With ignoreGPBits set,
// sizes are taken as they stand even if bit 0x8 says they follow the data; the central directory
// walk passes true because it replaces them afterwards.
bool CZipReader::scanZipHeader(bool ignoreGPBits) {
  u8 raw[30];
  if (!readExactly(File, raw, 30)) return false;
  SZipFileEntry entry;
  SZIPFileHeader& h = entry.Header;
  // Fields are picked from the raw bytes by offset, since the stored layout is little-endian and
  // has no padding, unlike the struct.
  h.Sig = core::readLE32(raw);
  if (h.Sig != LocalHeaderSignature) return false;
  h.VersionToExtract = core::readLE16(raw + 4);
  h.GeneralBitFlag = core::readLE16(raw + 6);
  h.CompressionMethod = core::readLE16(raw + 8);
  h.LastModFileTime = core::readLE16(raw + 10);
  h.LastModFileDate = core::readLE16(raw + 12);
  h.CRC32 = core::readLE32(raw + 14);
  h.DataDescriptorCompressedSize = core::readLE32(raw + 18);
  h.DataDescriptorUncompressedSize = core::readLE32(raw + 22);
  h.FilenameLength = core::readLE16(raw + 26);
  h.ExtraFieldLength = core::readLE16(raw + 28);

  std::vector<u8> nameBytes(static_cast<size_t>(h.FilenameLength) + 1, 0);
  if (!readExactly(File, nameBytes.data(), h.FilenameLength)) return false;  // cut off by the end of the file
  path name;
  if (h.GeneralBitFlag & 0x800)
    name = decodeUtf8(reinterpret_cast<const char*>(nameBytes.data()), h.FilenameLength);
  else
    name = widenBytes(nameBytes.data(), h.FilenameLength);

  if (h.ExtraFieldLength && !File->seek(h.ExtraFieldLength, true)) return false;

  // Bit 0x8 means the sizes here may be zero, and without them the start of the next header is
  // unknown.
  if (ignoreGPBits || !(h.GeneralBitFlag & 0x8)) {
    const s64 pos = File->getPos();
    if (pos < 0 || pos > 0xffffffffLL) return false;
    entry.Offset = static_cast<u32>(pos);
    const bool isDir = name.size() > 0 && name[name.size() - 1] == L'/';
    // FileInfo.size() is the index the entry is about to get, so the item must be added before the
    // push. A trailing slash in the name marks a directory.
    addItem(name, h.DataDescriptorUncompressedSize, isDir, FileInfo.size());
    FileInfo.push_back(entry);
    // A size that runs past the end of the file ends the scan.
    return File->seek(h.DataDescriptorCompressedSize, true);
  }

  // The sizes follow the data: read the whole table from the central directory.
  FileInfo.clear();
  // Members found so far are dropped from both tables together, because the central directory
  // lists them again; keeping them would give duplicates and wrong IDs. Returning false then stops
  // the constructor's loop.
  clearEntries();
  scanCentralDirectory();
  return false;
}

bool CZipReader::scanCentralDirectory() {
  const s64 size = File->getSize();
  // The end record takes at least 22 bytes, so the search starts where it lies when no archive
  // comment follows.
  if (size < 22 || !File->seek(size - 22)) return false;

  // Backwards in windows of four bytes; the steps cover every place where the
  // signature may begin, also across two windows.
  bool found = false;
  s64 pos = File->getPos();
  while (pos > 0) {
    u8 w[4] = {0, 0, 0, 0};
    if (!File->seek(pos)) break;
    const s32 got = File->read(w, 4);
    s64 step = 8;
    // The first byte tells how far back the signature could begin. On 0x06, its fourth byte, step
    // 7 moves pos back by 3; on K by 1, on 0x05 by 2, and otherwise by 4.
    if (got == 4) {
      if (w[0] == 0x05)
        step = 6;
      else if (w[0] == 0x06)
        step = 7;
      else if (w[0] == 'K')
        step = 5;
      else if (w[0] == 'P' && w[1] == 'K' && w[2] == 0x05 && w[3] == 0x06) {
        found = true;
        break;
      }
    }
    pos = pos + 4 - step;
  }
  // Without an end record there is nothing to read.
  if (!found) return false;

  u8 end[22];
  if (!File->seek(pos) || !readExactly(File, end, 22)) return false;
  // The stored entry count goes only to the allocation. The walk is not bound by it and ends at
  // the first record without the central signature.
  FileInfo.reallocate(core::readLE16(end + 10));
  const u32 directoryOffset = core::readLE32(end + 16);
  if (static_cast<s64>(directoryOffset) >= size || !File->seek(directoryOffset)) return false;
  while (scanCentralDirectoryHeader()) {
  }
  return true;
}

// Handles one directory record: adds the member through its local header, then corrects the sizes.
// Returns false when the walk should stop.
bool CZipReader::scanCentralDirectoryHeader() {
  u8 raw[46];
  if (!readExactly(File, raw, 46) || core::readLE32(raw) != CentralHeaderSignature) return false;
  const s64 after = File->getPos();

  const u32 before = FileInfo.size();
  // The local header is visited because the data offset depends on its own name and extra field
  // lengths. If it cannot be read, the member is left out and the walk goes on.
  if (File->seek(core::readLE32(raw + 42))) scanZipHeader(true);

  // Name, extra field and comment follow the 46 fixed bytes. With lengths 8, 0 and 0 the next
  // record starts 54 bytes after this one. The seek is needed because the local header moved the
  // position.
  const s64 next = after + core::readLE16(raw + 28) + core::readLE16(raw + 30) + core::readLE16(raw + 32);
  if (!File->seek(next)) return false;

  // Growth shows that a member was really added; without this test a failed one would overwrite
  // the values of the member before it. The size is set in both tables so that listing and opening
  // agree.
  if (FileInfo.size() > before) {
    SZipFileEntry& entry = FileInfo[FileInfo.size() - 1];
    entry.Header.CRC32 = core::readLE32(raw + 16);
    entry.Header.DataDescriptorCompressedSize = core::readLE32(raw + 20);
    entry.Header.DataDescriptorUncompressedSize = core::readLE32(raw + 24);
    Files[Files.size() - 1].Size = entry.Header.DataDescriptorUncompressedSize;
  }
  return true;
}

IReadFile* CZipReader::createAndOpenFile(const path& filename) {
  return createAndOpenMember(filename, MEMBER_LIMIT_DEFAULT, false);
}

IReadFile* CZipReader::createAndOpenMember(const path& filename, s64 maxSize, bool streamed) {
  // The full name is tried first, so a member whose own path contains one of the markers can still
  // be found directly.
  s32 index = findFile(filename, false);
  if (index != -1) return createAndOpenMember(static_cast<u32>(index), maxSize, streamed);

  static const wchar_t* const markers[3][2] = {
      {L".zip/", L".zip\\"}, {L".3dmap/", L".3dmap\\"}, {L".lumora3dmap/", L".lumora3dmap\\"}};
  for (const auto& marker : markers) {
    // Example: in data/pack.zip/tex/a.png the marker is at 9 and has 5 characters, so the member
    // is tex/a.png from 14 on. Both spellings of a marker have the same length, so the first one's
    // length serves for either.
    const s32 a = filename.find(marker[0]);
    const s32 b = filename.find(marker[1]);
    const s32 m = a > b ? a : b;
    if (m > 0) {
      const u32 start = static_cast<u32>(m) + static_cast<u32>(wcslen(marker[0]));
      const path member = filename.subString(start, static_cast<s32>(filename.size() - start));
      index = findFile(member, false);
      // The first marker that occurs decides; if its member is missing, the others are not tried.
      return index == -1 ? nullptr : createAndOpenMember(static_cast<u32>(index), maxSize, streamed);
    }
  }
  return nullptr;
}

IReadFile* CZipReader::createAndOpenFile(u32 index) { return createAndOpenMember(index, MEMBER_LIMIT_DEFAULT, false); }

IReadFile* CZipReader::createAndOpenMember(u32 index, s64 maxSize, bool streamed) {
  if (index >= Files.size() || !File) return nullptr;
  // index counts in sorted order while FileInfo keeps scan order, so the header has to be fetched
  // through the ID.
  const u32 id = Files[index].ID;
  if (id >= FileInfo.size()) return nullptr;
  const SZipFileEntry& e = FileInfo[id];
  const path& name = Files[index].FullName;
  const u16 method = e.Header.CompressionMethod;

  if (method == 99) {
    os::Printer::log("AES encryption support not enabled. File cannot be read.", ELL_ERROR);
    return nullptr;
  }
  // Bit 0x1 marks an encrypted member. Gzip entries never set it, as their flags field keeps its
  // default of 0.
  if (e.Header.GeneralBitFlag & 0x1) {
    os::Printer::log("Decryption support not enabled. File cannot be read.", name, ELL_ERROR);
    return nullptr;
  }

  // The member's data must lie inside the archive file.
  const s64 fileSize = File->getSize();
  const s64 compressedSize = e.Header.DataDescriptorCompressedSize;
  const s64 uncompressedSize = e.Header.DataDescriptorUncompressedSize;
  const bool inside = static_cast<s64>(e.Offset) + compressedSize <= fileSize;
  const bool known = method == 0 || method == 8;
  // Compares the recorded size, so nothing is inflated for a refusal. Unknown methods and data
  // outside the file pass on to the switch, which logs its own message for them.
  if (known && inside && uncompressedSize > maxSize) {
    const std::string limit = std::to_string(maxSize);
    logMemberError("Error decompressing ", name,
                   (std::string(": larger than the limit of ") + limit + " bytes for this content").c_str());
    return nullptr;
  }

  switch (method) {
    case 0:  // stored
      if (!inside || compressedSize > 0x7fffffff) {
        logMemberError("Error decompressing ", name);
        return nullptr;
      }
      // No data is copied here: the returned file is a window of compressedSize bytes, stored data
      // being the same size in both forms.
      return io::createLimitReadFile(name, File, static_cast<s32>(e.Offset), static_cast<s32>(compressedSize));
    case 8: {  // deflated: a raw stream, or gzip data read with its headers and trailers
      if (!inside || uncompressedSize > 0x7fffffff) {
        logMemberError("Error decompressing ", name);
        return nullptr;
      }
      // A gzip member may span several streams, found during the scan. A ZIP member is a single
      // one, so its list is replaced by one segment built from the header.
      std::vector<SInflateSegment> segments = GZipSegments;
      if (!IsGZip) {
        segments.assign(1, SInflateSegment());
        segments[0].Offset = e.Offset;
        segments[0].CompressedSize = compressedSize;
        segments[0].InflatedSize = uncompressedSize;
      }
      if (streamed) {
        // When memory runs out this gives null, which is returned as the usual failure. An object
        // that could not set itself up is dropped, so callers never receive a stream that reports
        // itself as bad.
        CInflateReadFile* file = new (std::nothrow) CInflateReadFile(File, segments, name);
        if (file && !file->isGood()) {
          file->drop();
          return nullptr;
        }
        return file;
      }
      return inflateToMemoryFile(File, segments, name);
    }
    case 12:
      os::Printer::log("bzip2 decompression not supported. File cannot be read.", ELL_ERROR);
      return nullptr;
    case 14:
      os::Printer::log("lzma decompression not supported. File cannot be read.", ELL_ERROR);
      return nullptr;
    default:
      logMemberError("file has unsupported compression method. ", name);
      return nullptr;
  }
}

}  // namespace io
}  // namespace vela
