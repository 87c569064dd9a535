/*
 * Checks how 3D and planar feature maps are read from and written to their binary form. Small
 * builders lay out files byte by byte, so good, damaged and cut files can be fed to the loaders
 * through a memory reader. Each load is judged by three things together: the returned descriptor
 * type, with 0 for failure, the exact error text on stderr, and what the container holds
 * afterwards. Saving goes to an in-memory writer that can fail at a chosen byte, and files are
 * also taken round trip through disk and through a tracking configuration.
 */
#include "Tracking/Features/FeatureMapFile.h"

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds file contents in a fixed little-endian order, independent of the machine running the
// test. The methods return the builder itself, so fields can be chained in file order.
class Builder {
public:
    Builder& i32(std::int32_t v)
    {
        // Goes through an unsigned value so that shifting a negative number is well defined. The
        // lowest byte comes first: 10 is stored as 10, 0, 0, 0, and -1 as four bytes of 255.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Builder& f32(float v)
    {
        std::int32_t bits;
        // Copies the bit pattern and does not convert the value: 1.0f becomes 0x3F800000, stored
        // as 00 00 80 3F. A NaN passes through as well, which the corruption tests need.
        std::memcpy(&bits, &v, 4);
        return i32(bits);
    }
    Builder& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Builder& fill(int count, std::uint8_t v)
    {
        bytes.insert(bytes.end(), static_cast<std::size_t>(count), v);
        return *this;
    }
    Bytes bytes;
};

// The defaults form a record that version 10 accepts, with a unit normal and one descriptor of 36
// bytes, so a test changes just the field it is about. Lengths and counts are held apart from the
// vectors so that a test can make them disagree.
struct Record3D {
    float x = 1.0f, y = 2.0f, z = 3.0f;
    float normal[3] = {0.0f, 0.0f, 1.0f};
    std::uint8_t hasNormal = 1;
    // Stays 36 in the version 7 test even though 48-byte descriptors follow, and that file still
    // loads. The loader therefore takes the length from the descriptor type, not from this field.
    std::int32_t storedLength = 36;
    std::uint8_t count = 1;
    std::vector<Bytes> descriptors{Bytes(36, 5)};
    std::uint8_t polarity = 1;
    // One byte per descriptor in the record. With several, the loader gives the first one to all
    // features of the record.
    Bytes orientations{7};
    std::uint8_t level = 2;
};

void appendRecord(Builder& b, const Record3D& r, int version)
{
    // The order of these calls is the file layout. With the default record the fields take 24 + 1
    // + 4 + 1 + 36 + 1 + 1 + 1 bytes, which is 69, and the trailing word of versions 9 and 10
    // makes it 73.
    b.f32(r.x).f32(r.y).f32(r.z).f32(r.normal[0]).f32(r.normal[1]).f32(r.normal[2]).u8(r.hasNormal);
    b.i32(r.storedLength).u8(r.count);
    for (const Bytes& d : r.descriptors)
        b.bytes.insert(b.bytes.end(), d.begin(), d.end());
    b.u8(r.polarity);
    b.bytes.insert(b.bytes.end(), r.orientations.begin(), r.orientations.end());
    b.u8(r.level);
    if (version == 9 || version == 10)
        b.i32(0);
}

Bytes map3D(int version, const std::vector<Record3D>& records)
{
    Builder b;
    // The 3D header has four words, 16 bytes in all, with the record count last. The count is
    // taken from the list; tests that need a false count write the header themselves.
    b.i32(kFeatureMap3DMagic).i32(version).i32(1).i32(static_cast<std::int32_t>(records.size()));
    for (const Record3D& r : records)
        appendRecord(b, r, version);
    return b.bytes;
}

struct Record2D {
    float x = 4.0f, y = 5.0f;
    Bytes descriptor;
    std::uint8_t polarity = 0;
};

Bytes map2D(int version, const std::vector<Record2D>& records)
{
    Builder b;
    // The planar header has no third word, so it is 12 bytes long and the count comes straight
    // after the version. A record takes 9 bytes plus the descriptor.
    b.i32(kFeatureMapPlanarMagic).i32(version).i32(static_cast<std::int32_t>(records.size()));
    for (const Record2D& r : records) {
        b.f32(r.x).f32(r.y);
        b.bytes.insert(b.bytes.end(), r.descriptor.begin(), r.descriptor.end());
        b.u8(r.polarity);
    }
    return b.bytes;
}

RefCountedPtr<IFileReader> reader(const Bytes& bytes)
{
    // Callers that pass a temporary use the reader within the same full expression, which is as
    // long as those bytes are sure to live.
    return createMemoryReader(bytes.data(), bytes.size());
}

class FeatureMapFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The messages are compared as whole strings, so every test runs at the same log level,
        // whatever was set before. TearDown restores it.
        saved_ = getLogLevel();
        setGlobalLogLevel(1);
    }
    void TearDown() override { setGlobalLogLevel(saved_); }

    template <class F>
    static std::string errorsOf(F run)
    {
        // Returns everything written to stderr while run executes. Calls must not be nested, as
        // GoogleTest allows one stderr capture at a time.
        CaptureStderr();
        run();
        return GetCapturedStderr();
    }

private:
    int saved_ = 0;
};

TEST_F(FeatureMapFileTest, HeaderMagicAndVersions)
{
    // The version alone decides the descriptor type, but its meaning depends on the magic: 2 is
    // bad for a 3D map and gives type 3 for a planar one. With a known magic the planar flag is
    // set even if the version is refused.
    const struct {
        std::int32_t magic;
        std::int32_t version;
        int type;
        bool planar;
        const char* error;
    } cases[] = {
        {kFeatureMap3DMagic, 6, 1, false, ""},
        {kFeatureMap3DMagic, 7, 1, false, ""},
        {kFeatureMap3DMagic, 9, 2, false, ""},
        {kFeatureMap3DMagic, 10, 3, false, ""},
        {kFeatureMap3DMagic, 8, 0, false, "ERROR: Bad feature map version number\n"},
        {kFeatureMap3DMagic, 11, 0, false, "ERROR: Bad feature map version number\n"},
        {kFeatureMap3DMagic, 2, 0, false, "ERROR: Bad feature map version number\n"},
        {kFeatureMapPlanarMagic, 2, 3, true, ""},
        {kFeatureMapPlanarMagic, 3, 4, true, ""},
        {kFeatureMapPlanarMagic, 1, 0, true, "ERROR: Bad feature map version number\n"},
        {kFeatureMapPlanarMagic, 10, 0, true, "ERROR: Bad feature map version number\n"},
        {0x229A0000, 10, 0, false, "ERROR: feature map file header is not correct\n"},
        {0, 0, 0, false, "ERROR: feature map file header is not correct\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magic << " v" << c.version);
        // Eight bytes are enough here, since the header reader needs no more than magic and
        // version.
        const Bytes bytes = Builder().i32(c.magic).i32(c.version).bytes;
        int version = -1, type = -1;
        // Starts as the opposite of what is expected, so a call that leaves the flag alone is
        // noticed.
        bool planar = !c.planar;
        const std::string err = errorsOf([&] { readFeatureMapHeader(reader(bytes), version, type, planar); });
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(planar, c.planar);
        EXPECT_EQ(err, c.error);
        if (c.type != 0) {
            EXPECT_EQ(version, c.version);
        }
    }
}

TEST_F(FeatureMapFileTest, HeaderOfShortOrMissingSources)
{
    // The magic is little-endian on disk.
    const Bytes known{0x22, 0x48, 0x9A, 0x00, 10, 0, 0, 0};
    int version = 0, type = 0;
    bool planar = true;
    readFeatureMapHeader(reader(known), version, type, planar);
    EXPECT_EQ(type, 3);
    EXPECT_FALSE(planar);

    const struct {
        Bytes bytes;
    } shortCases[] = {{{}}, {{0x22, 0x48}}, {{0x22, 0x48, 0x9A, 0x00}}, {{0x44, 0x90, 0x34, 0x01, 2, 0}}};
    // The inputs end before the magic, inside it, right after it and inside the version. All four
    // give the message for a wrong header, even the last, whose magic is complete.
    for (const auto& c : shortCases) {
        SCOPED_TRACE(c.bytes.size());
        type = -1;
        const std::string err = errorsOf([&] { readFeatureMapHeader(reader(c.bytes), version, type, planar); });
        EXPECT_EQ(type, 0);
        EXPECT_EQ(err, "ERROR: feature map file header is not correct\n");
    }

    const std::string missing = errorsOf([&] {
        // Set to -1 so that the 0 checked afterwards must have been written by the call. A source
        // that cannot be opened has its own message, different from that for a short one.
        type = -1;
        readFeatureMapHeader(createArchiveFileReader(Path::fromUTF8("/nonexistent/maps/map.f3b")), version, type,
                             planar);
    });
    EXPECT_EQ(type, 0);
    EXPECT_EQ(missing, "ERROR: feature map file could not be loaded\n");
    type = -1;
    // For a null reader the type is checked but the text is not; the capture merely keeps any
    // output out of the test log.
    errorsOf([&] { readFeatureMapHeader(RefCountedPtr<IFileReader>(), version, type, planar); });
    EXPECT_EQ(type, 0);
}

Record3D recordWith(int seed)
{
    Record3D r;
    r.x = 0.5f * seed;
    r.y = -1.25f * seed;
    r.z = 3.0f + seed;
    // 0.6, 0 and 0.8 give a length of 1, because 0.36 + 0.64 = 1, so the normal passes the length
    // check while having two different non-zero parts.
    r.normal[0] = 0.6f;
    r.normal[1] = 0.0f;
    r.normal[2] = 0.8f;
    // The two flags depend on the parity of the seed in opposite ways, so a loader that mixed up
    // normal and polarity would be caught by every record.
    r.hasNormal = static_cast<std::uint8_t>(seed % 2);
    r.descriptors = {Bytes(36, static_cast<std::uint8_t>(seed))};
    // 60 is the highest descriptor byte that the 3D loader accepts for this type. It sits in the
    // last place, so the final byte of the descriptor is checked too.
    r.descriptors[0][35] = 60;
    r.polarity = static_cast<std::uint8_t>(seed % 2 == 0);
    r.orientations = {static_cast<std::uint8_t>(seed + 10)};
    r.level = static_cast<std::uint8_t>(seed);
    return r;
}

TEST_F(FeatureMapFileTest, Version10LoadsEveryField)
{
    const std::vector<Record3D> records{recordWith(1), recordWith(2), recordWith(3)};
    // Made with room for one feature. The loader has to raise the capacity to 3 for the records to
    // fit.
    UniqueFeatureContainer<Feature3D> c(3, 1);
    const Bytes bytes = map3D(10, records);
    // 16 header bytes and three records of 73 bytes, 235 in all. Should the layout helpers change,
    // this fails before the loader is blamed.
    ASSERT_EQ(bytes.size(), 16u + 3 * 73u);
    std::string err;
    int result = 0;
    err = errorsOf([&] { result = loadFeatureMap3D(c, reader(bytes)); });
    EXPECT_EQ(result, 3);
    EXPECT_EQ(err, "");
    ASSERT_EQ(c.size(), 3);
    EXPECT_EQ(c.capacity, 3);
    int i = 0;
    for (const auto& e : c.features) {
        const Record3D& r = records[i++];
        const Feature3D& f = e.second;
        EXPECT_EQ(f.x, r.x);
        EXPECT_EQ(f.y, r.y);
        EXPECT_EQ(f.z, r.z);
        EXPECT_EQ(f.normal.x, 0.6f);
        EXPECT_EQ(f.normal.z, 0.8f);
        EXPECT_EQ(f.hasNormal, r.hasNormal != 0);
        EXPECT_EQ(f.polarity, r.polarity != 0);
        EXPECT_EQ(f.orientation, r.orientations[0]);
        EXPECT_EQ(f.level, r.level);
        // The id field is not read from the file and stays at the same value in each loaded
        // feature. The key in the container is what tells the features apart.
        EXPECT_EQ(f.id, -999999);
        EXPECT_TRUE(std::equal(r.descriptors[0].begin(), r.descriptors[0].end(), f.descriptor->data()));
    }
}

TEST_F(FeatureMapFileTest, OlderVersionsNormalsAndSeveralDescriptorsPerRecord)
{
    // Version 6 stores normals with the opposite sign.
    {
        Record3D r;
        r.storedLength = 48;
        r.descriptors = {Bytes(48, 200)};  // type 1 has no byte limit
        UniqueFeatureContainer<Feature3D> c(1, 0);
        EXPECT_EQ(loadFeatureMap3D(c, reader(map3D(6, {r}))), 1);
        ASSERT_EQ(c.size(), 1);
        const Feature3D& f = c.begin()->second;
        // Minus zero compares equal to zero, so the change of sign shows in z, where 1 turns into
        // -1.
        EXPECT_EQ(f.normal.x, -0.0f);
        EXPECT_EQ(f.normal.z, -1.0f);
        EXPECT_TRUE(f.hasNormal);
        EXPECT_EQ(*f.descriptor->at(47), 200);
        EXPECT_EQ(c.capacity, 1);
    }
    // Version 7, three descriptors in one record.
    {
        Record3D r;
        r.count = 3;
        r.descriptors = {Bytes(48, 1), Bytes(48, 2), Bytes(48, 3)};
        r.orientations = {4, 5, 6};
        r.polarity = 0;
        r.level = 1;
        // A second record after the one with three descriptors. It is read correctly only if the
        // loader has stepped over all three descriptors and all three orientation bytes before it.
        Record3D single;
        single.descriptors = {Bytes(48, 9)};
        single.x = 100.0f;
        UniqueFeatureContainer<Feature3D> c(1, 0);
        // The result is the descriptor type, 1, not a number of features. Two records give four
        // features here, and the capacity grows with them beyond the record count.
        EXPECT_EQ(loadFeatureMap3D(c, reader(map3D(7, {r, single}))), 1);
        ASSERT_EQ(c.size(), 4);
        EXPECT_EQ(c.capacity, 4);
        int i = 0;
        for (const auto& e : c.features) {
            const Feature3D& f = e.second;
            SCOPED_TRACE(i);
            if (i < 3) {
                EXPECT_EQ(f.x, r.x);
                EXPECT_EQ(f.z, r.z);
                EXPECT_EQ(f.normal.z, 1.0f);
                EXPECT_TRUE(f.hasNormal);
                EXPECT_FALSE(f.polarity);
                EXPECT_EQ(f.level, 1);
                // All three features get the first orientation byte, 4; the 5 and 6 are read past
                // but not used.
                EXPECT_EQ(f.orientation, 4);
                EXPECT_EQ(*f.descriptor->at(0), i + 1);
                EXPECT_EQ(*f.descriptor->at(47), i + 1);
            } else {
                EXPECT_EQ(f.x, 100.0f);
                EXPECT_EQ(*f.descriptor->at(0), 9);
            }
            ++i;
        }
    }
    // Version 9: type 2 with the trailing word.
    {
        Record3D r;
        r.hasNormal = 0;
        // A normal of length 0.9 would be refused if it were in use. With hasNormal at 0 its
        // length does not matter.
        r.normal[2] = 0.9f;
        UniqueFeatureContainer<Feature3D> c(2, 0);
        // Two records are needed to see that the trailing word is skipped: otherwise the second
        // one would start four bytes too early.
        EXPECT_EQ(loadFeatureMap3D(c, reader(map3D(9, {r, r}))), 2);
        EXPECT_EQ(c.size(), 2);
        EXPECT_FALSE(c.begin()->second.hasNormal);
    }
}

TEST_F(FeatureMapFileTest, CorruptRecordsFailWithTheirMessage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // A plain function pointer, which takes lambdas without captures. The NaN is therefore
        // handed in as an argument.
        void (*change)(Record3D&, float);
        const char* error;
    };
    // The numbers follow the order of checks within a record: first the position, then the normal,
    // the descriptor count and the descriptor bytes. The last two rows mark what still passes: a
    // byte of 60, a length of 1.014, and a bad length in a normal that is not in use.
    const Case cases[] = {
        {"nan x", [](Record3D& r, float n) { r.x = n; }, "ERROR: Corrupted file 1\n"},
        {"nan y", [](Record3D& r, float n) { r.y = n; }, "ERROR: Corrupted file 2\n"},
        {"nan z", [](Record3D& r, float n) { r.z = n; }, "ERROR: Corrupted file 3\n"},
        {"nan normal", [](Record3D& r, float n) { r.normal[1] = n; }, "ERROR: Corrupted file 4\n"},
        {"short normal", [](Record3D& r, float) { r.normal[2] = 0.9f; }, "ERROR: Corrupted file 6\n"},
        {"long normal", [](Record3D& r, float) { r.normal[2] = 1.02f; }, "ERROR: Corrupted file 6\n"},
        {"seven descriptors", [](Record3D& r, float) { r.count = 7; }, "ERROR: Corrupted file 8\n"},
        {"no descriptor",
         [](Record3D& r, float) {
             // The count and the list are changed together, so the bytes after them stay aligned
             // and zero descriptors is the one thing wrong with the record.
             r.count = 0;
             r.descriptors.clear();
         },
         "ERROR: Corrupted file 9\n"},
        {"byte 61", [](Record3D& r, float) { r.descriptors[0][17] = 61; }, "ERROR: Corrupted file 10\n"},
        {"fine", [](Record3D& r, float) { r.descriptors[0][17] = 60; r.normal[2] = 1.014f; }, ""},
        {"normal ignored", [](Record3D& r, float) { r.hasNormal = 0; r.normal[2] = 0.9f; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record3D good;
        Record3D bad;
        c.change(bad, nan);
        UniqueFeatureContainer<Feature3D> container(3, 0);
        int result = -1;
        // The damaged record comes second, so the test also shows what happens to features loaded
        // before the error.
        const std::string err = errorsOf([&] { result = loadFeatureMap3D(container, reader(map3D(10, {good, bad}))); });
        EXPECT_EQ(err, c.error);
        // An empty expected message marks the cases that must load.
        if (*c.error) {
            EXPECT_EQ(result, 0);
            // The good record stays, the bad one partly filled.
            EXPECT_EQ(container.size(), 2);
            EXPECT_EQ(container.begin()->second.x, 1.0f);
        } else {
            EXPECT_EQ(result, 3);
        }
    }
}

// Which message a 3D version-10 record cut after `kept` bytes gives.
int expectedCutCode(int kept)
{
    // Each entry holds the offset in the record at which a field ends and the code reported if the
    // data stops before that. Codes 6 and 10 do not occur, because they stand for bad values and
    // not for a short file.
    const struct {
        int end;
        int code;
    } fields[] = {{4, 1},  {8, 2},  {12, 3},  {24, 4},  {25, 5},  {29, 7},
                  {30, 8}, {66, 9}, {67, 11}, {68, 12}, {69, 13}, {73, 14}};
    // The first field that is not complete decides. With 26 bytes kept, the fields ending at 4 to
    // 25 are whole and the one ending at 29 is not, so the code is 7. With 73 or more, nothing is
    // cut and the result is 0.
    for (const auto& f : fields) {
        if (kept < f.end)
            return f.code;
    }
    return 0;
}

TEST_F(FeatureMapFileTest, TruncatedFilesNeverReadPastTheirEnd)
{
    const Bytes whole = map3D(10, {Record3D()});
    ASSERT_EQ(whole.size(), 89u);
    // Tries every length from 0 to 88 bytes, so each field is cut at each of its bytes. The full
    // length is left out because it would load.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        // A private copy of exactly the kept bytes, so a read past them shows
        // under the address sanitizer as well.
        std::unique_ptr<std::uint8_t[]> cut(new std::uint8_t[size ? size : 1]);
        std::memcpy(cut.get(), whole.data(), size);
        UniqueFeatureContainer<Feature3D> c(3, 0);
        int result = -1;
        const std::string err = errorsOf([&] { result = loadFeatureMap3D(c, createMemoryReader(cut.get(), size)); });
        EXPECT_EQ(result, 0);
        std::string expected;
        // Three ranges: under 8 bytes the header fails, from 8 to 15 the count cannot be read and
        // is reported as too many features, and from 16 on the record itself is short. For
        // example, 42 bytes leave 26 for the record, which gives code 7.
        if (size >= 16) {
            expected = "ERROR: Corrupted file " + std::to_string(expectedCutCode(static_cast<int>(size) - 16)) + "\n";
        } else if (size >= 8) {
            expected = "ERROR: Too many features in the file. None of them could be loaded\n";
        } else {
            expected = "ERROR: feature map file header is not correct\n";
        }
        EXPECT_EQ(err, expected);
    }
}

TEST_F(FeatureMapFileTest, FeatureCountLimits)
{
    const struct {
        std::int32_t count;
        // Both ends of the range 0 to 100000 are accepted, and the values just outside it are
        // refused.
        bool accepted;
    } cases[] = {{-1, false}, {100001, false}, {0x7FFFFFFF, false}, {0, true}, {100000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Builder b;
        b.i32(kFeatureMap3DMagic).i32(10).i32(1).i32(c.count);
        // Refused counts get no records behind them, since the loader has to turn them down before
        // it reads any.
        if (c.accepted) {
            Builder rec;
            appendRecord(rec, Record3D(), 10);
            for (std::int32_t i = 0; i < c.count; ++i)
                b.bytes.insert(b.bytes.end(), rec.bytes.begin(), rec.bytes.end());
        }
        // The capacity of 7 must become exactly the count: it grows to 100000 and shrinks to 0.
        UniqueFeatureContainer<Feature3D> container(3, 7);
        int result = -1;
        const std::string err = errorsOf([&] { result = loadFeatureMap3D(container, reader(b.bytes)); });
        if (c.accepted) {
            EXPECT_EQ(result, 3);
            EXPECT_EQ(err, "");
            EXPECT_EQ(container.size(), c.count);
            EXPECT_EQ(container.capacity, c.count);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(err, "ERROR: Too many features in the file. None of them could be loaded\n");
            EXPECT_EQ(container.size(), 0);
        }
    }
}

TEST_F(FeatureMapFileTest, WrongKindOrTypeIsRefused)
{
    const Bytes planar = map2D(2, {Record2D{1, 2, Bytes(36, 3), 1}});
    const Bytes map10 = map3D(10, {Record3D()});
    // An unsupported version in a file that is also of the wrong kind. The table expects the
    // version message, so the version is checked before the kind.
    const Bytes planarV4 = Builder().i32(kFeatureMapPlanarMagic).i32(4).i32(0).bytes;
    const Bytes map8 = Builder().i32(kFeatureMap3DMagic).i32(8).i32(1).i32(0).bytes;
    const struct {
        const char* name;
        const Bytes* bytes;
        int containerType;
        bool threeD;
        const char* error;
    } cases[] = {
        {"planar into 3D", &planar, 3, true, "ERROR: Trying to load 2D features map into 3D tracking\n"},
        {"3D into planar", &map10, 3, false, "ERROR: Trying to load 3D feature map into planar tracking\n"},
        {"type 3 into type 2", &map10, 2, true, "ERROR: Invalid descriptor type\n"},
        {"bad planar version into 3D", &planarV4, 3, true, "ERROR: Bad feature map version number\n"},
        {"bad 3D version into planar", &map8, 3, false, "ERROR: Bad feature map version number\n"},
        {"bad 3D version into 3D", &map8, 3, true, "ERROR: Bad feature map version number\n"},
        {"type 3 into type 4 planar", &planar, 4, false, "ERROR: Invalid descriptor type\n"},
        {"type 3 into no type planar", &planar, 0, false, "ERROR: Invalid descriptor type\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        std::string err;
        // The two loaders take different container types, so the same checks are written once for
        // each. In both, the file is refused before any feature is added.
        if (c.threeD) {
            UniqueFeatureContainer<Feature3D> container(c.containerType, 0);
            err = errorsOf([&] { result = loadFeatureMap3D(container, reader(*c.bytes)); });
            EXPECT_EQ(container.size(), 0);
        } else {
            FeatureContainer<Feature2D> container(c.containerType, 0);
            err = errorsOf([&] { result = loadFeatureMap2D(container, reader(*c.bytes)); });
            EXPECT_EQ(container.size(), 0);
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(err, c.error);
    }
}

TEST_F(FeatureMapFileTest, ReaderWithoutSource)
{
    // Holds one feature and has room for 50. The 3D loader cuts the room down to that one feature
    // even though there is nothing to read, whereas the planar loader below leaves its 50 as they
    // are.
    UniqueFeatureContainer<Feature3D> c3(3, 50);
    c3.add();
    std::string err = errorsOf([&] {
        EXPECT_EQ(loadFeatureMap3D(c3, createArchiveFileReader(Path::fromUTF8("/nonexistent/map.f3b"))), 0);
        EXPECT_EQ(loadFeatureMap3D(c3, static_cast<IFileReader*>(nullptr)), 0);
    });
    // No message is logged for a source that cannot be opened or a null reader; the caller learns
    // of it from the result 0 alone.
    EXPECT_EQ(err, "");
    EXPECT_EQ(c3.capacity, 1);

    FeatureContainer<Feature2D> c2(3, 50);
    err = errorsOf([&] { EXPECT_EQ(loadFeatureMap2D(c2, RefCountedPtr<IFileReader>()), 0); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(c2.capacity, 50);
}

TEST_F(FeatureMapFileTest, PlanarMapsOfBothVersions)
{
    // Type 3 is tried with 40, the highest byte the planar loader accepts for it. Type 4 is tried
    // with 255, so it has no such limit.
    const struct {
        int version;
        int type;
        std::uint8_t byte;
    } cases[] = {{2, 3, 40}, {3, 4, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const int length = descriptorLength(c.type);
        std::vector<Record2D> records;
        for (int i = 0; i < 4; ++i) {
            Record2D r{1.5f * i, -2.0f * i, Bytes(length, static_cast<std::uint8_t>(i)), static_cast<std::uint8_t>(i % 2)};
            // The limit value goes into the last place, so the whole length of the descriptor has
            // to be read and copied.
            r.descriptor[length - 1] = c.byte;
            records.push_back(r);
        }
        const Bytes bytes = map2D(c.version, records);
        // For type 3, with 36 descriptor bytes, this is 12 + 4 x 45 = 192.
        ASSERT_EQ(bytes.size(), 12u + 4u * (9u + length));
        FeatureContainer<Feature2D> container(c.type, 1);
        int result = 0;
        const std::string err = errorsOf([&] { result = loadFeatureMap2D(container, reader(bytes)); });
        EXPECT_EQ(err, "");
        EXPECT_EQ(result, c.type);
        EXPECT_EQ(container.capacity, 4);
        ASSERT_EQ(container.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const Feature2D& f = container.features[i];
            EXPECT_EQ(f.x, records[i].x);
            EXPECT_EQ(f.y, records[i].y);
            EXPECT_EQ(f.polarity, i % 2 == 1);
            // Orientation, level and id are not part of a planar record, so they keep the values a
            // new feature has.
            EXPECT_EQ(f.orientation, 0);
            EXPECT_EQ(f.level, 0);
            EXPECT_EQ(f.id, -999999);
            EXPECT_TRUE(std::equal(records[i].descriptor.begin(), records[i].descriptor.end(), f.descriptor->data()));
        }
    }
    FeatureContainer<Feature2D> empty(3, 9);
    EXPECT_EQ(loadFeatureMap2D(empty, reader(map2D(2, {}))), 3);
    // The capacity is set to the count in the file even when that is 0.
    EXPECT_EQ(empty.capacity, 0);
}

TEST_F(FeatureMapFileTest, PlanarCorruptionAndTruncation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Record2D good{1, 2, Bytes(36, 40), 1};
    struct Case {
        const char* name;
        Record2D bad;
        std::size_t cut;  // bytes removed from the end
        const char* error;
    };
    // A record is 45 bytes long, so the cuts leave 2 bytes of the second one, within x, 6 bytes,
    // within y, 43 bytes, one short of the whole descriptor, and 44 bytes, everything but the
    // polarity. The limit for descriptor bytes is 40 here, lower than the 60 of the 3D format.
    const Case cases[] = {
        {"nan x", {nan, 2, Bytes(36, 1), 1}, 0, "ERROR: Corrupted file 1\n"},
        {"nan y", {1, nan, Bytes(36, 1), 1}, 0, "ERROR: Corrupted file 2\n"},
        {"byte 41", {1, 2, Bytes(36, 41), 1}, 0, "ERROR: Corrupted file 4\n"},
        {"cut in x", {1, 2, Bytes(36, 1), 1}, 43, "ERROR: Corrupted file 1\n"},
        {"cut in y", {1, 2, Bytes(36, 1), 1}, 39, "ERROR: Corrupted file 2\n"},
        {"cut in descriptor", {1, 2, Bytes(36, 1), 1}, 2, "ERROR: Corrupted file 3\n"},
        {"cut polarity", {1, 2, Bytes(36, 1), 1}, 1, "ERROR: Corrupted file 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = map2D(2, {good, c.bad});
        bytes.resize(bytes.size() - c.cut);
        FeatureContainer<Feature2D> container(3, 0);
        int result = -1;
        const std::string err = errorsOf([&] { result = loadFeatureMap2D(container, reader(bytes)); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(err, c.error);
        // The feature is added before its fields are read, so the failed record leaves a second
        // feature behind.
        EXPECT_EQ(container.size(), 2);
        EXPECT_EQ(container.features[0].x, 1.0f);
    }

    // A count beyond what the container was set to hold after its own features.
    const struct {
        std::int32_t count;
        const char* error;
    } counts[] = {{-5, "ERROR: Too many features in the file. None of them could be loaded\n"},
                  {100001, "ERROR: Too many features in the file. None of them could be loaded\n"}};
    for (const auto& c : counts) {
        Bytes bytes = Builder().i32(kFeatureMapPlanarMagic).i32(2).i32(c.count).bytes;
        FeatureContainer<Feature2D> container(3, 0);
        EXPECT_EQ(errorsOf([&] { EXPECT_EQ(loadFeatureMap2D(container, reader(bytes)), 0); }), c.error);
    }
    // Cut inside the count.
    const Bytes cutCount = Builder().i32(kFeatureMapPlanarMagic).i32(3).u8(1).u8(0).bytes;
    FeatureContainer<Feature2D> none(4, 0);
    EXPECT_EQ(errorsOf([&] { EXPECT_EQ(loadFeatureMap2D(none, reader(cutCount)), 0); }),
              "ERROR: Too many features in the file. None of them could be loaded\n");

    // There is room for 10, and one feature plus two from the file would fit. The load fails
    // because the capacity is first set to the file's count of 2, and one of those places is
    // already taken.
    FeatureContainer<Feature2D> holding(3, 10);
    holding.add();
    const std::string err =
        errorsOf([&] { EXPECT_EQ(loadFeatureMap2D(holding, reader(map2D(2, {good, good}))), 0); });
    EXPECT_EQ(err, "ERROR: Too many features in the file. Not all of them could be loaded 2\n");
}

// Collects what is written; fails every write past `limit` bytes.
class BufferWriter : public IFileWriter {
public:
    // The default limit is the largest value of the type, which means no limit.
    explicit BufferWriter(bool open = true, std::size_t limit = static_cast<std::size_t>(-1))
        : open_(open), limit_(limit)
    {
    }
    using IFileWriter::write;
    uint32_t write(const void* data, uint32_t size) override
    {
        if (!open_)
            return 0;
        // Takes as much as still fits and returns that number, so a short count is how the saver
        // learns of the failure. With a limit of 100 and 98 bytes held, a write of 4 stores 2 and
        // returns 2. The inner minimum keeps the unsigned subtraction from wrapping round.
        std::size_t n = std::min<std::size_t>(size, limit_ - std::min(limit_, bytes.size()));
        const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return static_cast<uint32_t>(n);
    }
    bool isOpen() override { return open_; }
    Path getPath() override { return Path(); }
    int64_t getPosition() override { return static_cast<int64_t>(bytes.size()); }
    // Seeking is refused, so the saver has to write the file from front to back in one pass.
    bool seek(int64_t, bool) override { return false; }

    Bytes bytes;

private:
    bool open_;
    std::size_t limit_;
};

// The features differ in each stored field, so that a mix-up between records or fields shows after
// a round trip. The middle one has no normal and the last one alone has polarity set.
UniqueFeatureContainer<Feature3D> threeMapFeatures()
{
    UniqueFeatureContainer<Feature3D> c(3, 3);
    for (int i = 0; i < 3; ++i) {
        Feature3D& f = c.add()->second;
        f.x = 1.0f + i;
        f.y = -2.0f * i;
        f.z = 0.25f * i;
        if (i != 1)
            f.setNormal(trelvo::Vector3d(0.0f, 1.0f, 0.0f));
        f.orientation = static_cast<std::uint8_t>(30 + i);
        f.level = 256 + i;  // only the low byte is stored
        f.polarity = i == 2;
        // The values reach 35 + 2 = 37 at most, below the 60 from which the saver logs an error.
        for (int k = 0; k < 36; ++k)
            *f.descriptor->at(k) = static_cast<std::uint8_t>((k + i) % 60);
    }
    return c;
}

TEST_F(FeatureMapFileTest, SavedBytesAreExact)
{
    UniqueFeatureContainer<Feature3D> c(3, 1);
    Feature3D& f = c.add()->second;
    f.x = 1.0f;
    f.y = -2.0f;
    f.z = 0.5f;
    f.setNormal(trelvo::Vector3d(0.0f, 0.0f, 1.0f));
    f.orientation = 35;
    // Has a bit above the low byte, and the file must contain 0x02 for it.
    f.level = 0x102;
    f.polarity = false;
    *f.descriptor->at(0) = 0x11;
    *f.descriptor->at(35) = 0x22;

    RefCountedPtr<BufferWriter> w(new BufferWriter());
    EXPECT_TRUE(saveFeatureMap3D(c, RefCountedPtr<IFileWriter>(w)));
    // Back to one reference: the saver must not hold on to the writer after it returns.
    EXPECT_EQ(w->getReferenceCount(), 1);

    Bytes expected = {0x22, 0x48, 0x9A, 0x00, 10, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                      0x00, 0x00, 0x80, 0x3F,   // 1.0
                      0x00, 0x00, 0x00, 0xC0,   // -2.0
                      0x00, 0x00, 0x00, 0x3F,   // 0.5
                      0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,
                      1,                        // hasNormal
                      36, 0, 0, 0,              // descriptor length
                      1};                       // descriptor count
    Bytes descriptor(36, 0);
    descriptor[0] = 0x11;
    descriptor[35] = 0x22;
    expected.insert(expected.end(), descriptor.begin(), descriptor.end());
    // Polarity, orientation, the low byte of the level, and the trailing word of version 10, which
    // is written as zero.
    const Bytes tail = {0, 35, 0x02, 0, 0, 0, 0};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(w->bytes, expected);
}

TEST_F(FeatureMapFileTest, SaveAndLoadBackThroughAFile)
{
    // mkdtemp writes the final name into this buffer, so it has to be a modifiable array and not a
    // string literal.
    char dirTemplate[] = "/tmp/trelvo-featuremap-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    // The maps directory does not exist yet. Creating it is left to the file writer, and the save
    // is expected to succeed.
    const Path path = Path::fromUTF8((dir + "/maps/map0.f3b").c_str());

    const UniqueFeatureContainer<Feature3D> saved = threeMapFeatures();
    // The writer is a temporary and is gone at the end of this statement, before the file is read
    // back below.
    std::string err = errorsOf([&] { EXPECT_TRUE(saveFeatureMap3D(saved, createSimpleFileWriter(path))); });
    EXPECT_EQ(err, "");

    std::ifstream in((dir + "/maps/map0.f3b").c_str(), std::ios::binary);
    const Bytes onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk.size(), 16u + 3 * 73u);

    UniqueFeatureContainer<Feature3D> loaded(3, 0);
    EXPECT_EQ(loadFeatureMap3D(loaded, createArchiveFileReader(path)), 3);
    ASSERT_EQ(loaded.size(), 3);
    auto a = saved.begin();
    // Walks both containers side by side, so the order of the features has to survive the round
    // trip although their keys do not.
    for (auto b = loaded.begin(); b != loaded.end(); ++a, ++b) {
        EXPECT_NE(a->first, b->first);  // new ids
        const Feature3D& s = a->second;
        const Feature3D& l = b->second;
        EXPECT_EQ(l.x, s.x);
        EXPECT_EQ(l.y, s.y);
        EXPECT_EQ(l.z, s.z);
        EXPECT_EQ(l.normal.x, s.normal.x);
        EXPECT_EQ(l.normal.y, s.normal.y);
        EXPECT_EQ(l.normal.z, s.normal.z);
        EXPECT_EQ(l.hasNormal, s.hasNormal);
        EXPECT_EQ(l.orientation, s.orientation);
        // Levels 256 to 258 come back as 0 to 2, as one byte is stored.
        EXPECT_EQ(l.level, s.level & 0xFF);
        EXPECT_EQ(l.polarity, s.polarity);
        EXPECT_TRUE(std::equal(s.descriptor->data(), s.descriptor->data() + 36, l.descriptor->data()));
    }
    // From the inside out, since rmdir removes a directory only when it is empty.
    std::remove((dir + "/maps/map0.f3b").c_str());
    rmdir((dir + "/maps").c_str());
    rmdir(dir.c_str());
}

TEST_F(FeatureMapFileTest, SaveFailures)
{
    std::string err = errorsOf([&] {
        EXPECT_FALSE(saveFeatureMap3D(threeMapFeatures(), RefCountedPtr<IFileWriter>()));
        EXPECT_FALSE(saveFeatureMap3D(threeMapFeatures(), RefCountedPtr<IFileWriter>(new BufferWriter(false))));
    });
    EXPECT_EQ(err, "ERROR: File is not valid or not open.\nERROR: File is not valid or not open.\n");

    // Too many features: nothing written.
    UniqueFeatureContainer<Feature3D> big(3, 100001);
    for (int i = 0; i < 100001; ++i)
        big.add();
    RefCountedPtr<BufferWriter> w(new BufferWriter());
    err = errorsOf([&] { EXPECT_FALSE(saveFeatureMap3D(big, RefCountedPtr<IFileWriter>(w))); });
    EXPECT_EQ(err, "ERROR: Trying to save too many 3D features\n");
    EXPECT_TRUE(w->bytes.empty());
    EXPECT_EQ(w->getReferenceCount(), 1);

    // Descriptors of another type: the header only.
    const struct {
        const char* name;
        int firstType;
        int laterType;
    } types[] = {{"first", 4, 3}, {"later", 3, 2}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        UniqueFeatureContainer<Feature3D> c(t.firstType, 1);
        c.add();
        // Changes the type between two add calls, which gives one container features of two types.
        // The capacity has to be raised first for the other two to fit.
        c.descriptorType = t.laterType;
        c.setCapacity(3);
        c.add();
        c.add();
        RefCountedPtr<BufferWriter> typed(new BufferWriter());
        err = errorsOf([&] { EXPECT_FALSE(saveFeatureMap3D(c, RefCountedPtr<IFileWriter>(typed))); });
        EXPECT_EQ(err, "ERROR: Invalid descriptor type.\n");
        // The header alone, also when just the later features are wrong. All types are therefore
        // checked before the first record is written.
        EXPECT_EQ(typed->bytes.size(), 16u);
    }

    // Writes that fail part-way are reported.
    for (std::size_t limit : {0u, 15u, 16u, 100u, 234u}) {
        SCOPED_TRACE(limit);
        RefCountedPtr<BufferWriter> full(new BufferWriter(true, limit));
        err = errorsOf([&] { EXPECT_FALSE(saveFeatureMap3D(threeMapFeatures(), RefCountedPtr<IFileWriter>(full))); });
        EXPECT_EQ(err, "ERROR: Could not write the feature map file.\n");
    }
    RefCountedPtr<BufferWriter> exact(new BufferWriter(true, 235));
    EXPECT_TRUE(saveFeatureMap3D(threeMapFeatures(), RefCountedPtr<IFileWriter>(exact)));
}

TEST_F(FeatureMapFileTest, DescriptorBytesOfSixtyAndMore)
{
    // Saver and loader draw the line differently: the saver logs an error from 60 on but still
    // writes the byte and reports success, while the loader accepts 60 and refuses 61.
    const struct {
        std::uint8_t value;
        int savedErrors;
        int loadResult;
        const char* loadError;
    } cases[] = {{59, 0, 3, ""}, {60, 2, 3, ""}, {61, 2, 0, "ERROR: Corrupted file 10\n"}};
    for (const auto& c : cases) {
        // Converted to int because a byte would be printed as a character.
        SCOPED_TRACE(int(c.value));
        UniqueFeatureContainer<Feature3D> map(3, 1);
        Feature3D& f = map.add()->second;
        *f.descriptor->at(3) = c.value;
        *f.descriptor->at(30) = c.value;
        RefCountedPtr<BufferWriter> w(new BufferWriter());
        std::string err = errorsOf([&] { EXPECT_TRUE(saveFeatureMap3D(map, RefCountedPtr<IFileWriter>(w))); });
        std::string expected;
        // Two bytes carry the value, and the saver logs one message for each. The loader stops at
        // the first bad byte and logs once.
        for (int i = 0; i < c.savedErrors; ++i)
            expected += "ERROR: Descriptor array data invalid! Expected value < 60.\n";
        EXPECT_EQ(err, expected);
        EXPECT_EQ(w->bytes.size(), 89u);

        UniqueFeatureContainer<Feature3D> loaded(3, 0);
        err = errorsOf([&] { EXPECT_EQ(loadFeatureMap3D(loaded, reader(w->bytes)), c.loadResult); });
        EXPECT_EQ(err, c.loadError);
    }
}

TEST_F(FeatureMapFileTest, EmptyMapRoundTrip)
{
    UniqueFeatureContainer<Feature3D> none(3, 10);
    RefCountedPtr<BufferWriter> w(new BufferWriter());
    EXPECT_TRUE(saveFeatureMap3D(none, RefCountedPtr<IFileWriter>(w)));
    // A map without features is a valid file of 16 bytes with a count of 0. Loading it still
    // returns type 3, so an empty map can be told from a failure.
    EXPECT_EQ(w->bytes, (Bytes{0x22, 0x48, 0x9A, 0, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    UniqueFeatureContainer<Feature3D> loaded(3, 50);
    EXPECT_EQ(loadFeatureMap3D(loaded, reader(w->bytes)), 3);
    EXPECT_EQ(loaded.size(), 0);
    EXPECT_EQ(loaded.capacity, 0);
}

TEST_F(FeatureMapFileTest, LoadFromTrackingConfiguration)
{
    // The same two records serve as inline text and as a file, so both ways of loading are held to
    // the same result.
    const Bytes planar = map2D(2, {Record2D{1, 2, Bytes(36, 3), 1}, Record2D{3, 4, Bytes(36, 4), 0}});
    std::string b64;
    trelvo::common::base64Encode(planar.data(), planar.size(), b64, false);

    char dirTemplate[] = "/tmp/trelvo-featuremap-config-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    {
        std::ofstream out((dir + "/pattern.fmap").c_str(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(planar.data()), static_cast<std::streamsize>(planar.size()));
    }

    // One node holds the map itself as base64 text, the others hold file names relative to the
    // base path given to the loader. The last name has no file behind it.
    const std::string xml = "<TrackingData><Sensor><Map Type=\"base64Binary\">" + b64 +
                            "</Map><File>pattern.fmap</File><Missing>nothing.fmap</Missing></Sensor></TrackingData>";
    std::unique_ptr<xml::IXml> doc(xml::createXml(false));
    ASSERT_TRUE(doc->loadFromMemory(xml.c_str(), static_cast<int>(xml.size()), false));
    const Path base = Path::fromUTF8((dir + "/").c_str());

    const struct {
        const char* xpath;
        int result;
        int size;
        const char* error;
    } cases[] = {
        {"/TrackingData/Sensor/Map", 3, 2, ""},
        {"/TrackingData/Sensor/File", 3, 2, ""},
        {"/TrackingData/Sensor/Missing", 0, 1, "ERROR: Failed to load features from tracking configuration.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xpath);
        FeatureContainer<Feature2D> container(3, 1);
        // A feature from before the load. It is replaced when the load succeeds, leaving the 2
        // from the file, and it is still there when the load fails, hence the expected size of 1.
        container.add();
        int result = -1;
        const std::string err = errorsOf(
            [&] { result = loadFeaturesFromTrackingConfiguration(container, *doc, base, c.xpath); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(err, c.error);
        ASSERT_EQ(container.size(), c.size);
        if (c.result) {
            // The second record starts with x = 3, so index 1 shows that the file's features begin
            // at index 0 and do not follow the old one.
            EXPECT_EQ(container.features[1].x, 3.0f);
        }
    }
    std::remove((dir + "/pattern.fmap").c_str());
    rmdir(dir.c_str());
}

}  // namespace
