/*
 * Checks what saving a SLAM map writes to disk and what loading accepts, using a fixture that
 * bundles a map with its picture, descriptor and flag tables. The refusal tests share one path:
 * save a sample map, decipher it to a protobuf message, alter it, write it back as a map file and
 * load that over a map with content. Three outcomes of a failed load are kept apart: an unreadable
 * file or another version leaves the target as it was, a broken format empties it, and a missing
 * picture leaves the newly loaded graph in place. Each test works in its own scratch folder.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sys/resource.h>

#include "Common/Files/FileSystem.h"
#include "Tracking/SLAM/Map/SLAMSerializer.h"
#include "tests/Tracking/SLAM/SlamMapFileFixtures.h"
#include "tests/support/ScratchDir.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::MapWithTables;

// Takes ints so that expected bytes can be written as plain hex or decimal literals; the cast
// keeps the low 8 bits, so values are meant to lie in 0 to 255.
std::vector<unsigned char> bytesOf(std::initializer_list<int> values)
{
    std::vector<unsigned char> out;
    for (int v : values)
        out.push_back(static_cast<unsigned char>(v));
    return out;
}

// Finds the needle as one unbroken run at any offset. A match therefore proves that the bytes are
// adjacent and in order, but not where in the message they stand.
bool contains(const std::vector<unsigned char>& haystack, const std::vector<unsigned char>& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Single quotes make the shell started by popen take spaces and dollar signs in a path literally.
std::string shellQuote(const std::string& s) { return "'" + s + "'"; }

// The plaintext message of the saved sample map (also left as good.slam).
bool sampleMessage(const trelvo::testsupport::ScratchDir& dir, proto::SLAM& message)
{
    // Answers false when the save or the parse fails, so callers wrap it in ASSERT_TRUE and stop
    // before editing a half-filled message. Some callers go on to read good.slam themselves, so
    // the file has to stay in the folder.
    MapWithTables source;
    testsupport::buildSampleMap(source);
    if (!source.save(dir.file("good.slam")))
        return false;
    const std::vector<unsigned char> plain = testsupport::plaintextOf(dir.file("good.slam"));
    return message.ParseFromArray(plain.data(), static_cast<int>(plain.size()));
}

// Writes 'good' changed by 'edit', loads it over a sample map and expects
// the load refused, the log holding 'line' and nothing of the file taken;
// answers the log.
template <class Edit>
std::string expectRefusedWhole(const trelvo::testsupport::ScratchDir& dir, const proto::SLAM& good, const Edit& edit,
                               const char* line)
{
    // The edit works on a copy, so a caller can run many cases from the same good message without
    // one edit leaking into the next.
    proto::SLAM message = good;
    edit(message);
    testsupport::writeMessage(dir.file("bad.slam"), message);
    // The target starts with frames, references and pictures of its own. The emptiness checks
    // below would pass without proving anything if it started out empty.
    MapWithTables target;
    testsupport::buildSampleMap(target);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(target.load(dir.file("bad.slam")));
    const std::string log = testing::internal::GetCapturedStderr();
    // EXPECT is used throughout because gtest's ASSERT macros need a function returning void, and
    // this one returns the log. A failed check therefore still lets the remaining ones run.
    EXPECT_NE(std::string::npos, log.find(line)) << log;
    EXPECT_EQ(0, target.map.graph().getNumberOfFrames());
    // With no references left the graph has no first one, which it reports as -1.
    EXPECT_EQ(-1, target.map.graph().firstReference());
    EXPECT_TRUE(target.keyframes.empty());
    return log;
}

// Pins the smallest possible map byte for byte. 0x08 is the protobuf tag of field 1 as a varint (1
// << 3 | 0) and 0x02 is its value, so an empty map carries its format version and nothing else.
TEST(SLAMSerializerTest, EmptyMapIsTwoBytesThatDecipherToTheVersion)
{
    trelvo::testsupport::ScratchDir dir;
    MapWithTables m;
    const std::string path = dir.file("empty.slam");
    ASSERT_TRUE(m.save(path));
    const std::vector<unsigned char> cipher = testsupport::readBytes(path);
    // The enciphered file is exactly as long as the plaintext: there is no header, padding or
    // checksum around the message.
    ASSERT_EQ(2u, cipher.size());
    // Equal bytes here would mean that the message was written without being enciphered.
    EXPECT_NE(bytesOf({0x08, 0x02}), cipher);
    const std::vector<unsigned char> plain = testsupport::plaintextOf(path);
    EXPECT_EQ(bytesOf({0x08, 0x02}), plain);

    // The schema's own decoder reads the plaintext.
    const std::string plainPath = dir.file("empty.bin");
    testsupport::writeBytes(plainPath, plain);
    const std::string protoDir = std::string(TRELVO_TEST_DATA_DIR) + "/../../Tracking/SLAM/Map/proto";
    // Decoding with protoc checks the bytes against the .proto file itself rather than against the
    // classes compiled into this test. It needs protoc on the PATH. Sending stderr into the pipe
    // makes a warning or error show up in the compared text.
    const std::string command = "protoc --proto_path=" + shellQuote(protoDir) +
                                " --decode=trelvo.tracking.proto.SLAM SLAMSerializer.proto < " +
                                shellQuote(plainPath) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char buffer[256] = {0};
    std::string decoded;
    while (std::fgets(buffer, sizeof buffer, pipe))
        decoded += buffer;
    // pclose waits for the command and gives its exit status, so zero means that protoc ran and
    // accepted the input.
    EXPECT_EQ(0, ::pclose(pipe));
    EXPECT_EQ("formatVersion: 2\n", decoded);

    // It loads as an empty map.
    MapWithTables loaded;
    // Filling the map first shows that loading an empty file replaces the old content instead of
    // adding nothing to it.
    testsupport::buildSampleMap(loaded);
    ASSERT_TRUE(loaded.load(path));
    EXPECT_EQ(0, loaded.map.graph().getNumberOfFrames());
    EXPECT_EQ(-1, loaded.map.graph().firstReference());
    EXPECT_TRUE(loaded.keyframes.empty());
}

// One frame and two points; the first is seen at level 2 at full-resolution
// pixel (300, 150) and has a descriptor, the second has neither.
TEST(SLAMSerializerTest, WireDetails)
{
    trelvo::testsupport::ScratchDir dir;
    MapWithTables m;
    ObservationGraph& g = m.map.graph();
    const MobileCamera camera = testsupport::testCamera();
    // The values off the diagonal make the matrix differ from its transpose, so a row-major writer
    // would be caught. In column-major order pose(0, 1) is double number 4 and the translation
    // fills numbers 12 to 14; in row-major order they would be number 1 and numbers 3, 7 and 11.
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose(0, 3) = 0.5;
    pose(1, 3) = -0.25;
    pose(2, 3) = 2.0;
    pose(0, 1) = 0.125;
    const int frame = g.addFrameWithPose(pose, camera, 3.5);
    // The frame needs a picture filed under its own id, since saving refuses a map that has a
    // frame without one.
    m.keyframes.push_back({g.getFrameID(frame), testsupport::pyramidOf(testsupport::greyPicture(320, 240, 9))});
    const float position[3] = {1.0f, 2.0f, -3.0f};
    const int seen = g.addReference(position);
    const int unseen = g.addReference(position);
    const float u = 300.0f, v = 150.0f;
    float x = 0.0f, y = 0.0f;
    // Observations are kept in normalized coordinates, so the pixel has to pass through the camera
    // first. The saved record then holds both forms: the normalized pair at 0 and 1, and the pixel
    // on the pyramid level at 2 and 3.
    ASSERT_TRUE(camera.imageToNormalized(&u, &v, &x, &y));
    const float measurement[2] = {x, y};
    g.addObservation(frame, seen, measurement, 2);
    Descriptor* d = createDescriptor(Descriptor36B::kType);
    m.descriptors[seen] = new SignedDescriptor(d, 1);
    m.owned.emplace_back(m.descriptors[seen]);
    (void)unseen;

    const std::string path = dir.file("wire.slam");
    ASSERT_TRUE(m.save(path));
    const std::vector<unsigned char> plain = testsupport::plaintextOf(path);

    // The pose: tag 3, length 128, sixteen little-endian doubles, column-major.
    std::vector<unsigned char> poseBytes = bytesOf({0x1A, 0x80, 0x01});
    // Copies the doubles as they lie in memory, which matches protobuf's little-endian encoding on
    // a little-endian host. The head before them is 0x1A (field 3, length-delimited) and the
    // varint 0x80 0x01, which is 0 + 1 * 128 = 128 bytes, or 16 * 8.
    for (int i = 0; i < 16; ++i) {
        unsigned char raw[8];
        std::memcpy(raw, pose.data() + i, 8);
        poseBytes.insert(poseBytes.end(), raw, raw + 8);
    }
    EXPECT_TRUE(contains(plain, poseBytes));
    // shear (0) after height, with its two-byte tag.
    EXPECT_TRUE(contains(plain, bytesOf({0x40, 240, 0x01, 0x85, 0x01, 0, 0, 0, 0})));

    proto::SLAM message;
    ASSERT_TRUE(message.ParseFromArray(plain.data(), static_cast<int>(plain.size())));
    ASSERT_EQ(1, message.graph().observation_size());
    const proto::Observation& o = message.graph().observation(0);
    EXPECT_EQ(2, o.pyramid_level());
    ASSERT_EQ(4, o.unnormalized_position_onto_original_pyramid_level_size());
    // Each level shrinks the picture by 1.5, so level 2 divides by 1.5 * 1.5 = 2.25: 300 / 2.25 =
    // 133.33 and, for the next value, 150 / 2.25 = 66.67.
    EXPECT_NEAR(133.33, o.unnormalized_position_onto_original_pyramid_level(2), 0.01);
    EXPECT_NEAR(66.67, o.unnormalized_position_onto_original_pyramid_level(3), 0.01);
    // Computed in single precision, stored as a double.
    const double stored = o.unnormalized_position_onto_original_pyramid_level(2);
    EXPECT_EQ(stored, static_cast<double>(static_cast<float>(stored)));
    EXPECT_DOUBLE_EQ(x, o.unnormalized_position_onto_original_pyramid_level(0));
    ASSERT_EQ(1, message.keyframecameramodel_size());
    EXPECT_TRUE(message.keyframecameramodel(0).has_shear());
    EXPECT_EQ(320, message.keyframecameramodel(0).width());
    // A descriptor record only for the point that has one; flags for both.
    ASSERT_EQ(1, message.signeddescriptor_size());
    // The id in the file is the graph's slot for the point, not the index that addReference
    // returned, so the two must not be mixed when records are matched up.
    EXPECT_EQ(static_cast<int>(g.graph().slot(seen)), message.signeddescriptor(0).reference_id());
    EXPECT_EQ(36, message.signeddescriptor(0).desc_size());
    EXPECT_EQ(proto::SignedDescriptor::LBP36_HP, message.signeddescriptor(0).desc_type());
    EXPECT_TRUE(message.signeddescriptor(0).sign());
    // Both points and the one frame get a flag record although this test never set a flag, so the
    // counts follow the graph and not the set of fixed items.
    EXPECT_EQ(2, message.fixedreference_size());
    EXPECT_EQ(1, message.fixedframes_size());
    ASSERT_EQ(1, message.keyframepyramid_size());
    const proto::KeyFramePyramid& pyramid = message.keyframepyramid(0);
    // Four levels are declared but a single image is stored. The file carries just the full-size
    // picture, and loading rebuilds the smaller levels from the level count and scale.
    EXPECT_EQ(4, pyramid.nlevels());
    EXPECT_EQ(1.5f, pyramid.scale());
    EXPECT_TRUE(pyramid.has_resamplingfiler());
    ASSERT_EQ(1, pyramid.image_size());
    EXPECT_EQ(proto::Image::EC_JPG, pyramid.image(0).compression());
    EXPECT_EQ(proto::Image::GRAY8, pyramid.image(0).colorformat());
    // A JPEG stream starts with the byte 0xFF. The cast is needed because plain char may be
    // signed, in which case the byte would compare as -1 instead of 255.
    EXPECT_EQ(0xFF, static_cast<unsigned char>(pyramid.image(0).pixels()[0]));
}

// Compares structure exactly but pictures only within a tolerance, because the pictures pass
// through lossy JPEG compression.
TEST(SLAMSerializerTest, RoundTripKeepsTheMap)
{
    trelvo::testsupport::ScratchDir dir;
    MapWithTables original;
    testsupport::buildSampleMap(original);
    const std::string path = dir.file("sample.slam");
    ASSERT_TRUE(original.save(path));

    // The plaintext of saved maps seeds the map-file fuzz target: run with
    // TRELVO_FUZZ_SEED_DIR=tests/fuzz/corpus/fuzz_slam_map to refresh them.
    if (const char* seeds = std::getenv("TRELVO_FUZZ_SEED_DIR")) {
        // Runs only when the variable is set, so an ordinary test run writes nothing outside its
        // scratch folder. The seeds are stored deciphered, as bare protobuf messages.
        testsupport::writeBytes(std::string(seeds) + "/sample_map.bin", testsupport::plaintextOf(path));
        MapWithTables empty;
        ASSERT_TRUE(empty.save(dir.file("empty.slam")));
        testsupport::writeBytes(std::string(seeds) + "/empty_map.bin", testsupport::plaintextOf(dir.file("empty.slam")));
    }

    MapWithTables loaded;
    ASSERT_TRUE(loaded.load(path));
    // A load adds nodes at the head of the lists: walk the copy as saved again.
    MapWithTables again;
    // One load reverses the list order and a second load reverses it back: a, b, c becomes c, b, a
    // and then a, b, c again. Comparing the first copy directly with the original would fail on
    // order alone.
    ASSERT_TRUE(loaded.save(dir.file("again.slam")));
    ASSERT_TRUE(again.load(dir.file("again.slam")));
    EXPECT_EQ(testsupport::describeMapInOrder(original), testsupport::describeMapInOrder(again));
    EXPECT_EQ(3, loaded.map.graph().getNumberOfFrames());
    EXPECT_EQ(6, loaded.map.graph().getNumberOfReferences());

    // Pictures come back from their JPEG at full size with the pyramid's shape.
    ASSERT_EQ(3u, loaded.keyframes.size());
    for (const auto& record : loaded.keyframes) {
        ASSERT_TRUE(record.pyramid);
        // A record's id must name a frame of the loaded graph; an id carried over from the
        // original map without being matched to the new frames would give -1 here.
        EXPECT_NE(-1, loaded.map.graph().findFrameIndex(record.id));
        EXPECT_EQ(4, record.pyramid->getNumberOfLevels());
        EXPECT_EQ(320, record.pyramid->getLevel(0)->getWidth());
        EXPECT_EQ(240, record.pyramid->getLevel(0)->getHeight());
    }
    // Takes the third record on both sides, so the check relies on the picture table keeping its
    // order through save and load.
    const graphics::const_Image* before = original.keyframes[2].pyramid->getLevel(0);
    const graphics::const_Image* after = loaded.keyframes[2].pyramid->getLevel(0);
    double error = 0.0;
    for (int yy = 0; yy < 240; ++yy)
        for (int xx = 0; xx < 320; ++xx)
            error += std::abs(int(before->getData()[yy * before->getStride() + xx]) -
                              int(after->getData()[yy * after->getStride() + xx]));
    // The limit is an average of 3 grey levels per pixel, or a summed difference below 230400 over
    // the 76800 pixels. Rows are addressed by stride because they may be longer than the picture
    // is wide.
    EXPECT_LT(error / (320.0 * 240.0), 3.0);
}

// Covers failures found before the target is touched. Unlike a file that breaks the format, these
// must leave the old map intact, and the whole log is compared rather than searched.
TEST(SLAMSerializerTest, RefusedFilesLogTheirMessageAndLeaveTheMap)
{
    trelvo::testsupport::ScratchDir dir;
    proto::SLAM message;
    ASSERT_TRUE(sampleMessage(dir, message));

    // The message is otherwise sound, so the version number alone causes the refusal.
    proto::SLAM version1 = message;
    version1.set_formatversion(1);
    testsupport::writeMessage(dir.file("version1.slam"), version1);

    // RC4 enciphers and deciphers by the same operation, so running it over the plaintext gives a
    // file enciphered under this other key. The loader deciphers that to bytes which do not parse
    // as a map.
    std::vector<unsigned char> otherKey = testsupport::plaintextOf(dir.file("good.slam"));
    const unsigned char key[5] = {1, 2, 3, 4, 5};
    RC4Cipher cipher;
    ASSERT_TRUE(cipher.crypt(key, 5, otherKey.data(), static_cast<int>(otherKey.size())));
    testsupport::writeBytes(dir.file("otherkey.slam"), otherKey);
    testsupport::writeBytes(dir.file("empty.slam"), {});
    // RC4 works byte by byte, so half the file deciphers to the first half of the message, which
    // then ends in the middle of a field.
    std::vector<unsigned char> truncated = testsupport::readBytes(dir.file("good.slam"));
    truncated.resize(truncated.size() / 2);
    testsupport::writeBytes(dir.file("truncated.slam"), truncated);

    // The expected text is a std::string because the missing-file case contains the scratch path.
    // That case logs two lines: one for the file that could not be opened and a second for the
    // load as a whole.
    const struct {
        const char* file;
        std::string expected;
    } cases[] = {
        {"version1.slam", "ERROR: unsupported version of SLAM serialization format\n"},
        {"otherkey.slam", "ERROR: unable to read SLAM serialization file\n"},
        {"truncated.slam", "ERROR: unable to read SLAM serialization file\n"},
        {"missing.slam", "ERROR: unable to read file '" + dir.file("missing.slam") +
                             "' at SLAM deserialization\nERROR: unable to read SLAM serialization file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MapWithTables target;
        testsupport::buildSampleMap(target);
        // The ordered description is taken before the load and compared after it, which also
        // catches a map that was cleared and refilled in a different order.
        const std::string before = testsupport::describeMapInOrder(target);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(target.load(dir.file(c.file)));
        EXPECT_EQ(c.expected, testing::internal::GetCapturedStderr());
        EXPECT_EQ(before, testsupport::describeMapInOrder(target));
        EXPECT_EQ(3u, target.keyframes.size());
    }
    // A file of zero bytes is not an empty map, which takes two bytes for its version. Only the
    // refusal is checked here, not the log.
    MapWithTables target;
    EXPECT_FALSE(target.load(dir.file("empty.slam")));
}

// Every rule a file can break refuses the whole file and clears the map.
TEST(SLAMSerializerTest, FilesBreakingTheFormatAreRefusedWhole)
{
    trelvo::testsupport::ScratchDir dir;
    proto::SLAM good;
    ASSERT_TRUE(sampleMessage(dir, good));
    // Must stay an id that no frame or point of the sample map has, or the unknown-id cases below
    // would edit the file into a valid one.
    const int unknownId = 9999;

    using Mutation = std::function<void(proto::SLAM&)>;
    // Each edit aims at one rule and leaves the rest of the message sound. Sizes that depend on
    // each other are changed together where needed: the descriptor of 37 bytes gets 37 bytes of
    // data, so it fails for its size and not for missing data. A scale of 100 takes 320 by 240 to
    // 3.2 by 2.4 at level 1 and below one pixel at level 2.
    const struct {
        const char* name;
        Mutation mutate;
    } cases[] = {
        {"pose of 15 values", [](proto::SLAM& s) { s.mutable_graph()->mutable_frame(0)->mutable_camera_extrinsic_element()->RemoveLast(); }},
        {"pose of 17 values", [](proto::SLAM& s) { s.mutable_graph()->mutable_frame(1)->add_camera_extrinsic_element(1.0); }},
        {"position of 2 values", [](proto::SLAM& s) { s.mutable_graph()->mutable_reference(2)->mutable_world_pos_3d_element()->RemoveLast(); }},
        {"observation of 3 values", [](proto::SLAM& s) { s.mutable_graph()->mutable_observation(3)->mutable_unnormalized_position_onto_original_pyramid_level()->RemoveLast(); }},
        {"observation level 8", [](proto::SLAM& s) { s.mutable_graph()->mutable_observation(0)->set_pyramid_level(8); }},
        {"negative observation level", [](proto::SLAM& s) { s.mutable_graph()->mutable_observation(0)->set_pyramid_level(-1); }},
        {"fewer camera records", [](proto::SLAM& s) { s.mutable_keyframecameramodel()->RemoveLast(); }},
        {"duplicate frame id", [](proto::SLAM& s) { s.mutable_graph()->mutable_frame(1)->set_frame_id(s.graph().frame(0).frame_id()); }},
        {"observation of an unknown frame", [=](proto::SLAM& s) { s.mutable_graph()->mutable_observation(1)->set_frame_id(unknownId); }},
        {"observation of an unknown reference", [=](proto::SLAM& s) { s.mutable_graph()->mutable_observation(1)->set_reference_id(unknownId); }},
        {"pyramid of an unknown frame", [=](proto::SLAM& s) { s.mutable_keyframepyramid(0)->set_frame_id(unknownId); }},
        {"descriptor of an unknown reference", [=](proto::SLAM& s) { s.mutable_signeddescriptor(0)->set_reference_id(unknownId); }},
        {"fixed flag of an unknown reference", [=](proto::SLAM& s) { s.mutable_fixedreference(0)->set_reference_id(unknownId); }},
        {"fixed flag of an unknown frame", [=](proto::SLAM& s) { s.mutable_fixedframes(0)->set_frame_id(unknownId); }},
        {"descriptor size beyond its data", [](proto::SLAM& s) { s.mutable_signeddescriptor(0)->mutable_desc_data()->resize(20); }},
        {"descriptor size 37", [](proto::SLAM& s) { s.mutable_signeddescriptor(0)->set_desc_size(37); s.mutable_signeddescriptor(0)->mutable_desc_data()->resize(37); }},
        {"kind 4 of 36 bytes", [](proto::SLAM& s) { s.mutable_signeddescriptor(0)->set_desc_type(proto::SignedDescriptor::DESCRIPTOR64); }},
        {"pyramid without image", [](proto::SLAM& s) { s.mutable_keyframepyramid(1)->clear_image(); }},
        {"no levels", [](proto::SLAM& s) { s.mutable_keyframepyramid(0)->set_nlevels(0); }},
        {"nine levels", [](proto::SLAM& s) { s.mutable_keyframepyramid(0)->set_nlevels(9); }},
        {"scale 1", [](proto::SLAM& s) { s.mutable_keyframepyramid(0)->set_scale(1.0f); }},
        {"scale NaN", [](proto::SLAM& s) { s.mutable_keyframepyramid(0)->set_scale(std::nanf("")); }},
        {"levels smaller than a pixel", [](proto::SLAM& s) { s.mutable_keyframepyramid(0)->set_scale(100.0f); }},
        {"width 0", [](proto::SLAM& s) { s.mutable_keyframepyramid(0)->mutable_image(0)->set_width(0); }},
        {"negative height", [](proto::SLAM& s) { s.mutable_keyframepyramid(0)->mutable_image(0)->set_height(-240); }},
        {"huge picture", [](proto::SLAM& s) { s.mutable_keyframepyramid(0)->mutable_image(0)->set_width(1 << 30); }},
        {"raw pixels too short", [](proto::SLAM& s) {
             // Raw pixels take one byte each, so the picture needs 320 * 240 = 76800 bytes. This
             // gives 76799, the nearest length that is too short.
             proto::Image* image = s.mutable_keyframepyramid(0)->mutable_image(0);
             image->set_compression(proto::Image::EC_RAW);
             image->set_pixels(std::string(320 * 240 - 1, '\x20'));
         }},
        {"JPEG of another size", [](proto::SLAM& s) { s.mutable_keyframepyramid(0)->mutable_image(0)->set_width(321); }},
        {"JPEG that does not decode", [](proto::SLAM& s) { s.mutable_keyframepyramid(2)->mutable_image(0)->set_pixels("not a jpeg"); }},
        {"camera image too large", [](proto::SLAM& s) { s.mutable_keyframecameramodel(0)->set_width(1 << 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusedWhole(dir, good, c.mutate, "breaks the map format");
    }

    // The same file with raw pixels of the right size loads.
    proto::SLAM raw = good;
    // The counterpart of the case that is one byte short. Its success shows that raw pixels are
    // accepted as such and that a rewritten message can load, so the refusals above come from
    // their edits.
    proto::Image* image = raw.mutable_keyframepyramid(0)->mutable_image(0);
    image->set_compression(proto::Image::EC_RAW);
    image->set_pixels(std::string(320 * 240, '\x20'));
    testsupport::writeMessage(dir.file("raw.slam"), raw);
    MapWithTables target;
    EXPECT_TRUE(target.load(dir.file("raw.slam")));
    // Raw pixels skip JPEG, so the value must come back exactly and not merely close to it.
    EXPECT_EQ(0x20, target.keyframes[0].pyramid->getLevel(0)->getData()[1000]);
}

// Sound structure, unusable content: refused whole with a line naming it.
TEST(SLAMSerializerTest, FilesWithUnusableValuesAreRefusedWhole)
{
    trelvo::testsupport::ScratchDir dir;
    proto::SLAM good;
    ASSERT_TRUE(sampleMessage(dir, good));
    // Each edit carries the words its refusal must mention. The log has to hold both the general
    // line with its opening parenthesis and those words, so a file refused for some other reason
    // does not pass.
    for (const testsupport::HostileMapEdit& c : testsupport::hostileMapEdits()) {
        SCOPED_TRACE(c.name);
        const std::string log =
            expectRefusedWhole(dir, good, c.edit, "ERROR: SLAM serialization file breaks the map format (");
        EXPECT_NE(std::string::npos, log.find(c.named)) << log;
    }
}

TEST(SLAMSerializerTest, JpegThatDoesNotDecodeFailsWithALine)
{
    trelvo::testsupport::ScratchDir dir;
    proto::SLAM message;
    ASSERT_TRUE(sampleMessage(dir, message));
    // A JPEG must begin with 0xFF 0xD8, so a run of 0xFF alone never gets past the start. The
    // declared width and height stay valid, which leaves decoding as the step that fails.
    message.mutable_keyframepyramid(1)->mutable_image(0)->set_pixels(std::string(64, '\xFF'));
    testsupport::writeMessage(dir.file("bad.slam"), message);
    MapWithTables target;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(target.load(dir.file("bad.slam")));
    const std::string log = testing::internal::GetCapturedStderr();
    // The line names the frame by the id stored in the file. Editing the second record, not the
    // first, shows that the id belongs to the picture that failed. The log is searched because
    // other lines may stand around this one.
    EXPECT_NE(std::string::npos,
              log.find("ERROR: keyframe picture of key frame " +
                       std::to_string(message.keyframepyramid(1).frame_id()) + " does not decode\n"))
        << log;
}

// A map that cannot be saved whole must leave the disk untouched, both where a file already exists
// and where none does.
TEST(SLAMSerializerTest, FrameWithoutPictureIsNotSaved)
{
    trelvo::testsupport::ScratchDir dir;
    const std::string path = dir.file("map.slam");
    // An older map in the place stays as it was.
    testsupport::writeBytes(path, {1, 2, 3});
    MapWithTables m;
    testsupport::buildSampleMap(m);
    // The message names the frame by its graph slot, so the record's id is first turned into a
    // frame index and then into the slot.
    const int slot = m.map.graph().graph().slot(m.map.graph().findFrameIndex(m.keyframes[1].id));
    m.keyframes[1].pyramid.reset();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m.save(path));
    EXPECT_EQ("ERROR: Could not find pyramid image information for key frame " + std::to_string(slot) + " \n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(std::vector<unsigned char>({1, 2, 3}), testsupport::readBytes(path));
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.slam")));
    EXPECT_FALSE(m.save(dir.file("other.slam")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.slam")));
    // Nothing but the old file is in the folder (no temporary left over).
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        (void)entry;
        ++entries;
    }
    // Two saves have failed by now, and the one entry is the old map.slam.
    EXPECT_EQ(1, entries);
}

// Here a false answer does not mean an empty or unchanged map: the frames and points of the file
// are in place and only the picture table is short. A caller must not treat every failed load
// alike.
TEST(SLAMSerializerTest, LoadWithAFrameWithoutPictureKeepsTheNewGraph)
{
    trelvo::testsupport::ScratchDir dir;
    proto::SLAM message;
    ASSERT_TRUE(sampleMessage(dir, message));
    const int frameId = message.keyframepyramid(0).frame_id();
    // Removes the first picture record and keeps the others in order, so three frames are left
    // with two pictures.
    message.mutable_keyframepyramid()->DeleteSubrange(0, 1);
    testsupport::writeMessage(dir.file("nopicture.slam"), message);

    MapWithTables target;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(target.load(dir.file("nopicture.slam")));
    const std::string log = testing::internal::GetCapturedStderr();
    // Position 0 means that this error is the first thing logged.
    EXPECT_EQ(0u, log.find("ERROR: Could not find pyramid image information for key frame ")) << log;
    EXPECT_EQ(" \n", log.substr(log.size() - 2));
    EXPECT_EQ(3, target.map.graph().getNumberOfFrames());
    EXPECT_EQ(6, target.map.graph().getNumberOfReferences());
    EXPECT_EQ(2u, target.keyframes.size());
    (void)frameId;

    // The strict form refuses the file before touching a map.
    SLAMSerializer strict;
    strict.setPath(Path::fromUTF8(dir.file("nopicture.slam").c_str()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(strict.loadMessage(true));
    testing::internal::GetCapturedStderr();
}

// A relative path is joined to the read path, an absolute one ignores it, and with no path set a
// name is made up inside the read path.
TEST(SLAMSerializerTest, FilePaths)
{
    trelvo::testsupport::ScratchDir dir;
    SLAMSerializer serializer;
    serializer.setReadPath(Path::fromUTF8(dir.path.c_str()));
    const std::string name = serializer.getFilePath().asUTF8();
    // The scratch path goes into the pattern as literal text, so characters with a meaning in a
    // regex get a backslash first: a folder a.b becomes a\.b. The replacement $& stands for the
    // matched character.
    EXPECT_TRUE(std::regex_match(name, std::regex(std::regex_replace(dir.path, std::regex("[.^$|()\\[\\]{}*+?\\\\]"),
                                                                     "\\$&") +
                                                  "/map_[0-9]{8}-[0-9]{6}\\.slam")))
        << name;
    serializer.setPath(Path::fromUTF8("sub/x.slam"));
    EXPECT_EQ(dir.path + "/sub/x.slam", std::string(serializer.getFilePath().asUTF8()));
    serializer.setPath(Path::fromUTF8("/abs/y.slam"));
    EXPECT_EQ("/abs/y.slam", std::string(serializer.getFilePath().asUTF8()));

    // A save without a name writes the time-stamped file; missing folders are made.
    MapWithTables m;
    testsupport::buildSampleMap(m);
    // Calls serialize directly because only the read path may be set here. Neither made nor
    // made/here exists yet, so both levels have to be created by the save.
    SLAMSerializer unnamed;
    unnamed.setReadPath(Path::fromUTF8(dir.file("made/here").c_str()));
    ASSERT_TRUE(unnamed.serialize(m.map.sharedGraph(), m.keyframes, m.descriptors, m.fixedReferences,
                                  m.fixedFrames));
    int maps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("made/here"))) {
        EXPECT_TRUE(std::regex_match(entry.path().filename().string(), std::regex("map_[0-9]{8}-[0-9]{6}\\.slam")));
        ++maps;
    }
    EXPECT_EQ(1, maps);
}

// A write that stops short (the file-size limit here) answers false and
// leaves the map that was there.
TEST(SLAMSerializerTest, ShortWriteKeepsTheOldFile)
{
    trelvo::testsupport::ScratchDir dir;
    const std::string path = dir.file("map.slam");
    MapWithTables small;
    // This first save has to come before the limit is lowered. It leaves a valid two-byte map as
    // the old file that must survive.
    ASSERT_TRUE(small.save(path));
    const std::vector<unsigned char> before = testsupport::readBytes(path);

    MapWithTables m;
    testsupport::buildSampleMap(m);
    struct rlimit old {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &old));
    // Going over the file-size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with an error that the code under test can report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Lowers only the soft limit. The hard limit stays, so the process may raise the soft one
    // again without special rights. The sample map with its three pictures does not fit in 1000
    // bytes.
    limited.rlim_cur = 1000;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
    testing::internal::CaptureStderr();
    // The result is only stored here and checked after the limit and the signal handler are
    // restored. Both apply to the whole process, so a failure report written to a file, or a later
    // test, would otherwise run under the limit.
    const bool saved = m.save(path);
    const std::string log = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ("ERROR: unable to open file '" + path + "' at SLAM serialization\n", log);
    EXPECT_EQ(before, testsupport::readBytes(path));
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        (void)entry;
        ++entries;
    }
    // One entry means that the partly written data was not left behind beside the old map.
    EXPECT_EQ(1, entries);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
