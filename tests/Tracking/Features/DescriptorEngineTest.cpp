/*
 * Checks the descriptor engines against a slow evaluation written from the rules. type1Rule and
 * type23Rule build plain 25 by 25 maps giving the sector and comparison direction of each patch
 * position for each of 36 orientation bins. expectEncodes proves that the engines' run-length
 * tables hold the same maps, and directDescriptor counts pixel comparisons over them to predict
 * each descriptor byte. Further tests cover flat patches, the image border and descriptors whose
 * length does not suit the engine.
 */
#include "Tracking/Features/DescriptorExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Common/Images/Image.h"
#include "TrelvoVisionLib/VisionSectorPatch.h"
#include "tests/support/SyntheticTexture.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Marks a position outside the sampled area; it lies above every sector value, which ends at 33.
constexpr int kOut = 255;

// Unencoded maps, evaluated from the rules alone.
struct FullMaps {
    int sector[36][625];
    int direction[626];
};

FullMaps type1Rule()
{
    FullMaps m{};
    for (int i = 0; i < 625; ++i) {
        // Maps columns and rows 0 to 24 to -1 to 1 around the centre at 12, so the radius limits
        // below are fractions of the half-width.
        const float u = static_cast<float>(i % 25 - 12) / 12.0f;
        const float w = static_cast<float>(i / 25 - 12) / 12.0f;
        const float r = std::sqrt(u * u + w * w);
        const float a = static_cast<float>(std::atan2(static_cast<double>(w), static_cast<double>(u)));
        const double pi = static_cast<double>(3.1415927f);
        // The angle is shifted by 450 degrees and by half a 15 degree step, so that the cast
        // rounds to the nearest step. Straight right, angle 0, gives 457 / 15 = 30, then 30 % 24 =
        // 6 and direction 3. Straight up, -90 degrees, gives 367 / 15 = 24 and direction 0.
        const int e = static_cast<int>((a + static_cast<double>(7.853982f)) * 180.0 / pi + 7.5);
        m.direction[i] = ((e / 15) % 24) / 2;
        for (int n = 0; n < 36; ++n) {
            if (r > 1.05f || r < 0.33f) {
                m.sector[n][i] = kOut;
                continue;
            }
            // T runs from -360 to 0, which keeps the dividend below positive, at least 10 for bin
            // 35. Each bin turns the sectors by 10 degrees, so three bins move a position by one
            // sector: at 45 degrees down and right it is sector 7 in bin 0 and 6 in bin 3.
            const int T = static_cast<int>(-(a + pi) * 180.0 / pi);
            m.sector[n][i] = ((360 - 10 * n - T) / 30) % 12;
        }
    }
    m.direction[625] = 0;
    return m;
}

// Template characters are the digits 0 to 9, then a and b for sectors 10 and 11, with a dot
// outside the disc.
int templateAt(int t, int i)
{
    const char c = vision::kSectorTemplates[t][i / 25][i % 25];
    if (c == '.')
        return kOut;
    return c >= 'a' ? 10 + c - 'a' : c - '0';
}

// Three templates cover the bins modulo 3, and each further group of three bins lowers the sector
// by one. The + 12 keeps the remainder from going negative, and the factor 3 turns a sector into
// the index of its first byte. In bin 7, template 1 is used with a shift of 2, so sector 1 becomes
// 11 and is stored as 33. Directions come from template 0 and do not depend on the bin.
FullMaps type23Rule()
{
    FullMaps m{};
    for (int i = 0; i < 625; ++i) {
        const int t0 = templateAt(0, i);
        m.direction[i] = (t0 + 9) % 12;
        for (int n = 0; n < 36; ++n) {
            const int t = templateAt(n % 3, i);
            m.sector[n][i] = t == kOut ? kOut : 3 * ((t - n / 3 + 12) % 12);
        }
    }
    m.direction[625] = 0;
    return m;
}

// Expands a run-length map and its direction sequence, checking their form.
void expectEncodes(const uint8_t* runs, const uint8_t* dirs, const int* sector, const int* direction)
{
    // k counts table entries, not positions: an inside position takes one entry, while a value
    // above 100 skips v - 100 outside positions, so 103 skips three.
    int k = 0;
    for (int row = 0; row < 25; ++row) {
        int col = 0;
        while (col < 25) {
            const int v = runs[k];
            const int i = row * 25 + col;
            // A skip entry carries the direction of its first position. The entry after an inside
            // position i thus holds direction[i + 1], which the type 1 rule needs.
            ASSERT_EQ(dirs[k], direction[i]) << "entry " << k;
            if (v > 100) {
                ASSERT_LE(v, 125);
                ASSERT_LE(col + v - 100, 25) << "a run crosses row " << row;
                for (int j = 0; j < v - 100; ++j)
                    ASSERT_EQ(sector[i + j], kOut) << "position " << i + j;
                // Runs are maximal: the next position of the row is inside.
                if (col + v - 100 < 25) {
                    ASSERT_NE(sector[i + v - 100], kOut);
                }
                col += v - 100;
            } else {
                ASSERT_EQ(v, sector[i]) << "position " << i;
                ++col;
            }
            ++k;
        }
    }
}

// About a quarter of the pixels are forced to 128 so that equal pairs turn up often, which tells >
// from >= in the comparisons.
graphics::Image noiseImage(int w, int h, uint32_t seed)
{
    std::mt19937 gen(seed);
    graphics::Image image(w, h, common::ECF_GRAY8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.getData()[y * image.getStride() + x] = static_cast<uint8_t>(gen() % 4 == 0 ? 128 : gen() % 256);
    return image;
}

int px(const graphics::const_Image& im, int x, int y)
{
    return im.getData()[y * im.getStride() + x];
}

// The descriptor straight from the rules, position by position.
std::vector<int> directDescriptor(int type, const FullMaps& m, const graphics::const_Image& im, int x, int y, int bin)
{
    // Type 1 has 12 sectors of four counters, the others 12 sectors of three.
    std::vector<int> out(type == 1 ? 48 : 36, 0);
    for (int i = 0; i < 625; ++i) {
        const int v = m.sector[bin][i];
        if (v == kOut)
            continue;
        const int X = x - 12 + i % 25, Y = y - 12 + i / 25;
        const int d = m.direction[i];
        // Reads a pixel at a ring offset from the position, or at the mirrored offset for sign -1.
        // Directions are 30 degrees apart, so d + 3 is the perpendicular; it reaches 14, and the
        // ring tables must cover that index.
        auto I = [&](int dd, int sign) {
            return px(im, X + sign * vision::kSectorRingDx[dd], Y + sign * vision::kSectorRingDy[dd]);
        };
        if (type == 1) {
            // The mirrored pixel of the second comparison uses the direction of the next position,
            // not of this one. Using d for both would give other counts wherever the direction
            // changes.
            const int dn = m.direction[i + 1];
            const int r = I(d, 1) > I(d, -1);
            const int t = I(d + 3, 1) > px(im, X - vision::kSectorRingDx[dn + 3], Y - vision::kSectorRingDy[dn + 3]);
            // The two results pick one of four counters: sector 5 with r = 1 and t = 0 counts in
            // byte 22.
            ++out[4 * v + 2 * r + t];
            continue;
        }
        // A tie makes a true but b false, so on flat ground only a holds. If neither holds, the
        // position is not counted at all.
        const bool a = I(d, -1) >= I(d, 1);
        const bool b = I(d + 3, 1) > I(d + 3, -1);
        if (type == 2) {
            if (a && b)
                ++out[v + 1];
            else if (a)
                ++out[v];
            else if (b)
                ++out[v + 2];
        } else {
            if (a && b)
                ++out[v];
            else if (a)
                ++out[v + 1];
            else if (b)
                ++out[v + 2];
        }
    }
    if (type == 3)
        for (int s = 0; s < 36; s += 3) {
            // Each counter becomes the sum of the other two, so all three are copied before the
            // first is overwritten. Counts 0, 40, 0 turn into 40, 0, 40.
            const int c0 = out[s], c1 = out[s + 1], c2 = out[s + 2];
            out[s] = (c1 + c2) & 255;
            out[s + 1] = (c0 + c2) & 255;
            out[s + 2] = (c0 + c1) & 255;
        }
    return out;
}

std::vector<std::unique_ptr<Descriptor>> describe(DescriptorExtractor& engine, int type,
                                                  const graphics::const_Image& image,
                                                  const std::vector<FeatureKeypoint>& keypoints)
{
    // The raw pointers stay valid while the vector grows, because growth moves the unique_ptr
    // objects and not the descriptors. Entry i belongs to keypoint i.
    std::vector<std::unique_ptr<Descriptor>> owned;
    std::vector<Descriptor*> raw;
    for (std::size_t i = 0; i < keypoints.size(); ++i) {
        owned.emplace_back(createDescriptor(type));
        raw.push_back(owned.back().get());
    }
    engine.computeDescriptors(image, keypoints, raw.data());
    return owned;
}

FeatureKeypoint keypoint(float x, float y, uint8_t bin)
{
    FeatureKeypoint k{};
    k.x = x;
    k.y = y;
    k.orientation = bin;
    return k;
}

}  // namespace

TEST(DescriptorEngineTest, SectorTemplatesShareOneDiscWithFortyPositionsPerSector)
{
    for (int t = 0; t < 3; ++t) {
        int inside = 0;
        // Checking the outline first lets the later tests use one position count for all bins: 12
        // sectors of 40 make 480.
        int perSector[12] = {};
        for (int i = 0; i < 625; ++i) {
            ASSERT_EQ(templateAt(t, i) == kOut, templateAt(0, i) == kOut) << "template " << t << " position " << i;
            if (templateAt(t, i) != kOut) {
                ++inside;
                ++perSector[templateAt(t, i)];
            }
        }
        EXPECT_EQ(inside, 480);
        for (int s = 0; s < 12; ++s)
            EXPECT_EQ(perSector[s], 40) << "template " << t << " sector " << s;
    }
    // The hole in the middle is 5 by 5.
    for (int r = 10; r < 15; ++r)
        for (int c = 10; c < 15; ++c)
            EXPECT_EQ(templateAt(0, r * 25 + c), kOut);
}

TEST(DescriptorEngineTest, TablesEqualTheRulesForEveryBin)
{
    const FullMaps rule1 = type1Rule();
    DescriptorExtractor48 e1;
    // Bin 0 is enough for the count, since the radius test does not involve the bin. 452 is no
    // multiple of 12, so type 1 sectors cannot all be the same size.
    int ring = 0;
    for (int i = 0; i < 625; ++i)
        ring += rule1.sector[0][i] != kOut;
    EXPECT_EQ(ring, 452);
    for (int n = 0; n < 36; ++n) {
        // Names the bin, because the helper's messages give only an entry or position. A failed
        // ASSERT there leaves the helper, and the loop goes on with the next bin.
        SCOPED_TRACE(testing::Message() << "type 1 bin " << n);
        expectEncodes(e1.sectorMaps[n], e1.directions, rule1.sector[n], rule1.direction);
    }

    const FullMaps rule23 = type23Rule();
    DescriptorExtractor36A e2;
    const vision::SectorTables36& shared = vision::sectorTables36();
    EXPECT_EQ(e2.tables.length, shared.length);
    for (int n = 0; n < 36; ++n) {
        SCOPED_TRACE(testing::Message() << "type 2/3 bin " << n);
        expectEncodes(e2.tables.maps[n], e2.tables.directions, rule23.sector[n], rule23.direction);
        expectEncodes(shared.maps[n], shared.directions, rule23.sector[n], rule23.direction);
    }
    // Directions: 0 points up, 3 right, 6 down, 9 left.
    EXPECT_EQ(rule1.direction[0 * 25 + 12], 0);
    EXPECT_EQ(rule1.direction[12 * 25 + 24], 3);
    EXPECT_EQ(rule1.direction[24 * 25 + 12], 6);
    EXPECT_EQ(rule1.direction[12 * 25 + 0], 9);
}

TEST(DescriptorEngineTest, RandomPatchesEqualTheDirectEvaluation)
{
    const FullMaps rule1 = type1Rule();
    const FullMaps rule23 = type23Rule();
    DescriptorExtractor48 e1;
    DescriptorExtractor36A e2;
    DescriptorExtractor36B e3;
    DescriptorExtractor* engines[] = {&e1, &e2, &e3};
    std::mt19937 gen(5);
    for (uint32_t seed = 0; seed < 4; ++seed) {
        const graphics::Image image = seed % 2 ? noiseImage(90, 80, seed) : testsupport::makeSyntheticTexture(90, 80, seed);
        // With x from 14 to 75 and y from 14 to 65 the points span the whole range accepted in a
        // 90 by 80 image, and 40 points use each of the 36 bins at least once.
        std::vector<FeatureKeypoint> keypoints;
        for (int i = 0; i < 40; ++i)
            keypoints.push_back(keypoint(static_cast<float>(14 + gen() % 62), static_cast<float>(14 + gen() % 52),
                                         static_cast<uint8_t>(i % 36)));
        for (int type = 1; type <= 3; ++type) {
            const auto got = describe(*engines[type - 1], type, image, keypoints);
            for (std::size_t i = 0; i < keypoints.size(); ++i) {
                const std::vector<int> want =
                    directDescriptor(type, type == 1 ? rule1 : rule23, image, static_cast<int>(keypoints[i].x),
                                     static_cast<int>(keypoints[i].y), keypoints[i].orientation);
                for (std::size_t b = 0; b < want.size(); ++b)
                    ASSERT_EQ(*got[i]->at(static_cast<int>(b)), want[b])
                        << "type " << type << " keypoint " << i << " byte " << b;
                // Type 1 counts each of its 452 positions exactly once. Type 2 may leave some of
                // its 480 out. Type 3 has no such check because its final step counts positions
                // twice.
                int sum = 0;
                for (int b = 0; b < got[i]->length(); ++b)
                    sum += *got[i]->at(b);
                if (type == 1) {
                    EXPECT_EQ(sum, 452);
                }
                if (type == 2) {
                    EXPECT_LE(sum, 480);
                }
            }
        }
    }
}

TEST(DescriptorEngineTest, FlatPatch)
{
    graphics::Image flat(60, 60, common::ECF_GRAY8);
    flat.fill(77);
    const std::vector<FeatureKeypoint> one{keypoint(30, 30, 7)};
    DescriptorExtractor48 e1;
    DescriptorExtractor36A e2;
    DescriptorExtractor36B e3;
    DescriptorExtractor64 e4;
    const auto d1 = describe(e1, 1, flat, one);
    const auto d2 = describe(e2, 2, flat, one);
    const auto d3 = describe(e3, 3, flat, one);
    const auto d4 = describe(e4, 4, flat, one);
    int sum1 = 0;
    for (int b = 0; b < 48; ++b) {
        sum1 += *d1[0]->at(b);
        // Strict comparisons fail on equal pixels, so r and t are both 0 and only the first
        // counter of a sector grows.
        if (b % 4 != 0) {
            EXPECT_EQ(*d1[0]->at(b), 0) << b;
        }
    }
    EXPECT_EQ(sum1, 452);
    for (int s = 0; s < 12; ++s) {
        EXPECT_EQ(*d2[0]->at(3 * s), 40);
        EXPECT_EQ(*d2[0]->at(3 * s + 1), 0);
        EXPECT_EQ(*d2[0]->at(3 * s + 2), 0);
        EXPECT_EQ(*d3[0]->at(3 * s), 40);
        EXPECT_EQ(*d3[0]->at(3 * s + 1), 0);
        EXPECT_EQ(*d3[0]->at(3 * s + 2), 40);
    }
    for (int b = 0; b < 64; ++b)
        EXPECT_EQ(*d4[0]->at(b), 0);
}

TEST(DescriptorEngineTest, KeypointsNearTheBorderKeepZeroDescriptors)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(80, 70, 3);
    DescriptorExtractor48 e1;
    DescriptorExtractor36A e2;
    DescriptorExtractor36B e3;
    DescriptorExtractor* engines[] = {&e1, &e2, &e3};
    struct Case {
        float x, y;
        bool described;
    };
    // In an 80 by 70 image the accepted centres are x from 14 to 65 and y from 14 to 55, both ends
    // included: 14 pixels before the centre and 14 after it. Each pair of cases sits on the two
    // sides of one limit.
    const Case cases[] = {{13, 30, false}, {14, 30, true},  {30, 13, false}, {30, 14, true},
                          {65, 30, true}, {66, 30, false}, {30, 55, true},  {30, 56, false}};
    for (int type = 1; type <= 3; ++type)
        for (const Case& c : cases) {
            const auto d = describe(*engines[type - 1], type, image, {keypoint(c.x, c.y, 0)});
            int sum = 0;
            for (int b = 0; b < d[0]->length(); ++b)
                sum += *d[0]->at(b);
            EXPECT_EQ(sum > 0, c.described) << "type " << type << " at " << c.x << "," << c.y;
        }
}

TEST(DescriptorEngineTest, DescriptorsOfAnotherLengthAreLeftAlone)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(60, 60, 4);
    DescriptorExtractor48 e1;
    DescriptorExtractor36B e3;
    // The casts give both list elements the same pointer type, which the initializer list needs to
    // be deduced.
    for (DescriptorExtractor* engine : {static_cast<DescriptorExtractor*>(&e1), static_cast<DescriptorExtractor*>(&e3)})
        for (int type : {1, 3, 4}) {
            std::unique_ptr<Descriptor> d(createDescriptor(type));
            // A type 3 byte cannot exceed 40, so a written descriptor cannot pass for the 0xAB
            // fill. Byte 35 exists in each tested type, the shortest being 36 bytes.
            std::memset(d->data(), 0xAB, static_cast<std::size_t>(d->length()));
            Descriptor* raw = d.get();
            engine->computeDescriptors(image, {keypoint(30, 30, 3)}, &raw);
            // The engine for 48 bytes owns type 1 and the other one type 3. The test for type 4 is
            // needed because the equality alone would also be true for the second engine with type
            // 4.
            const bool own = (engine == &e1) == (type == 1) && type != 4;
            EXPECT_EQ(*d->at(0) == 0xAB && *d->at(35) == 0xAB, !own) << type;
        }
}
