#ifndef TRELVO_TRACKING_FEATURES_FEATUREMAPFILE_H
#define TRELVO_TRACKING_FEATURES_FEATUREMAPFILE_H

// Feature-map files: 3D maps (".f3b") and planar maps of reference images.
// All numbers little-endian, no padding.

#include <cstdint>
#include <string>

#include <trelvo/Path.h>

#include "Common/Files/FileReader.h"
#include "Tracking/Features/FeatureContainer.h"

namespace trelvo {
namespace xml {
class IXml;
}  // namespace xml

namespace tracking {

constexpr std::int32_t kFeatureMap3DMagic = 10111010;     // 0x009A4822
constexpr std::int32_t kFeatureMapPlanarMagic = 20222020;  // 0x01349044
// The version saveFeatureMap3D writes.
constexpr std::int32_t kFeatureMap3DVersion = 10;
// Most feature records a map may hold.
constexpr std::int32_t kFeatureMapMaxFeatures = 100000;
// Most descriptors one 3D record may carry.
constexpr int kFeatureMapMaxDescriptorsPerRecord = 6;

// Reads the 8 header bytes at the reader's position: version, the descriptor
// type the version implies and whether the file is a planar map. descriptorType
// is 0 when anything failed.
void readFeatureMapHeader(IFileReader* reader, int& version, int& descriptorType, bool& isPlanar);
void readFeatureMapHeader(const RefCountedPtr<IFileReader>& reader, int& version, int& descriptorType,
                          bool& isPlanar);

// Adds the features of a 3D map to the container, whose descriptor type must
// be the file's. Answers the descriptor type, 0 on failure (the features read
// before a failure stay in the container).
int loadFeatureMap3D(UniqueFeatureContainer<Feature3D>& container, IFileReader* reader);
int loadFeatureMap3D(UniqueFeatureContainer<Feature3D>& container, const RefCountedPtr<IFileReader>& reader);

// Loads a planar map. Answers the file's descriptor type, 0 on failure. A
// container whose descriptors are of another length than the file's is refused.
int loadFeatureMap2D(FeatureContainer<Feature2D>& container, IFileReader* reader);
int loadFeatureMap2D(FeatureContainer<Feature2D>& container, const RefCountedPtr<IFileReader>& reader);

// Writes a version-10 3D map (type-3 descriptors only); true when every byte
// was written. The reference to the writer is released on return.
bool saveFeatureMap3D(const UniqueFeatureContainer<Feature3D>& container, RefCountedPtr<IFileWriter> writer);

// Empties the container and loads the planar map that the element at xpath
// names (a Base64 blob, or a file relative to basePath). Answers the loader's result.
int loadFeaturesFromTrackingConfiguration(FeatureContainer<Feature2D>& container, xml::IXml& document,
                                          const Path& basePath, const std::string& xpath);

}  // namespace tracking
}  // namespace trelvo

#endif
