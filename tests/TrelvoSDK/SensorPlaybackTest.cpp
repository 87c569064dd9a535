/*
 * Runs recordings written to a scratch folder through GenericSensorPlayback and
 * ImageCaptureComponentSensorPlayback, and compares the images, timestamps, sensor values and
 * error text that come out. Most tests write rec.config and its sibling files first, then call
 * create(), which builds the playback and returns what went to stderr, and then step with
 * nextImage() and read the current state through getImage() and getSensorValues(). The component
 * tests go one level higher: frames come from getNextFrame() and must be handed back with
 * doneWithFrame() before their slots can be used again. Error text is mostly compared as one whole
 * string, so wording and order of the messages are part of the contract. Movie tests that decode
 * frames need an ffmpeg program and skip themselves without one.
 */
#include "TrelvoSDK/Capture/GenericSensorPlayback.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentSensorPlayback.h"
#include "TrelvoSDK/Capture/ProcessPipe.h"

#include "CaptureTestSupport.h"

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using trelvo::Frame;
using trelvo::GenericSensorPlayback;
using trelvo::Path;
using trelvo::capture::IImageCaptureComponent;
using trelvo::capture::ImageCaptureComponentSensorPlayback;
using trelvo::capture::ProcessPipe;
namespace common = trelvo::common;
namespace graphics = trelvo::graphics;

namespace {

// The two users of a frame. A slot becomes free once both bits have been given back, in one
// doneWithFrame() call or in two.
const int kRendering = IImageCaptureComponent::THREAD_MASK_RENDERING;
const int kTracking = IImageCaptureComponent::THREAD_MASK_TRACKING;

// Expected whenever a recording has no usable rec.imageTimestamps file. These lines come before
// those about missing sensor logs, so the tests put this string in front of allLogsMissing().
const std::string kNoTimestamps =
    "ERROR: Could not open or read the image timestamps file - or it has an unsupported version.\n"
    "ERROR: NOW assuming 20Hz for the camera (might not be true and corrupt e.g. sensor fusion).\n";

// Sets the global log level for one scope. The destructor also runs when a failing ASSERT returns
// early from a test, so a changed level does not leak into the tests that follow.
class LogLevel {
public:
    // The old level is read in the initialiser list, before the body overwrites it.
    explicit LogLevel(int level) : m_saved(trelvo::getLogLevel()) { trelvo::setGlobalLogLevel(level); }
    ~LogLevel() { trelvo::setGlobalLogLevel(m_saved); }

private:
    int m_saved;
};

// Encodes one header field with its lowest byte first, whatever the byte order of the host. For
// 640 (0x280) the bytes are 80 02 00 00. The cast to unsigned makes the shift well defined for
// negative values too.
std::string le32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return s;
}

// Builds a blob recording in memory: a header of six 32-bit fields (24 bytes), then the images
// back to back. Image k consists of size bytes that all hold 10 + k, so one byte is enough to tell
// which image was read. With images == 0 just the header is returned; size must not be negative,
// as it is also used as a length.
std::string blob(int32_t magic, int32_t w, int32_t h, int32_t size, int32_t stride, int32_t padding, int images)
{
    std::string bytes = le32(magic) + le32(w) + le32(h) + le32(size) + le32(stride) + le32(padding);
    for (int k = 0; k < images; ++k)
        bytes += std::string(static_cast<size_t>(size), static_cast<char>(10 + k));
    return bytes;
}

// The log name is the configuration's name without its extension plus the suffix, so this fits
// only recordings whose configuration is called rec.config.
std::string missingLog(const capture_test::ScratchFolder& dir, const char* suffix)
{
    return "ERROR: Could not open the sensor log file (might be ok). File was '" + dir.file("rec") + suffix + "'.\n";
}

// Joins the messages for the sensor logs that are absent. The suffixes stand in the order in which
// the playback is expected to try the logs; since callers compare the whole text, reordering the
// list breaks them. Suffixes named in present are left out.
std::string allLogsMissing(const capture_test::ScratchFolder& dir, std::vector<std::string> present = {})
{
    std::string text;
    for (const char* s : {".accelerometer", ".compass", ".gps", ".gravity", ".gyroscope", ".magnetometer",
                          ".attitude"}) {
        bool have = false;
        // One side is a std::string, so this compares the characters and not the pointers.
        for (const std::string& p : present)
            have = have || p == s;
        if (!have)
            text += missingLog(dir, s);
    }
    return text;
}

// A complete configuration for 640x480 NV21 images: 640 * 480 * 3 / 2 = 460800 bytes each. Tests
// change single settings by appending lines, which works because a later entry for the same key
// replaces the earlier one.
const char* const kNv21Config =
    "version=2\n"
    "imageSource=rec.images\n"
    "imageSourceType=blob_v1.1\n"
    "imageOrigin=upperLeft\n"
    "imageFormat=trelvo::common::ECF_NV21\n"
    "imageWidth=640\n"
    "imageHeight=480\n"
    "imageBufferSize=460800\n"
    "imageStride=0\n"
    "imagePlanePaddingOffset=0\n";

// Creates the playback with the log output captured.
std::unique_ptr<GenericSensorPlayback> create(const Path& config, std::string& errors)
{
    // Holds for the creation only. The old level is back when this function returns, so a test
    // that checks or silences output during playback needs a LogLevel of its own.
    LogLevel level(1);
    // Google Test allows one stderr capture at a time, so a caller must not have one running when
    // it calls create().
    testing::internal::CaptureStderr();
    std::unique_ptr<GenericSensorPlayback> p(GenericSensorPlayback::createFromConfig(config));
    errors = testing::internal::GetCapturedStderr();
    return p;
}

// Two images go in, so exactly two nextImage() calls may succeed.
TEST(SensorPlayback, BlobPlaysEveryImageThenEnds)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    dir.write("rec.config", kNv21Config);
    dir.write("rec.images", blob(99999900, 640, 480, 460800, 0, 0, 2));
    std::string errors;
    auto p = create(dir.path("rec.config"), errors);
    ASSERT_NE(p, nullptr) << errors;
    // Compares the whole text, which pins the order as well: the timestamps file is reported
    // first, then the sensor logs.
    EXPECT_EQ(errors, kNoTimestamps + allLogsMissing(dir));

    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(p->nextImage());
        const trelvo::ImageStruct& image = p->getImage();
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.colorFormat, common::ECF_NV21);
        // The configuration gives a stride of 0, and the playback reports the image width in its
        // place.
        EXPECT_EQ(image.stride, 640);
        EXPECT_TRUE(image.originIsUpperLeft);
        // The last byte of the 460800 in the buffer. It holds 10 for the first image and 11 for
        // the second, so a short read or a wrong start offset for the second image would show
        // here.
        EXPECT_EQ(image.buffer[460799], 10 + k);
        EXPECT_EQ(p->getImageByteCount(), 460800u);
    }
    EXPECT_FALSE(p->nextImage());
    // Asked twice, because the end must hold: a further call may neither start over nor fail in
    // another way.
    EXPECT_FALSE(p->nextImage());
}

// One unacceptable entry is enough to refuse the whole configuration. Each case expects two
// messages, first the specific one with the offending value and then the general one that quotes
// the line.
TEST(SensorPlayback, ConfigurationEntriesThatFail)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // The values cover what the checks must tell apart: numbers outside the range, text where a
    // number belongs, and names that are close to valid ones. ECF_NV21 without its namespace
    // prefix is refused, although the prefixed form is accepted elsewhere.
    const Case cases[] = {
        {"version=3", "ERROR: GenericPlayback: We do not support config file version 3\n"},
        {"version=-1", "ERROR: GenericPlayback: We do not support config file version -1\n"},
        {"imageSourceType=jpeg", "ERROR: GenericPlayback: Unknown image type used (jpeg).\n"},
        {"imageOrigin=middle", "ERROR: Found invalid imageOrigin (middle).\n"},
        {"imageFormat=trelvo::common::ECF_UNKNOWN", "ERROR: Found invalid image format (trelvo::common::ECF_UNKNOWN).\n"},
        {"imageFormat=ECF_NV21", "ERROR: Found invalid image format (ECF_NV21).\n"},
        {"imageWidth=0", "ERROR: Found invalid image width (0).\n"},
        {"imageHeight=abc", "ERROR: Found invalid image height (abc).\n"},
        {"imageBufferSize=0", "ERROR: Found invalid image buffer size (0).\n"},
        {"imageStride=-1", "ERROR: Found invalid image buffer size (-1).\n"},
        {"imagePlanePaddingOffset=-2", "ERROR: Found invalid image plane padding offset (-2).\n"},
    };
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        // The comment and the empty line in front must pass without a message, and so must the
        // valid width entry behind the bad line. Any extra output would break the exact comparison
        // below.
        dir.write("rec.config", std::string("# a recording\n\n") + k.line + "\nimageWidth=640\n");
        std::string errors;
        EXPECT_EQ(create(dir.path("rec.config"), errors), nullptr);
        EXPECT_EQ(errors, std::string(k.message) + "ERROR: Token could not be parsed: " + k.line + "\n");
    }
}

// Separates lines that are tolerated from those that refuse the configuration. A malformed line
// and an unknown key are both reported, yet the playback is still created.
TEST(SensorPlayback, OddLinesAreSkippedAndUnknownKeysReported)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    // The first line has two equals signs and a carriage return, which must not turn up in the
    // message. The second has blanks around key and value and is accepted silently. Version 1 is
    // accepted as well.
    dir.write("rec.config", "a=b=c\r\n  imageWidth = 12 \ncolour=blue\nversion=1\n");
    std::string errors;
    auto p = create(dir.path("rec.config"), errors);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(errors, "ERROR: Config file contained line in not 'key=value' format: (a=b=c).\n"
                      "ERROR: Warning: Unknown key-value-pair found in config: colour=blue\n" +
                          kNoTimestamps + allLogsMissing(dir));
    // No source type: nothing to play.
    EXPECT_FALSE(p->nextImage());
}

// Covers the checks made before the contents matter. REC.CONFIG holds a valid configuration and is
// refused for its upper-case extension alone.
TEST(SensorPlayback, ConfigurationFileItselfRefused)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    dir.write("REC.CONFIG", kNv21Config);
    std::string errors;
    EXPECT_EQ(create(dir.path("missing.config"), errors), nullptr);
    EXPECT_EQ(errors, "ERROR: Non-existent config file given to GenericSensorPlayback\n");
    EXPECT_EQ(create(dir.path("REC.CONFIG"), errors), nullptr);
    EXPECT_EQ(errors, "ERROR: Config file does not have extension 'config' (GenericSensorPlayback).\n");

    // create() above has already restored the level and ended its capture. The component is
    // created directly here, so the test sets up both again.
    LogLevel level(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ImageCaptureComponentSensorPlayback::create(dir.path("missing.config")), nullptr);
    // The component passes on the playback's own error and adds a line with the full path, so the
    // inner message has to come first.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Non-existent config file given to GenericSensorPlayback\n"
              "ERROR: Could not create the ImageCaptureComponentSensorPlayback from config file (" +
                  dir.file("missing.config") + ").\n");
}

// Each case spoils one thing in an otherwise good recording, either the configuration or the blob,
// and expects a specific message followed by the general one in invalid.
TEST(SensorPlayback, BlobSourcesThatFail)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string invalid = "ERROR: Configuration of GenericPlayback is not valid: Images could not be opened.\n";
    // configExtra is appended to kNv21Config and so overrides it; blobBytes becomes rec.images.
    struct Case {
        const char* name;
        std::string configExtra;
        std::string blobBytes;
        std::string message;
    };
    const std::string good = blob(99999900, 640, 480, 460800, 0, 0, 1);
    // The 10 bytes of the short header hold the magic number, the width and the low half of the
    // height. As 480 fits in two bytes it still reads as 480, and the fields after it read as 0.
    // In the stride case 2000 * 480 * 3 / 2 = 1440000 bytes are needed. rec.raw does not exist
    // either, so its case also shows that the extension is checked before the file is looked for.
    const Case cases[] = {
        {"extension", "imageSource=rec.raw\n", good,
         "ERROR: Configuration error: blobv1.1 given, but imagesource is not *.images\n"},
        {"missing", "imageSource=other.images\n", good,
         "ERROR: Configuration error (blobv1.1): Imagesource not found (" + dir.file("other.images") + ")\n"},
        {"magic", "", blob(12345, 640, 480, 460800, 0, 0, 1), "ERROR: Image blob file did not contain magic packet.\n"},
        {"short header", "", blob(99999900, 640, 480, 460800, 0, 0, 0).substr(0, 10),
         "ERROR: Image dimensions between config and blob file do not match:(width, height, bufferSize, stride, "
         "planePaddingOffset) config: (640,480,460800,0,0), blob " +
             dir.file("rec.images") + " (640,480,0,0,0)\n"},
        {"dimensions", "", blob(99999900, 320, 480, 460800, 0, 0, 1),
         "ERROR: Image dimensions between config and blob file do not match:(width, height, bufferSize, stride, "
         "planePaddingOffset) config: (640,480,460800,0,0), blob " +
             dir.file("rec.images") + " (320,480,460800,0,0)\n"},
        // The described image needs more bytes than each recorded image has.
        {"buffer too small", "imageBufferSize=1000\n", blob(99999900, 640, 480, 1000, 0, 0, 3),
         "ERROR: Image buffer size 1000 is smaller than the 460800 bytes the described image needs.\n"},
        {"stride beyond buffer", "imageStride=2000\n", blob(99999900, 640, 480, 460800, 2000, 0, 1),
         "ERROR: Image buffer size 460800 is smaller than the 1440000 bytes the described image needs.\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Both files are written anew for every case, so nothing from the previous one carries
        // over.
        dir.write("rec.config", kNv21Config + k.configExtra);
        dir.write("rec.images", k.blobBytes);
        std::string errors;
        EXPECT_EQ(create(dir.path("rec.config"), errors), nullptr);
        EXPECT_EQ(errors, k.message + invalid);
    }
}

// Plays the same three images twice, first without a timestamps file and then with one that has
// fewer usable entries than there are images.
TEST(SensorPlayback, TimestampsFromLogOrTwentyHertz)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    // The appended lines shrink the image to 16x4, which takes 16 * 4 * 3 / 2 = 96 bytes.
    dir.write("rec.config", std::string(kNv21Config) + "imageWidth=16\nimageHeight=4\nimageBufferSize=96\n");
    dir.write("rec.images", blob(99999900, 16, 4, 96, 0, 0, 3));
    {
        std::string errors;
        auto p = create(dir.path("rec.config"), errors);
        ASSERT_NE(p, nullptr);
        // The notice about the assumed rate is expected on stdout at level 0, so the level is
        // lowered after create() has finished with its own.
        LogLevel level(0);
        // At 20 Hz the step is 0.05 s, and the first image is already one step in: 0.05 and not 0.
        for (double expected : {0.05, 0.10, 0.15}) {
            testing::internal::CaptureStdout();
            ASSERT_TRUE(p->nextImage());
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "No timestamp given for image, assuming 20 Hz\n");
            EXPECT_NEAR(p->getImage().timestamp, expected, 1e-12);
        }
    }
    // The header is accepted with blanks around it, and the comment line is skipped. The last line
    // yields no number, so two timestamps serve three images and the third repeats 101.25.
    dir.write("rec.imageTimestamps", "  #imagetimestampsLog v1.0 \n100.5\n# comment\n101.25\nnot a number\n");
    std::string errors;
    auto p = create(dir.path("rec.config"), errors);
    ASSERT_NE(p, nullptr);
    // With a readable timestamps file the two lines of kNoTimestamps must be gone, while the
    // missing sensor logs are still reported.
    EXPECT_EQ(errors, allLogsMissing(dir));
    for (double expected : {100.5, 101.25, 101.25}) {
        ASSERT_TRUE(p->nextImage());
        EXPECT_DOUBLE_EQ(p->getImage().timestamp, expected);
    }
}

// A sensor log is a header followed by blocks, each closed by a -1 line, and every image takes the
// next block from each log. The logs here have different numbers of blocks and readings, so the
// three images show what is refilled and what is kept.
TEST(SensorPlayback, SensorLogBlocksPerImage)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    dir.write("rec.config", std::string(kNv21Config) + "imageWidth=16\nimageHeight=4\nimageBufferSize=96\n");
    dir.write("rec.images", blob(99999900, 16, 4, 96, 0, 0, 3));
    // Three readings for the first image and one for the second, whose block is closed by the
    // empty line. The -1 after it therefore closes an empty block, which is what the third image
    // gets.
    dir.write("rec.accelerometer", "#accelerometerLog v1.0\n"
                                   "1.0 0.1 0.2 0.3 3\n1.1 0.4 0.5 0.6 3\n1.2 0.7 0.8 0.9 2\n-1\n"
                                   "2.0 1 2 3 1\n\n"
                                   "-1\n");
    // The comment inside the block is skipped. There is one block only, so the second image finds
    // nothing left and its gyroscope history must be empty.
    dir.write("rec.gyroscope", "#gyroscopeLog v1.0\n# first image\n5.0 1 1 1 0\n-1\n");
    // Three blocks: two headings, none, and one. Of several headings in a block the last one
    // counts, so the first image gets 91.5 with timestamp 1.1.
    dir.write("rec.compass", "#compassLog v1.0\n1.0 90\n1.1 91.5\n-1\n-1\n3.0 180\n-1\n");
    dir.write("rec.gps", "#gpsLog v1.0\n1.0 48.1 11.5 520 5\n-1\n");
    dir.write("rec.gravity", "#gravityLog v1.0\n1.0 0 -9.81 0\n-1\n");
    dir.write("rec.attitude", "#attitudeLog v1.0\n1.0 0 0 0.70710678 0.70710678\n-1\n");
    dir.write("rec.magnetometer", "#magnetometerLog v2.0\n1.0 1 2 3 0\n-1\n");
    std::string errors;
    auto p = create(dir.path("rec.config"), errors);
    ASSERT_NE(p, nullptr);
    // A wrong header closes the log without a message.
    EXPECT_EQ(errors, kNoTimestamps);

    LogLevel quiet(1);
    ASSERT_TRUE(p->nextImage());
    // Fetched once and read again after each nextImage(), so the test relies on the playback
    // updating this same object in place.
    const trelvo::SensorValues& v = p->getSensorValues();
    ASSERT_EQ(v.historicalAccelerometerVector.size(), 3u);
    EXPECT_DOUBLE_EQ(v.historicalAccelerometerVector[2].timestamp, 1.2);
    EXPECT_FLOAT_EQ(v.historicalAccelerometerVector[2].values.y, 0.8f);
    EXPECT_EQ(v.historicalAccelerometerVector[2].accuracy, 2);
    EXPECT_EQ(v.historicalGyroscopeVector.size(), 1u);
    EXPECT_EQ(v.historicalMagnetometerVector.size(), 0u);
    EXPECT_FLOAT_EQ(v.heading, 91.5f);
    EXPECT_DOUBLE_EQ(v.headingTimestamp, 1.1);
    EXPECT_DOUBLE_EQ(v.location.latitude, 48.1);
    EXPECT_DOUBLE_EQ(v.location.accuracy, 5.0);
    EXPECT_DOUBLE_EQ(v.location.timestamp, 1.0);
    EXPECT_FLOAT_EQ(v.gravity.y, -9.81f);
    EXPECT_DOUBLE_EQ(v.gravityTimestamp, 1.0);
    EXPECT_DOUBLE_EQ(v.attitudeTimestamp, 1.0);
    // The third number after the timestamp in the attitude log becomes z. The small tolerance
    // leaves room for float rounding.
    EXPECT_NEAR(v.attitude.getQuaternion().z, 0.70710678f, 1e-5f);

    ASSERT_TRUE(p->nextImage());
    // The block ended at the empty line; histories are refilled per image.
    ASSERT_EQ(v.historicalAccelerometerVector.size(), 1u);
    EXPECT_DOUBLE_EQ(v.historicalAccelerometerVector[0].timestamp, 2.0);
    EXPECT_EQ(v.historicalGyroscopeVector.size(), 0u);
    // An empty compass block keeps the last heading.
    EXPECT_FLOAT_EQ(v.heading, 91.5f);

    ASSERT_TRUE(p->nextImage());
    EXPECT_EQ(v.historicalAccelerometerVector.size(), 0u);
    EXPECT_FLOAT_EQ(v.heading, 180.0f);
    EXPECT_DOUBLE_EQ(v.headingTimestamp, 3.0);
    // The GPS log ended after its first block. Unlike the histories, which are emptied for each
    // image, the last location stays.
    EXPECT_DOUBLE_EQ(v.location.latitude, 48.1);
}

// Follows frames through a ring of three slots: filling it, being refused, freeing slots one by
// one, and reaching the end of the recording. Timestamps count from 1, gravity y is the negative
// of the same number and pixels start at 10, so each frame shows which image and which sensor
// block it got.
TEST(SensorPlayback, ComponentDeliversWhileSlotsAreFree)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    dir.write("rec.config", std::string(kNv21Config) + "imageWidth=16\nimageHeight=4\nimageBufferSize=96\n");
    dir.write("rec.images", blob(99999900, 16, 4, 96, 0, 0, 5));
    dir.write("rec.imageTimestamps", "#imagetimestampsLog v1.0\n1\n2\n3\n4\n5\n");
    dir.write("rec.gravity", "#gravityLog v1.0\n1 0 -1 0\n-1\n2 0 -2 0\n-1\n3 0 -3 0\n-1\n4 0 -4 0\n-1\n5 0 -5 0\n-1\n");
    LogLevel quiet(2);
    std::unique_ptr<ImageCaptureComponentSensorPlayback> c(
        ImageCaptureComponentSensorPlayback::create(dir.path("rec.config")));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->start());
    EXPECT_TRUE(c->providesSensorValues());
    // Pausing is answered with false, and the frames below must still arrive afterwards.
    EXPECT_FALSE(c->pause());

    std::vector<Frame*> shown;
    // Gives back just the rendering half of each frame, so the three frames stay occupied and fill
    // the ring. Frame k must carry timestamp k, gravity y of -k and pixels of 9 + k together; a
    // mismatch would mean that images and logs have drifted apart.
    for (int k = 1; k <= 3; ++k) {
        Frame* f = c->getNextFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_DOUBLE_EQ(f->capturedImage->timestamp, k);
        EXPECT_FLOAT_EQ(f->sensorValues.gravity.y, -k);
        EXPECT_EQ(f->capturedImage->buffer[0], 10 + k - 1);
        EXPECT_EQ(c->getCamera().resolution.x, 16);
        c->doneWithFrame(f->index, kRendering);
        shown.push_back(f);
    }
    // Ring full: the recording does not advance.
    EXPECT_EQ(c->getNextFrame(), nullptr);
    EXPECT_EQ(c->getNextFrame(), nullptr);
    // The second of the two bits frees the slot. The call returns true and the frame loses its
    // image, while the Frame object itself can still be read through the old pointer.
    EXPECT_TRUE(c->doneWithFrame(shown[0]->index, kTracking));
    EXPECT_EQ(shown[0]->capturedImage, nullptr);
    Frame* f = c->getNextFrame();
    ASSERT_NE(f, nullptr);
    // The fourth image and not a later one: the two refused calls above took nothing from the
    // recording.
    EXPECT_DOUBLE_EQ(f->capturedImage->timestamp, 4.0);
    // Both bits in a single call free the slot just as two separate calls do.
    c->doneWithFrame(f->index, kRendering | kTracking);

    // Each frame holds its own copy of the pixels.
    c->doneWithFrame(shown[1]->index, kTracking);
    f = c->getNextFrame();
    ASSERT_NE(f, nullptr);
    // The fifth image holds 10 + 4 = 14. The third frame has not been given back and must still
    // show 12, so loading a newer image may not overwrite its pixels.
    EXPECT_EQ(f->capturedImage->buffer[0], 14);
    EXPECT_EQ(shown[2]->capturedImage->buffer[0], 12);
    c->doneWithFrame(f->index, kRendering | kTracking);
    c->doneWithFrame(shown[2]->index, kTracking);

    // By now every slot has been given back, so a null frame means the end of the recording and
    // not a full ring.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(c->getNextFrame(), nullptr) << k;
    c->release();
}

// The configuration names one file, and the other images with its extension in that folder are
// played too. Each picture has its own width (4, 5 or 6) and fill value, so a wrong order would
// show in both.
TEST(SensorPlayback, SeparateImagesInNameOrder)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    // Written out of order; played by name.
    for (int k : {2, 0, 1}) {
        graphics::Image picture(4 + k, 3, common::ECF_RGB8);
        picture.fill(static_cast<unsigned char>(k));
        picture.setOriginIsUpperLeft(true);
        ASSERT_TRUE(trelvo::ImageIO::saveImage(picture, dir.path("frame" + std::to_string(k) + ".png")));
    }
    dir.write("rec.config", "imageSource=frame0.png\nimageSourceType=separateImages\n");
    std::string errors;
    auto p = create(dir.path("rec.config"), errors);
    ASSERT_NE(p, nullptr) << errors;
    LogLevel quiet(1);
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(p->nextImage());
        EXPECT_EQ(p->getImage().width, 4 + k);
        EXPECT_EQ(p->getImage().colorFormat, common::ECF_RGB8);
        EXPECT_EQ(p->getImage().buffer[0], k);
        // There is no timestamps file, so the 20 Hz assumption applies here as it does for blobs.
        EXPECT_NEAR(p->getImage().timestamp, 0.05 * (k + 1), 1e-12);
        // Width times height times three bytes is the least an RGB image needs, 4 * 3 * 3 = 36 for
        // the first one. The check is a lower bound, so padded rows are allowed.
        EXPECT_GE(p->getImageByteCount(), static_cast<size_t>((4 + k) * 3 * 3));
    }
    EXPECT_FALSE(p->nextImage());
}

// Goes through three stages of failure: a source without an extension, an extension that matches
// no file, and a matching file that cannot be decoded. The first two refuse the creation, the
// third shows up during playback.
TEST(SensorPlayback, SeparateImageSourcesThatFail)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string invalid = "ERROR: Configuration of GenericPlayback is not valid: Images could not be opened.\n";
    dir.write("rec.config", "imageSource=" + dir.file("frames") + "\nimageSourceType=separateImages\n");
    std::string errors;
    EXPECT_EQ(create(dir.path("rec.config"), errors), nullptr);
    EXPECT_EQ(errors, "ERROR: Could not get extension and separate images from imageSource (" + dir.file("frames") +
                          ").\n" + invalid);
    dir.write("rec.config", "imageSource=x.jpg\nimageSourceType=separateImages\n");
    EXPECT_EQ(create(dir.path("rec.config"), errors), nullptr);
    EXPECT_EQ(errors, "ERROR: Could not find images from imageSource (" + dir.file("x.jpg") + ")\n" + invalid);

    // A file that does not load ends that image with a message.
    dir.write("broken.jpg", "not a picture");
    // Now the creation succeeds although x.jpg still does not exist. The source supplies the
    // folder and the extension, broken.jpg matches them, and its contents are not decoded before
    // nextImage().
    auto p = create(dir.path("rec.config"), errors);
    ASSERT_NE(p, nullptr);
    LogLevel level(1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->nextImage());
    const std::string out = testing::internal::GetCapturedStderr();
    // Searches for the message instead of comparing everything, so further lines around it do not
    // fail the test.
    EXPECT_NE(out.find("ERROR: Could not read image " + dir.file("broken.jpg") + " -> inconsistent data?\n"),
              std::string::npos)
        << out;
}

// Feeds ffmpeg's stream description to the parser as plain text, so this part is tested without
// running ffmpeg.
TEST(SensorPlayback, MovieProbeLines)
{
    struct Case {
        const char* output;
        bool ok;
        int width;
        int height;
    };
    // The parser must find the picture size and pass over text that merely looks like one. The
    // codec tag 0x34504D46 has the same digits-x-digits shape, and one audio line contains
    // 1280x720 but describes no video. A width of 0 and sizes as large as 99999x99999 are refused.
    const Case cases[] = {
        {"Input #0, avi\n  Stream #0:0: Video: mpeg4 (Simple Profile) (FMP4 / 0x34504D46), yuv420p, 1280x720 [SAR 1:1 "
         "DAR 16:9], 25 fps\n",
         true, 1280, 720},
        {"  Stream #0:1: Audio: aac, 44100 Hz, stereo\n  Stream #0:0: Video: h264, yuv420p(progressive), 64x48, 10 fps\n",
         true, 64, 48},
        {"  Stream #0:0: Video: h264, yuv420p\n", false, 0, 0},
        {"  Stream #0:0: Video: h264, yuv420p, unknown size\n", false, 0, 0},
        {"  Stream #0:0: Video: h264, yuv420p, 0x48\n", false, 0, 0},
        {"  Stream #0:0: Video: h264, yuv420p, 99999x99999\n", false, 0, 0},
        {"Stream #0:0: Audio: mp3, 1280x720\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.output);
        // Start values that no case expects, so on success both outputs must really have been
        // written.
        int w = -7, h = -7;
        EXPECT_EQ(GenericSensorPlayback::parseMovieProbe(k.output, w, h), k.ok);
        if (k.ok) {
            EXPECT_EQ(w, k.width);
            EXPECT_EQ(h, k.height);
        }
    }
}

// Being able to open the pipe is not enough: ffmpeg counts as present once at least one byte of
// its version text arrives. The small buffer will do, as the text itself is not used.
bool haveFfmpeg()
{
    ProcessPipe pipe;
    if (!pipe.open({"ffmpeg", "-version"}, true))
        return false;
    char buffer[16];
    return pipe.read(buffer, sizeof(buffer)) > 0;
}

// Runs ffmpeg to make a small test movie.
bool makeMovie(const std::string& path, int frames)
{
    // ffmpeg generates the pictures itself from its testsrc pattern, 64x48 at 10 frames per
    // second, so no movie has to be stored with the tests. The -y option overwrites an existing
    // file without asking.
    ProcessPipe pipe;
    if (!pipe.open({"ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v",
                    std::to_string(frames), "-c:v", "mpeg4", "-pix_fmt", "yuv420p", path},
                   true))
        return false;
    char buffer[256];
    // Reads until the output ends, so that close() and the check of the file follow a run that has
    // finished.
    while (pipe.read(buffer, sizeof(buffer)) > 0) {
    }
    pipe.close();
    // Success is judged by whether a readable file exists at the path.
    return access(path.c_str(), R_OK) == 0;
}

// The configuration asks for an A8R8G8B8 format, yet decoded movie frames are delivered as NV21
// with the size found in the movie, so width, height and format do not come from the configuration
// here.
TEST(SensorPlayback, MovieDecodedThroughFfmpeg)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(makeMovie(dir.file("clip.avi"), 4));
    dir.write("rec.config", "imageSource=clip.avi\nimageSourceType=movie\nimageFormat=trelvo::common::ECF_A8R8G8B8\n");
    std::string errors;
    auto p = create(dir.path("rec.config"), errors);
    ASSERT_NE(p, nullptr) << errors;
    LogLevel quiet(1);
    int count = 0;
    while (p->nextImage()) {
        const trelvo::ImageStruct& image = p->getImage();
        EXPECT_EQ(image.width, 64);
        EXPECT_EQ(image.height, 48);
        EXPECT_EQ(image.colorFormat, common::ECF_NV21);
        // 64 * 48 * 3 / 2 = 4608 bytes.
        EXPECT_EQ(p->getImageByteCount(), 64u * 48u * 3u / 2u);
        ++count;
        // The movie was made at 10 frames per second, but without a timestamps file the 20 Hz
        // assumption decides: the fourth frame is at 0.20 s.
        EXPECT_NEAR(image.timestamp, 0.05 * count, 1e-12);
    }
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(p->nextImage());
}

// A file name with a leading dash could be taken for an option on ffmpeg's command line. That
// needs a relative name, so the test works from inside the folder. Making the movie is not
// affected, because makeMovie() gets the full path.
TEST(SensorPlayback, MovieNameStartingWithDash)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(makeMovie(dir.file("-clip.avi"), 2));
    dir.write("rec.config", "imageSource=-clip.avi\nimageSourceType=movie\n");
    // The working directory belongs to the whole process. It is remembered here and must be
    // restored before an assertion can leave the test, or later tests would run in the scratch
    // folder.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(dir.folder().c_str()), 0);
    std::string errors;
    // Without a folder in the configuration path the source stays relative.
    auto p = create(Path::fromUTF8("rec.config"), errors);
    int count = 0;
    // A plain if instead of an ASSERT, because returning here would skip the chdir() back. A
    // failed creation leaves count at 0 and is caught at the end.
    if (p) {
        LogLevel quiet(1);
        while (p->nextImage())
            ++count;
    }
    // The playback is destroyed while its relative source name still resolves.
    p.reset();
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_NE(errors.find("ERROR: Could not find base path for 'rec'\n"), std::string::npos) << errors;
    EXPECT_EQ(count, 2) << errors;
}

// A missing file and a file that is no movie lead to the same two messages. Nothing is skipped
// without ffmpeg, so the same text is expected on a machine that does not have it.
TEST(SensorPlayback, MovieSourcesThatFail)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    dir.write("not-a-movie.avi", "plain text");
    for (const char* source : {"missing.avi", "not-a-movie.avi"}) {
        SCOPED_TRACE(source);
        dir.write("rec.config", std::string("imageSource=") + source + "\nimageSourceType=movie\n");
        std::string errors;
        EXPECT_EQ(create(dir.path("rec.config"), errors), nullptr);
        EXPECT_EQ(errors, "ERROR: Non-existent or inconsistent images source given to GenericSensorPlayback.\n"
                          "ERROR: Configuration of GenericPlayback is not valid: Images could not be opened.\n");
    }
}

// Plays a complete recording from the source tree through the component and requires each frame to
// carry data of every sensor kind.
TEST(SensorPlayback, ShippedExampleRecordingReplays)
{
    // The source tree holds tests/data and examples/data side by side.
    std::string root = TRELVO_TEST_DATA_DIR;
    // Cuts the path down to the source root, so that "/src/tests/data" becomes "/src". Searching
    // from the end keeps an earlier folder of the same name intact.
    root = root.substr(0, root.rfind("/tests/data"));
    const std::string folder = root + "/examples/data/recording/";
    LogLevel quiet(1);
    testing::internal::CaptureStderr();
    std::unique_ptr<ImageCaptureComponentSensorPlayback> c(
        ImageCaptureComponentSensorPlayback::create(Path::fromUTF8((folder + "recording.config").c_str())));
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_NE(c, nullptr) << errors;
    // Every log its configuration expects is there.
    EXPECT_EQ(errors, "");
    int frames = 0;
    // Timestamps must strictly increase, and starting at 0 also requires the first one to be
    // positive.
    double last = 0.0;
    while (Frame* f = c->getNextFrame()) {
        ASSERT_NE(f->capturedImage, nullptr);
        EXPECT_GT(f->capturedImage->timestamp, last);
        last = f->capturedImage->timestamp;
        EXPECT_TRUE(f->isTrackable());
        EXPECT_TRUE(f->sensorValues.hasLocation());
        EXPECT_TRUE(f->sensorValues.hasHeading());
        EXPECT_TRUE(f->sensorValues.hasGravity());
        EXPECT_FALSE(f->sensorValues.historicalGyroscopeVector.size() == 0);
        EXPECT_TRUE(f->sensorValues.hasAttitude());
        EXPECT_EQ(f->sensorValues.historicalMagnetometerVector.size(), 1u);
        // Gives the slot back in every round. Otherwise the ring would be full after three frames,
        // and the null frame would end the loop as if the recording were over.
        c->doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_ALL);
        ++frames;
    }
    // Also makes sure that the loop ran at all, since the checks inside it prove nothing for an
    // empty recording.
    EXPECT_EQ(frames, 5);
    c->release();
}

}  // namespace
