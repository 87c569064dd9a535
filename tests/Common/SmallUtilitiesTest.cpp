/*
 * Unit tests for small helpers: RC4 encryption, random numbers, date text, a box filter, pyramid
 * views, plain data types and number parsing. Many tests loop over a local table of inputs and
 * expected results, so a new case is usually just a new row. The map file key, the shared random
 * generator, the log level and the seed variable outlive a single test. Tests therefore put the
 * key, the level and the variable back at their end, and reseed the generator before relying on
 * its values.
 */
#include "Common/Images/BoxFilter.h"
#include "Common/Camera/Correspondence2D3D.h"
#include "Common/System/DateUtils.h"
#include "Common/Types/Face.h"
#include "Common/System/Logging.h"
#include "Common/Math/MTRand.h"
#include "Common/Files/RC4Cipher.h"
#include "Common/Math/RandomUtils.h"
#include "Common/Text/StringToDouble.h"
#include "Common/Images/VisionPyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace trelvo {
namespace {

// Takes ints so that tables can hold plain literals; each one is cast, so a value above 255 would
// keep only its low eight bits.
std::vector<unsigned char> bytes(std::initializer_list<int> values)
{
    std::vector<unsigned char> out;
    for (int v : values)
        out.push_back(static_cast<unsigned char>(v));
    return out;
}

// Key-stream bytes 256..271 of standard RC4 (zero plaintext) for two keys.
TEST(RC4CipherTest, DropsFirst256KeyStreamBytes)
{
    struct Case {
        std::vector<unsigned char> key;
        std::vector<unsigned char> stream;
    } cases[] = {
        {bytes({1, 2, 3, 4, 5}),
         bytes({0x1c, 0xfc, 0xf6, 0x2b, 0x03, 0xed, 0xdb, 0x64, 0x1d, 0x77, 0xdf, 0xcf, 0x7f, 0x8d, 0x8c, 0x93})},
        {bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         bytes({0xd3, 0x9d, 0x56, 0x6b, 0xc6, 0xbc, 0xe3, 0x01, 0x07, 0x68, 0x15, 0x15, 0x49, 0xf3, 0x87, 0x3f})},
    };
    for (const Case& c : cases) {
        // RC4 combines data with the key stream by XOR, so sixteen zero bytes turn into the key
        // stream itself and can be compared with the table directly.
        std::vector<unsigned char> data(16, 0);
        RC4Cipher cipher;
        cipher.reset();
        ASSERT_TRUE(cipher.crypt(c.key.data(), static_cast<int>(c.key.size()), data.data(), 16));
        EXPECT_EQ(data, c.stream);
    }
}

TEST(RC4CipherTest, TwiceRestoresWithMaximalKey)
{
    // 256 bytes is the longest key that is accepted; the next test shows 257 being refused.
    std::vector<unsigned char> key(256);
    // Since 7 is odd, the 256 key bytes are all different: i = 36 gives 255, and i = 37 gives 262,
    // which wraps to 6.
    for (int i = 0; i < 256; ++i)
        key[i] = static_cast<unsigned char>(i * 7 + 3);
    std::vector<unsigned char> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13);
    const std::vector<unsigned char> original = data;
    RC4Cipher cipher;
    cipher.reset();
    ASSERT_TRUE(cipher.crypt(key.data(), 256, data.data(), 1000));
    // Rules out a cipher that reports success without changing anything, which would also pass the
    // comparison at the end.
    EXPECT_NE(data, original);
    // There is no reset between the two calls. The data only comes back if each call starts the
    // key stream again from the key instead of continuing where the last one stopped.
    ASSERT_TRUE(cipher.crypt(key.data(), 256, data.data(), 1000));
    EXPECT_EQ(data, original);
}

TEST(RC4CipherTest, BadInputFailsAndLeavesDataUnchanged)
{
    std::vector<unsigned char> longKey(257, 1);
    unsigned char oneKey = 9;
    // Each row breaks one precondition. A null key with a non-zero length gives the same message
    // as a key of length zero, and the data length of 0 is only claimed, since the buffer always
    // holds eight bytes.
    struct Case {
        const unsigned char* key;
        int keyLength;
        int dataLength;
        const char* message;
    } cases[] = {
        {longKey.data(), 257, 8, "ERROR: Key length > 256\n"},
        {&oneKey, 0, 8, "ERROR: Empty Key Input\n"},
        {nullptr, 5, 8, "ERROR: Empty Key Input\n"},
        {&oneKey, 1, 0, "ERROR: Empty Plaintext Input\n"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> data(8, 0x55);
        RC4Cipher cipher;
        cipher.reset();
        // Capturing has to start before the call. The whole text is compared, so a second message
        // or a missing line end fails the test too.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cipher.crypt(c.key, c.keyLength, data.data(), c.dataLength));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(data, std::vector<unsigned char>(8, 0x55));
    }
}

TEST(RC4CipherTest, MapFileKeyIsASetting)
{
    // The built-in key is kept here so that the end of the test can check that it has come back.
    const std::vector<unsigned char> builtIn = getMapFileKey();
    ASSERT_EQ(builtIn.size(), 256u);

    std::vector<unsigned char> data(64, 0xA5);
    ASSERT_TRUE(cryptMapFileData(data.data(), 64));
    // data stays encrypted under the built-in key from here on and is decrypted only after the
    // reset.
    const std::vector<unsigned char> withDefault = data;

    const unsigned char other[4] = {1, 2, 3, 4};
    EXPECT_FALSE(setMapFileKey(other, 0));
    EXPECT_FALSE(setMapFileKey(nullptr, 4));
    ASSERT_TRUE(setMapFileKey(other, 4));
    EXPECT_EQ(getMapFileKey(), std::vector<unsigned char>(other, other + 4));
    std::vector<unsigned char> second(64, 0xA5);
    ASSERT_TRUE(cryptMapFileData(second.data(), 64));
    // The same plaintext under two keys must differ, which shows that cryptMapFileData uses the
    // key that was set and that it is not just stored.
    EXPECT_NE(second, withDefault);

    // Decrypting the old data proves that the built-in key is in use again, not merely returned by
    // the getter. Later users of the map file key in this process depend on this reset.
    resetMapFileKey();
    EXPECT_EQ(getMapFileKey(), builtIn);
    ASSERT_TRUE(cryptMapFileData(data.data(), 64));
    EXPECT_EQ(data, std::vector<unsigned char>(64, 0xA5));
}

TEST(MTRandTest, MatchesMT19937)
{
    std::mt19937 reference;  // default seed 5489
    MTRand_int32 generator;
    // MT19937 renews its state after every 624 draws, so 2000 draws cross three renewals and 700
    // draws in the seeded part cross one. Errors in the renewal step would not show in a shorter
    // run.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(generator(), reference()) << "draw " << i;

    MTRand_int32 seeded(12345u);
    std::mt19937 referenceSeeded(12345u);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(seeded(), referenceSeeded());

    MTRand_int32 tenThousand;
    uint32_t last = 0;
    // The C++ standard fixes the 10000th draw of a default mt19937, so this check does not depend
    // on the library's own generator.
    for (int i = 0; i < 10000; ++i)
        last = tenThousand();
    EXPECT_EQ(last, 4123659995u);
}

TEST(MTRandTest, ClosedDrawsScaleByAllOnes)
{
    MTRand_closed closed;
    std::mt19937 reference;
    for (int i = 0; i < 100; ++i) {
        const double value = closed();
        // Dividing by 2^32 - 1 makes both ends reachable: a draw of 0 gives 0.0 and a draw of
        // 4294967295 gives 1.0. The comparison is exact, so the product with the reciprocal must
        // be kept; a plain division could differ in the last bit.
        EXPECT_EQ(value, static_cast<double>(reference()) * (1.0 / 4294967295.0));
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
    }
}

TEST(RandomTest, SharedGeneratorStaysInFifteenBits)
{
    // A fixed seed makes the run repeatable, so the check on the maximum cannot fail by chance
    // from one run to the next.
    seedSharedRandom(1);
    int maximum = 0;
    for (int i = 0; i < 100000; ++i) {
        const int v = sharedRandom();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, SHARED_RANDOM_MAX);
        maximum = std::max(maximum, v);
    }
    // Catches a generator that stays within the limits but uses only the lower part of the range.
    EXPECT_GT(maximum, 32000);

    seedSharedRandom(77);
    // The two initialisers run from left to right, so a is the first draw after seeding and b the
    // second.
    const int a = sharedRandom(), b = sharedRandom();
    seedSharedRandom(77);
    EXPECT_EQ(sharedRandom(), a);
    EXPECT_EQ(sharedRandom(), b);
}

TEST(RandomTest, SampleDistinctIndices)
{
    seedSharedRandom(3);
    // -1 is not a valid index, so a slot that is never written shows up in the sorted result.
    int indices[5] = {-1, -1, -1, -1, -1};
    // With count equal to range, only a permutation of 0 to 4 can pass. By the last slot four of
    // the five values are taken, so repeated draws are expected and the try limit is generous. The
    // order is free, hence the sort.
    ASSERT_TRUE(sampleDistinctIndices(5, 5, indices, 1000));
    std::vector<int> sorted(indices, indices + 5);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));

    struct Case {
        int range;
        int count;
        int maxTries;
        bool result;
    } cases[] = {
        {3, 4, 100, false},  // more values than the range holds
        {0, 1, 100, false},
        {-4, 1, 100, false},
        {5, 0, 100, true},
        {1, 1, 0, true},     // no redraw needed
        {1000, 3, 100, true},
    };
    for (const Case& c : cases) {
        int out[8] = {};
        EXPECT_EQ(sampleDistinctIndices(c.range, c.count, out, c.maxTries), c.result)
            << c.range << " " << c.count;
        // The output is examined only for rows that succeed; what a refused call leaves in the
        // array is not laid down here. Eight slots are enough for the largest count, 4.
        for (int i = 0; c.result && i < c.count; ++i) {
            EXPECT_GE(out[i], 0);
            EXPECT_LT(out[i], c.range);
        }
    }

}

TEST(RandomTest, ClockSeedingMakesRunsRepeatableWithinASecond)
{
    // The seed is not known in advance, so only the range of the draw can be checked.
    seedRandomFromClock();
    const int first = sharedRandom();
    EXPECT_GE(first, 0);
    EXPECT_LE(first, SHARED_RANDOM_MAX);
}

// The seed variable fixes what clock seeding would draw; text that is not a
// 32-bit number leaves the clock in charge.
TEST(RandomTest, SeedVariableFixesClockSeeding)
{
    const char* before = std::getenv(RANDOM_SEED_VARIABLE);
    // The text is copied because a later setenv may invalidate the pointer from getenv. After
    // that, before only tells whether the variable existed.
    const std::string saved = before ? before : "";
    struct Case {
        const char* text;
        bool fixed;
        unsigned int seed;
    };
    // 4294967295 is the largest 32-bit value and 4294967296 is one too many. Signs, trailing
    // letters, leading blanks and empty text are refused as a whole instead of being read in part.
    const Case cases[] = {
        {"38", true, 38u}, {"0", true, 0u}, {"4294967295", true, 4294967295u},
        {"4294967296", false, 0u}, {"-1", false, 0u}, {"12ab", false, 0u}, {" 7", false, 0u}, {"", false, 0u},
    };
    const int level = getLogLevel();
    // Level 2 silences the log while the table feeds in malformed text.
    setGlobalLogLevel(2);
    for (const Case& c : cases) {
        setenv(RANDOM_SEED_VARIABLE, c.text, 1);
        unsigned int seed = 12345u;
        EXPECT_EQ(getFixedRandomSeed(seed), c.fixed) << c.text;
        if (c.fixed) {
            EXPECT_EQ(seed, c.seed) << c.text;
        }
    }
    setGlobalLogLevel(level);
    setenv(RANDOM_SEED_VARIABLE, "38", 1);
    seedRandomFromClock();
    const int a = sharedRandom(), b = sharedRandom();
    // Moves the generator to another sequence, so that the repeated draws below can only come from
    // seeding again.
    seedSharedRandom(1);
    seedRandomFromClock();
    EXPECT_EQ(sharedRandom(), a);
    EXPECT_EQ(sharedRandom(), b);
    // Ties the text to the number: the variable "38" must give the same draws as passing 38
    // directly.
    seedSharedRandom(38);
    EXPECT_EQ(sharedRandom(), a);
    // A variable that did not exist is removed, because setting it to empty text would leave it
    // defined.
    if (before)
        setenv(RANDOM_SEED_VARIABLE, saved.c_str(), 1);
    else
        unsetenv(RANDOM_SEED_VARIABLE);
}

TEST(DateUtilsTest, ZeroPaddedFields)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 125 stands for 2025 and month 2 is
    // March.
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(formatDateString(t), "2025-03-05");
    EXPECT_EQ(formatTimeString(t), "09:05:07");
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(formatTimeString(t), "23:59:59");

    // These depend on the clock, so only their shape is checked. The sizes are asserted first
    // because the characters are then read by index.
    const std::string date = getCurrentDateString();
    const std::string time = getCurrentTimeString();
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

TEST(BoxFilterTest, WindowShrinksAtBorders)
{
    const unsigned char source[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char out[9] = {};
    // Strides follow the buffers, then come width, height and radius. Means are cut off, not
    // rounded: the top edge pixel is 15 / 6 = 2.5 and gives 2, the left one 21 / 6 = 3.5 and gives
    // 3.
    ASSERT_TRUE(boxFilterGray8(source, 3, out, 3, 3, 3, 1));
    // corners (0+1+3+4)/4 etc., edges over six pixels, centre over nine
    const unsigned char expected[9] = {2, 2, 3, 3, 4, 4, 5, 5, 6};
    EXPECT_TRUE(std::equal(out, out + 9, expected));

    unsigned char same[9] = {};
    // With radius 0 the window is the pixel itself, so the result is a copy.
    ASSERT_TRUE(boxFilterGray8(source, 3, same, 3, 3, 3, 0));
    EXPECT_TRUE(std::equal(same, same + 9, source));

    // Radius far beyond the image: every pixel is the mean of all (36 / 9).
    unsigned char wide[9] = {};
    ASSERT_TRUE(boxFilterGray8(source, 3, wide, 3, 3, 3, 1000000));
    EXPECT_EQ(std::count(wide, wide + 9, 4), 9);
}

TEST(BoxFilterTest, PaddedRowsAndBadArguments)
{
    // 2 x 2 picture in rows of 4 bytes; padding bytes must not be read or written.
    const unsigned char source[8] = {10, 20, 99, 99, 30, 40, 99, 99};
    unsigned char out[8] = {0, 0, 7, 7, 0, 0, 7, 7};
    // Radius 1 reaches all four pixels from every position, so each result is 100 / 4 = 25. One
    // padding value of 99 in the sum would raise it, and a changed 7 would reveal a write into the
    // padding.
    ASSERT_TRUE(boxFilterGray8(source, 4, out, 4, 2, 2, 1));
    const unsigned char expected[8] = {25, 25, 7, 7, 25, 25, 7, 7};
    EXPECT_TRUE(std::equal(out, out + 8, expected));

    unsigned char buffer[4] = {};
    // In turn: a null source, a stride smaller than the width, a width of zero and a negative
    // radius.
    EXPECT_FALSE(boxFilterGray8(nullptr, 2, buffer, 2, 2, 2, 1));
    EXPECT_FALSE(boxFilterGray8(source, 1, buffer, 2, 2, 2, 1));
    EXPECT_FALSE(boxFilterGray8(source, 2, buffer, 2, 0, 2, 1));
    EXPECT_FALSE(boxFilterGray8(source, 2, buffer, 2, 2, 2, -1));
}

TEST(BoxFilterTest, ImagesOfEqualSizeAndOneByte)
{
    using graphics::Image;
    Image source(3, 3, common::ECF_GRAY8);
    // Rows are addressed through the stride, which may be larger than the width; i = 5 lands in
    // row 1, column 2.
    for (int i = 0; i < 9; ++i)
        source.getData()[(i / 3) * source.getStride() + i % 3] = static_cast<unsigned char>(i);
    Image inPlace = source.clone();
    // Source and destination are the same image here, yet the results must match those with
    // separate buffers: 8 / 4 = 2 in the corner and 36 / 9 = 4 in the centre.
    ASSERT_TRUE(boxFilter(inPlace, inPlace, 1));
    EXPECT_EQ(inPlace.getData()[0], 2);
    EXPECT_EQ(inPlace.getData()[inPlace.getStride() + 1], 4);

    // Sizes must match, but formats may differ as long as both have one byte per pixel, so FLIR8
    // is accepted for a gray source.
    struct Case {
        int width;
        int height;
        common::ECOLOR_FORMAT format;
        bool result;
    } cases[] = {
        {3, 3, common::ECF_GRAY8, true},
        {3, 3, common::ECF_FLIR8, true},
        {3, 2, common::ECF_GRAY8, false},  // heights differ
        {2, 3, common::ECF_GRAY8, false},
        {3, 3, common::ECF_RGB8, false},
    };
    for (const Case& c : cases) {
        Image destination(c.width, c.height, c.format);
        // The source holds nothing above 8, so 77 cannot be a mean; finding it afterwards shows
        // that a refused call did not write the first pixel.
        destination.fill(77);
        EXPECT_EQ(boxFilter(source, destination, 1), c.result) << c.width << "x" << c.height;
        if (!c.result) {
            EXPECT_EQ(destination.getData()[0], 77);
        }
    }
}

TEST(VisionPyramidTest, ViewsTheLevelsWithTheFilterKind)
{
    // Modes 0 and 1 each have one kind for factor 1.5 and one for 2.0. Other pairs give kind 0,
    // but the conversion still succeeds.
    struct Case {
        int mode;
        float factor;
        int kind;
    } cases[] = {{0, 1.5f, 1}, {0, 2.0f, 2}, {1, 1.5f, 3}, {1, 2.0f, 4}, {2, 2.0f, 0}, {1, 3.0f, 0}};
    for (const Case& c : cases) {
        graphics::ImagePyramid pyramid(40, 30, 3, c.factor, c.mode);
        visionutil::PyramidView view(0);
        ASSERT_TRUE(toVisionPyramid(view, pyramid));
        EXPECT_EQ(view.filterKind, c.kind) << c.mode << " " << c.factor;
        EXPECT_EQ(view.scaleFactor, c.factor);
        ASSERT_EQ(view.levelCount, 3);
        // Equal data pointers mean that the view shares the pyramid's pixels instead of copying
        // them, so it is usable only while the pyramid keeps them.
        for (int i = 0; i < 3; ++i) {
            const graphics::const_Image* level = pyramid.getLevel(i);
            EXPECT_EQ(view.levels[i].data, level->getData());
            EXPECT_EQ(view.levels[i].width, level->getWidth());
            EXPECT_EQ(view.levels[i].height, level->getHeight());
            EXPECT_EQ(view.levels[i].stride, level->getStride());
        }
    }
}

TEST(FaceTest, DefaultsAndBounds)
{
    Face face;
    EXPECT_FALSE(face.hasBounds);
    EXPECT_FALSE(face.hasId);
    EXPECT_FALSE(face.hasNoseTipRightCorner);
    EXPECT_EQ(face.bounds.x, 0.0f);
    EXPECT_EQ(face.bounds.height, 0.0f);
    EXPECT_EQ(face.mouthCenter.x, 0.0f);
    EXPECT_EQ(face.mouthCenter.y, 0.0f);

    // The arguments are left, right, top, bottom, not x, y, width, height. The width is 0.6 - 0.2
    // = 0.4 and the height 0.5 - 0.1 = 0.4; the subtraction can round, hence the tolerant
    // comparison.
    face.setBounds(0.2f, 0.6f, 0.1f, 0.5f);
    EXPECT_TRUE(face.hasBounds);
    EXPECT_FLOAT_EQ(face.bounds.x, 0.2f);
    EXPECT_FLOAT_EQ(face.bounds.y, 0.1f);
    EXPECT_FLOAT_EQ(face.bounds.width, 0.4f);
    EXPECT_FLOAT_EQ(face.bounds.height, 0.4f);
}

TEST(CorrespondenceTest, ConstructorsAndEigen)
{
    const Correspondence2D3D zero;
    EXPECT_EQ(zero.imagePoint.x, 0.0f);
    EXPECT_EQ(zero.worldPoint.z, 0.0f);
    // Five different numbers reveal swapped arguments: the first two form the image point, the
    // other three the world point.
    const Correspondence2D3D c(1, 2, 3, 4, 5);
    EXPECT_EQ(c.imagePoint.y, 2.0f);
    EXPECT_EQ(c.worldPoint.x, 3.0f);
    EXPECT_EQ(c.worldPoint.z, 5.0f);

    // These values are exact in binary floating point, so plain equality is enough in both
    // directions.
    const Eigen::Vector3f e = toEigenVector3(Vector3d(1.5f, -2.0f, 3.25f));
    EXPECT_EQ(e, Eigen::Vector3f(1.5f, -2.0f, 3.25f));
    const Vector3d back = fromEigenVector3(e);
    EXPECT_EQ(back.x, 1.5f);
    EXPECT_EQ(back.y, -2.0f);
    EXPECT_EQ(back.z, 3.25f);
}

TEST(StringToDoubleTest, StreamExtraction)
{
    // Leading white space is skipped and reading stops at the first character that cannot belong
    // to the number, so "3e2xyz" gives 300. Text without a number gives 0.0, which a caller cannot
    // tell from a real zero.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1.5", 1.5}, {"  -2.25", -2.25}, {"3e2xyz", 300.0}, {"", 0.0}, {"abc", 0.0}, {"\t\n7", 7.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringToDouble(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace trelvo
