// ID marker and geo-coded marker codes: mask properties, corrections,
// orientations and acceptance rules.
#include "Tracking/Markers/GeoMarkerCode.h"
#include "Tracking/Markers/IdMarkerCode.h"
#include "Tracking/Markers/MarkerCodeMasks.h"
#include "tests/support/MarkerCodes.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <random>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

const uint64_t ALL36 = (uint64_t(1) << 36) - 1;

int distance(uint64_t a, uint64_t b)
{
    return static_cast<int>(std::bitset<64>(a ^ b).count());
}

}  // namespace

TEST(IdMarkerCode, PublishedMaskSeparatesEveryTurnedPrintFromEveryPrint)
{
    std::vector<uint64_t> prints;
    for (int id = 1; id <= 512; ++id) {
        const uint64_t codeword = ts::idCodeword(id);
        ASSERT_NE(ID_MARKER_MASK, codeword);
        ASSERT_NE(ID_MARKER_MASK, codeword ^ ALL36);
        prints.push_back(codeword ^ ID_MARKER_MASK);
    }
    int closest = 36;
    for (uint64_t p : prints) {
        uint64_t turned = p;
        for (int r = 1; r < 4; ++r) {
            turned = ts::turnIdCells(turned);
            for (uint64_t q : prints)
                closest = std::min(closest, distance(turned, q));
        }
    }
    EXPECT_GE(closest, 6);
    // Without a mask the code is cyclic enough that a turned print reads as another ID.
    bool misread = false;
    for (int id = 1; id <= 512 && !misread; ++id) {
        uint64_t turned = ts::idCodeword(id);
        for (int r = 1; r < 4 && !misread; ++r) {
            turned = ts::turnIdCells(turned);
            uint64_t w = turned;
            int c = 0;
            misread = decodeBch36(w, c) && w != ts::idCodeword(id);
        }
    }
    EXPECT_TRUE(misread);
}

TEST(IdMarkerCode, EveryIdReadsInAllFourTurns)
{
    for (int id = 1; id <= 512; ++id) {
        uint64_t cells = ts::idMarkerCells(id, ID_MARKER_MASK);
        const int expectedRotation[4] = {0, 3, 2, 1};
        for (int turn = 0; turn < 4; ++turn) {
            int rotation = -1;
            ASSERT_EQ(id, readIdCells(cells, rotation)) << "turn " << turn;
            ASSERT_EQ(expectedRotation[turn], rotation) << "id " << id << " turn " << turn;
            cells = ts::turnIdCells(cells);
        }
    }
}

TEST(IdMarkerCode, FiveCorrectionsAcceptedSixNeverSilently)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 3000; ++trial) {
        const int id = 1 + static_cast<int>(rng() % 512);
        const int flips = 1 + trial % 6;
        uint64_t word = ts::idCodeword(id);
        uint64_t error = 0;
        while (std::bitset<64>(error).count() < static_cast<size_t>(flips))
            error |= uint64_t(1) << (rng() % 36);
        uint64_t received = word ^ error;
        int corrections = -1;
        const bool ok = decodeBch36(received, corrections);
        if (flips <= 5) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(flips, corrections);
            EXPECT_EQ(word, received);
        } else if (ok) {
            EXPECT_LE(corrections, 5);
            EXPECT_NE(word, received);  // another codeword, never the original with six fixes
        }
    }
    // Through the reader: five wrong cells of a print still give the ID.
    uint64_t cells = ts::idMarkerCells(300, ID_MARKER_MASK) ^ 0x10204081ULL;
    int rotation = -1;
    EXPECT_EQ(300, readIdCells(cells, rotation));
    EXPECT_EQ(0, rotation);
}

TEST(IdMarkerCode, TiesAndUniformGridsGiveZero)
{
    // A uniform grid reads the same in every orientation.
    for (uint64_t cells : {uint64_t(0), ALL36}) {
        int rotation = 9;
        EXPECT_EQ(0, readIdCells(cells, rotation));
        EXPECT_EQ(9, rotation);
    }
    // Random grids: the reader answers exactly when one orientation has the
    // fewest corrections.
    std::mt19937_64 rng(11);
    int ties = 0, unique = 0;
    for (int trial = 0; trial < 20000 && (ties < 20 || unique < 20); ++trial) {
        // Near a print, with a few cells wrong.
        uint64_t cells = ts::idMarkerCells(1 + static_cast<int>(rng() % 512), ID_MARKER_MASK);
        cells ^= (rng() & rng() & rng()) & ALL36;
        int best = 99, count = 0, bestO = -1, bestId = 0;
        uint64_t g = cells;
        for (int o = 0; o < 4; ++o) {
            uint64_t w = g ^ ID_MARKER_MASK;
            int c = 0;
            if (decodeBch36(w, c)) {
                if (c < best) {
                    best = c, count = 1, bestO = o, bestId = 1 + static_cast<int>((w >> 27) & 0x1FF);
                } else if (c == best) {
                    ++count;
                }
                if (c == 0)
                    break;
            }
            g = ts::turnIdCells(g);
        }
        int rotation = -1;
        const int id = readIdCells(cells, rotation);
        if (best == 99) {
            EXPECT_EQ(0, id);
        } else if (count > 1) {
            ++ties;
            EXPECT_EQ(0, id);
        } else {
            ++unique;
            EXPECT_EQ(bestId, id);
            EXPECT_EQ(bestO, rotation);
        }
    }
    EXPECT_GT(ties, 0);
    EXPECT_GT(unique, 0);
}

TEST(IdMarkerCode, ReadsThroughProjectedCellsAndFailsOffTheImage)
{
    ts::MarkerScene scene(200, 160, 300.0f);
    const int m = scene.addIdMarker(ts::idMarkerCells(42, ID_MARKER_MASK), 100.0f,
                                    ts::facingPose(400.0f, 0.0f, 0.0f, 90.0f, 15.0f));
    graphics::Image frame = scene.render(ts::RenderOptions());
    graphics::Image binary(200, 160, common::ECF_GRAY8);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x)
            binary.getData()[y * binary.getStride() + x] = frame.getData()[(159 - y) * frame.getStride() + x] > 120;
    float xs[36], ys[36];
    for (int k = 0; k < 36; ++k) {
        float mx, my;
        idCellCentre(k, mx, my);
        const ts::ImagePoint p = scene.project(m, mx, my);
        xs[k] = p.x, ys[k] = p.y;
    }
    int rotation = -1;
    EXPECT_EQ(42, readIdCode(binary, xs, ys, rotation));
    EXPECT_EQ(0, rotation);
    xs[17] = -0.6f;  // rounds to -1
    EXPECT_EQ(0, readIdCode(binary, xs, ys, rotation));
    xs[17] = 199.6f;  // rounds to 200
    EXPECT_EQ(0, readIdCode(binary, xs, ys, rotation));
    xs[17] = std::nanf("");
    EXPECT_EQ(0, readIdCode(binary, xs, ys, rotation));
}

namespace {

// A 6 x 6 grid of 8 x 8 pixel cells (cell k = 6 i + j at row i, column j)
// with the given grey values; the cell centres in xs, ys.
graphics::Image greyCells(const int* values, float* xs, float* ys)
{
    graphics::Image img(48, 48, common::ECF_GRAY8);
    for (int k = 0; k < 36; ++k) {
        const int i = k / 6, j = k % 6;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                img.getData()[(8 * i + y) * img.getStride() + 8 * j + x] = static_cast<unsigned char>(values[k]);
        xs[k] = 8.f * j + 3.5f;
        ys[k] = 8.f * i + 3.5f;
    }
    return img;
}

}  // namespace

TEST(IdMarkerCode, GreyReadingCorrectsOnlyCellsNearTheSplit)
{
    const uint64_t cells = ts::idMarkerCells(77, ID_MARKER_MASK);
    // The first 18 cells lie close to the split (dark 110, bright 150), the
    // others far from it (40, 220). A flip moves a cell just past the weak
    // cells of the other side, where no split reads it right, or to the far
    // end.
    int base[36];
    for (int k = 0; k < 36; ++k) {
        const bool dark = (cells >> k) & 1;
        base[k] = k < 18 ? (dark ? 110 : 150) : (dark ? 40 : 220);
    }
    struct Case {
        const char* what;
        std::vector<int> flips;  // cells given the other side's value
        bool nearSplit;          // flipped to just across the split, else to the far end
        int maxCorrections;
        int expected;
    };
    const Case cases[] = {
        {"clean", {}, true, 4, 77},
        {"four weak cells across the split", {1, 5, 9, 14}, true, 4, 77},
        {"more corrections than allowed", {1, 5, 9, 14}, true, 3, 0},
        {"a clear cell contradicts the code", {3, 25}, false, 4, 0},
    };
    for (const Case& c : cases) {
        int values[36];
        std::copy(base, base + 36, values);
        for (int k : c.flips) {
            const bool dark = (cells >> k) & 1;
            values[k] = c.nearSplit ? (dark ? 155 : 105) : (dark ? 230 : 30);
        }
        float xs[36], ys[36];
        const graphics::Image grey = greyCells(values, xs, ys);
        int rotation = -1;
        EXPECT_EQ(c.expected, readIdCodeGrey(grey, false, xs, ys, c.maxCorrections, 0.f, 255.f, rotation)) << c.what;
        if (c.expected != 0) {
            EXPECT_EQ(0, rotation) << c.what;
        }
    }

    // Rows counted from the bottom read the same; a centre off the image gives 0.
    float xs[36], ys[36];
    const graphics::Image grey = greyCells(base, xs, ys);
    float flipped[36];
    for (int k = 0; k < 36; ++k)
        flipped[k] = 47.f - ys[k];
    int rotation = -1;
    EXPECT_EQ(77, readIdCodeGrey(grey, true, xs, flipped, 4, 0.f, 255.f, rotation));
    // Only splits in the given range are tried: none there reads the code.
    EXPECT_EQ(0, readIdCodeGrey(grey, false, xs, ys, 4, 0.f, 100.f, rotation));
    EXPECT_EQ(77, readIdCodeGrey(grey, false, xs, ys, 4, 115.f, 145.f, rotation));
    xs[20] = 47.5f;
    EXPECT_EQ(0, readIdCodeGrey(grey, false, xs, ys, 4, 0.f, 255.f, rotation));
    // A uniform grid has no split at all.
    int uniform[36];
    std::fill(uniform, uniform + 36, 128);
    const graphics::Image flat = greyCells(uniform, xs, ys);
    EXPECT_EQ(0, readIdCodeGrey(flat, false, xs, ys, 4, 0.f, 255.f, rotation));
}

namespace {

std::array<uint8_t, 77> sampleWord()
{
    return ts::geoWordFromValues(48.137154, 11.576124, 519.0);
}

}  // namespace

TEST(GeoMarkerCode, AcceptanceRules)
{
    struct Case {
        const char* name;
        std::vector<int> flips;
        bool accepted;
    };
    const Case cases[] = {
        {"clean", {}, true},
        {"latitude bit", {3}, true},
        {"longitude bit", {40}, true},
        {"altitude bit", {60}, true},
        {"check bit", {70}, true},
        {"last check bit", {76}, true},
        {"latitude parity bit", {67}, false},
        {"altitude parity bit", {69}, false},
        {"two bits of one field", {1, 2}, false},
        {"bits of two fields", {1, 30}, false},
    };
    const std::array<uint8_t, 77> original = sampleWord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 77> w = original;
        for (int f : c.flips)
            w[static_cast<size_t>(f)] ^= 1;
        EXPECT_EQ(c.accepted, acceptGeoWord(w.data()));
        if (c.accepted) {
            EXPECT_EQ(original, w);
        }
    }
    // A codeword whose latitude and longitude parities both fail is rejected.
    std::array<uint8_t, 77> bad = ts::geoWord(5, 6, 7);
    bad[67] ^= 1;
    bad[68] ^= 1;
    const std::array<uint8_t, 77> recoded = [&] {
        // Rebuild the check bits over the broken parities.
        std::array<uint8_t, 77> r = bad;
        std::array<uint8_t, 77> div = r;
        for (int i = 70; i < 77; ++i)
            div[static_cast<size_t>(i)] = 0;
        for (int i = 0; i < 70; ++i)
            if (div[static_cast<size_t>(i)]) {
                div[static_cast<size_t>(i)] ^= 1;
                div[static_cast<size_t>(i + 6)] ^= 1;
                div[static_cast<size_t>(i + 7)] ^= 1;
            }
        for (int i = 70; i < 77; ++i)
            r[static_cast<size_t>(i)] = div[static_cast<size_t>(i)];
        return r;
    }();
    std::array<uint8_t, 77> copy = recoded;
    EXPECT_FALSE(acceptGeoWord(copy.data()));
}

TEST(GeoMarkerCode, ValueScalingAndOrientation)
{
    struct Case {
        uint32_t lat, lon, alt;
        double latitude, longitude, altitude;
    };
    const Case cases[] = {
        {0, 0, 0, -90.0, -180.0, -1696.0},
        {(1u << 27) - 1, (1u << 28) - 1, 4095, 90.0, 180.0, 6496.0},
        {(1u << 26), (1u << 27), 2048, 90.0 * (1.0 / ((1u << 27) - 1)), 180.0 / ((1u << 28) - 1), 8192.0 * 2048 / 4095 - 1696.0},
    };
    for (const Case& c : cases) {
        const std::array<uint8_t, 77> w = ts::geoWord(c.lat, c.lon, c.alt);
        double la, lo, al;
        geoWordValues(w.data(), la, lo, al);
        EXPECT_NEAR(c.latitude, la, 1e-9);
        EXPECT_NEAR(c.longitude, lo, 1e-9);
        EXPECT_NEAR(c.altitude, al, 1e-9);
    }
    uint8_t mask[81];
    for (int k = 0; k < 81; ++k)
        mask[k] = static_cast<uint8_t>(geoMarkerMaskBit(k));
    std::array<uint8_t, 81> cells = ts::geoMarkerCells(sampleWord(), mask);
    const int expected[4] = {0, 3, 2, 1};
    for (int turn = 0; turn < 4; ++turn) {
        int rotations = -1;
        double la = 0, lo = 0, al = 0;
        ASSERT_TRUE(decodeGeoCells(cells.data(), rotations, la, lo, al));
        EXPECT_EQ(expected[turn], rotations);
        EXPECT_NEAR(48.137154, la, 2e-6);
        EXPECT_NEAR(11.576124, lo, 2e-6);
        EXPECT_NEAR(519.0, al, 1.01);
        cells = ts::turnGeoCells(cells);
    }
    // Without the orientation marks nothing decodes.
    cells[0] = 0;
    cells[8] = 0;
    cells[72] = 0;
    cells[80] = 0;
    int rotations = 0;
    double la, lo, al;
    EXPECT_FALSE(decodeGeoCells(cells.data(), rotations, la, lo, al));
    // Printed without the mask it does not read.
    std::array<uint8_t, 81> unmasked = ts::geoMarkerCells(sampleWord(), nullptr);
    EXPECT_FALSE(decodeGeoCells(unmasked.data(), rotations, la, lo, al));
}
