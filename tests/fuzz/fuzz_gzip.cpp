// gzip archives: the input follows the gzip magic bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/io/CMemoryFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/MemberLimits.h"
#include "tests/fuzz/FuzzLogReceiver.h"

using namespace vela;
using namespace vela::io;

// Opens the input as an in-memory archive and reads each listed entry through two ways of opening
// it, draining it and then rereading from near its start.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  FuzzLogReceiver::install();
  char* bytes = new char[size + 2];
  // These two bytes fill the room added in front of the input, so a 10-byte input becomes a
  // 12-byte file.
  bytes[0] = '\x1f';
  bytes[1] = '\x8b';
  if (size) memcpy(bytes + 2, data, size);
  IReadFile* file = createMemoryReadFile(bytes, static_cast<s32>(size + 2), L"dir/fuzz.tgz", true);
  CArchiveLoaderZIP loader(nullptr);
  // The parity of the size picks the last argument, so both values get used without spending an
  // input byte on the choice.
  IFileArchive* archive = loader.createArchive(file, true, (size & 1) != 0);
  file->drop();
  const IFileList* list = archive->getFileList();
  for (u32 i = 0; i < list->getFileCount(); ++i) {
    // Pass 0 opens the entry plainly, pass 1 with MEMBER_LIMIT_TEXT as its limit; an entry that
    // fails to open is skipped, and the other pass still runs.
    for (int streamed = 0; streamed < 2; ++streamed) {
      IReadFile* member = streamed ? archive->createAndOpenMember(list->getFullFileName(i), MEMBER_LIMIT_TEXT, true)
                                   : archive->createAndOpenFile(list->getFullFileName(i));
      if (!member) continue;
      char buffer[4096];
      while (member->read(buffer, sizeof buffer) > 0) {
      }
      // Backwards: the stream starts over.
      if (member->seek(1)) member->read(buffer, 16);
      member->drop();
    }
  }
  archive->drop();
  return 0;
}
