// gzip archives: the input follows the gzip magic bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/io/CMemoryFile.h"
#include "engine/io/CZipReader.h"

using namespace vela;
using namespace vela::io;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  char* bytes = new char[size + 2];
  bytes[0] = '\x1f';
  bytes[1] = '\x8b';
  if (size) memcpy(bytes + 2, data, size);
  IReadFile* file = createMemoryReadFile(bytes, static_cast<s32>(size + 2), L"dir/fuzz.tgz", true);
  CArchiveLoaderZIP loader(nullptr);
  IFileArchive* archive = loader.createArchive(file, true, (size & 1) != 0);
  file->drop();
  const IFileList* list = archive->getFileList();
  for (u32 i = 0; i < list->getFileCount(); ++i) {
    IReadFile* member = archive->createAndOpenFile(list->getFullFileName(i));
    if (!member) continue;
    char buffer[4096];
    while (member->read(buffer, sizeof buffer) > 0) {
    }
    member->drop();
  }
  archive->drop();
  return 0;
}
