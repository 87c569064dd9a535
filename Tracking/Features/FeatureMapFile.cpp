/*
 * Reads and writes binary feature maps, 3D or planar, through file reader and writer interfaces. A
 * load starts with the header reader, which turns magic and version into a descriptor type; type 0
 * means failure, and the loaders pass the type on as their success value. The records follow one
 * after another without offsets, so every field has to be consumed in file order, even one whose
 * value is not kept. The small read and put helpers fix the byte order for both directions. Saving
 * handles 3D maps and mirrors the record layout the 3D loader expects.
 */
#include "Tracking/Features/FeatureMapFile.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Common/System/Logging.h"

namespace trelvo {
namespace tracking {

namespace {

// A null reader counts as not open, so the raw pointer taken from an empty smart pointer can be
// passed straight in.
bool isOpenReader(IFileReader* reader)
{
    return reader && reader->isOpen();
}

// Reads exactly count bytes; a zero count or a short read fails.
bool readExact(IFileReader* reader, void* buffer, std::uint32_t count)
{
    return count > 0 && reader->read(buffer, count) == count;
}

// Assembles the value with the lowest byte first, whatever the byte order of the machine: bytes 1,
// 2, 0, 0 give 1 + 2 * 256 = 513. Each byte is widened to unsigned before its shift, because
// shifting a high byte by 24 as a signed int could run into the sign bit.
std::uint32_t decodeU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// On a short read the caller's value stays as it was, so it needs an initial value if it is used
// after a failure.
bool readInt32(IFileReader* reader, std::int32_t& value)
{
    std::uint8_t b[4];
    if (!readExact(reader, b, 4))
        return false;
    value = static_cast<std::int32_t>(decodeU32(b));
    return true;
}

bool readFloat(IFileReader* reader, float& value)
{
    std::uint8_t b[4];
    if (!readExact(reader, b, 4))
        return false;
    const std::uint32_t bits = decodeU32(b);
    // Copying the bits reinterprets them as a float without breaking the aliasing rules that a
    // pointer cast would violate.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool readByte(IFileReader* reader, std::uint8_t& value)
{
    return readExact(reader, &value, 1);
}

// Writes the lowest byte first, the inverse of decodeU32, and moves the caller's pointer on by 4,
// so consecutive puts lay fields out back to back. There is no bounds check: the caller's buffer
// must have room.
void putU32(std::uint8_t*& p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
    p += 4;
}

void putInt32(std::uint8_t*& p, std::int32_t v)
{
    putU32(p, static_cast<std::uint32_t>(v));
}

void putFloat(std::uint8_t*& p, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(p, bits);
}

// A short write counts as failure, as a short read does in readExact.
bool writeAll(IFileWriter* writer, const std::uint8_t* data, std::size_t size)
{
    return writer->write(data, static_cast<std::uint32_t>(size)) == size;
}

// Largest descriptor byte a planar map of the type may hold; -1 for no limit.
int planarDescriptorLimit(int descriptorType)
{
    // The limits are inclusive: for type 3 a byte of 40 passes and 41 is rejected. Type 4 falls to
    // the default, so its bytes are not checked.
    switch (descriptorType) {
    case 1: return 43;
    case 2:
    case 3: return 40;
    default: return -1;
    }
}

// Fails a 3D load with its message.
int corrupted3D(int code)
{
    logError("Corrupted file %d", code);
    return 0;
}

}  // namespace

// Consumes magic and version, 8 bytes, and leaves the reader at the first field after them.
// Outputs are reset first, so every failure path ends with type 0. The version is still reported
// when it is not supported, and isPlanar carries meaning only together with a nonzero type.
void readFeatureMapHeader(IFileReader* reader, int& version, int& descriptorType, bool& isPlanar)
{
    descriptorType = 0;
    version = 0;
    isPlanar = false;
    if (!isOpenReader(reader)) {
        logError("feature map file could not be loaded");
        return;
    }
    // A file too short for its header is reported like a wrong header.
    std::int32_t magic = 0;
    if (!readInt32(reader, magic)) {
        logError("feature map file header is not correct");
        return;
    }
    if (magic == kFeatureMap3DMagic) {
        isPlanar = false;
        std::int32_t v = 0;
        if (!readInt32(reader, v)) {
            logError("feature map file header is not correct");
            return;
        }
        version = v;
        switch (v) {
        case 6:
        case 7: descriptorType = 1; break;
        case 9: descriptorType = 2; break;
        case 10: descriptorType = 3; break;
        default: logError("Bad feature map version number"); break;
        }
    } else if (magic == kFeatureMapPlanarMagic) {
        isPlanar = true;
        std::int32_t v = 0;
        if (!readInt32(reader, v)) {
            logError("feature map file header is not correct");
            return;
        }
        version = v;
        switch (v) {
        case 2: descriptorType = 3; break;
        case 3: descriptorType = 4; break;
        default: logError("Bad feature map version number"); break;
        }
    } else {
        logError("feature map file header is not correct");
    }
}

void readFeatureMapHeader(const RefCountedPtr<IFileReader>& reader, int& version, int& descriptorType,
                          bool& isPlanar)
{
    readFeatureMapHeader(reader.get(), version, descriptorType, isPlanar);
}

// Returns the descriptor type on success and 0 on failure. Features from records read before a
// corrupt one stay in the container, so only the return value tells whether the load succeeded.
int loadFeatureMap3D(UniqueFeatureContainer<Feature3D>& container, IFileReader* reader)
{
    if (!isOpenReader(reader)) {
        container.fixCapacityToSize();
        return 0;
    }
    int version = 0;
    int type = 0;
    bool isPlanar = false;
    readFeatureMapHeader(reader, version, type, isPlanar);
    if (type == 0)
        return 0;
    if (isPlanar) {
        logError("Trying to load 2D features map into 3D tracking");
        return 0;
    }
    if (type != container.descriptorType) {
        logError("Invalid descriptor type");
        return 0;
    }

    // This field is read to step past it; the count comes after it.
    std::int32_t unused = 0;
    std::int32_t count = 0;
    // The count is bounded before it enters the capacity product below. A short read and a
    // negative count end up in the same message as a count that is too large.
    if (!readInt32(reader, unused) || !readInt32(reader, count) || count < 0 || count > kFeatureMapMaxFeatures) {
        logError("Too many features in the file. None of them could be loaded");
        return 0;
    }

    const bool hasTrailer = version == 9 || version == 10;
    // Before version 10 a record may expand into several features, one per descriptor, so room is
    // reserved for the largest number each could give. Version 10 reserves one per record.
    container.setCapacity(version == 10 ? count : kFeatureMapMaxDescriptorsPerRecord * count);
    // An empty map is a valid file, so it returns the type and not 0.
    if (count == 0) {
        container.fixCapacityToSize();
        return type;
    }

    const int length = descriptorLength(type);
    std::uint8_t descriptors[kFeatureMapMaxDescriptorsPerRecord * kMaxDescriptorLength];
    std::uint8_t orientations[kFeatureMapMaxDescriptorsPerRecord];

    for (std::int32_t record = 0; record < count; ++record) {
        auto it = container.add();
        // A full container ends the load early but still counts as success here, whereas the
        // planar loader returns 0 in that case.
        if (it == container.features.end()) {
            logError("Too many features. Not all features could be loaded from file");
            container.fixCapacityToSize();
            return type;
        }
        Feature3D& f = it->second;

        if (!readFloat(reader, f.x) || std::isnan(f.x))
            return corrupted3D(1);
        if (!readFloat(reader, f.y) || std::isnan(f.y))
            return corrupted3D(2);
        if (!readFloat(reader, f.z) || std::isnan(f.z))
            return corrupted3D(3);

        float n[3];
        for (float& c : n) {
            if (!readFloat(reader, c) || std::isnan(c))
                return corrupted3D(4);
        }
        // Version 6 stores normals with the opposite sign, so they are flipped before being set.
        // The length test further down is unaffected by the sign.
        if (version == 6) {
            for (float& c : n)
                c = -c;
        }
        f.setNormal(Vector3d(n[0], n[1], n[2]));
        std::uint8_t hasNormal = 0;
        if (!readByte(reader, hasNormal))
            return corrupted3D(5);
        f.hasNormal = hasNormal != 0;
        if (f.hasNormal) {
            const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // Accepts a squared length near 1: (0, 0, 1) gives 1 and passes, (0.6, 0.8, 0.2) gives
            // 1.04 and fails. The test applies only when the record says it has a normal, so other
            // records may hold any non-NaN values there.
            if (!(squared >= 0.97f && squared <= 1.03f))
                return corrupted3D(6);
        }

        // The stored length is read to keep the stream in step; the sizes below come from the
        // length of the header's type.
        std::int32_t storedLength = 0;
        if (!readInt32(reader, storedLength))
            return corrupted3D(7);

        std::uint8_t descriptorCount = 0;
        // This bound has to come before the next read, since the descriptors and orientations
        // buffers hold at most this many entries.
        if (!readByte(reader, descriptorCount) || descriptorCount > kFeatureMapMaxDescriptorsPerRecord)
            return corrupted3D(8);

        // A descriptor count of 0 fails here, because readExact rejects empty reads. Past this
        // point the first descriptor therefore exists.
        if (!readExact(reader, descriptors, static_cast<std::uint32_t>(descriptorCount) * length))
            return corrupted3D(9);
        if (type != 1) {
            for (int i = 0; i < length; ++i) {
                if (descriptors[i] > 60)
                    return corrupted3D(10);
            }
        }
        f.descriptor->setData(descriptors);

        std::uint8_t polarity = 0;
        if (!readByte(reader, polarity))
            return corrupted3D(11);
        f.polarity = polarity != 0;

        if (!readExact(reader, orientations, descriptorCount))
            return corrupted3D(12);
        f.orientation = orientations[0];

        std::uint8_t level = 0;
        if (!readByte(reader, level))
            return corrupted3D(13);
        f.level = level;

        // Versions 9 and 10 end each record with one more int32. Leaving it unread would shift
        // every following record by 4 bytes.
        if (hasTrailer) {
            std::int32_t trailer = 0;
            if (!readInt32(reader, trailer))
                return corrupted3D(14);
        }

        // Each further descriptor becomes a feature of its own that repeats the record's position,
        // normal, polarity and level. The whole record has been read by now, so stopping when the
        // container is full leaves the reader at the start of the next record.
        for (int j = 1; j < descriptorCount; ++j) {
            auto extra = container.add();
            if (extra == container.features.end())
                break;
            extra->second = f;
            extra->second.descriptor->setData(descriptors + j * length);
        }
    }
    container.fixCapacityToSize();
    return type;
}

int loadFeatureMap3D(UniqueFeatureContainer<Feature3D>& container, const RefCountedPtr<IFileReader>& reader)
{
    return loadFeatureMap3D(container, reader.get());
}

// Returns the type, or 0 on failure, as the 3D loader does. A planar record holds just position,
// one descriptor and polarity, so the other feature fields are not set here.
int loadFeatureMap2D(FeatureContainer<Feature2D>& container, IFileReader* reader)
{
    if (!isOpenReader(reader))
        return 0;
    int version = 0;
    int type = 0;
    bool isPlanar = false;
    readFeatureMapHeader(reader, version, type, isPlanar);
    if (type == 0)
        return 0;
    if (!isPlanar) {
        logError("Trying to load 3D feature map into planar tracking");
        return 0;
    }

    std::int32_t count = 0;
    if (!readInt32(reader, count) || count < 0 || count > kFeatureMapMaxFeatures) {
        logError("Too many features in the file. None of them could be loaded");
        return 0;
    }

    // Records are as long as the file's descriptors; the container's must match.
    const int length = descriptorLength(type);
    if (descriptorLength(container.descriptorType) != length) {
        logError("Invalid descriptor type");
        return 0;
    }
    container.setCapacity(count);
    if (count == 0)
        return type;

    const int limit = planarDescriptorLimit(type);
    std::uint8_t bytes[kMaxDescriptorLength];
    for (std::int32_t record = 0; record < count; ++record) {
        auto it = container.add();
        if (it == container.features.end()) {
            logError("Too many features in the file. Not all of them could be loaded 2");
            return 0;
        }
        Feature2D& f = *it;
        if (!readFloat(reader, f.x) || std::isnan(f.x)) {
            logError("Corrupted file 1");
            return 0;
        }
        if (!readFloat(reader, f.y) || std::isnan(f.y)) {
            logError("Corrupted file 2");
            return 0;
        }
        if (!readExact(reader, bytes, static_cast<std::uint32_t>(length))) {
            logError("Corrupted file 3");
            return 0;
        }
        // A negative limit means the type has no range to check.
        if (limit >= 0) {
            for (int i = 0; i < length; ++i) {
                if (bytes[i] > limit) {
                    logError("Corrupted file 4");
                    return 0;
                }
            }
        }
        f.descriptor->setData(bytes);
        std::uint8_t polarity = 0;
        if (!readByte(reader, polarity)) {
            logError("Corrupted file 5");
            return 0;
        }
        f.polarity = polarity != 0;
    }
    return type;
}

int loadFeatureMap2D(FeatureContainer<Feature2D>& container, const RefCountedPtr<IFileReader>& reader)
{
    return loadFeatureMap2D(container, reader.get());
}

// Writes one record per feature with a descriptor count of 1, so features that were loaded from a
// shared record are saved separately and the header's count equals the number of records. The
// header goes out first, so a false return after that can leave part of a file written.
bool saveFeatureMap3D(const UniqueFeatureContainer<Feature3D>& container, RefCountedPtr<IFileWriter> writer)
{
    if (!writer || !writer->isOpen()) {
        logError("File is not valid or not open.");
        return false;
    }
    const std::size_t count = container.features.size();
    if (count > static_cast<std::size_t>(kFeatureMapMaxFeatures)) {
        logError("Trying to save too many 3D features");
        return false;
    }

    // Four int32 fields: magic, version, the field the loader skips, and the count.
    std::uint8_t header[16];
    std::uint8_t* p = header;
    putInt32(p, kFeatureMap3DMagic);
    putInt32(p, kFeatureMap3DVersion);
    putInt32(p, 1);
    putInt32(p, static_cast<std::int32_t>(count));
    if (!writeAll(writer.get(), header, sizeof header)) {
        logError("Could not write the feature map file.");
        return false;
    }

    // Every record must carry a type-3 descriptor: the file's records are read
    // back with one descriptor length.
    for (const auto& entry : container.features) {
        if (entry.second.getDescriptorType() != 3) {
            logError("Invalid descriptor type.");
            return false;
        }
    }

    const int length = descriptorLength(3);
    // The 37 fixed bytes are 24 for position and normal, 1 for the normal flag, 4 for the length,
    // 1 for the descriptor count, 3 for polarity, orientation and level, and 4 for the trailer. A
    // new field must raise this number, since the puts do not check the end. The buffer is reused
    // for each feature.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(37 + length));
    for (const auto& entry : container.features) {
        const Feature3D& f = entry.second;
        p = record.data();
        putFloat(p, f.x);
        putFloat(p, f.y);
        putFloat(p, f.z);
        putFloat(p, f.normal.x);
        putFloat(p, f.normal.y);
        putFloat(p, f.normal.z);
        *p++ = f.hasNormal ? 1 : 0;
        putInt32(p, descriptorLength(f.descriptor->getType()));
        *p++ = 1;
        const std::uint8_t* bytes = f.descriptor->data();
        for (int i = 0; i < length; ++i) {
            if (bytes[i] >= 60)
                logError("Descriptor array data invalid! Expected value < 60.");
            *p++ = bytes[i];
        }
        *p++ = f.polarity ? 1 : 0;
        *p++ = f.orientation;
        *p++ = static_cast<std::uint8_t>(f.level & 0xFF);
        // Fills the trailing int32 that the loader consumes for versions 9 and 10.
        putInt32(p, 0);
        if (!writeAll(writer.get(), record.data(), record.size())) {
            logError("Could not write the feature map file.");
            return false;
        }
    }
    return true;
}

int loadFeaturesFromTrackingConfiguration(FeatureContainer<Feature2D>& container, xml::IXml& document,
                                          const Path& basePath, const std::string& xpath)
{
    RefCountedPtr<IFileReader> reader = xml::readBase64Binary(document, xpath, basePath);
    if (!reader || !reader->isOpen()) {
        logError("Failed to load features from tracking configuration.");
        return 0;
    }
    // Cleared only once the data is known to be readable, so a missing or undecodable entry leaves
    // the previous features in place. A failure inside the load that follows does not bring them
    // back.
    container.clear();
    return loadFeatureMap2D(container, reader);
}

}  // namespace tracking
}  // namespace trelvo
