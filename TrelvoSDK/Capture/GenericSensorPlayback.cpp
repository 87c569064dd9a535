/*
 * Loads a recording from its configuration file and steps through it, pairing each image with an
 * entry of the timestamps log and a block of lines from each sensor log. createFromConfig reads
 * the whole configuration first, then opens the image source it describes, then the logs beside
 * it. After that nextImage drives the playback: readImage fills m_image, readTimestamp dates it,
 * and readSensorBlock moves each open log on by one block. The streams keep their own positions,
 * so images and logs stay in step through this common advance. Who owns the pixels behind m_image
 * depends on m_sourceType, which is settled before a buffer exists.
 */
#include "TrelvoSDK/Capture/GenericSensorPlayback.h"

#include "Common/Files/FileSystem.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <locale>
#include <new>
#include <sstream>

namespace trelvo {

namespace {

// Compared with the first four bytes of a blob, read as a little-endian number; openBlob rejects a
// file that starts with anything else.
const int32_t kBlobMagic = 99999900;

// Indexed by LogIndex, like kLogHeaders and m_logs, so all three must keep the order of that enum.
// Otherwise a log would fail its header check or have its lines parsed as those of another sensor.
const char* const kLogSuffixes[] = {".accelerometer", ".compass",      ".gps",      ".gravity",
                                    ".gyroscope",     ".magnetometer", ".attitude"};
const char* const kLogHeaders[] = {"#accelerometerLog v1.0", "#compassLog v1.0",      "#gpsLog v1.0",
                                   "#gravityLog v1.0",       "#gyroscopeLog v1.0",    "#magnetometerLog v1.0",
                                   "#attitudeLog v1.0"};
const char* const kImageTimestampsSuffix = ".imageTimestamps";
const char* const kImageTimestampsHeader = "#imagetimestampsLog v1.0";

// Text that is not a number counts as 0. Entries that must be positive, such as imageWidth,
// therefore reject it, while entries that allow 0, such as imageStride, take it as 0.
int readInt(const std::string& text)
{
    int value = 0;
    if (!common::stringToInt(text, value))
        value = 0;
    return value;
}

// Builds the number byte by byte, so the result does not depend on the byte order of the machine.
// The bytes 80 02 00 00 (hex) give 128 + 2 * 256 = 640. Widening to uint32_t before the shift
// keeps a high top byte from being shifted into the sign bit of an int.
int32_t littleEndian32(const unsigned char* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void stripLineEnd(std::string& line)
{
    // The files are opened in binary mode, so std::getline takes away the '\n' but leaves the '\r'
    // of a CRLF ending. Without this an empty line would not look empty, and empty lines end a
    // sensor block.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
}

// Opens a log and checks its header line; closed again on a wrong header.
bool openLog(std::ifstream& stream, const Path& path, const char* header, bool reportMissing)
{
    common::openInputFileStream(stream, path, std::ios_base::binary);
    if (!stream.is_open()) {
        if (reportMissing)
            logError("Could not open the sensor log file (might be ok). File was '%s'.", path.asStringForLogging());
        return false;
    }
    std::string first;
    std::getline(stream, first);
    common::trim(first);
    if (first != header) {
        // A closed stream is how the rest of the class recognizes an absent log: readTimestamp and
        // nextImage test is_open before they read.
        stream.close();
        return false;
    }
    return true;
}

}  // namespace

GenericSensorPlayback::GenericSensorPlayback()
    : m_loadedImage(nullptr),
      m_width(0),
      m_height(0),
      m_sourceType(SOURCE_NONE),
      m_originIsUpperLeft(false),
      m_colorFormat(static_cast<common::ECOLOR_FORMAT>(0)),  // keys left out read as 0
      m_bufferSize(0),
      m_stride(0),
      m_planePaddingOffset(0),
      m_version(0),
      m_nextSeparateImage(0)
{
}

GenericSensorPlayback::~GenericSensorPlayback()
{
    m_imageTimestampsLog.close();
    for (std::ifstream& log : m_logs)
        log.close();
    m_blobReader = RefCountedPtr<IFileReader>();
    m_decoder.close();
    // Must come before the delete below. With separate images m_image.buffer points into
    // m_loadedImage and is merely cleared here; with a blob or a movie the buffer is freed here.
    freeImageBuffer();
    delete m_loadedImage;
}

// Each early return destroys the half-built object through the unique_ptr; ownership passes to the
// caller only at the final release(). A bad configuration or image source gives null, whereas
// absent logs do not stop the playback from being created.
GenericSensorPlayback* GenericSensorPlayback::createFromConfig(const Path& configPath)
{
    if (!common::fileExists(configPath, false)) {
        logError("Non-existent config file given to GenericSensorPlayback");
        return nullptr;
    }
    const Path extension = configPath.getFileExtension();
    if (extension.empty() || std::strcmp(extension.asUTF8(), "config") != 0) {
        logError("Config file does not have extension 'config' (GenericSensorPlayback).");
        return nullptr;
    }
    std::unique_ptr<GenericSensorPlayback> playback(new GenericSensorPlayback());
    // The logs are found by name from this base: for "take.config" it is "take", and the GPS log
    // is "take.gps".
    playback->m_basePath = configPath.withoutDotAndExtension();
    if (!playback->readConfig(configPath))
        return nullptr;
    // A configuration without imageSourceType still yields an object, but readImage has no source
    // to read then and nextImage returns false.
    if (playback->m_sourceType != SOURCE_NONE && !playback->openImages()) {
        logError("Configuration of GenericPlayback is not valid: Images could not be opened.");
        return nullptr;
    }

    const Path timestamps = playback->m_basePath.withSuffixUTF8(kImageTimestampsSuffix);
    if (!openLog(playback->m_imageTimestampsLog, timestamps, kImageTimestampsHeader, false)) {
        logError("Could not open or read the image timestamps file - or it has an unsupported version.");
        logError("NOW assuming 20Hz for the camera (might not be true and corrupt e.g. sensor fusion).");
    }
    // The results are ignored because each sensor log is optional; one that did not open is
    // skipped for the whole playback.
    for (int i = 0; i < LOG_COUNT; ++i)
        openLog(playback->m_logs[i], playback->m_basePath.withSuffixUTF8(kLogSuffixes[i]), kLogHeaders[i], true);
    return playback.release();
}

bool GenericSensorPlayback::readConfig(const Path& configPath)
{
    std::ifstream in;
    common::openInputFileStream(in, configPath, std::ios_base::binary);
    if (!in.is_open())
        return false;
    std::string line;
    while (std::getline(in, line)) {
        stripLineEnd(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> parts;
        common::split(line, "=", &parts);
        // A line that does not split into exactly one key and one value is logged and passed over.
        // A known key with an unacceptable value is stricter: applyEntry returns false and the
        // whole load ends.
        if (parts.size() != 2) {
            logError("Config file contained line in not 'key=value' format: (%s).", line.c_str());
            continue;
        }
        common::trim(parts[0]);
        common::trim(parts[1]);
        if (!applyEntry(parts[0], parts[1], configPath)) {
            logError("Token could not be parsed: %s", line.c_str());
            return false;
        }
    }
    return true;
}

// Checks each value by itself, without looking at the other entries, so the lines of the file may
// come in any order. Whether the values fit together is decided later, in openBlob and
// allocateImage. If a key occurs twice, the later line wins.
bool GenericSensorPlayback::applyEntry(const std::string& key, const std::string& value, const Path& configPath)
{
    if (key == "version") {
        const int version = readInt(value);
        if (version < 0 || version > 2) {
            logError("GenericPlayback: We do not support config file version %i", version);
            return false;
        }
        m_version = version;
    } else if (key == "imageSource") {
        Path source = Path::fromFSEncoding(value.c_str());
        // A relative source is taken from the folder of the configuration file, not from the
        // working directory, so a recording can be moved as a whole.
        if (!source.isAbsolutePath()) {
            Path folder;
            if (configPath.getBasePath(folder))
                source = folder.join(source);
            else
                logError("Could not find base path for '%s'", m_basePath.asStringForLogging());
        }
        m_imageSource = source;
    } else if (key == "imageSourceType") {
        if (value == "blob_v1.1") {
            m_sourceType = SOURCE_BLOB;
        } else if (value == "separateImages") {
            m_sourceType = SOURCE_SEPARATE_IMAGES;
        } else if (value == "movie") {
            m_sourceType = SOURCE_MOVIE;
        } else {
            logError("GenericPlayback: Unknown image type used (%s).", value.c_str());
            return false;
        }
    } else if (key == "imageOrigin") {
        if (value == "upperLeft") {
            m_originIsUpperLeft = true;
        } else if (value == "lowerLeft") {
            m_originIsUpperLeft = false;
        } else {
            logError("Found invalid imageOrigin (%s).", value.c_str());
            return false;
        }
    } else if (key == "imageFormat") {
        const common::ECOLOR_FORMAT format = graphics::colorFormatFromString(value.c_str());
        if (format == common::ECF_UNKNOWN) {
            logError("Found invalid image format (%s).", value.c_str());
            return false;
        }
        m_colorFormat = format;
    } else if (key == "imageWidth") {
        m_width = readInt(value);
        if (m_width <= 0) {
            logError("Found invalid image width (%s).", value.c_str());
            return false;
        }
    } else if (key == "imageHeight") {
        m_height = readInt(value);
        if (m_height <= 0) {
            logError("Found invalid image height (%s).", value.c_str());
            return false;
        }
    } else if (key == "imageBufferSize") {
        m_bufferSize = readInt(value);
        if (m_bufferSize <= 0) {
            logError("Found invalid image buffer size (%s).", value.c_str());
            return false;
        }
    } else if (key == "imageStride") {
        m_stride = readInt(value);
        if (m_stride < 0) {
            logError("Found invalid image buffer size (%s).", value.c_str());
            return false;
        }
    } else if (key == "imagePlanePaddingOffset") {
        m_planePaddingOffset = readInt(value);
        if (m_planePaddingOffset < 0) {
            logError("Found invalid image plane padding offset (%s).", value.c_str());
            return false;
        }
    } else {
        // An unknown key is only logged and the load goes on, so extra entries do not make a
        // recording unusable.
        logError("Warning: Unknown key-value-pair found in config: %s=%s", key.c_str(), value.c_str());
    }
    return true;
}

bool GenericSensorPlayback::openImages()
{
    switch (m_sourceType) {
    case SOURCE_BLOB:
        return openBlob();
    case SOURCE_SEPARATE_IMAGES:
        return openSeparateImages();
    case SOURCE_MOVIE:
        return openMovie();
    default:
        return false;
    }
}

// Needs the complete configuration, since the blob header is checked against it. The header is six
// little-endian 32-bit numbers: magic, width, height, buffer size, stride and plane padding
// offset. Reading these 24 bytes leaves the reader at the first image, where readImage continues
// in steps of m_bufferSize.
bool GenericSensorPlayback::openBlob()
{
    const Path extension = m_imageSource.getFileExtension();
    if (extension.empty() || std::strcmp(extension.asUTF8(), "images") != 0) {
        logError("Configuration error: blobv1.1 given, but imagesource is not *.images");
        return false;
    }
    if (!common::fileExists(m_imageSource, false)) {
        logError("Configuration error (blobv1.1): Imagesource not found (%s)", m_imageSource.asStringForLogging());
        return false;
    }
    m_blobReader = createArchiveFileReader(m_imageSource);
    if (!m_blobReader || !m_blobReader->isOpen()) {
        logError("Could not open imagesource (%s) (Permission issue?)", m_imageSource.asStringForLogging());
        return false;
    }
    unsigned char header[24];
    // A file shorter than the header then shows zeros in the log message below instead of
    // undefined bytes.
    std::memset(header, 0, sizeof(header));
    const uint32_t got = m_blobReader->read(header, sizeof(header));
    if (got < 4 || littleEndian32(header) != kBlobMagic) {
        logError("Image blob file did not contain magic packet.");
        return false;
    }
    const int32_t w = littleEndian32(header + 4);
    const int32_t h = littleEndian32(header + 8);
    const int32_t size = littleEndian32(header + 12);
    const int32_t stride = littleEndian32(header + 16);
    const int32_t padding = littleEndian32(header + 20);
    // The sizes must agree exactly, because the images follow one another without separators: a
    // buffer size wrong by one byte would shift every image after the first a little further.
    if (got < sizeof(header) || w != m_width || h != m_height || size != m_bufferSize || stride != m_stride ||
        padding != m_planePaddingOffset) {
        logError("Image dimensions between config and blob file do not match:(width, height, bufferSize, stride, "
                 "planePaddingOffset) config: (%i,%i,%i,%i,%i), blob %s (%i,%i,%i,%i,%i)",
                 m_width, m_height, m_bufferSize, m_stride, m_planePaddingOffset, m_imageSource.asStringForLogging(),
                 w, h, size, stride, padding);
        return false;
    }
    return allocateImage();
}

// Only the folder and the extension of imageSource matter here. A source of "shots/a.png" selects
// the files in "shots" with that extension, whether or not "a.png" is among them.
bool GenericSensorPlayback::openSeparateImages()
{
    const Path extension = m_imageSource.getFileExtension();
    Path folder;
    if (extension.empty() || !m_imageSource.getBasePath(folder)) {
        logError("Could not get extension and separate images from imageSource (%s).",
                 m_imageSource.asStringForLogging());
        return false;
    }
    m_separateImages.clear();
    common::listFilesWithExtension(folder, extension, m_separateImages);
    if (m_separateImages.empty()) {
        logError("Could not find images from imageSource (%s)", m_imageSource.asStringForLogging());
        return false;
    }
    // Listing order on disk is arbitrary; recordings are numbered by name.
    std::sort(m_separateImages.begin(), m_separateImages.end());
    m_nextSeparateImage = 0;
    return true;
}

// The first line naming a video stream decides, and width and height are left untouched when false
// is returned. In "Stream #0:0: Video: h264, yuv420p, 1280x720, 30 fps" the third comma-separated
// field holds the size; split at the 'x' it gives 1280 and 720.
bool GenericSensorPlayback::parseMovieProbe(const std::string& output, int& width, int& height)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("Stream #") == std::string::npos || line.find("Video: ") == std::string::npos)
            continue;
        std::vector<std::string> fields;
        common::split(line, ",", &fields, true);
        if (fields.size() < 3)
            return false;
        if (fields[2].find('x') == std::string::npos)
            return false;
        std::vector<std::string> size;
        common::split(fields[2], "x", &size, true);
        if (size.size() < 2)
            return false;
        const int w = readInt(size[0]);
        const int h = readInt(size[1]);
        // Bounded so that the frame size stays a sane, representable count.
        if (w < 1 || h < 1 || w > MAX_MOVIE_SIDE || h > MAX_MOVIE_SIDE)
            return false;
        width = w;
        height = h;
        return true;
    }
    return false;
}

namespace {

// ffmpeg reads a name starting with "-" as an option.
std::string movieArgument(const Path& path)
{
    const std::string text = path.asFSEncoding().c_str();
    if (!text.empty() && text[0] == '-')
        return "file:" + text;
    return text;
}

}  // namespace

bool GenericSensorPlayback::openMovie()
{
    bool probed = false;
    int w = 0;
    int h = 0;
    // ffmpeg would wait for the writer of a named pipe.
    if (common::fileExists(m_imageSource, false) && common::isRegularFile(m_imageSource)) {
        capture::ProcessPipe probe;
        if (probe.open({"ffmpeg", "-i", movieArgument(m_imageSource)}, true)) {
            std::string output(6400, '\0');
            // Cuts the string to the bytes actually received, so that the parser does not see the
            // unused zero bytes.
            output.resize(probe.read(&output[0], output.size()));
            probe.close();
            probed = parseMovieProbe(output, w, h);
        }
    }
    if (!probed) {
        logError("Non-existent or inconsistent images source given to GenericSensorPlayback.");
        return false;
    }
    // The probed size replaces whatever the configuration said, as do the buffer size, stride,
    // padding and color format set below. Frames are cut from the decoder's output by m_bufferSize
    // alone, so these values must describe what ffmpeg really delivers.
    m_width = w;
    m_height = h;
    // NV21 has one brightness byte per pixel and half as many color bytes: 1280 x 720 gives 921600
    // * 3 / 2 = 1382400. With both sides limited to 16384, w * h * 3 is at most 805306368 and fits
    // an int.
    m_bufferSize = w * h * 3 / 2;
    m_stride = 0;
    m_planePaddingOffset = 0;
    m_colorFormat = common::ECF_NV21;
    if (m_colorFormat != common::ECF_NV21 && m_colorFormat != common::ECF_NV12) {
        logError("GenericSensorPlayback: Only YUV420SP video output is supported (please adjust the config file).");
        return false;
    }
    // Raw video carries no frame headers, so "-pix_fmt nv21" has to agree with m_colorFormat and
    // m_bufferSize above. "-vsync 0" passes the frames through without repeating or dropping any
    // to even out the rate, which would break their pairing with the log lines.
    if (!m_decoder.open({"ffmpeg", "-vsync", "0", "-i", movieArgument(m_imageSource), "-f", "rawvideo", "-v", "0",
                         "-pix_fmt", "nv21", "-"},
                        false))
        return false;
    return allocateImage() && m_decoder.isOpen();
}

// Describes the image from the configured or probed values and gives it a buffer of m_bufferSize
// bytes. That size may exceed what the description needs, as the surplus is read along with each
// image, but it may not be smaller.
bool GenericSensorPlayback::allocateImage()
{
    ImageStruct image;
    image.width = m_width;
    image.height = m_height;
    image.colorFormat = m_colorFormat;
    image.originIsUpperLeft = m_originIsUpperLeft;
    // A configured stride of 0 stands for rows without padding, so the real row size is filled in.
    image.stride = m_stride != 0 ? m_stride : graphics::Image::getRowSize(m_width, m_colorFormat);
    image.planePaddingOffset = static_cast<unsigned int>(m_planePaddingOffset);
    // Every reader of the image trusts its description: the buffer must hold it.
    const unsigned int needed = image.getBufferSize();
    if (m_bufferSize <= 0 || static_cast<unsigned int>(m_bufferSize) < needed) {
        logError("Image buffer size %i is smaller than the %u bytes the described image needs.", m_bufferSize,
                 needed);
        return false;
    }
    image.buffer = new (std::nothrow) unsigned char[static_cast<std::size_t>(m_bufferSize)];
    if (!image.buffer)
        return false;
    // The old buffer goes only once the new one exists; a failed allocation leaves m_image as it
    // was.
    freeImageBuffer();
    m_image = image;
    return true;
}

// With separate images the pixels belong to m_loadedImage, so deleting them here would free them
// twice. Clearing the pointer also makes repeated calls harmless and tells readImage and
// getImageByteCount that there is no image.
void GenericSensorPlayback::freeImageBuffer()
{
    if (m_sourceType != SOURCE_SEPARATE_IMAGES)
        delete[] m_image.buffer;
    m_image.buffer = nullptr;
}

std::size_t GenericSensorPlayback::getImageByteCount() const
{
    if (!m_image.buffer)
        return 0;
    if (m_sourceType == SOURCE_SEPARATE_IMAGES)
        return m_loadedImage ? static_cast<std::size_t>(m_loadedImage->getBufferLength()) : 0;
    return static_cast<std::size_t>(m_bufferSize);
}

// For a blob or a movie a failed read is final: the buffer is released, and later calls stop at
// the null check. For separate images each call moves on to the next file, so a file that fails to
// load does not prevent the following call from trying the one after it.
bool GenericSensorPlayback::readImage()
{
    switch (m_sourceType) {
    case SOURCE_BLOB: {
        if (!m_image.buffer)
            return false;
        if (m_blobReader && !isAtEnd(m_blobReader)) {
            const uint32_t got = m_blobReader->read(m_image.buffer, static_cast<uint32_t>(m_bufferSize));
            // Only a full image counts. A remainder shorter than m_bufferSize, as a recording cut
            // off in the middle leaves, is treated as the end.
            if (got == static_cast<uint32_t>(m_bufferSize)) {
                m_image.originIsUpperLeft = m_originIsUpperLeft;
                return true;
            }
        }
        freeImageBuffer();
        return false;
    }
    case SOURCE_SEPARATE_IMAGES: {
        if (m_nextSeparateImage >= m_separateImages.size()) {
            m_image.buffer = nullptr;
            return false;
        }
        const Path& file = m_separateImages[m_nextSeparateImage++];
        graphics::Image* loaded = ImageIO::loadImage(file);
        if (!loaded || !loaded->getData()) {
            delete loaded;
            logError("Could not read image %s -> inconsistent data?", file.asStringForLogging());
            m_image.buffer = nullptr;
            return false;
        }
        // The previous image is deleted only after its successor has loaded. From here on, a
        // buffer pointer kept from an earlier getImage() is no longer valid.
        delete m_loadedImage;
        m_loadedImage = loaded;
        // Borrowed, not copied: m_loadedImage stays the owner. Size, format and stride are taken
        // over as well, since each file may differ.
        m_image.buffer = loaded->getData();
        m_image.width = loaded->getWidth();
        m_image.height = loaded->getHeight();
        m_image.colorFormat = loaded->getColorFormat();
        m_image.originIsUpperLeft = loaded->isOriginUpperLeft();
        m_image.stride = loaded->getStride();
        m_image.planePaddingOffset = static_cast<unsigned int>(loaded->getPlanePaddingOffset());
        return true;
    }
    case SOURCE_MOVIE: {
        if (!m_image.buffer)
            return false;
        if (m_decoder.read(m_image.buffer, static_cast<std::size_t>(m_bufferSize)) ==
            static_cast<std::size_t>(m_bufferSize))
            return true;
        freeImageBuffer();
        m_decoder.close();
        return false;
    }
    default:
        return false;
    }
}

// Uses up one line per image, comment lines aside. A line without a number, even an empty one,
// still counts and leaves the previous timestamp in place: after "1.25", "" and "1.30" the three
// images get 1.25, 1.25 and 1.30. When the log runs out, the last value stays.
void GenericSensorPlayback::readTimestamp()
{
    if (!m_imageTimestampsLog.is_open()) {
        // Timestamps are in seconds, so 20 images per second are 0.05 apart.
        m_image.timestamp += 0.05;
        logInfo("No timestamp given for image, assuming 20 Hz");
        return;
    }
    std::string line;
    while (std::getline(m_imageTimestampsLog, line)) {
        stripLineEnd(line);
        if (!line.empty() && line[0] == '#')
            continue;
        std::istringstream is(line);
        // Keeps '.' as the decimal point even if the program has set a global locale that uses a
        // comma.
        is.imbue(std::locale::classic());
        double timestamp = 0.0;
        if (is >> timestamp)
            m_image.timestamp = timestamp;
        return;
    }
}

// Reads the lines that belong to the current image and leaves the stream at the start of the next
// block. Accelerometer, gyroscope and magnetometer keep all readings; the other sensors keep the
// last complete line. A compass block "1.00 90", "1.02 91" and an empty line sets the heading to
// 91 with timestamp 1.02.
void GenericSensorPlayback::readSensorBlock(LogIndex log)
{
    std::ifstream& stream = m_logs[log];
    bool have = false;
    double lastTimestamp = 0.0;
    double last[5] = {0, 0, 0, 0, 0};
    std::string line;
    while (std::getline(stream, line)) {
        stripLineEnd(line);
        if (!line.empty() && line[0] == '#')
            continue;
        if (line.empty())
            break;
        std::istringstream is(line);
        is.imbue(std::locale::classic());
        double timestamp = 0.0;
        // Besides an empty line, a timestamp of -1 ends the block too, which lets a log mark an
        // image without readings.
        if (!(is >> timestamp) || timestamp == -1.0)
            break;
        if (log == LOG_ACCELEROMETER || log == LOG_GYROSCOPE || log == LOG_MAGNETOMETER) {
            float x = 0, y = 0, z = 0;
            int accuracy = 0;
            if (!(is >> x >> y >> z >> accuracy))
                break;
            SensorReading reading;
            reading.timestamp = timestamp;
            reading.values = Vector3d(x, y, z);
            reading.accuracy = accuracy;
            stlcompat::Vector<SensorReading>& history =
                log == LOG_ACCELEROMETER ? m_sensorValues.historicalAccelerometerVector
                : log == LOG_GYROSCOPE   ? m_sensorValues.historicalGyroscopeVector
                                         : m_sensorValues.historicalMagnetometerVector;
            history.push_back(reading);
            continue;
        }
        // Numbers expected after the timestamp: one for the compass, three for gravity, four for
        // GPS and attitude.
        const int count = log == LOG_COMPASS ? 1 : log == LOG_GRAVITY ? 3 : 4;
        double values[5];
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            // GPS values are read as double because float is too coarse for coordinates: near 48
            // neighboring floats are about 0.0000038 apart, which is some 0.4 m in degrees of
            // latitude.
            if (log == LOG_GPS) {
                ok = static_cast<bool>(is >> values[i]);
            } else {
                float f = 0;
                ok = static_cast<bool>(is >> f);
                values[i] = f;
            }
        }
        if (!ok)
            break;
        // Reached only when all numbers of the line were read, so a half-read line never mixes its
        // values with those of an earlier one.
        have = true;
        lastTimestamp = timestamp;
        std::copy(values, values + count, last);
    }
    // An empty block or an exhausted log changes nothing: heading, location, gravity and attitude
    // keep the values and timestamps of an earlier image.
    if (!have)
        return;
    switch (log) {
    case LOG_COMPASS:
        m_sensorValues.heading = static_cast<float>(last[0]);
        m_sensorValues.headingTimestamp = lastTimestamp;
        break;
    case LOG_GPS:
        m_sensorValues.location = LLACoordinate(last[0], last[1], last[2], last[3], lastTimestamp);
        break;
    case LOG_GRAVITY:
        m_sensorValues.gravity =
            Vector3d(static_cast<float>(last[0]), static_cast<float>(last[1]), static_cast<float>(last[2]));
        m_sensorValues.gravityTimestamp = lastTimestamp;
        break;
    case LOG_ATTITUDE:
        m_sensorValues.attitude.setFromQuaternion(Vector4d(static_cast<float>(last[0]), static_cast<float>(last[1]),
                                                           static_cast<float>(last[2]), static_cast<float>(last[3])));
        m_sensorValues.attitudeTimestamp = lastTimestamp;
        break;
    default:
        break;
    }
}

// The image comes first, so that no log lines are used up once the images have run out. The
// reference from getSensorValues() shows the new values after each call.
bool GenericSensorPlayback::nextImage()
{
    if (!readImage())
        return false;
    readTimestamp();
    // The histories hold just the readings of the current image's blocks. They are emptied even
    // when a log is closed or has ended, unlike the single values, which persist.
    m_sensorValues.historicalAccelerometerVector.clear();
    m_sensorValues.historicalGyroscopeVector.clear();
    m_sensorValues.historicalMagnetometerVector.clear();
    for (int i = 0; i < LOG_COUNT; ++i) {
        if (m_logs[i].is_open())
            readSensorBlock(static_cast<LogIndex>(i));
    }
    return m_image.buffer != nullptr;
}

}  // namespace trelvo
