// ZIP archives from arbitrary bytes: the member table, every member by index
// and by name, and names through a nested archive component.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/io/CMemoryFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/MemberLimits.h"
#include "tests/fuzz/FuzzLogReceiver.h"

using namespace vela;
using namespace vela::io;

// Opens archive members by index, by name and through nested names, and reads each to its end.
// drain() accepts null, so a failed open needs no check at the call, and it drops the file it is
// given. After the full read it seeks back and reads again, which makes a streamed member start
// over.
static void drain(IReadFile* file) {
  if (!file) return;
  char buffer[4096];
  while (file->read(buffer, sizeof buffer) > 0) {
  }
  file->seek(0);
  file->read(buffer, 16);
  file->drop();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  FuzzLogReceiver::install();
  IReadFile* file = createMemoryReadFile(data, static_cast<s32>(size), L"fuzz.zip", false);
  CArchiveLoaderZIP loader(nullptr);
  loader.canLoadFile(file);
  // The low bits of the input size choose the flags, so no input byte is spent on them: size 5
  // sets the first flag here and the last one at the bottom of the loop, but not the second.
  IFileArchive* archive = loader.createArchive(file, (size & 1) != 0, (size & 2) != 0);
  file->drop();
  if (!archive) return 0;
  const IFileList* list = archive->getFileList();
  // At most 64 members are opened, to bound the time for one input.
  const u32 count = list->getFileCount() < 64 ? list->getFileCount() : 64;
  for (u32 i = 0; i < count; ++i) {
    drain(archive->createAndOpenFile(i));
    const path name = list->getFullFileName(i);
    drain(archive->createAndOpenFile(name));
    drain(archive->createAndOpenFile(path(L"outer.zip/") + name));
    drain(archive->createAndOpenFile(path(L"map.lumora3dmap\\") + name));
    // Streamed, and under a small limit.
    drain(archive->createAndOpenMember(name, MEMBER_LIMIT_TEXT, true));
    drain(archive->createAndOpenMember(name, 100, (size & 4) != 0));
  }
  // With 64 members or fewer, this index lies past the end of the list.
  drain(archive->createAndOpenFile(count + 1));
  archive->drop();
  return 0;
}
