// Both XML readers over arbitrary bytes: every node and its attributes.
#include <cstddef>
#include <cstdint>

#include "engine/io/CMemoryFile.h"
#include "engine/io/IXMLReader.h"

using namespace vela;
using namespace vela::io;

// Walks a reader to its end, calling the accessors on every node, and then drops it. The template
// lets the UTF-8 and the wide reader share one walk, with probe giving an attribute name in the
// matching character type. The entry point runs both over the same file.
template <class Reader, class Char>
static void walk(Reader* reader, const Char* probe) {
  if (!reader) return;
  int nodes = 0;
  // Stops after 100000 nodes, which bounds the time for one input.
  while (reader->read() && ++nodes < 100000) {
    reader->getNodeType();
    reader->getNodeName();
    reader->isEmptyElement();
    const u32 n = reader->getAttributeCount();
    // Goes one past the last attribute on purpose, to test an index out of range.
    for (u32 i = 0; i <= n; ++i) {
      reader->getAttributeName(static_cast<s32>(i));
      reader->getAttributeValue(static_cast<s32>(i));
      reader->getAttributeValueAsInt(static_cast<s32>(i));
      reader->getAttributeValueAsFloat(static_cast<s32>(i));
    }
    reader->getAttributeValueOrEmpty(probe);
    reader->getAttributeValueAsFloat(probe);
  }
  reader->drop();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  IReadFile* file = createMemoryReadFile(data, static_cast<s32>(size), L"fuzz.xml", false);
  walk(createXMLReaderUTF8FromFile(file), "name");
  // The first reader has moved the file position, so the second needs it back at the start.
  file->seek(0);
  walk(createXMLReaderFromFile(file), L"name");
  file->drop();
  return 0;
}
