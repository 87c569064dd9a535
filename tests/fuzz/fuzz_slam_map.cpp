// SLAM map files from arbitrary bytes: the input is the plaintext message,
// enciphered and written to a file, loaded into a map with its tables, and
// what loaded is saved again and reloaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Files/FileSystem.h"
#include "Common/Files/RC4Cipher.h"
#include "Common/System/Logging.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Map/SLAMSerializer.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Loads, saves and reloads a SLAM map through SLAMSerializer. Tables bundles the map with the side
// tables the serializer fills, because load() and save() must pass the same set. The entry point
// writes the enciphered input to a temporary file, loads it into one Tables and, if that can be
// saved, loads the result into a second.
struct Tables {
    SLAMRawMap map;
    std::vector<SLAMRawMap::KeyframeRecord> keyframes;
    // This and the two tables below are built on the map's graph, so map must stay declared before
    // them.
    SLAMSerializer::DescriptorMap descriptors{map.graph().graph(), nullptr};
    SLAMSerializer::FixedReferenceMap fixedReferences{map.graph().graph(), false};
    SLAMSerializer::FixedFrameMap fixedFrames{map.graph().graph(), false};
    std::vector<SignedDescriptor*> owned;

    bool load(const Path& path)
    {
        SLAMSerializer serializer;
        serializer.setPath(path);
        const bool ok = serializer.deserialize(map.sharedGraph(), keyframes, descriptors, fixedReferences, fixedFrames);
        const ObservationGraph& g = map.graph();
        // Runs whether or not deserialize() succeeded, since a failed read may already have stored
        // descriptors. Each pointer moves to owned and its table entry is cleared, so it is
        // collected once and the destructor deletes it once. save() therefore sees null entries.
        for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
            if (descriptors[r]) {
                owned.push_back(descriptors[r]);
                descriptors[r] = nullptr;
            }
        return ok;
    }
    bool save(const Path& path)
    {
        SLAMSerializer serializer;
        serializer.setPath(path);
        return serializer.serialize(map.sharedGraph(), keyframes, descriptors, fixedReferences, fixedFrames);
    }
    ~Tables()
    {
        for (SignedDescriptor* d : owned)
            delete d;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  setGlobalLogLevel(2);
  const Path folder = common::getTempDirectory();
  if (folder.empty()) return 0;
  const Path input = folder.joinUTF8("fuzz_slam_map_in.slam");
  const Path output = folder.joinUTF8("fuzz_slam_map_out.slam");

  std::vector<unsigned char> bytes(data, data + size);
  // Enciphers the copy in place, so that the loader's deciphering gives back the input itself.
  cryptMapFileData(bytes.data(), static_cast<int>(bytes.size()));
  if (!common::writeFileAtomically(input, bytes.data(), bytes.size())) return 0;

  Tables first;
  // Saving is tried only after a full load, and the second load only after a full save.
  if (first.load(input) && first.save(output)) {
    Tables second;
    second.load(output);
  }
  return 0;
}
