#ifndef TRELVO_TESTS_FUZZ_ATTRIBUTES_H
#define TRELVO_TESTS_FUZZ_ATTRIBUTES_H

// The fuzzed bytes read as attribute XML into attributes (nothing is read
// when the bytes are no XML at all).
#include <cstddef>

#include "engine/io/CAttributes.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IXMLReader.h"

inline void readFuzzAttributes(vela::io::CAttributes* attributes, const void* data, size_t size) {
  vela::io::IReadFile* file =
      vela::io::createMemoryReadFile(data, static_cast<vela::s32>(size), L"fuzz.xml", false);
  vela::io::IXMLReaderW* reader = vela::io::createXMLReaderFromFile(file);
  if (reader) {
    attributes->read(reader, false);
    reader->drop();
  }
  file->drop();
}

#endif
