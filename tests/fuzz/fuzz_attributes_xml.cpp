// Attribute XML over arbitrary bytes: read, write what was read, read it again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/io/CAttributes.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "tests/fuzz/FuzzAttributes.h"

using namespace vela;
using namespace vela::io;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cap of 262144 bytes also keeps the output buffer below, at most 2101248 bytes, within the
  // signed 32-bit size it is cast to.
  if (size > (1u << 18)) return 0;
  CAttributes* first = new CAttributes();
  readFuzzAttributes(first, data, size);
  // Every getter over every attribute.
  for (u32 i = 0; i < first->getAttributeCount(); ++i) {
    const s32 idx = static_cast<s32>(i);
    first->getAttributeAsStringW(idx);
    first->getAttributeAsString(idx);
    first->getAttributeAsInt(idx);
    first->getAttributeAsFloat(idx);
    first->getAttributeAsColor(idx);
    first->getAttributeAsRect(idx);
    first->getAttributeAsMatrix(idx);
    first->getAttributeAsQuaternion(idx);
    first->getAttributeAsArray(idx);
    u8 bin[16];
    first->getAttributeAsBinaryData(idx, bin, sizeof(bin));
  }

  // The output block is fixed at eight times the input plus 4096 bytes, so 100 bytes give 4896 and
  // an empty input still has room for a document.
  std::vector<u8> buffer(size * 8 + 4096);
  IWriteFile* out = createMemoryWriteFile(buffer.data(), static_cast<s32>(buffer.size()), L"out.xml", false);
  IXMLWriter* writer = createXMLWriter(out);
  first->write(writer, true);
  // The position has to be taken before out is dropped. It limits the second read to what was
  // written, leaving out the zeroed rest of the buffer.
  const size_t written = static_cast<size_t>(out->getPos());
  writer->drop();
  out->drop();

  CAttributes* second = new CAttributes();
  readFuzzAttributes(second, buffer.data(), written);
  second->drop();
  first->drop();
  return 0;
}
