/*
 * Turns a SLAM map into one protobuf message in an enciphered file, and a file back into a map.
 * Writing fills the message from the graph, keyframe records and per-point maps under a read lock,
 * then encodes and stores it. Reading parses and checks the whole message first, building the
 * pictures on the way, and only then changes the map in four locked steps. The order is fixed in
 * both directions: the graph step fills the tables that translate file identifiers, and the later
 * steps look everything up there.
 */
#include "Tracking/SLAM/Map/SLAMSerializer.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>
#include <string>

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Files/RC4Cipher.h"
#include "Common/Images/ImageIO.h"
#include "Common/Math/Matrix.h"
#include "Common/System/Logging.h"
#include "Tracking/Features/Descriptor.h"
#include "Tracking/Framework/TrackingConstants.h"

namespace trelvo {
namespace tracking {

namespace {

// Map files are parsed whole; larger ones are refused unread.
constexpr int64_t kMaxMapFileBytes = 64 * 1024 * 1024;
constexpr int kMaxPyramidLevels = 8;
// The highest level index, where the constant above is a count: eight levels have the indices 0 to
// 7. It also bounds the lookups in the two scale tables below.
constexpr int kMaxObservationLevel = 7;

// Level-0 pixel to the pixel on level l, and back.
float toLevelFactor(int level)
{
    // The table is only indexed within 0 to 7. Other levels get the same ratio by power: level 8
    // gives (2/3)^8, about 0.039, and level -1 gives 1.5.
    if (level >= 0 && level <= kMaxObservationLevel)
        return PYRAMID_LEVEL_INVERSE_SCALE[level];
    return static_cast<float>(std::pow(static_cast<double>(2.0f / 3.0f), level));
}

// Reads the table without a range check, so the caller must make sure that the level lies within 0
// to 7, as readImagePositions() does.
float fromLevelFactor(int level) { return PYRAMID_LEVEL_SCALE[level]; }

// Local time as eight digits, a hyphen and six digits. Those 15 characters and the terminator fit
// the 32-byte buffer; if formatting fails the result is empty, because the buffer's content is
// then undefined.
std::string localTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form writes to the caller's struct. The plain localtime() returns a static
    // object that another thread could overwrite before it is formatted.
    localtime_r(&now, &local);
    char text[32];
    if (std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0)
        return std::string();
    return text;
}

// Finite values that stay finite as floats (poses, points and pixels are
// used in single precision).
template <typename Values>
bool allUsable(const Values& values)
{
    // Both tests are needed. NaN compares false with everything and would pass the range test
    // alone, while 1e39 is a finite double that has no finite float. An empty list passes, so
    // callers check the number of values first.
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
            return false;
    return true;
}

// The first record of the frame that carries a picture.
const SLAMRawMap::KeyframeRecord* findPyramidRecord(const SLAMSerializer::KeyframeRecords& keyframes,
                                                    const FrameID& id)
{
    // A linear search that skips records without a picture, so a later record with the same
    // identifier can still supply one. The returned pointer is into the vector and is valid only
    // while the vector is unchanged.
    for (const SLAMRawMap::KeyframeRecord& record : keyframes)
        if (record.id == id && record.pyramid)
            return &record;
    return nullptr;
}

}  // namespace

// Serialises into a buffer of exactly the message's size and then enciphers that buffer in place.
// An empty message is refused, as is one whose size does not fit the int that the protobuf and
// cipher calls take.
bool encodeMapFile(const proto::SLAM& message, std::vector<unsigned char>& bytes)
{
    const std::size_t size = message.ByteSizeLong();
    if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    bytes.assign(size, 0);
    if (!message.SerializeToArray(bytes.data(), static_cast<int>(size)))
        return false;
    return cryptMapFileData(bytes.data(), static_cast<int>(size));
}

// The reverse of encodeMapFile(): decipher, then parse. It works in place, so the caller's buffer
// no longer holds the file's bytes afterwards. The size limit of 64 MiB, 67108864 bytes, also
// keeps the casts to int below from overflowing.
bool decodeMapFile(std::vector<unsigned char>& bytes, proto::SLAM& message)
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(kMaxMapFileBytes))
        return false;
    if (!cryptMapFileData(bytes.data(), static_cast<int>(bytes.size())))
        return false;
    message.Clear();
    // Partial parse and our own check: a missing required field fails the
    // same way without a line from the protobuf library.
    return message.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())) && message.IsInitialized();
}

SLAMSerializer::SLAMSerializer() : m_validated(false), m_violation(false) {}

SLAMSerializer::~SLAMSerializer() { clearState(); }

// Drops everything that belongs to one run, so that no identifier or picture of an earlier map can
// mix with the next. It leaves m_violation and m_violationReason alone: deserialize() still reads
// the flag after loadMessage() has called this.
void SLAMSerializer::clearState()
{
    m_message.Clear();
    m_frameTable.clear();
    m_referenceTable.clear();
    m_observationTable.clear();
    m_pyramids.clear();
    m_validated = false;
}

Path SLAMSerializer::defaultFileName()
{
    const std::string name = "map_" + localTimeStamp() + ".slam";
    return Path::fromUTF8(name.c_str());
}

// With no file name set, the name is made from the clock, so two calls may give different paths. A
// relative name is taken from the base directory and an absolute one is used as it is.
Path SLAMSerializer::getFilePath() const
{
    if (m_filePath.empty())
        return m_baseDirectory.join(defaultFileName());
    if (m_filePath.isAbsolutePath())
        return m_filePath;
    return m_baseDirectory.join(m_filePath);
}

// --- Writing -----------------------------------------------------------------

bool SLAMSerializer::writeFile()
{
    // Fetched once and kept, so that the file written and the file named in the log are the same
    // even when the name comes from the clock.
    const Path path = getFilePath();
    std::vector<unsigned char> bytes;
    // Encoding comes first, so a message that cannot be encoded leaves an existing file at the
    // path untouched.
    if (!encodeMapFile(m_message, bytes))
        return false;
    if (!common::writeFileAtomically(path, bytes.data(), bytes.size())) {
        logError("unable to open file '%s' at SLAM serialization", path.asUTF8());
        return false;
    }
    return true;
}

// The read lock is held only while the message is being filled; the slower encoding and file
// access run after it is released. The first step that fails stops the chain, and no file is
// written then.
bool SLAMSerializer::serialize(const SharedObservationGraph& shared, const KeyframeRecords& keyframes,
                               const DescriptorMap& descriptors, const FixedReferenceMap& fixedReferences,
                               const FixedFrameMap& fixedFrames)
{
    clearState();
    {
        SharedObservationGraph::ReadHandle lock = shared.lockForReading();
        const ObservationGraph& graph = lock.graph();
        m_message.set_formatversion(kFormatVersion);
        // writeGraph() has to come first, since it creates the observations and fills
        // m_observationTable. writeImagePositions() later appends to those same observations.
        const bool ok = writeGraph(graph) && writeKeyFramePyramids(graph, keyframes) &&
                        writeSignedDescriptors(graph, descriptors) && writeFixedReferences(graph, fixedReferences) &&
                        writeFixedFrames(graph, fixedFrames) && writeImagePositions(graph, keyframes);
        if (!ok)
            return false;
    }
    return writeFile();
}

// Writes frames with their cameras, then points, then observations. The identifiers in the file
// are the graph's slots, not the FrameID values, and every other record refers to frames and
// points by these same slots.
bool SLAMSerializer::writeGraph(const ObservationGraph& graph)
{
    // An empty graph leaves the message without a graph part, which writeImagePositions() allows
    // for.
    if (graph.firstFrame() == -1 && graph.firstReference() == -1)
        return true;
    proto::ObservationGraph* out = m_message.mutable_graph();
    const BipartiteGraph& structure = graph.graph();
    for (int f = graph.firstFrame(); f != -1; f = graph.nextFrame(f)) {
        proto::Frame* frame = out->add_frame();
        frame->set_frame_id(structure.slot(f));
        frame->set_timestamp(graph.getFrameTimestamp(f));
        const ObservationGraph::Pose& pose = graph.getFramePose(f);
        // The 16 values go out in the matrix's storage order, and readGraph() puts them back
        // through data() in the same order.
        for (int i = 0; i < 16; ++i)
            frame->add_camera_extrinsic_element(pose.data()[i]);

        const MobileCamera& camera = graph.getFrameCamera(f);
        math::FMatrix K;
        camera.getIntrinsicMatrix(K);
        // One camera is added per frame, in frame order. The reader pairs them by position, so
        // frame i must have camera record i; skipping or reordering one would give frames the
        // wrong intrinsics.
        proto::CameraModel* model = m_message.add_keyframecameramodel();
        model->set_frame_id(structure.slot(f));
        model->set_fx(K(0, 0));
        model->set_fy(K(1, 1));
        model->set_u0(K(0, 2));
        model->set_v0(K(1, 2));
        model->set_shear(K(0, 1));
        model->set_width(static_cast<int>(camera.getWidth()));
        model->set_height(static_cast<int>(camera.getHeight()));
    }
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        proto::Reference* reference = out->add_reference();
        reference->set_reference_id(structure.slot(r));
        const ObservationGraph::Position& p = graph.getReferencePosition(r);
        for (int i = 0; i < 3; ++i)
            reference->add_world_pos_3d_element(p[i]);
    }
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        for (int h = graph.firstObservationOf(r); h != -1; h = graph.nextObservationOf(h)) {
            // An observation is reached through two handles, one from its point and one from its
            // frame, which share an edge number: handles 14 and 15 both give 7. This lets
            // writeImagePositions(), which walks from the frames, find the record made here.
            const int edge = h / 2;
            proto::Observation* observation = out->add_observation();
            observation->set_frame_id(structure.slot(graph.observationFrameIndex(h)));
            observation->set_reference_id(structure.slot(r));
            observation->set_observation_id(edge);
            observation->set_pyramid_level(graph.getObservationLevel(h));
            const ObservationGraph::Measurement& m = graph.getObservationMeasurement(h);
            // The first two of four position values are the normalised measurement. The other two,
            // the pixel on the level, are appended by writeImagePositions().
            observation->add_unnormalized_position_onto_original_pyramid_level(m[0]);
            observation->add_unnormalized_position_onto_original_pyramid_level(m[1]);
            // While writing, the table maps an edge number to the record's index in the message.
            // While reading, the same member maps the file's observation identifier to the graph's
            // index.
            m_observationTable[edge] = out->observation_size() - 1;
        }
    }
    return true;
}

// Writes one picture record for each keyframe record that has a pyramid, under the slot that
// writeGraph() used for the frame. A picture whose frame is not in the graph stops the writing,
// because the reader would refuse such a file.
bool SLAMSerializer::writeKeyFramePyramids(const ObservationGraph& graph, const KeyframeRecords& keyframes)
{
    for (const SLAMRawMap::KeyframeRecord& record : keyframes) {
        // A record without a picture is passed over; the frame then needs
        // another record that has one.
        if (!record.pyramid)
            continue;
        const int frame = graph.findFrameIndex(record.id);
        if (frame == -1) {
            logError("keyframe picture of a frame that is not in the map at SLAM serialization");
            return false;
        }
        proto::KeyFramePyramid* out = m_message.add_keyframepyramid();
        out->set_frame_id(graph.graph().slot(frame));
        if (!writeKeyFramePyramid(*record.pyramid, *out))
            return false;
    }
    return true;
}

// Stores only the level-0 picture, as JPEG, with the level count, scale and filter. The smaller
// levels are built again from these when the file is read, so they need no space in the file.
bool SLAMSerializer::writeKeyFramePyramid(const graphics::ImagePyramid& pyramid, proto::KeyFramePyramid& record)
{
    record.set_nlevels(pyramid.getNumberOfLevels());
    record.set_scale(pyramid.getScaleFactor());
    const int mode = pyramid.getBuildMode();
    // The cast is made only for the two values compared here. With another build mode the filter
    // field stays unset.
    if (mode == proto::KeyFramePyramid::FILTER_NONE || mode == proto::KeyFramePyramid::FILTER_MEAN_3X3)
        record.set_resamplingfiler(static_cast<proto::KeyFramePyramid::ResamplingFilter>(mode));
    const graphics::const_Image* level = pyramid.getLevel(0);
    if (!level || !level->getData())
        return false;
    proto::Image* image = record.add_image();
    image->set_width(level->getWidth());
    image->set_height(level->getHeight());
    image->set_colorformat(proto::Image::GRAY8);
    image->set_compression(proto::Image::EC_JPG);
    // The view borrows the level's pixels without copying them. The const_cast is needed because
    // ImageStruct takes a mutable pointer, and the stride is passed on because rows may be longer
    // than the width.
    ImageStruct view(const_cast<unsigned char*>(level->getData()), level->getWidth(), level->getHeight(),
                     level->getColorFormat(), level->isOriginUpperLeft(), 1.0, nullptr, level->getStride());
    ByteBuffer* jpeg = ImageIO::compressImage(&view, kJpegQuality);
    if (!jpeg)
        return false;
    // The message takes its own copy of the JPEG bytes, so the buffer can be released and deleted
    // straight away.
    image->set_pixels(jpeg->buffer, static_cast<std::size_t>(jpeg->length));
    jpeg->release();
    delete jpeg;
    return true;
}

// Points without a descriptor simply get no record, and this is not an error. The type decides how
// many bytes are stored: the length of Descriptor64 for that type, that of Descriptor36B for any
// other.
bool SLAMSerializer::writeSignedDescriptors(const ObservationGraph& graph, const DescriptorMap& descriptors)
{
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        const SignedDescriptor* entry = descriptors[r];
        if (!entry || !entry->descriptor)
            continue;
        const Descriptor& descriptor = *entry->descriptor;
        const bool wide = descriptor.getType() == Descriptor64::kType;
        const int size = wide ? Descriptor64::kLength : Descriptor36B::kLength;
        // A descriptor shorter than its type's length is passed over, as copying the full length
        // would read beyond its data.
        if (descriptor.length() < size)
            continue;
        proto::SignedDescriptor* out = m_message.add_signeddescriptor();
        out->set_reference_id(graph.graph().slot(r));
        // The sign is reduced to zero or not zero; reading gives back 0 or 1.
        out->set_sign(entry->sign != 0);
        out->set_desc_type(wide ? proto::SignedDescriptor::DESCRIPTOR64 : proto::SignedDescriptor::LBP36_HP);
        out->set_desc_size(size);
        out->set_desc_data(descriptor.data(), static_cast<std::size_t>(size));
    }
    return true;
}

// Writes a flag for every point, false ones included, so that loading sets each point's entry
// explicitly.
bool SLAMSerializer::writeFixedReferences(const ObservationGraph& graph, const FixedReferenceMap& fixedReferences)
{
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        proto::FixedReference* out = m_message.add_fixedreference();
        out->set_reference_id(graph.graph().slot(r));
        out->set_fixed(fixedReferences[r]);
    }
    return true;
}

bool SLAMSerializer::writeFixedFrames(const ObservationGraph& graph, const FixedFrameMap& fixedFrames)
{
    for (int f = graph.firstFrame(); f != -1; f = graph.nextFrame(f)) {
        proto::FixedFrame* out = m_message.add_fixedframes();
        out->set_frame_id(graph.graph().slot(f));
        out->set_fixed(fixedFrames[f]);
    }
    return true;
}

// Appends to each observation its pixel on its own pyramid level. It walks by frame because the
// conversion needs the frame's camera. A frame without a picture fails the whole step, even if it
// has no observations, since a loaded map needs a picture for every frame.
bool SLAMSerializer::writeImagePositions(const ObservationGraph& graph, const KeyframeRecords& keyframes)
{
    proto::ObservationGraph* out = m_message.has_graph() ? m_message.mutable_graph() : nullptr;
    for (int f = graph.firstFrame(); f != -1; f = graph.nextFrame(f)) {
        if (!findPyramidRecord(keyframes, graph.getFrameID(f))) {
            logError("Could not find pyramid image information for key frame %d ", graph.graph().slot(f));
            return false;
        }
        const MobileCamera& camera = graph.getFrameCamera(f);
        for (int h = graph.firstObservationOf(f); h != -1; h = graph.nextObservationOf(h)) {
            const auto found = m_observationTable.find(h / 2);
            if (!out || found == m_observationTable.end())
                continue;
            const ObservationGraph::Measurement& m = graph.getObservationMeasurement(h);
            const int level = graph.getObservationLevel(h);
            float p = 0.0f;
            float q = 0.0f;
            // Goes from the normalised measurement to the level-0 pixel and then down to the
            // level. With focal length 500, principal point 320 and no shear, -0.04 becomes 300,
            // and at a ratio of 1.5 that is pixel 200 on level 1. readImagePositions() runs the
            // same steps backwards.
            camera.normalizedToImage(static_cast<float>(m[0]), static_cast<float>(m[1]), &p, &q);
            const float factor = toLevelFactor(level);
            const float u = p * factor;
            const float v = q * factor;
            proto::Observation* observation = out->mutable_observation(found->second);
            // These become the values at index 2 and 3, which is where validateMessage() and
            // readGraph() look for the pixel.
            observation->add_unnormalized_position_onto_original_pyramid_level(u);
            observation->add_unnormalized_position_onto_original_pyramid_level(v);
        }
    }
    return true;
}

// --- Reading -----------------------------------------------------------------

bool SLAMSerializer::readFile()
{
    const Path path = getFilePath();
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(path, kMaxMapFileBytes, false);
    if (!reader || !reader->isOpen()) {
        logError("unable to read file '%s' at SLAM deserialization", path.asUTF8());
        return false;
    }
    const int64_t size = reader->getSize();
    // The size is checked before the buffer is allocated, so an oversized or empty file costs no
    // memory. The limit also makes the 32-bit casts below exact.
    if (size <= 0 || size > kMaxMapFileBytes) {
        if (size > kMaxMapFileBytes)
            logError("SLAM map file '%s' is larger than %lld bytes", path.asUTF8(),
                     static_cast<long long>(kMaxMapFileBytes));
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (reader->read(bytes.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size))
        return false;
    // Gives up this reference to the reader before the decoding, which works on the copied bytes
    // alone.
    reader = RefCountedPtr<IFileReader>();
    clearState();
    return decodeMapFile(bytes, m_message);
}

// Loads in two stages: loadMessage() works only on this object's members, and applyMessage()
// changes the map. A file that is missing, undecodable or of another format version therefore
// leaves the graph and the keyframes as they were.
bool SLAMSerializer::deserialize(const SharedObservationGraph& shared, KeyframeRecords& keyframes,
                                 DescriptorMap& descriptors, FixedReferenceMap& fixedReferences,
                                 FixedFrameMap& fixedFrames)
{
    if (!loadMessage(false)) {
        // A file that breaks the format leaves no part of the old map behind.
        if (m_violation) {
            // The write handle is a temporary, so the lock lasts just for this statement. The
            // keyframe list below is cleared without the graph lock.
            shared.lockForWriting().graph().clear();
            keyframes.clear();
        }
        return false;
    }
    return applyMessage(shared, keyframes, descriptors, fixedReferences, fixedFrames);
}

// Reads and checks a file without touching a map. On success m_validated is set, which
// applyMessage() requires. On failure the message is dropped, and m_violation is set only when the
// file was readable and of the right version but its content broke a rule.
bool SLAMSerializer::loadMessage(bool requireAllPyramids)
{
    m_violation = false;
    if (!readFile()) {
        logError("unable to read SLAM serialization file");
        clearState();
        return false;
    }
    if (m_message.formatversion() != kFormatVersion) {
        logError("unsupported version of SLAM serialization format");
        clearState();
        return false;
    }
    if (!validateMessage(requireAllPyramids)) {
        logError("SLAM serialization file breaks the map format (%s); nothing was loaded",
                 m_violationReason.c_str());
        // Clearing comes after the log line and before the flag is set. The reason text survives
        // clearState(), and m_violation tells deserialize() to empty the old map.
        clearState();
        m_violation = true;
        return false;
    }
    m_validated = true;
    return true;
}

// Establishes everything the read steps rely on without checking again: list lengths, unique
// identifiers, references that resolve, usable numbers and decodable pictures. It stops at the
// first broken rule and keeps the reason. It also fills m_pyramids, so that pictures are decoded
// only once.
bool SLAMSerializer::validateMessage(bool requireAllPyramids)
{
    m_violationReason.clear();
    const auto refuse = [this](const std::string& reason) {
        m_violationReason = reason;
        return false;
    };
    const proto::ObservationGraph& graph = m_message.graph();
    // Must precede the camera loop, which takes camera i for frame i. Surplus camera records are
    // accepted and ignored.
    if (m_message.keyframecameramodel_size() < graph.frame_size())
        return refuse("fewer camera records than frames");

    std::set<int> frames;
    for (const proto::Frame& frame : graph.frame()) {
        const std::string name = "frame " + std::to_string(frame.frame_id());
        if (frame.camera_extrinsic_element_size() != 16)
            return refuse(name + " has a pose of " + std::to_string(frame.camera_extrinsic_element_size()) +
                          " values");
        if (!allUsable(frame.camera_extrinsic_element()))
            return refuse(name + " has a pose value that is not a finite number");
        // insert() reports whether the identifier was new. Two frames with one identifier would
        // share a single entry in m_frameTable, and observations could not be told apart by frame.
        if (!frames.insert(frame.frame_id()).second)
            return refuse(name + " appears twice");
    }
    for (int i = 0; i < graph.frame_size(); ++i) {
        const proto::CameraModel& camera = m_message.keyframecameramodel(i);
        const std::string name = "the camera of frame " + std::to_string(graph.frame(i).frame_id());
        // Zero is accepted as a side length here, whereas a keyframe picture must have at least
        // one pixel each way.
        if (camera.width() < 0 || camera.height() < 0 || camera.width() > kMaxImageSide ||
            camera.height() > kMaxImageSide)
            return refuse(name + " has the image size " + std::to_string(camera.width()) + " x " +
                          std::to_string(camera.height()));
        // Going from a pixel to normalised coordinates divides by the focal length, so zero cannot
        // be used.
        if (!std::isfinite(camera.fx()) || !std::isfinite(camera.fy()) || camera.fx() == 0.0f ||
            camera.fy() == 0.0f)
            return refuse(name + " has a focal length that is zero or not a finite number");
        if (!std::isfinite(camera.u0()) || !std::isfinite(camera.v0()) || !std::isfinite(camera.shear()))
            return refuse(name + " has a principal point or shear that is not a finite number");
    }
    std::set<int> references;
    for (const proto::Reference& reference : graph.reference()) {
        const std::string name = "point " + std::to_string(reference.reference_id());
        if (reference.world_pos_3d_element_size() != 3)
            return refuse(name + " has a position of " + std::to_string(reference.world_pos_3d_element_size()) +
                          " values");
        if (!allUsable(reference.world_pos_3d_element()))
            return refuse(name + " has a position that is not a finite number");
        if (!references.insert(reference.reference_id()).second)
            return refuse(name + " appears twice");
    }
    std::set<int> observationIds;
    for (const proto::Observation& observation : graph.observation()) {
        const std::string name = "observation " + std::to_string(observation.observation_id());
        const auto& position = observation.unnormalized_position_onto_original_pyramid_level();
        if (position.size() != 4)
            return refuse(name + " has a position of " + std::to_string(position.size()) + " values");
        // Has to come before the range test that follows, because a NaN compares false with the
        // limit and would slip through it.
        if (!allUsable(position))
            return refuse(name + " has a position that is not a finite number");
        // The pixel on its level lies within the largest picture there is.
        if (std::fabs(position.Get(2)) > kMaxImageSide || std::fabs(position.Get(3)) > kMaxImageSide)
            return refuse(name + " lies outside any picture");
        // The sets are complete by now, so an observation can be checked against all frames and
        // points. readGraph() needs both ends to exist before it can add the observation.
        if (!frames.count(observation.frame_id()))
            return refuse(name + " names the unknown frame " + std::to_string(observation.frame_id()));
        if (!references.count(observation.reference_id()))
            return refuse(name + " names the unknown point " + std::to_string(observation.reference_id()));
        if (observation.pyramid_level() < 0 || observation.pyramid_level() > kMaxObservationLevel)
            return refuse(name + " has the pyramid level " + std::to_string(observation.pyramid_level()));
        if (!observationIds.insert(observation.observation_id()).second)
            return refuse(name + " appears twice");
    }

    std::set<int> framesWithPicture;
    // One entry is added per picture record, in the same order, since readKeyFramePyramids() pairs
    // the two lists by index. Several pictures for one frame are allowed.
    m_pyramids.clear();
    m_pyramids.reserve(static_cast<std::size_t>(m_message.keyframepyramid_size()));
    for (const proto::KeyFramePyramid& record : m_message.keyframepyramid()) {
        const std::string name = "the keyframe picture of frame " + std::to_string(record.frame_id());
        if (!frames.count(record.frame_id()))
            return refuse(name + " belongs to no frame");
        // The default text stands when readKeyFramePyramid() fails without giving a reason, as it
        // does when the picture's memory cannot be had.
        std::string reason = "is not usable";
        std::shared_ptr<graphics::ImagePyramid> pyramid = readKeyFramePyramid(record, reason);
        if (!pyramid)
            return refuse(name + " " + reason);
        m_pyramids.push_back(pyramid);
        framesWithPicture.insert(record.frame_id());
    }
    // If the caller does not ask for this check, a frame without a picture passes here and is
    // found only in readImagePositions(), after the graph has been replaced.
    if (requireAllPyramids) {
        for (int id : frames)
            if (!framesWithPicture.count(id)) {
                logError("Could not find pyramid image information for key frame %d ", id);
                return refuse("frame " + std::to_string(id) + " has no keyframe picture");
            }
    }

    for (const proto::SignedDescriptor& record : m_message.signeddescriptor()) {
        const int length = record.desc_type() == proto::SignedDescriptor::DESCRIPTOR64 ? Descriptor64::kLength
                                                                                       : Descriptor36B::kLength;
        const std::string name = "the descriptor of point " + std::to_string(record.reference_id());
        if (!references.count(record.reference_id()))
            return refuse(name + " belongs to no point");
        // The declared size must equal the type's length exactly, while the data may be longer.
        // readSignedDescriptors() copies the declared size, so it stays within both the descriptor
        // and the data.
        if (record.desc_size() != length ||
            record.desc_data().size() < static_cast<std::size_t>(record.desc_size()))
            return refuse(name + " has the wrong size");
    }
    for (const proto::FixedReference& record : m_message.fixedreference())
        if (!references.count(record.reference_id()))
            return refuse("a fixed flag names the unknown point " + std::to_string(record.reference_id()));
    for (const proto::FixedFrame& record : m_message.fixedframes())
        if (!frames.count(record.frame_id()))
            return refuse("a fixed flag names the unknown frame " + std::to_string(record.frame_id()));
    return true;
}

// Checks the stored sizes, unpacks the picture into an 8-bit grey image and builds all levels from
// it. It returns null on failure, normally with a reason for the log.
std::shared_ptr<graphics::ImagePyramid> SLAMSerializer::readKeyFramePyramid(const proto::KeyFramePyramid& record,
                                                                        std::string& reason)
{
    if (record.image_size() < 1) {
        reason = "has no image";
        return nullptr;
    }
    const proto::Image& stored = record.image(0);
    const int width = stored.width();
    const int height = stored.height();
    const int levels = record.nlevels();
    const float scale = record.scale();
    // Written as a negated comparison so that a NaN scale is refused too. A scale of 1 or less
    // would not make the levels smaller, and infinity would leave nothing of them.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || levels < 1 ||
        levels > kMaxPyramidLevels || !(scale > 1.0f) || !std::isfinite(scale)) {
        reason = "has the size " + std::to_string(width) + " x " + std::to_string(height) + ", " +
                 std::to_string(levels) + " levels or a level scale that cannot be used";
        return nullptr;
    }
    // Every level keeps at least one pixel.
    int w = width;
    int h = height;
    // Works out the level sizes with the pyramid's own size function before any picture memory is
    // taken. The loop starts at 1, as level 0 has the full size already checked.
    for (int l = 1; l < levels; ++l) {
        w = graphics::ImagePyramid::nextLevelSize(w, scale);
        h = graphics::ImagePyramid::nextLevelSize(h, scale);
        if (w < 1 || h < 1) {
            reason = "has levels smaller than a pixel";
            return nullptr;
        }
    }

    graphics::Image picture(width, height, common::ECF_GRAY8);
    if (!picture.getData())
        return nullptr;
    // Rows longer than the width have padding that the copying below does not set, so it is zeroed
    // first.
    if (picture.getStride() != width)
        picture.fill(0);
    const std::string& pixels = stored.pixels();
    // A record without a compression field is taken as raw pixels; every other stored compression
    // goes to the image decoder.
    if (stored.has_compression() && stored.compression() != proto::Image::EC_RAW) {
        graphics::Image decoded;
        if (!ImageIO::decodeImageBuffer(reinterpret_cast<const unsigned char*>(pixels.data()),
                                        static_cast<int>(pixels.size()), decoded, true) ||
            decoded.getWidth() != width || decoded.getHeight() != height) {
            logError("keyframe picture of key frame %d does not decode", record.frame_id());
            reason = "does not decode as a JPEG picture of its size";
            return nullptr;
        }
        // The pyramid is built from one grey byte per pixel, so a picture decoded in another
        // format is converted first.
        if (decoded.getColorFormat() != common::ECF_GRAY8) {
            graphics::Image grey;
            grey.convertToGray(decoded, false);
            decoded = grey;
        }
        decoded.copyTo(picture);
        picture.setOriginIsUpperLeft(false);
    } else {
        // The product is formed in size_t, so it cannot overflow an int. Extra bytes are ignored.
        if (pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
            reason = "has fewer raw pixels than its size";
            return nullptr;
        }
        // Copies row by row, because the stored rows are packed while the image's rows follow its
        // stride. With width 3 and stride 4, row 2 moves from offset 6 to offset 8.
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.getData() + static_cast<std::size_t>(y) * picture.getStride(),
                        pixels.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
    }
    const int mode = record.resamplingfiler() == proto::KeyFramePyramid::FILTER_MEAN_3X3 ? 1 : 0;
    auto pyramid = std::make_shared<graphics::ImagePyramid>(width, height, levels, scale, mode);
    pyramid->build(picture);
    return pyramid;
}

// Puts the checked message into the map. The lock is taken anew for each step: for writing where
// the graph changes, for reading where it is only looked at. Each call stands before "&& ok", so
// later steps run even after a failure, and one failure makes the result false.
bool SLAMSerializer::applyMessage(const SharedObservationGraph& shared, KeyframeRecords& keyframes,
                                  DescriptorMap& descriptors, FixedReferenceMap& fixedReferences,
                                  FixedFrameMap& fixedFrames)
{
    if (!m_validated)
        return false;
    bool ok = true;
    {
        SharedObservationGraph::WriteHandle lock = shared.lockForWriting();
        ok = readGraph(lock.graph()) && ok;
    }
    {
        SharedObservationGraph::ReadHandle lock = shared.lockForReading();
        ok = readKeyFramePyramids(lock.graph(), keyframes) && ok;
    }
    {
        // Needs both earlier steps: the graph with its pixel measurements and the keyframe list
        // with its pictures.
        SharedObservationGraph::WriteHandle lock = shared.lockForWriting();
        ok = readImagePositions(lock.graph(), keyframes) && ok;
    }
    {
        SharedObservationGraph::ReadHandle lock = shared.lockForReading();
        ok = readSignedDescriptors(descriptors) && ok;
        ok = readFixedReferences(fixedReferences) && ok;
        ok = readFixedFrames(fixedFrames) && ok;
    }
    return ok;
}

// Replaces the graph's content and records which new index each file identifier received. The old
// tables go with the old graph, because their indices mean nothing in the new one. Afterwards the
// measurements still hold level pixels; readImagePositions() must follow to make them normalised.
bool SLAMSerializer::readGraph(ObservationGraph& graph)
{
    graph.clear();
    m_frameTable.clear();
    m_referenceTable.clear();
    m_observationTable.clear();
    const proto::ObservationGraph& in = m_message.graph();
    for (int i = 0; i < in.frame_size(); ++i) {
        const proto::Frame& frame = in.frame(i);
        const proto::CameraModel& model = m_message.keyframecameramodel(i);
        math::FMatrix K(3, 3, 0.0f);
        K(0, 0) = model.fx();
        K(1, 1) = model.fy();
        K(0, 2) = model.u0();
        K(1, 2) = model.v0();
        K(0, 1) = model.shear();
        MobileCamera camera;
        camera.setIntrinsicMatrix(K);
        camera.setImageSize(model.width(), model.height());
        ObservationGraph::Pose pose;
        for (int k = 0; k < 16; ++k)
            pose.data()[k] = frame.camera_extrinsic_element(k);
        // -1 marks a frame whose file record carries no timestamp.
        const double timestamp = frame.has_timestamp() ? frame.timestamp() : -1.0;
        m_frameTable[frame.frame_id()] = graph.addFrameWithPose(pose, camera, timestamp);
    }
    for (const proto::Reference& reference : in.reference()) {
        const ObservationGraph::Position position(reference.world_pos_3d_element(0),
                                                  reference.world_pos_3d_element(1),
                                                  reference.world_pos_3d_element(2));
        m_referenceTable[reference.reference_id()] = graph.addReference(position);
    }
    for (const proto::Observation& observation : in.observation()) {
        const auto frame = m_frameTable.find(observation.frame_id());
        const auto reference = m_referenceTable.find(observation.reference_id());
        const int frameIndex = frame == m_frameTable.end() ? -1 : frame->second;
        const int referenceIndex = reference == m_referenceTable.end() ? -1 : reference->second;
        // Takes the pixel at index 2 and 3 rather than the stored normalised pair, so the final
        // measurement is computed from the pixel and the camera just loaded.
        const ObservationGraph::Measurement provisional(
            observation.unnormalized_position_onto_original_pyramid_level(2),
            observation.unnormalized_position_onto_original_pyramid_level(3));
        m_observationTable[observation.observation_id()] =
            graph.addObservation(frameIndex, referenceIndex, provisional, observation.pyramid_level());
    }
    return true;
}

// Rebuilds the keyframe list from the pictures decoded during validation. The file holds no
// FrameID, so each identifier is asked from the graph by way of m_frameTable. at() would throw for
// an unknown frame, which validation has ruled out.
bool SLAMSerializer::readKeyFramePyramids(const ObservationGraph& graph, KeyframeRecords& keyframes)
{
    keyframes.clear();
    for (int i = 0; i < m_message.keyframepyramid_size(); ++i) {
        const int frame = m_frameTable.at(m_message.keyframepyramid(i).frame_id());
        keyframes.push_back(SLAMRawMap::KeyframeRecord{graph.getFrameID(frame), m_pyramids[i]});
    }
    return true;
}

// Converts every measurement in place from a level pixel to normalised coordinates. It must run
// exactly once after readGraph(), since a second run would treat normalised values as pixels.
bool SLAMSerializer::readImagePositions(ObservationGraph& graph, const KeyframeRecords& keyframes)
{
    for (int f = graph.firstFrame(); f != -1; f = graph.nextFrame(f)) {
        if (!findPyramidRecord(keyframes, graph.getFrameID(f))) {
            logError("Could not find pyramid image information for key frame %d ", graph.graph().slot(f));
            return false;
        }
        const MobileCamera& camera = graph.getFrameCamera(f);
        for (int h = graph.firstObservationOf(f); h != -1; h = graph.nextObservationOf(h)) {
            const int level = graph.getObservationLevel(h);
            ObservationGraph::Measurement& m = graph.observationMeasurement(h);
            // The factor 1 keeps a level outside the table from being used as an index; validated
            // files have levels 0 to 7.
            const float factor = level >= 0 && level <= kMaxObservationLevel ? fromLevelFactor(level) : 1.0f;
            // Both pixel values are copied out before the measurement is overwritten. Pixel 200 on
            // level 1 becomes 300 on level 0 at a ratio of 1.5, and with focal length 500,
            // principal point 320 and no shear it ends as -0.04.
            const float u = static_cast<float>(m[0]) * factor;
            const float v = static_cast<float>(m[1]) * factor;
            float x = 0.0f;
            float y = 0.0f;
            // If the camera cannot convert the pixel, the measurement becomes (0, 0), the
            // principal point, so that no half-set value stays in the graph.
            if (!camera.imageToNormalized(&u, &v, &x, &y)) {
                x = 0.0f;
                y = 0.0f;
            }
            ObservationGraph::Measurement& target = graph.observationMeasurement(h);
            target[0] = x;
            target[1] = y;
        }
    }
    return true;
}

// Creates a descriptor of the recorded type, fills its bytes and stores it under the point's new
// graph index. It stops with false if a descriptor cannot be created; entries stored before that
// remain.
bool SLAMSerializer::readSignedDescriptors(DescriptorMap& descriptors)
{
    for (const proto::SignedDescriptor& record : m_message.signeddescriptor()) {
        const int type = record.desc_type() == proto::SignedDescriptor::DESCRIPTOR64 ? Descriptor64::kType
                                                                                     : Descriptor36B::kType;
        Descriptor* descriptor = createDescriptor(type);
        if (!descriptor)
            return false;
        std::memcpy(descriptor->data(), record.desc_data().data(), static_cast<std::size_t>(record.desc_size()));
        descriptors[m_referenceTable.at(record.reference_id())] =
            new SignedDescriptor(descriptor, static_cast<std::int8_t>(record.sign() ? 1 : 0));
    }
    return true;
}

// Sets only the points that the file lists; entries of other points keep the value they have. The
// table must come from the readGraph() call for the same message.
bool SLAMSerializer::readFixedReferences(FixedReferenceMap& fixedReferences)
{
    for (const proto::FixedReference& record : m_message.fixedreference())
        fixedReferences[m_referenceTable.at(record.reference_id())] = record.fixed();
    return true;
}

// Works as for the points, but translates through m_frameTable.
bool SLAMSerializer::readFixedFrames(FixedFrameMap& fixedFrames)
{
    for (const proto::FixedFrame& record : m_message.fixedframes())
        fixedFrames[m_frameTable.at(record.frame_id())] = record.fixed();
    return true;
}

}  // namespace tracking
}  // namespace trelvo
