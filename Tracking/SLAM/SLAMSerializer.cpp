/*
 * Saves a SLAM map as an encrypted protobuf message and restores it. serialize() copies the
 * observation graph, keyframe pictures, descriptors and fixed flags into m_message under a read
 * lock, then writes the file. deserialize() reads, decrypts, parses and validates the whole
 * message before applyMessage() changes the live graph. The file identifies frames and references
 * by slot number, and the tables filled by readGraph() translate these ids to new graph indices,
 * so the other read steps depend on it. Image positions are handled in a second pass in both
 * directions, because they need the camera of the observing frame.
 */
#include "Tracking/SLAM/SLAMSerializer.h"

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
// The highest index used in the two level scale tables, and the highest observation level a file
// may contain.
constexpr int kMaxObservationLevel = 7;

// Level-0 pixel to the pixel on level l, and back.
float toLevelFactor(int level)
{
    // Levels outside the table fall back to a power of 2/3; level 8, for example, gives about
    // 0.039.
    if (level >= 0 && level <= kMaxObservationLevel)
        return PYRAMID_LEVEL_INVERSE_SCALE[level];
    return static_cast<float>(std::pow(static_cast<double>(2.0f / 3.0f), level));
}

// Indexes the table directly, so the caller must make sure that level lies between 0 and
// kMaxObservationLevel.
float fromLevelFactor(int level) { return PYRAMID_LEVEL_SCALE[level]; }

std::string localTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // strftime returns 0 when the text does not fit and then leaves the buffer contents
    // unspecified, so the buffer must not be used in that case.
    if (std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0)
        return std::string();
    return text;
}

// The first record of the frame that carries a picture.
const SLAMRawMap::KeyframeRecord* findPyramidRecord(const SLAMSerializer::KeyframeRecords& keyframes,
                                                    const FrameID& id)
{
    for (const SLAMRawMap::KeyframeRecord& record : keyframes)
        if (record.id == id && record.pyramid)
            return &record;
    return nullptr;
}

}  // namespace

// Serializes first and then encrypts the buffer in place. An empty message is refused, and the
// size is limited to int because both SerializeToArray and the cipher call take an int length.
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

// Decrypts in place with the same routine that encodeMapFile() uses, so bytes holds the decrypted
// data afterwards, even if parsing fails. The size check comes first and keeps the cast to int in
// range.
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

// Resets what a previous save or load left behind. m_violation is not touched here: deserialize()
// reads it after loadMessage() has already cleared everything else.
void SLAMSerializer::clearState()
{
    m_message.Clear();
    m_frameTable.clear();
    m_referenceTable.clear();
    m_observationTable.clear();
    m_pyramids.clear();
    m_validated = false;
}

// An absolute path is used as it stands and a relative one is placed under the base directory.
// With no path set the name is built from the current time, so two calls can return different
// names; callers take the path once and keep it for both the file access and the log message.
Path SLAMSerializer::getFilePath() const
{
    if (m_filePath.empty())
        return m_baseDirectory.joinUTF8Format("map_%s.slam", localTimeStamp().c_str());
    if (m_filePath.isAbsolutePath())
        return m_filePath;
    return m_baseDirectory.join(m_filePath);
}

// --- Writing -----------------------------------------------------------------

bool SLAMSerializer::writeFile()
{
    const Path path = getFilePath();
    std::vector<unsigned char> bytes;
    // Encoding is finished before the target is touched, so a message that cannot be encoded
    // leaves an existing file as it was.
    if (!encodeMapFile(m_message, bytes))
        return false;
    if (!common::writeFileAtomically(path, bytes.data(), bytes.size())) {
        logError("unable to open file '%s' at SLAM serialization", path.asUTF8());
        return false;
    }
    return true;
}

bool SLAMSerializer::serialize(const SharedObservationGraph& shared, const KeyframeRecords& keyframes,
                               const DescriptorMap& descriptors, const FixedReferenceMap& fixedReferences,
                               const FixedFrameMap& fixedFrames)
{
    clearState();
    {
        // The lock covers only the copying into m_message. It is released before writeFile(), so
        // disk access does not hold up threads that want to change the graph.
        SharedObservationGraph::ReadHandle lock = shared.lockForReading();
        const ObservationGraph& graph = lock.graph();
        m_message.set_formatversion(kFormatVersion);
        // The order matters: writeGraph() creates the observation records and fills
        // m_observationTable, which writeImagePositions() needs to complete them. The chain stops
        // at the first failure, and then no file is written.
        const bool ok = writeGraph(graph) && writeKeyFramePyramids(graph, keyframes) &&
                        writeSignedDescriptors(graph, descriptors) && writeFixedReferences(graph, fixedReferences) &&
                        writeFixedFrames(graph, fixedFrames) && writeImagePositions(graph, keyframes);
        if (!ok)
            return false;
    }
    return writeFile();
}

bool SLAMSerializer::writeGraph(const ObservationGraph& graph)
{
    // An empty graph leaves the graph field unset; writeImagePositions() tests has_graph() for
    // this reason.
    if (graph.firstFrame() == -1 && graph.firstReference() == -1)
        return true;
    proto::ObservationGraph* out = m_message.mutable_graph();
    const BipartiteGraph& structure = graph.graph();
    for (int f = graph.firstFrame(); f != -1; f = graph.nextFrame(f)) {
        proto::Frame* frame = out->add_frame();
        frame->set_frame_id(structure.slot(f));
        frame->set_timestamp(graph.getFrameTimestamp(f));
        const ObservationGraph::Pose& pose = graph.getFramePose(f);
        for (int i = 0; i < 16; ++i)
            frame->add_camera_extrinsic_element(pose.data()[i]);

        const MobileCamera& camera = graph.getFrameCamera(f);
        math::FMatrix K;
        camera.getIntrinsicMatrix(K);
        // Added in the same loop as the frame, so camera model i belongs to frame i. readGraph()
        // pairs them by position and does not compare the ids.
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
            // Each observation has two handles, one seen from the reference and one from the
            // frame, and halving gives the shared edge number: handles 14 and 15 both belong to
            // edge 7. This lets writeImagePositions() find the record again when it walks from the
            // frame side.
            const int edge = h / 2;
            proto::Observation* observation = out->add_observation();
            observation->set_frame_id(structure.slot(graph.observationFrameIndex(h)));
            observation->set_reference_id(structure.slot(r));
            observation->set_observation_id(edge);
            observation->set_pyramid_level(graph.getObservationLevel(h));
            const ObservationGraph::Measurement& m = graph.getObservationMeasurement(h);
            // The first two of four position values: the measurement as the graph holds it, in
            // normalized camera coordinates. The pixel position follows in writeImagePositions().
            observation->add_unnormalized_position_onto_original_pyramid_level(m[0]);
            observation->add_unnormalized_position_onto_original_pyramid_level(m[1]);
            // Remembers where in the message the record of this edge lies.
            m_observationTable[edge] = out->observation_size() - 1;
        }
    }
    return true;
}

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

// Stores only level 0, as a JPEG, together with level count, scale and filter.
// readKeyFramePyramid() rebuilds the smaller levels from these. JPEG is lossy, so grey values can
// differ slightly after a round trip.
bool SLAMSerializer::writeKeyFramePyramid(const graphics::ImagePyramid& pyramid, proto::KeyFramePyramid& record)
{
    record.set_nlevels(pyramid.getNumberOfLevels());
    record.set_scale(pyramid.getScaleFactor());
    const int mode = pyramid.getBuildMode();
    // A build mode without a counterpart in the file format leaves the field unset instead of
    // storing an invalid enum value.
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
    ImageStruct view(const_cast<unsigned char*>(level->getData()), level->getWidth(), level->getHeight(),
                     level->getColorFormat(), level->isOriginUpperLeft(), 1.0, nullptr, level->getStride());
    ByteBuffer* jpeg = ImageIO::compressImage(&view, kJpegQuality);
    if (!jpeg)
        return false;
    // set_pixels copies the bytes into the message, so the JPEG buffer can be released right
    // after.
    image->set_pixels(jpeg->buffer, static_cast<std::size_t>(jpeg->length));
    jpeg->release();
    delete jpeg;
    return true;
}

// References without a descriptor, or with one shorter than its type requires, get no record; the
// reference itself is still saved by writeGraph(). Types other than Descriptor64 are stored with
// the Descriptor36B length. The sign is reduced to a flag, so any non-zero sign is loaded as 1.
bool SLAMSerializer::writeSignedDescriptors(const ObservationGraph& graph, const DescriptorMap& descriptors)
{
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        const SignedDescriptor* entry = descriptors[r];
        if (!entry || !entry->descriptor)
            continue;
        const Descriptor& descriptor = *entry->descriptor;
        const bool wide = descriptor.getType() == Descriptor64::kType;
        const int size = wide ? Descriptor64::kLength : Descriptor36B::kLength;
        if (descriptor.length() < size)
            continue;
        proto::SignedDescriptor* out = m_message.add_signeddescriptor();
        out->set_reference_id(graph.graph().slot(r));
        out->set_sign(entry->sign != 0);
        out->set_desc_type(wide ? proto::SignedDescriptor::DESCRIPTOR64 : proto::SignedDescriptor::LBP36_HP);
        out->set_desc_size(size);
        out->set_desc_data(descriptor.data(), static_cast<std::size_t>(size));
    }
    return true;
}

// Writes a record for each reference, fixed or not, so loading sets the flag explicitly in both
// cases.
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

// Second pass over the observations, now grouped by frame so that the frame's camera can turn the
// normalized measurement into a pixel. Each frame needs a picture record, even one without
// observations; otherwise the whole save fails.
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
            camera.normalizedToImage(static_cast<float>(m[0]), static_cast<float>(m[1]), &p, &q);
            // The camera yields a level-0 pixel, which is scaled down to the level the observation
            // was made on. With a factor of 2/3, pixel (300, 150) is stored as (200, 100).
            const float factor = toLevelFactor(level);
            const float u = p * factor;
            const float v = q * factor;
            proto::Observation* observation = out->mutable_observation(found->second);
            // Appends values three and four behind the normalized pair. validateMessage() insists
            // on exactly four.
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
    // The size limit is handed to the reader and tested again below, before the buffer is
    // allocated. It also keeps the casts to uint32_t and int lossless.
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(path, kMaxMapFileBytes, false);
    if (!reader || !reader->isOpen()) {
        logError("unable to read file '%s' at SLAM deserialization", path.asUTF8());
        return false;
    }
    const int64_t size = reader->getSize();
    if (size <= 0 || size > kMaxMapFileBytes) {
        if (size > kMaxMapFileBytes)
            logError("SLAM map file '%s' is larger than %lld bytes", path.asUTF8(),
                     static_cast<long long>(kMaxMapFileBytes));
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (reader->read(bytes.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size))
        return false;
    // Drops this reference to the reader before the parsing starts; the data is already in bytes.
    reader = RefCountedPtr<IFileReader>();
    clearState();
    return decodeMapFile(bytes, m_message);
}

bool SLAMSerializer::deserialize(const SharedObservationGraph& shared, KeyframeRecords& keyframes,
                                 DescriptorMap& descriptors, FixedReferenceMap& fixedReferences,
                                 FixedFrameMap& fixedFrames)
{
    if (!loadMessage(false)) {
        // A file that breaks the format leaves no part of the old map behind.
        if (m_violation) {
            shared.lockForWriting().graph().clear();
            keyframes.clear();
        }
        return false;
    }
    return applyMessage(shared, keyframes, descriptors, fixedReferences, fixedFrames);
}

// Fills m_message and m_pyramids without touching the live graph. m_violation separates the kinds
// of failure: it becomes true only for a file that parses and has the right version but fails
// validation. An unreadable file or another version leaves it false, and deserialize() then keeps
// the map it already has.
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
        logError("SLAM serialization file breaks the map format; nothing was loaded");
        clearState();
        m_violation = true;
        return false;
    }
    // Opens the gate in applyMessage(), whose read steps rely on the checks made here.
    m_validated = true;
    return true;
}

// Establishes what the read steps take for granted: unique ids, references between records that
// resolve, and arrays of the expected length. Their unchecked element accesses and at() lookups
// depend on this, so a new field that refers to an id needs its own check here. Pictures are
// decoded here as well, so a broken one is found before the graph is changed.
bool SLAMSerializer::validateMessage(bool requireAllPyramids)
{
    const proto::ObservationGraph& graph = m_message.graph();
    // Each frame needs the camera model at its own position; surplus models at the end are
    // ignored.
    if (m_message.keyframecameramodel_size() < graph.frame_size())
        return false;

    std::set<int> frames;
    for (const proto::Frame& frame : graph.frame()) {
        // insert().second is false for an id that is already present, so duplicates are refused.
        // The 16 values fill the pose matrix in readGraph().
        if (frame.camera_extrinsic_element_size() != 16 || !frames.insert(frame.frame_id()).second)
            return false;
    }
    for (int i = 0; i < graph.frame_size(); ++i) {
        const proto::CameraModel& camera = m_message.keyframecameramodel(i);
        // A size of zero is accepted for a camera, whereas a stored picture must have at least one
        // pixel.
        if (camera.width() < 0 || camera.height() < 0 || camera.width() > kMaxImageSide ||
            camera.height() > kMaxImageSide)
            return false;
    }
    std::set<int> references;
    for (const proto::Reference& reference : graph.reference()) {
        if (reference.world_pos_3d_element_size() != 3 || !references.insert(reference.reference_id()).second)
            return false;
    }
    std::set<int> observationIds;
    for (const proto::Observation& observation : graph.observation()) {
        // Four values are the normalized pair followed by the pixel pair. The upper level limit
        // keeps the index within the scale tables.
        if (observation.unnormalized_position_onto_original_pyramid_level_size() != 4 ||
            !frames.count(observation.frame_id()) || !references.count(observation.reference_id()) ||
            observation.pyramid_level() < 0 || observation.pyramid_level() > kMaxObservationLevel ||
            !observationIds.insert(observation.observation_id()).second)
            return false;
    }

    std::set<int> framesWithPicture;
    m_pyramids.clear();
    m_pyramids.reserve(static_cast<std::size_t>(m_message.keyframepyramid_size()));
    for (const proto::KeyFramePyramid& record : m_message.keyframepyramid()) {
        if (!frames.count(record.frame_id()))
            return false;
        std::shared_ptr<graphics::ImagePyramid> pyramid = readKeyFramePyramid(record);
        if (!pyramid)
            return false;
        // One entry per record in message order, because readKeyFramePyramids() matches pictures
        // and records by index.
        m_pyramids.push_back(pyramid);
        framesWithPicture.insert(record.frame_id());
    }
    // Optional check. Without it a frame lacking a picture passes here, and readImagePositions()
    // reports it once the graph has been filled.
    if (requireAllPyramids) {
        for (int id : frames)
            if (!framesWithPicture.count(id)) {
                logError("Could not find pyramid image information for key frame %d ", id);
                return false;
            }
    }

    for (const proto::SignedDescriptor& record : m_message.signeddescriptor()) {
        // The declared size must equal the length of the type, while the data itself may be
        // longer. readSignedDescriptors() copies desc_size bytes into a descriptor of that type,
        // so this bounds both the read and the write.
        const int length = record.desc_type() == proto::SignedDescriptor::DESCRIPTOR64 ? Descriptor64::kLength
                                                                                       : Descriptor36B::kLength;
        if (!references.count(record.reference_id()) || record.desc_size() != length ||
            record.desc_data().size() < static_cast<std::size_t>(record.desc_size()))
            return false;
    }
    for (const proto::FixedReference& record : m_message.fixedreference())
        if (!references.count(record.reference_id()))
            return false;
    for (const proto::FixedFrame& record : m_message.fixedframes())
        if (!frames.count(record.frame_id()))
            return false;
    return true;
}

// Rebuilds the full pyramid from the stored level-0 picture, or returns null if the record cannot
// be used. Size, level count and scale are checked before any image memory is requested.
std::shared_ptr<graphics::ImagePyramid> SLAMSerializer::readKeyFramePyramid(const proto::KeyFramePyramid& record)
{
    if (record.image_size() < 1)
        return nullptr;
    const proto::Image& stored = record.image(0);
    const int width = stored.width();
    const int height = stored.height();
    const int levels = record.nlevels();
    const float scale = record.scale();
    // Written as !(scale > 1) so that NaN is refused too; infinity is caught by isfinite. A scale
    // of 1 or less would not shrink the levels.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || levels < 1 ||
        levels > kMaxPyramidLevels || !(scale > 1.0f) || !std::isfinite(scale))
        return nullptr;
    // Every level keeps at least one pixel.
    int w = width;
    int h = height;
    for (int l = 1; l < levels; ++l) {
        w = graphics::ImagePyramid::nextLevelSize(w, scale);
        h = graphics::ImagePyramid::nextLevelSize(h, scale);
        if (w < 1 || h < 1)
            return nullptr;
    }

    graphics::Image picture(width, height, common::ECF_GRAY8);
    if (!picture.getData())
        return nullptr;
    // With padded rows the raw copy below writes only width bytes per row, so the padding is given
    // a defined value first.
    if (picture.getStride() != width)
        picture.fill(0);
    const std::string& pixels = stored.pixels();
    // A record without a compression field is treated as raw pixels.
    if (stored.has_compression() && stored.compression() != proto::Image::EC_RAW) {
        graphics::Image decoded;
        // The decoded picture must have exactly the size given in the record, since picture was
        // allocated from those numbers.
        if (!ImageIO::decodeImageBuffer(reinterpret_cast<const unsigned char*>(pixels.data()),
                                        static_cast<int>(pixels.size()), decoded) ||
            decoded.getWidth() != width || decoded.getHeight() != height) {
            logError("keyframe picture of key frame %d does not decode", record.frame_id());
            return nullptr;
        }
        if (decoded.getColorFormat() != common::ECF_GRAY8) {
            graphics::Image grey;
            grey.convertToGray(decoded, false);
            decoded = grey;
        }
        decoded.copyTo(picture);
        picture.setOriginIsUpperLeft(false);
    } else {
        // Raw rows are stored without padding, width bytes each, while the target advances by its
        // stride. Both factors are widened before the multiplication, so the product cannot
        // overflow an int.
        if (pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            return nullptr;
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.getData() + static_cast<std::size_t>(y) * picture.getStride(),
                        pixels.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
    }
    const int mode = record.resamplingfiler() == proto::KeyFramePyramid::FILTER_MEAN_3X3 ? 1 : 0;
    auto pyramid = std::make_shared<graphics::ImagePyramid>(width, height, levels, scale, mode);
    pyramid->build(picture);
    return pyramid;
}

// Puts the validated message into the live structures. Each step takes the lock it needs: the two
// that change the graph take the write lock, the others the read lock. The call stands to the left
// of "&& ok", so later steps still run after one has failed, and the result reports whether all
// succeeded.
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

// Replaces the graph's contents and records which new index each file id received. The indices
// come from the graph and need not equal the saved ids, so later steps must go through the tables.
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
        // Frames saved without a timestamp get -1.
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
        // Takes the pixel pair, values three and four, as a temporary measurement;
        // readImagePositions() replaces it with normalized coordinates. The normalized pair in the
        // file is not used for loading.
        const ObservationGraph::Measurement provisional(
            observation.unnormalized_position_onto_original_pyramid_level(2),
            observation.unnormalized_position_onto_original_pyramid_level(3));
        m_observationTable[observation.observation_id()] =
            graph.addObservation(frameIndex, referenceIndex, provisional, observation.pyramid_level());
    }
    return true;
}

// Replaces the keyframe list. at() finds each frame because validation has checked the ids, and
// m_pyramids[i] is the picture decoded from record i.
bool SLAMSerializer::readKeyFramePyramids(const ObservationGraph& graph, KeyframeRecords& keyframes)
{
    keyframes.clear();
    for (int i = 0; i < m_message.keyframepyramid_size(); ++i) {
        const int frame = m_frameTable.at(m_message.keyframepyramid(i).frame_id());
        keyframes.push_back(SLAMRawMap::KeyframeRecord{graph.getFrameID(frame), m_pyramids[i]});
    }
    return true;
}

// Reverses writeImagePositions(): level pixel to level-0 pixel to normalized coordinates. With a
// factor of 1.5, the stored (200, 100) becomes (300, 150) before the camera maps it. It must run
// exactly once after readGraph(), since it overwrites its own input, and after
// readKeyFramePyramids(), which supplies the picture records.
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
            const float factor = level >= 0 && level <= kMaxObservationLevel ? fromLevelFactor(level) : 1.0f;
            const float u = static_cast<float>(m[0]) * factor;
            const float v = static_cast<float>(m[1]) * factor;
            float x = 0.0f;
            float y = 0.0f;
            // If the camera cannot map the pixel, the measurement becomes (0, 0), so no pixel
            // value remains in a field that holds normalized coordinates.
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

// Creates one descriptor per record and files it under the new index of its reference. References
// without a record are left as they are in the map. The copy length was checked against the
// descriptor type during validation.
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

// Sets the flag only for references that have a record; the table turns the file id into the new
// graph index.
bool SLAMSerializer::readFixedReferences(FixedReferenceMap& fixedReferences)
{
    for (const proto::FixedReference& record : m_message.fixedreference())
        fixedReferences[m_referenceTable.at(record.reference_id())] = record.fixed();
    return true;
}

// Works like readFixedReferences(), but looks up the frame table, since frame and reference ids
// are separate sets and may share numbers.
bool SLAMSerializer::readFixedFrames(FixedFrameMap& fixedFrames)
{
    for (const proto::FixedFrame& record : m_message.fixedframes())
        fixedFrames[m_frameTable.at(record.frame_id())] = record.fixed();
    return true;
}

}  // namespace tracking
}  // namespace trelvo
