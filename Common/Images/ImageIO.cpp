/*
 * Reads and writes image files and converts images to and from JPEG or PNG data in memory,
 * bridging graphics::Image and the reference-counted image classes of the vela engine. PGM and raw
 * depth files are handled by code here, chosen by file extension; other files go through engine
 * loaders and writers. On the way in, an engine image is converted or wrapped as a
 * graphics::Image, which may keep the engine's pixels alive instead of copying them. On the way
 * out, pixels are brought into a suitable format with packed rows and wrapped in an engine image.
 * Engine objects are released with drop(), while returned images and buffers belong to the caller.
 * Failures come back as null or false, in many cases after a log entry.
 */
#include "Common/Images/ImageIO.h"

#include "Common/System/EngineLogBridge.h"
#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Images/ImageStructCompression.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "engine/core/velaEndian.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/MemberLimits.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/video/images/CColorConverter.h"
#include "engine/video/images/CImage.h"
#include "engine/video/images/IImageLoader.h"
#include "engine/video/images/IImageWriter.h"
#include "engine/video/images/CImageFileHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace trelvo {

namespace {

namespace ev = vela::video;
using common::ECOLOR_FORMAT;

// Marker that toEngineFormat returns when a format has no engine counterpart; convertEngineImage
// compares against it before allocating the result.
const ev::ECOLOR_FORMAT ENGINE_NO_FORMAT = static_cast<ev::ECOLOR_FORMAT>(17);
// First four bytes of a raw image file, written by writeRaw and required by readRaw.
const int32_t RAW_MAGIC = 99999900;
// Largest width or height readPGM accepts, 65536 each, tested before the two are multiplied.
const int32_t PGM_MAX_SIDE = 1 << 16;

// Holds a reference to the shared engine file system, or to one made for this call.
class EngineFileSystem {
public:
    // The shared file system belongs to others, so a reference is added to it; a newly created one
    // already carries the reference this object owns. The destructor can therefore call drop()
    // once in both cases.
    EngineFileSystem() : m_fs(getSharedFileSystem())
    {
        common::installEngineLogBridge();
        if (m_fs)
            m_fs->grab();
        else
            m_fs = vela::io::createFileSystem();
    }
    // With true the object holds a private file system, as the in-memory functions below use it;
    // with false it holds none and get() returns null.
    explicit EngineFileSystem(bool ownOnly) : m_fs(ownOnly ? vela::io::createFileSystem() : nullptr)
    {
        common::installEngineLogBridge();
    }
    ~EngineFileSystem()
    {
        if (m_fs)
            m_fs->drop();
    }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would drop it twice.
    EngineFileSystem(const EngineFileSystem&) = delete;
    EngineFileSystem& operator=(const EngineFileSystem&) = delete;

    // The pointer is lent: it is valid as long as this object lives, and callers test it for null
    // before use.
    vela::io::IFileSystem* get() const { return m_fs; }

private:
    vela::io::IFileSystem* m_fs;
};

std::string extensionOf(const Path& path)
{
    // The Path must stay in a local variable while its text is read. A null text becomes an empty
    // string, because constructing std::string from null is undefined.
    const Path extension = path.getFileExtension();
    const char* text = extension.asUTF8();
    return text ? std::string(text) : std::string();
}

template <class T>
void dropAll(std::vector<T*>& objects)
{
    // Null entries are skipped, so a list of factory results can be passed as it is; clearing the
    // list afterwards leaves no dangling pointers behind.
    for (T* object : objects) {
        if (object)
            object->drop();
    }
    objects.clear();
}

// Copies rows of min(source pitch, row size) bytes; planar chroma follows when
// the source holds it.
void copyEngineRows(ev::IImage* source, graphics::Image& target)
{
    const unsigned char* src = static_cast<const unsigned char*>(source->lock());
    const int32_t h = target.getHeight();
    const int32_t pitch = static_cast<int32_t>(source->getPitch());
    const int32_t rowSize = graphics::Image::getRowSize(target.getWidth(), target.getColorFormat());
    // The row count is the smaller of what the format needs and what the source holds, so a source
    // without its chroma rows is copied as far as it goes. A pitch of 0 gives no rows and avoids
    // the division.
    const int32_t rows = std::min<int64_t>(graphics::getPlaneRows(h, target.getColorFormat()),
                                           pitch > 0 ? source->getDataSizeInBytes() / pitch : 0);
    // Example: a 640 pixel RGB8 row takes 1920 bytes; with a source pitch of 2048, 1920 bytes are
    // copied and the 128 padding bytes are skipped by stepping with the pitch.
    const int32_t bytes = std::min(pitch, rowSize);
    if (src && bytes > 0) {
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(target.getData() + static_cast<std::ptrdiff_t>(y) * target.getStride(),
                        src + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(bytes));
    }
    // Balances the lock above on every path, also when no row was copied.
    source->unlock();
}

// An image over the engine image's own pixels: it holds a reference to the
// engine image and drops it with its last copy.
class EngineBackedImage : public graphics::Image {
public:
    EngineBackedImage(ev::IImage* engineImage, ECOLOR_FORMAT format, int32_t w, int32_t h, int32_t pitch)
        : graphics::Image(graphics::Image::View, static_cast<unsigned char*>(engineImage->lock()), w, h, pitch,
                          format, 0)
    {
        // The reference must be taken before the deleter below exists, since that deleter drops
        // it. The lock taken in the initializer list is held as well, for as long as the pixels
        // are in use.
        engineImage->grab();
        // Replaces the storage pointer by one to the same pixels whose deleter frees no memory
        // itself, as the bytes belong to the engine image. It unlocks before it drops, because the
        // drop may destroy the engine image.
        buffer.storage = std::shared_ptr<unsigned char>(buffer.storage.get(), [engineImage](unsigned char*) {
            engineImage->unlock();
            engineImage->drop();
        });
    }
};

// A new upper-left image holding the engine image's bytes in the mapped
// format; null when the engine format has no counterpart. Rows laid out as
// the image wants them are taken over, not copied.
graphics::Image* imageFromEngine(ev::IImage* engineImage, bool originUpperLeft)
{
    // An unmapped format is refused before any lock is taken, so there is nothing to undo on this
    // return.
    const ECOLOR_FORMAT format = ImageIO::fromEngineFormat(engineImage->getColorFormat());
    if (format == common::ECF_UNKNOWN)
        return nullptr;
    const int32_t w = static_cast<int32_t>(engineImage->getDimension().Width);
    const int32_t h = static_cast<int32_t>(engineImage->getDimension().Height);
    const int32_t pitch = static_cast<int32_t>(engineImage->getPitch());
    graphics::Image* image = nullptr;
    // Pixels are taken over only if they exist, the pitch equals the packed row size and the data
    // covers every plane row. Otherwise the rows are copied into a new image. The lock here serves
    // just this test: both branches release it, and the code that uses the pixels locks again.
    if (engineImage->lock() && w > 0 && h > 0 && pitch == graphics::Image::getRowSize(w, format) &&
        static_cast<int64_t>(engineImage->getDataSizeInBytes()) >=
            static_cast<int64_t>(pitch) * graphics::getPlaneRows(h, format)) {
        engineImage->unlock();
        // The heap object is a plain graphics::Image copied from the temporary EngineBackedImage.
        // The shared storage pointer carries the engine reference, so nothing depends on the
        // derived type surviving.
        image = new (std::nothrow) graphics::Image(EngineBackedImage(engineImage, format, w, h, pitch));
        if (!image)
            return nullptr;
    } else {
        engineImage->unlock();
        image = new (std::nothrow) graphics::Image(w, h, format);
        if (!image)
            return nullptr;
        // An image object without data means its pixels could not be provided, so the object is
        // deleted rather than returned empty.
        if (!image->getData()) {
            delete image;
            return nullptr;
        }
        copyEngineRows(engineImage, *image);
    }
    image->setOriginIsUpperLeft(originUpperLeft);
    return image;
}

// Pairs the engine's pixel converter handles (source and destination engine formats).
bool engineConverts(ev::ECOLOR_FORMAT from, ev::ECOLOR_FORMAT to)
{
    // A pair not listed here is sent by convertEngineImage through Image::convertPixels instead.
    // For example RGBA8 to BGRA8 is done by the engine, but RGB8 to BGRA8 is not.
    switch (from) {
    case ev::ECF_RGB8:
        return to == ev::ECF_RGB8 || to == ev::ECF_RGBA8;
    case ev::ECF_RGBA8:
    case ev::ECF_BGRA8:
        return to == ev::ECF_RGB8 || to == ev::ECF_RGBA8 || to == ev::ECF_BGRA8;
    default:
        return false;
    }
}

// Turns a decoded engine image into a new upper-left image of the wanted format. An unknown or
// equal format needs no conversion, grey goes through convertToGray, and other formats use the
// engine converter or Image::convertPixels. The engine image stays the caller's to drop, even when
// the result shares its pixels.
graphics::Image* convertEngineImage(ev::IImage* engineImage, ECOLOR_FORMAT wanted)
{
    const ECOLOR_FORMAT fileFormat = ImageIO::fromEngineFormat(engineImage->getColorFormat());
    if (fileFormat == common::ECF_UNKNOWN)
        return nullptr;
    // ECF_UNKNOWN as the wanted format means "keep what the file has".
    if (wanted == common::ECF_UNKNOWN || wanted == fileFormat)
        return imageFromEngine(engineImage, true);

    // Grey is handled before the engine format lookup because it is computed by graphics::Image
    // from a temporary image in the file's own format.
    if (wanted == common::ECF_GRAY8) {
        graphics::Image* temp = imageFromEngine(engineImage, true);
        if (!temp)
            return nullptr;
        graphics::Image* grey = new (std::nothrow) graphics::Image();
        if (grey) {
            grey->convertToGray(*temp, false);
            grey->setOriginIsUpperLeft(true);
            // A grey image that ended up without data counts as a failure and is reported as null.
            if (!grey->getData()) {
                delete grey;
                grey = nullptr;
            }
        }
        delete temp;
        return grey;
    }

    const ev::ECOLOR_FORMAT engineWanted = ImageIO::toEngineFormat(wanted);
    if (engineWanted == ENGINE_NO_FORMAT)
        return nullptr;
    const int32_t w = static_cast<int32_t>(engineImage->getDimension().Width);
    const int32_t h = static_cast<int32_t>(engineImage->getDimension().Height);
    graphics::Image* image = new (std::nothrow) graphics::Image(w, h, wanted);
    // Deleting null does nothing, so one branch covers both a failed object and an object without
    // pixels.
    if (!image || !image->getData()) {
        delete image;
        return nullptr;
    }
    image->setOriginIsUpperLeft(true);
    bool converted = false;
    if (engineConverts(engineImage->getColorFormat(), engineWanted)) {
        // The converter receives a pixel count of w * h and no strides, so it treats both sides as
        // one continuous run of pixels.
        ev::CColorConverter::convert_viaFormat(engineImage->lock(), engineImage->getColorFormat(), w * h,
                                               image->getData(), engineWanted);
        engineImage->unlock();
        converted = true;
    } else {
        // The temporary image gives convertPixels a format and stride it understands. If it cannot
        // be made, converted stays false and the unfinished result is deleted below.
        graphics::Image* temp = imageFromEngine(engineImage, true);
        if (temp) {
            converted = graphics::Image::convertPixels(temp->getData(), temp->getColorFormat(), temp->getStride(),
                                                       image->getData(), wanted, image->getStride(), w, h, 0);
            delete temp;
        }
    }
    if (!converted) {
        delete image;
        return nullptr;
    }
    return image;
}

// ---- PGM ----

// Next line that holds anything; consumes exactly one line break after it.
bool nextNonEmptyLine(const std::vector<unsigned char>& bytes, std::size_t& pos, std::string& line)
{
    // Skipping leading breaks makes empty lines invisible and guarantees that a returned line has
    // at least one character, which lets readPGM look at line[0] without a length test.
    while (pos < bytes.size() && (bytes[pos] == '\r' || bytes[pos] == '\n'))
        ++pos;
    if (pos >= bytes.size())
        return false;
    line.clear();
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n')
        line.push_back(static_cast<char>(bytes[pos++]));
    // Only one break is consumed because binary samples may follow directly, and a first sample of
    // 10 or 13 must not be mistaken for another line break.
    if (pos < bytes.size())
        ++pos;
    return true;
}

// 8-bit samples are kept as they are; 16-bit samples (maxval above 255, two
// bytes each, most significant first) are scaled to 0..255.
graphics::Image* readPGM(const Path& path)
{
    std::vector<unsigned char> bytes;
    if (!readAll(path, bytes, vela::io::MEMBER_LIMIT_IMAGE) || bytes.size() < 2)
        return nullptr;
    // P5 files store samples as bytes, P2 files as decimal text; other kinds are refused.
    const bool binary = bytes[0] == 'P' && bytes[1] == '5';
    const bool plain = bytes[0] == 'P' && bytes[1] == '2';
    if (!binary && !plain)
        return nullptr;
    std::size_t pos = 2;
    std::string line;
    if (!nextNonEmptyLine(bytes, pos, line))
        return nullptr;
    // One comment line may stand between the file type and the dimensions, which is where writePGM
    // puts its own.
    if (line[0] == '#' && !nextNonEmptyLine(bytes, pos, line))
        return nullptr;
    int width = 0, height = 0;
    if (std::sscanf(line.c_str(), "%d %d", &width, &height) != 2)
        return nullptr;
    if (width <= 0 || height <= 0 || width > PGM_MAX_SIDE || height > PGM_MAX_SIDE)
        return nullptr;
    if (!vela::video::checkDecodedImageSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                            toEngineString(path)))
        return nullptr;
    long maxValue = 0;
    if (!nextNonEmptyLine(bytes, pos, line) || std::sscanf(line.c_str(), "%ld", &maxValue) != 1)
        return nullptr;
    // The limit of 65535 keeps a binary sample within two bytes, and refusing 0 keeps the scaling
    // below from dividing by zero.
    if (maxValue <= 0 || maxValue > 65535) {
        logError("PGM file %s has a maximum value of %ld, outside 1 to 65535", path.asStringForLogging(), maxValue);
        return nullptr;
    }
    const bool wide = maxValue > 255;

    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<unsigned char> values;
    const unsigned char* rows = nullptr;
    if (binary && !wide) {
        // pos never passes the end of the data, so the subtraction cannot wrap. Bytes after the
        // last sample are ignored.
        if (bytes.size() - pos < pixels)
            return nullptr;
        rows = bytes.data() + pos;
    } else if (binary) {
        // Halving the available bytes, instead of doubling the pixel count, tests for two bytes
        // per sample without a product that could overflow.
        if ((bytes.size() - pos) / 2 < pixels)
            return nullptr;
        values.resize(pixels);
        const unsigned char* in = bytes.data() + pos;
        for (std::size_t i = 0; i < pixels; ++i, in += 2) {
            // A sample above the declared maximum is clamped, or the scaled result could exceed
            // 255 and wrap in the cast to a byte.
            const long value = std::min<long>((in[0] << 8) | in[1], maxValue);
            // Adding half the maximum rounds to the nearest value. With a maximum of 1023, the
            // bytes 2 and 0 give 512, and (512 * 255 + 511) / 1023 = 128.
            values[i] = static_cast<unsigned char>((value * 255 + maxValue / 2) / maxValue);
        }
        rows = values.data();
    } else {
        values.reserve(pixels);
        // Text samples are checked against this limit and not clamped. For narrow files the limit
        // is 255 even if the declared maximum is lower, as such samples are stored unscaled.
        const long largest = wide ? maxValue : 255;
        const char* p = reinterpret_cast<const char*>(bytes.data()) + pos;
        const char* end = reinterpret_cast<const char*>(bytes.data()) + bytes.size();
        while (values.size() < pixels) {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
            // The text ending too early, or anything other than a digit at the start of a sample,
            // rejects the whole file.
            if (p >= end || *p < '0' || *p > '9')
                return nullptr;
            long value = 0;
            // The loop stops as soon as the value exceeds the limit, so long digit strings cannot
            // overflow. With a limit of 255, "3000" is read as 3, 30, 300 and then refused.
            while (p < end && *p >= '0' && *p <= '9' && value <= largest)
                value = value * 10 + (*p++ - '0');
            if (value > largest)
                return nullptr;
            values.push_back(static_cast<unsigned char>(wide ? (value * 255 + maxValue / 2) / maxValue : value));
        }
        rows = values.data();
    }

    graphics::Image* image = new (std::nothrow) graphics::Image(width, height, common::ECF_GRAY8);
    if (!image || !image->getData()) {
        delete image;
        return nullptr;
    }
    image->setOriginIsUpperLeft(true);
    // The samples are exactly width bytes per row, while the image has its own stride, so they are
    // copied row by row.
    for (int y = 0; y < height; ++y)
        std::memcpy(image->getData() + static_cast<std::ptrdiff_t>(y) * image->getStride(),
                    rows + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
    return image;
}

// Writes a binary PGM with one byte per pixel, in the memory order of the rows and without looking
// at the origin flag. saveImage calls it for ECF_GRAY8 images only; other formats would lose all
// but the first w bytes of each row.
bool writePGM(const graphics::Image& image, const Path& path)
{
    FILE* file = common::openFile(path, "wb");
    if (!file)
        return false;
    const int32_t w = image.getWidth(), h = image.getHeight();
    bool ok = std::fprintf(file, "P5\n#camera image\n%d %d\n255\n", w, h) > 0;
    const unsigned char* data = image.getData();
    if (!data || w <= 0 || h <= 0)
        ok = false;
    for (int32_t y = 0; ok && y < h; ++y) {
        // Stepping by the stride while writing w bytes keeps row padding out of the file.
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * image.getStride();
        ok = std::fwrite(row, 1, static_cast<std::size_t>(w), file) == static_cast<std::size_t>(w);
    }
    // Buffered output may reach the disk only on closing, so a failure here, such as a full disk,
    // also makes the save fail.
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}

// ---- raw depth images ----

void putInt32(unsigned char* out, int32_t value)
{
    // The byte order in the file is little-endian on every host; getInt32 reverses this exactly,
    // negative values included.
    vela::core::writeLE32(out, static_cast<uint32_t>(value));
}

int32_t getInt32(const unsigned char* in)
{
    return static_cast<int32_t>(vela::core::readLE32(in));
}

// Reads a 24-byte header and then the pixels. The fields used are the magic number, width, height
// and byte count at offsets 0, 4, 8 and 12. The last two fields are read but not evaluated, and
// the stride is derived from the byte count.
graphics::Image* readRaw(const Path& path, ECOLOR_FORMAT format)
{
    FILE* file = common::openFile(path, "rb");
    if (!file) {
        logError("Failed to open file %s", path.asStringForLogging());
        return nullptr;
    }
    unsigned char header[24];
    // The magic number is read on its own first, so a file of another kind gets a different
    // message from one with a cut-off header.
    if (std::fread(header, 1, 4, file) != 4 || getInt32(header) != RAW_MAGIC) {
        std::fclose(file);
        logError("Magic number not found, invalid file format (file %s)", path.asStringForLogging());
        return nullptr;
    }
    if (std::fread(header + 4, 1, 20, file) != 20) {
        std::fclose(file);
        logError("Invalid raw image header (file %s)", path.asStringForLogging());
        return nullptr;
    }
    const int32_t width = getInt32(header + 4);
    const int32_t height = getInt32(header + 8);
    const int32_t byteCount = getInt32(header + 12);
    // The pixel format is not taken from the header, so the caller has to name it.
    if (format == common::ECF_UNKNOWN) {
        std::fclose(file);
        return nullptr;
    }
    // The size check takes unsigned values, and a negative side would turn into a huge one. Sides
    // of 0 or less are left to the header check further down.
    if (width > 0 && height > 0 &&
        !vela::video::checkDecodedImageSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                            toEngineString(path))) {
        std::fclose(file);
        return nullptr;
    }

    // The pixel data must be there, and hold every row of the wanted format.
    long remaining = -1;
    // Measures the bytes left after the header and then returns to the first pixel. If the
    // position or the seek to the end fails, remaining stays -1 and the check below refuses the
    // file.
    const long start = std::ftell(file);
    if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        remaining = std::ftell(file) - start;
        std::fseek(file, start, SEEK_SET);
    }
    const int32_t rowSize = width > 0 ? graphics::Image::getRowSize(width, format) : 0;
    // Example: a 640 x 480 image saved by writeRaw has a byte count of 614400, and 614400 / 480
    // gives its stride of 1280.
    const int32_t stride = height > 0 ? byteCount / height : 0;
    // The product is formed in 64 bits, since stride times plane rows can exceed 32 bits. All this
    // is tested before the pixel buffer is allocated, so a header that claims more bytes than the
    // file has costs no memory.
    if (width <= 0 || height <= 0 || byteCount <= 0 || rowSize <= 0 || stride < rowSize ||
        int64_t(stride) * graphics::getPlaneRows(height, format) > byteCount || remaining < byteCount) {
        std::fclose(file);
        logError("Invalid raw image header (file %s)", path.asStringForLogging());
        return nullptr;
    }

    std::vector<unsigned char> pixels;
    try {
        pixels.resize(static_cast<std::size_t>(byteCount));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        return nullptr;
    }
    const bool complete = std::fread(pixels.data(), 1, pixels.size(), file) == pixels.size();
    std::fclose(file);
    if (!complete) {
        logError("Invalid raw image header (file %s)", path.asStringForLogging());
        return nullptr;
    }
    graphics::Image* image = new (std::nothrow) graphics::Image(pixels.data(), width, height, stride, format, 0);
    if (!image || !image->getData()) {
        delete image;
        return nullptr;
    }
    image->setOriginIsUpperLeft(true);
    return image;
}

// Writes the header that readRaw expects, followed by packed rows. It assumes two bytes per pixel;
// saveImage calls it for ECF_D16 images only.
bool writeRaw(const graphics::Image& image, const Path& path)
{
    RefCountedPtr<IFileWriter> writer = createSimpleFileWriter(path);
    if (!writer || !writer->isOpen()) {
        logError("Cannot write file %s", path.asStringForLogging());
        return false;
    }
    const int32_t w = image.getWidth(), h = image.getHeight();
    if (!image.getData() || w <= 0 || h <= 0)
        return false;
    const int32_t rowBytes = w * 2;
    unsigned char header[24];
    putInt32(header, RAW_MAGIC);
    putInt32(header + 4, w);
    putInt32(header + 8, h);
    // The byte count excludes the 24 header bytes; readRaw divides it by the height to get the
    // stride back.
    putInt32(header + 12, rowBytes * h);
    putInt32(header + 16, rowBytes);
    putInt32(header + 20, 0);
    bool ok = writer->write(header, 24) == 24;
    for (int32_t y = 0; ok && y < h; ++y) {
        const unsigned char* row = image.getData() + static_cast<std::ptrdiff_t>(y) * image.getStride();
        // A short write ends the loop and makes the result false.
        ok = writer->write(row, static_cast<uint32_t>(rowBytes)) == static_cast<uint32_t>(rowBytes);
    }
    return ok;
}

// An image whose rows are packed (stride = row size), sharing the pixels when
// they already are.
graphics::Image packedImage(const graphics::Image& image)
{
    // Padded rows, and bottom-up rows with their negative stride, fail this comparison and are
    // cloned.
    if (image.getStride() == graphics::Image::getRowSize(image.getWidth(), image.getColorFormat()))
        return image;
    return image.clone();
}

}  // namespace

// ---- format maps ----

vela::video::ECOLOR_FORMAT ImageIO::toEngineFormat(common::ECOLOR_FORMAT format)
{
    // Formats without a counterpart are logged here, so callers need no message of their own for
    // them.
    switch (format) {
    case common::ECF_RGB8:
        return ev::ECF_RGB8;
    case common::ECF_BGR8:
        return ev::ECF_BGR8;
    case common::ECF_RGBA8:
        return ev::ECF_RGBA8;
    case common::ECF_BGRA8:
        return ev::ECF_BGRA8;
    case common::ECF_GRAY8:
        return ev::ECF_GRAY8;
    // Both chroma orders share one engine format, so the mapping is not reversible: ECF_NV12 comes
    // back from fromEngineFormat as ECF_NV21.
    case common::ECF_NV21:
    case common::ECF_NV12:
        return ev::ECF_NV21;
    case common::ECF_D16:
        logError("Unsupported color format ECF_D16 used. ECF_UNKNOWN");
        return ENGINE_NO_FORMAT;
    case common::ECF_FLIR8:
        logError("Unsupported color format ECF_FLIR8 used. ECF_UNKNOWN");
        return ENGINE_NO_FORMAT;
    default:
        logError("Unsupported color format (m %d) used", static_cast<int>(format));
        return ENGINE_NO_FORMAT;
    }
}

common::ECOLOR_FORMAT ImageIO::fromEngineFormat(vela::video::ECOLOR_FORMAT format)
{
    switch (format) {
    case ev::ECF_RGB8:
        return common::ECF_RGB8;
    case ev::ECF_BGR8:
        return common::ECF_BGR8;
    case ev::ECF_RGBA8:
        return common::ECF_RGBA8;
    case ev::ECF_BGRA8:
        return common::ECF_BGRA8;
    case ev::ECF_GRAY8:
        return common::ECF_GRAY8;
    case ev::ECF_NV21:
        return common::ECF_NV21;
    case ev::ECF_D16:
        return common::ECF_D16;
    // This format also has no counterpart, but it is reported as unknown without a log entry,
    // unlike those in the default case.
    case ev::ECF_R5G6B5:
        return common::ECF_UNKNOWN;
    default:
        logError("Unsupported color format (i %d) used", static_cast<int>(format));
        return common::ECF_UNKNOWN;
    }
}

// ---- loading and saving ----

graphics::Image* ImageIO::loadImage(const Path& path, common::ECOLOR_FORMAT format)
{
    const std::string extension = extensionOf(path);
    // The requested format is not passed on: a PGM file always yields an ECF_GRAY8 image.
    if (extension == "pgm")
        return readPGM(path);
    // Here the format is passed on, and readRaw fails if it is ECF_UNKNOWN.
    if (extension == "images" || extension == "depthimages" || extension == "reprojdepthimages")
        return readRaw(path, format);

    EngineFileSystem fs;
    if (!fs.get()) {
        logError("Error loading image, file system not available");
        return nullptr;
    }
    const vela::io::path name = toEngineString(path);
    vela::io::IReadFile* file = fs.get()->createAndOpenMember(name, vela::io::MEMBER_LIMIT_IMAGE, false);
    if (!file)
        return nullptr;

    std::vector<ev::IImageLoader*> loaders = {ev::createImageLoaderJPG(), ev::createImageLoaderPNG(),
                                              ev::createImageLoaderPPM(), ev::createImageLoaderBMP()};
    ev::IImage* engineImage = nullptr;
    bool accepted = false;
    for (ev::IImageLoader* loader : loaders) {
        // Loaders are chosen by file extension, not by content. If one accepts the extension but
        // fails to decode, the next that accepts it is tried.
        if (!loader || !loader->canLoadFileExtension(name))
            continue;
        accepted = true;
        // An earlier loader may have moved the read position, so each attempt starts at the
        // beginning.
        file->seek(0);
        engineImage = loader->loadImage(file);
        if (engineImage)
            break;
    }
    if (!accepted)
        logError("Invalid file extension while loading image from the file: %s", path.asStringForLogging());
    file->drop();
    dropAll(loaders);

    if (!engineImage)
        return nullptr;
    graphics::Image* image = convertEngineImage(engineImage, format);
    // Gives up only the loader's reference; an image that took over the pixels holds its own and
    // keeps them alive.
    engineImage->drop();
    return image;
}

bool ImageIO::saveImage(const graphics::Image& image, const Path& path)
{
    const std::string extension = extensionOf(path);
    // Depth images are settled first, because they can only be written as raw files; with any
    // other extension the save is refused.
    if (image.getColorFormat() == common::ECF_D16) {
        if (extension == "depthimages" || extension == "reprojdepthimages")
            return writeRaw(image, path);
        return false;
    }
    if (!image.getData() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return false;

    graphics::Image source = image;
    // A stride of 0 stands for packed rows, so the real step is worked out before the pixels are
    // converted.
    const int32_t sourceStride =
        image.getStride() != 0 ? image.getStride() : graphics::Image::getRowSize(image.getWidth(), image.getColorFormat());
    if (image.getColorFormat() == common::ECF_GRAY8) {
        // Both extensions produce the same single-channel P5 file, without involving the engine.
        if (extension == "ppm" || extension == "pgm")
            return writePGM(image, path);
        if (extension == "png") {
            // For PNG, grey pixels are expanded to RGBA8; for the remaining extensions they go to
            // the engine writer as grey.
            source = graphics::Image(image.getWidth(), image.getHeight(), common::ECF_RGBA8);
            if (!source.getData() ||
                !graphics::Image::convertPixels(image.getData(), common::ECF_GRAY8, sourceStride, source.getData(),
                                                common::ECF_RGBA8, source.getStride(), image.getWidth(),
                                                image.getHeight(), 0))
                return false;
        }
    } else if (image.getColorFormat() == common::ECF_BGR8 && extension == "png") {
        // BGR8 is reordered to RGB8 for PNG only; with other extensions it is handed over
        // unchanged.
        source = graphics::Image(image.getWidth(), image.getHeight(), common::ECF_RGB8);
        if (!source.getData() ||
            !graphics::Image::convertPixels(image.getData(), common::ECF_BGR8, sourceStride, source.getData(),
                                            common::ECF_RGB8, source.getStride(), image.getWidth(), image.getHeight(),
                                            0))
            return false;
    }

    EngineFileSystem fs;
    if (!fs.get()) {
        logError("Error saving image, file system not available");
        return false;
    }

    std::vector<ev::IImageWriter*> writers = {ev::createImageWriterBMP(), ev::createImageWriterJPG(),
                                              ev::createImageWriterPNG(), ev::createImageWriterPPM()};
    // The engine image reads rows of its own pitch: hand it packed rows.
    graphics::Image packed = packedImage(source);
    ev::IImage* engineImage = nullptr;
    if (packed.getData()) {
        const vela::core::dimension2d<vela::u32> size(static_cast<vela::u32>(packed.getWidth()),
                                                      static_cast<vela::u32>(packed.getHeight()));
        // packed stays in scope until after the engine image is dropped, so the pixel pointer
        // given here remains valid throughout the writing.
        engineImage = ev::CImage::CImageWithData(toEngineFormat(packed.getColorFormat()), size, packed.getData(),
                                                 true, false);
    }

    bool written = false;
    const vela::io::path name = toEngineString(path);
    // The output file is created only once an engine image exists, so a failure to prepare the
    // pixels leaves an existing file alone.
    vela::io::IWriteFile* file = engineImage ? fs.get()->createWriteFile(name, false) : nullptr;
    if (file) {
        bool accepted = false;
        for (ev::IImageWriter* writer : writers) {
            if (!writer || !writer->canWriteFileExtension(name))
                continue;
            accepted = true;
            // A writer that failed may have left partial output, so the next one starts again at
            // the beginning.
            file->seek(0);
            if (writer->writeImage(file, engineImage, 0)) {
                written = true;
                break;
            }
        }
        if (!accepted)
            logError("Invalid file extension while saving image to the file: %s", path.asStringForLogging());
        file->drop();
    }
    dropAll(writers);
    if (engineImage)
        engineImage->drop();
    return written;
}

// ---- JPEG in memory ----

ByteBuffer* ImageIO::compressImage(const ImageStruct* image, unsigned int quality)
{
    // The result is a new ByteBuffer owned by the caller, who calls release() and then deletes it,
    // as compressToString does.
    if (!image || !image->buffer || image->width <= 0 || image->height <= 0)
        return nullptr;
    const ECOLOR_FORMAT format = image->colorFormat;
    const int32_t w = image->width, h = image->height;
    // A stride of 0 means packed rows; a negative one is kept and describes bottom-up rows.
    const int32_t stride = image->stride != 0 ? image->stride : graphics::Image::getRowSize(w, format);

    graphics::Image source;
    // The engine image is built from one block of interleaved pixels, so planar YUV is converted
    // to RGBA8 first, using the padding offset to find the chroma plane.
    if (common::isPlanarFormat(format)) {
        source = graphics::Image(w, h, common::ECF_RGBA8);
        if (!source.getData() ||
            !graphics::Image::convertPixels(image->buffer, format, stride, source.getData(), common::ECF_RGBA8,
                                            source.getStride(), w, h,
                                            static_cast<int32_t>(image->planePaddingOffset))) {
            logError("Error compressing image");
            return nullptr;
        }
    } else {
        // Rows addressed by the stride, also padded or bottom-up ones.
        source = packedImage(graphics::Image::view(image->buffer, w, h, stride, format,
                                                   static_cast<int32_t>(image->planePaddingOffset)));
    }

    // Room for JPEG data that may outgrow the raw pixels of small or noisy images.
    const uint64_t packedSize = uint64_t(std::abs(static_cast<int64_t>(source.getStride()))) * uint64_t(h);
    // Example: a 640 x 480 RGB8 image has 921600 packed bytes, so at least 2 * 921600 + 8192 =
    // 1851392 bytes are reserved. For an 8 x 8 one it is 2 * 192 + 8192 = 8576, far more than its
    // raw pixels.
    const uint64_t wanted = std::max<uint64_t>(std::max<uint64_t>(image->getBufferSize(), 1024),
                                               2 * packedSize + 8192);
    // The size is passed on as a signed 32-bit value and the result length as an int, so larger
    // requests are refused. A source without pixels ends here too.
    if (wanted > 0x7FFFFFFFu || !source.getData()) {
        logError("ImageIO::compressImage: Not enough memory to compress the image");
        return nullptr;
    }
    unsigned char* area = new (std::nothrow) unsigned char[wanted];
    if (!area) {
        logError("ImageIO::compressImage: Not enough memory to compress the image");
        return nullptr;
    }

    ByteBuffer* result = nullptr;
    const vela::core::dimension2d<vela::u32> size(static_cast<vela::u32>(w), static_cast<vela::u32>(h));
    ev::IImage* engineImage =
        ev::CImage::CImageWithData(toEngineFormat(source.getColorFormat()), size, source.getData(), true, false);
    EngineFileSystem fs(true);
    vela::io::IWriteFile* file =
        fs.get() ? fs.get()->createMemoryWriteFile(area, static_cast<vela::s32>(wanted), L"image.jpg", false)
                 : nullptr;
    ev::IImageWriter* writer = ev::createImageWriterJPG();
    // Quality values above 100 are lowered to 100. The condition stops at the first missing
    // object, and the cleanup below copes with any of them being null.
    if (engineImage && file && writer && writer->writeImage(file, engineImage, quality < 100 ? quality : 100)) {
        // After writing, the file position equals the length of the JPEG data, which is usually
        // much shorter than the work area.
        const int64_t length = file->getPos();
        unsigned char* bytes = length > 0 ? new (std::nothrow) unsigned char[static_cast<std::size_t>(length)] : nullptr;
        if (bytes) {
            std::memcpy(bytes, area, static_cast<std::size_t>(length));
            // The buffer object takes over the exact-size copy; if it cannot be allocated, the
            // copy is freed here because nothing else refers to it.
            result = new (std::nothrow) ByteBuffer(bytes, static_cast<int>(length));
            if (!result)
                delete[] bytes;
        }
    }
    if (!result)
        logError("Error compressing image");
    if (writer)
        writer->drop();
    if (file)
        file->drop();
    if (engineImage)
        engineImage->drop();
    // The work area is freed only after the memory file writing into it has been dropped.
    delete[] area;
    return result;
}

bool ImageIO::compressToString(const graphics::Image& image, unsigned int quality, std::string& out)
{
    // Describes the image's existing pixels without copying them. The cast is needed because the
    // struct holds a non-const pointer; compressImage uses the pixels only as a source.
    ImageStruct view(const_cast<unsigned char*>(image.getData()), image.getWidth(), image.getHeight(),
                     image.getColorFormat(), image.isOriginUpperLeft(), 1.0, nullptr, image.getStride());
    // The padding offset is not among the constructor arguments, and without it the chroma of a
    // padded planar image would be looked up in the wrong place.
    view.planePaddingOffset = static_cast<unsigned int>(image.getPlanePaddingOffset());
    ByteBuffer* bytes = compressImage(&view, quality);
    if (!bytes)
        return false;
    // JPEG data contains zero bytes, so the length is given explicitly. On failure the function
    // has already returned and out keeps its old content.
    out.assign(reinterpret_cast<const char*>(bytes->buffer), static_cast<std::size_t>(bytes->length));
    // release() comes before the delete, as it works on the object being deleted.
    bytes->release();
    delete bytes;
    return true;
}

namespace {

// Decodes one memory file with one loader into the destination (origin false).
bool decodeWith(vela::io::IFileSystem* fs, const void* bytes, int length, const wchar_t* name,
                ev::IImageLoader* loader, graphics::Image& destination)
{
    if (!fs || !loader)
        return false;
    vela::io::IReadFile* file = fs->createMemoryReadFile(bytes, length, name, false);
    if (!file)
        return false;
    ev::IImage* engineImage = loader->loadImage(file);
    // The decoded engine image stands on its own, so the file is dropped at once, whether or not
    // decoding succeeded.
    file->drop();
    if (!engineImage)
        return false;
    graphics::Image* image = imageFromEngine(engineImage, false);
    engineImage->drop();
    if (!image)
        return false;
    // The destination is assigned only after everything has succeeded, so a failed decode leaves
    // it unchanged. Pixels taken over from the engine stay alive through the shared storage when
    // the temporary image is deleted.
    destination = *image;
    delete image;
    return true;
}

}  // namespace

// Decodes JPEG data only and keeps the pixel format the loader delivers. The flag selects the
// strict loader in place of the ordinary one.
bool ImageIO::decodeImageBuffer(const unsigned char* bytes, int length, graphics::Image& destination,
                                bool refuseCorruptData)
{
    if (!bytes || length <= 0)
        return false;
    EngineFileSystem fs(true);
    ev::IImageLoader* loader = refuseCorruptData ? ev::createStrictImageLoaderJPG() : ev::createImageLoaderJPG();
    const bool ok = decodeWith(fs.get(), bytes, length, L"temp.jpg", loader, destination);
    if (loader)
        loader->drop();
    return ok;
}

// Accepts three forms: bare base64 text, taken as a JPEG, and data URIs with exactly one of the
// two prefixes below. The result is a new image owned by the caller, with the origin flag set to
// false as in decodeImageBuffer.
graphics::Image* ImageIO::decodeDataURI(const std::string& text)
{
    static const std::string jpegPrefix = "data:image/jpeg;base64,";
    static const std::string pngPrefix = "data:image/png;base64,";
    EngineFileSystem fs(true);

    std::string encoded;
    const wchar_t* name = nullptr;
    ev::IImageLoader* loader = nullptr;
    // A text shorter than five characters, even an empty one, simply compares as different and is
    // treated as bare base64.
    if (text.compare(0, 5, "data:") != 0) {
        encoded = text;
        name = L"decodedJPEGImage.jpg";
        loader = ev::createImageLoaderJPG();
    } else if (text.compare(0, jpegPrefix.size(), jpegPrefix) == 0) {
        encoded = text.substr(jpegPrefix.size());
        name = L"decodedJPEGImage.jpg";
        loader = ev::createImageLoaderJPG();
    } else if (text.compare(0, pngPrefix.size(), pngPrefix) == 0) {
        encoded = text.substr(pngPrefix.size());
        // decodeWith calls the given loader directly without testing the extension, so this name
        // has no part in choosing the decoder.
        name = L"decodedPNGImage.jpg";
        loader = ev::createImageLoaderPNG();
    } else {
        // Any other data URI is refused, such as one starting with "data:image/jpg;base64,". No
        // loader has been created on this path, so there is none to drop.
        return nullptr;
    }

    graphics::Image* result = nullptr;
    std::string decoded;
    // The size limit keeps the cast to int below from overflowing, and empty data is refused
    // before a file is made from it.
    if (loader && common::base64Decode(encoded, decoded) && !decoded.empty() && decoded.size() <= 0x7FFFFFFFu) {
        graphics::Image image;
        if (decodeWith(fs.get(), decoded.data(), static_cast<int>(decoded.size()), name, loader, image))
            result = new (std::nothrow) graphics::Image(image);
    }
    if (loader)
        loader->drop();
    return result;
}

}  // namespace trelvo

// ImageStruct::compress
trelvo::ByteBuffer* trelvo::compressImageStruct(const ImageStruct& image, unsigned int quality)
{
    // The returned buffer follows the same ownership rule as that of ImageIO::compressImage, and
    // null again means failure.
    return ImageIO::compressImage(&image, quality);
}
