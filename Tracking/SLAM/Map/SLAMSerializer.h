#ifndef TRELVO_TRACKING_SLAM_SLAMSERIALIZER_H
#define TRELVO_TRACKING_SLAM_SLAMSERIALIZER_H

// Saves a SLAM map (graph, keyframe pictures, descriptors and fixed flags)
// into a map file and rebuilds a map from one. A map file is one SLAM
// message (Tracking/SLAM/Map/proto/SLAMSerializer.proto) enciphered as a whole
// with the map-file cipher; no header precedes it.
//
// A serializer lives for one save or one load. Files are written into memory
// first and then replace the target in one rename, so an existing map is
// never left half written. A file being read is untrusted: every list and
// allocation it drives is checked before the map is touched, and a file that
// breaks a rule is refused as a whole.
//
// Observations are stored with their normalised measurement and their pixel
// position on their pyramid level; a load rebuilds the measurement from the
// pixel through the frame's camera. Identifiers in the file are the colour
// slots of the nodes (frames, references) and the edge index (observations);
// a load creates new nodes with new unique identifiers.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <trelvo/Path.h>

#include "Common/Images/ImagePyramid.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"
#include "Tracking/SLAM/Map/SignedDescriptor.h"
#include "Tracking/SLAMSerializer.pb.h"

namespace trelvo {
namespace tracking {

class SLAMSerializer
{
public:
    using KeyframeRecords = std::vector<SLAMRawMap::KeyframeRecord>;
    using DescriptorMap = BipartiteGraph::RedNodeMap<SignedDescriptor*>;
    using FixedReferenceMap = BipartiteGraph::RedNodeMap<bool>;
    using FixedFrameMap = BipartiteGraph::BlueNodeMap<bool>;

    static constexpr int kFormatVersion = 2;
    // JPEG quality of the stored keyframe pictures.
    static constexpr int kJpegQuality = 80;
    // Largest side of a stored picture or camera image.
    static constexpr int kMaxImageSide = 16384;

    SLAMSerializer();
    virtual ~SLAMSerializer();

    SLAMSerializer(const SLAMSerializer&) = delete;
    SLAMSerializer& operator=(const SLAMSerializer&) = delete;

    // The map file; empty means "map_<local time>.slam" in the base folder.
    void setPath(const Path& path) { m_filePath = path; }
    // The folder against which a relative path and the default name resolve.
    void setReadPath(const Path& path) { m_baseDirectory = path; }
    // Takes the time anew for the default name.
    Path getFilePath() const;
    // "map_<local time>.slam", the name of a map saved without a path.
    static Path defaultFileName();

    // Serialises, enciphers and writes the message built by serialize.
    bool writeFile();
    // Reads, deciphers and parses the file into the message.
    bool readFile();

    // Builds the message from the map under one read lock and writes the file.
    // Descriptors: null, or a record without descriptor, means none.
    bool serialize(const SharedObservationGraph& graph, const KeyframeRecords& keyframes,
                   const DescriptorMap& descriptors, const FixedReferenceMap& fixedReferences,
                   const FixedFrameMap& fixedFrames);

    // Reads the file and rebuilds the map. The graph is replaced; the
    // keyframe records are replaced; new descriptor records (owned by the
    // caller) and the flags are stored at the new nodes. A file that cannot
    // be read, has another version or breaks a rule of the format leaves the
    // map as it was handed in; a rule violation also clears it.
    bool deserialize(const SharedObservationGraph& graph, KeyframeRecords& keyframes, DescriptorMap& descriptors,
                     FixedReferenceMap& fixedReferences, FixedFrameMap& fixedFrames);

    // The two halves of deserialize. loadMessage reads, checks and decodes the
    // file without touching any map (with requireAllPyramids a frame without
    // a picture is refused too); applyMessage then rebuilds the map from it.
    bool loadMessage(bool requireAllPyramids);
    bool applyMessage(const SharedObservationGraph& graph, KeyframeRecords& keyframes, DescriptorMap& descriptors,
                      FixedReferenceMap& fixedReferences, FixedFrameMap& fixedFrames);

    const proto::SLAM& message() const { return m_message; }
    // Whether the last load failed because the file broke a rule of the format.
    bool lastLoadBrokeFormat() const { return m_violation; }
    // What the file broke, for the error line.
    const std::string& violationReason() const { return m_violationReason; }

private:
    void clearState();

    bool writeGraph(const ObservationGraph& graph);
    bool writeKeyFramePyramids(const ObservationGraph& graph, const KeyframeRecords& keyframes);
    bool writeKeyFramePyramid(const graphics::ImagePyramid& pyramid, proto::KeyFramePyramid& record);
    bool writeSignedDescriptors(const ObservationGraph& graph, const DescriptorMap& descriptors);
    bool writeFixedReferences(const ObservationGraph& graph, const FixedReferenceMap& fixedReferences);
    bool writeFixedFrames(const ObservationGraph& graph, const FixedFrameMap& fixedFrames);
    bool writeImagePositions(const ObservationGraph& graph, const KeyframeRecords& keyframes);

    // Checks every rule of the format and decodes the pictures.
    bool validateMessage(bool requireAllPyramids);
    std::shared_ptr<graphics::ImagePyramid> readKeyFramePyramid(const proto::KeyFramePyramid& record,
                                                              std::string& reason);

    bool readGraph(ObservationGraph& graph);
    bool readKeyFramePyramids(const ObservationGraph& graph, KeyframeRecords& keyframes);
    bool readImagePositions(ObservationGraph& graph, const KeyframeRecords& keyframes);
    bool readSignedDescriptors(DescriptorMap& descriptors);
    bool readFixedReferences(FixedReferenceMap& fixedReferences);
    bool readFixedFrames(FixedFrameMap& fixedFrames);

    Path m_filePath;
    Path m_baseDirectory;
    proto::SLAM m_message;
    std::map<int, int> m_frameTable;
    std::map<int, int> m_referenceTable;
    std::map<int, int> m_observationTable;
    // Pictures decoded by validateMessage, one per pyramid record.
    std::vector<std::shared_ptr<graphics::ImagePyramid>> m_pyramids;
    bool m_validated;
    // The last load was refused for breaking a rule of the format.
    bool m_violation;
    std::string m_violationReason;
};

// The map file's message enciphered into bytes, and back.
bool encodeMapFile(const proto::SLAM& message, std::vector<unsigned char>& bytes);
bool decodeMapFile(std::vector<unsigned char>& bytes, proto::SLAM& message);

}  // namespace tracking
}  // namespace trelvo

#endif
