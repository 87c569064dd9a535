// Feature-map files from arbitrary bytes: the header, the 3D and planar
// loaders into containers of every type, and a save and reload of what loaded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Tracking/Features/FeatureMapFile.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

class VectorWriter : public IFileWriter {
public:
    using IFileWriter::write;
    uint32_t write(const void* data, uint32_t size) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return size;
    }
    bool isOpen() override { return true; }
    Path getPath() override { return Path(); }
    int64_t getPosition() override { return static_cast<int64_t>(bytes.size()); }
    bool seek(int64_t, bool) override { return false; }

    std::vector<uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  setGlobalLogLevel(2);

  int version = 0, type = 0;
  bool planar = false;
  readFeatureMapHeader(createMemoryReader(data, size), version, type, planar);

  for (int containerType = 0; containerType <= 4; ++containerType) {
    UniqueFeatureContainer<Feature3D> map(containerType, 0);
    const int loaded = loadFeatureMap3D(map, createMemoryReader(data, size));
    if (loaded == 3) {
      RefCountedPtr<VectorWriter> writer(new VectorWriter());
      if (!saveFeatureMap3D(map, RefCountedPtr<IFileWriter>(writer)) ||
          writer->bytes.size() != 16 + 73 * static_cast<size_t>(map.size()))
        __builtin_trap();
      // Extra descriptors of a record are not range-checked on loading, so the
      // saved map may be refused; when it loads, it loads whole.
      UniqueFeatureContainer<Feature3D> again(3, 0);
      if (loadFeatureMap3D(again, createMemoryReader(writer->bytes.data(), writer->bytes.size())) == 3 &&
          again.size() != map.size())
        __builtin_trap();
    }
    FeatureContainer<Feature2D> image(containerType, 0);
    loadFeatureMap2D(image, createMemoryReader(data, size));
  }
  return 0;
}
