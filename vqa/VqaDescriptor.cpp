/*
 * Turns the pixels around a feature point into a histogram descriptor adjusted for rotation.
 * describeFeature copies a 32 by 32 patch, gets an orientation from orientPatch, lets
 * describePatch count brightness patterns in twelve sectors and has packDescriptor reduce the
 * counts to 36 bytes. The sector map is written as text runs and decoded once, on first use, into
 * the table that sectorTable also exposes. The sector numbers in that map index kPairs, so the two
 * must agree.
 */
#include <cstring>

#include "vqa/VqaDebug.h"
#include "vqa/VqaStages.h"

#define VQA_MODULE "../desc"

namespace vqa {

namespace {

// Comparison pairs per sector: A radial, B tangential.
const int32_t kPairs[12][4] = {{-2, 0, 0, -2}, {-2, -1, 1, -2}, {-1, -2, 2, -1}, {0, -2, 2, 0},
                               {1, -2, 2, 1},  {2, -1, 1, 2},   {2, 0, 0, 2},    {2, 1, -1, 2},
                               {1, 2, -2, 1},  {0, 2, -2, 0},   {-1, 2, -2, -1}, {-2, 1, -1, -2}};

// Sector numbers of the disc pixels, row by row: first column and the
// three-digit codes (sub-rotations 0, 1, 2; hexadecimal digits).
struct SectorRun {
    int row, column;
    const char* codes;
};
// The pixels lie in rows and columns 2 to 26 around centre 14, without the middle 5 by 5 block.
// Comparison offsets reach at most 2, so reads stay within 0 to 28 of the patch.
const SectorRun kRuns[] = {
    {2, 10, "222 322 322 332 332 332 333 333 433"},
    {3, 8, "221 222 222 222 322 322 332 333 333 433 433 433 443"},
    {4, 7, "211 221 221 222 222 322 322 332 333 333 433 433 443 443 444"},
    {5, 6, "211 211 221 221 222 222 322 322 332 333 333 433 433 443 443 444 444"},
    {6, 5, "111 111 211 211 221 221 222 322 322 332 333 333 433 443 443 444 444 444 544"},
    {7, 4, "111 111 111 211 211 211 221 222 222 322 332 333 433 433 443 444 444 544 544 544 544"},
    {8, 3, "110 110 110 111 111 111 211 211 221 222 322 332 333 433 443 444 444 444 544 544 554 554 554"},
    {9, 3, "100 110 110 110 111 111 211 211 221 222 322 332 333 433 443 444 544 544 544 554 554 554 555"},
    {10, 2, "100 100 100 100 110 110 111 111 111 211 221 322 332 333 443 444 444 544 544 554 554 555 555 555 555"},
    {11, 2, "000 100 100 100 100 100 110 110 111 211 221 222 332 433 443 544 544 554 554 555 555 555 555 555 655"},
    {12, 2, "000 000 000 000 000 100 100 100 110 110"},
    {12, 17, "554 554 555 555 555 655 655 655 655 655"},
    {13, 2, "00b 000 000 000 000 000 000 000 000 100"},
    {13, 17, "555 655 655 655 655 655 655 655 655 665"},
    {14, 2, "00b 00b 00b 00b 00b 00b 00b 00b 00b 00b"},
    {14, 17, "665 665 665 665 665 665 665 665 665 665"},
    {15, 2, "00b 0bb 0bb 0bb 0bb 0bb 0bb 0bb 0bb bbb"},
    {15, 17, "766 666 666 666 666 666 666 666 666 665"},
    {16, 2, "0bb 0bb 0bb 0bb 0bb bbb bbb bbb bba bba"},
    {16, 17, "776 776 766 766 766 666 666 666 666 666"},
    {17, 2, "0bb bbb bbb bbb bbb bbb bba bba baa baa aa9 a99 998 888 887 877 777 776 776 766 766 766 766 766 666"},
    {18, 2, "bbb bbb bbb bbb bba bba baa baa aaa aaa aa9 999 998 988 887 877 777 777 777 776 776 766 766 766 766"},
    {19, 3, "bbb bba bba bba baa baa baa aaa aa9 a99 999 998 988 888 887 877 877 777 777 776 776 776 766"},
    {20, 3, "bba bba bba baa baa aaa aaa aaa aa9 a99 999 998 988 888 887 877 877 777 777 777 776 776 776"},
    {21, 4, "baa baa baa baa aaa aaa aa9 a99 a99 999 998 988 888 888 887 877 877 877 777 777 777"},
    {22, 5, "baa aaa aaa aaa aa9 aa9 a99 999 999 998 988 988 888 887 887 877 877 777 777"},
    {23, 6, "aaa aaa aa9 aa9 a99 a99 999 999 998 988 988 888 888 887 887 877 877"},
    {24, 7, "aaa aa9 aa9 a99 a99 999 999 998 988 988 888 888 887 887 877"},
    {25, 8, "aa9 a99 a99 a99 999 999 998 988 988 888 888 888 887"},
    {26, 10, "a99 999 999 998 998 998 988 988 888"},
};

int hexDigit(char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; }

struct Table {
    SectorPixel pixels[512];
    int32_t count = 0;
    Table()
    {
        for (const SectorRun& run : kRuns) {
            int column = run.column;
            // c[3] is a space or the terminator, so a step of 3 after the last code ends the loop.
            // The first run gives x 10 the sectors 2, 2, 2 and x 11 the sectors 3, 2, 2.
            for (const char* c = run.codes; *c; c += (c[3] ? 4 : 3)) {
                SectorPixel& p = pixels[count++];
                p.x = uint8_t(column++);
                p.y = uint8_t(run.row);
                for (int k = 0; k < 3; ++k) p.q[k] = uint8_t(hexDigit(c[k]));
            }
        }
    }
};

const Table& table()
{
    static const Table t;
    return t;
}

}  // namespace

const SectorPixel* sectorTable(int32_t* count)
{
    *count = table().count;
    return table().pixels;
}

void describePatch(uint8_t* hist, const uint8_t* patch, int32_t sliceSelect, int32_t offset)
{
    VQA_CHECK(sliceSelect >= 0 && sliceSelect <= 2, "sliceSelect=%d not in [0,2]=[%d,%d]", sliceSelect, 0, 2);
    std::memset(hist, 0, 64);
    const Table& t = table();
    for (int32_t i = 0; i < t.count; ++i) {
        const SectorPixel& px = t.pixels[i];
        // Sub-rotation 0 picks the pair whatever sliceSelect is. For sector 0, a is -2 and b is
        // -64: bit 1 is set when the right pixel is darker than the left, bit 0 when the lower is
        // darker than the upper. Equal pixels set neither.
        const int32_t* pr = kPairs[px.q[0]];
        const int32_t p = px.y * 32 + px.x;
        const int32_t a = pr[1] * 32 + pr[0], b = pr[3] * 32 + pr[2];
        const int32_t pattern = (patch[p - b] < patch[p + b] ? 1 : 0) + (patch[p - a] < patch[p + a] ? 2 : 0);
        // Rotation only shifts the sector number, with one wrap: orientation 7 gives sub-rotation
        // 1 and offset 10, so sector 5 becomes 15 and then 3.
        int32_t slice = px.q[sliceSelect] + offset;
        if (slice >= 12) slice -= 12;
        VQA_CHECK(slice >= 0 && slice <= 15, "slice=%d not in [0,15]=[%d,%d]", slice, 0, 15);
        VQA_CHECK(pattern >= 0 && pattern <= 3, "pat=%d not in [0,3]=[%d,%d]", pattern, 0, 3);
        ++hist[4 * slice + pattern];
    }
}

// Stores three pairwise sums per sector: counts 5, 2, 4, 3 become 8, 5, 7. c[2] enters none of
// them. Only the first 48 bytes of hist are read.
void packDescriptor(uint8_t* out, const uint8_t* hist)
{
    for (int k = 0; k < 12; ++k) {
        const uint8_t* c = hist + 4 * k;
        out[3 * k] = uint8_t(c[0] + c[3]);
        out[3 * k + 1] = uint8_t(c[3] + c[1]);
        out[3 * k + 2] = uint8_t(c[1] + c[0]);
    }
}

const int32_t (*sectorPairs())[4] { return kPairs; }

// The pixel lands at row 14, column 14, so the image must be readable 14 pixels to the left and
// above, and 17 to the right and below.
void copyPatch(uint8_t* patch, const uint8_t* pixel, int32_t stride)
{
    const uint8_t* src = pixel - ptrdiff_t(14) * stride - 14;
    for (int r = 0; r < 32; ++r) std::memcpy(patch + 32 * r, src + ptrdiff_t(r) * stride, 32);
}

void describeFeature(uint8_t* d, int16_t* gx, int16_t* gy, uint8_t* orient, const uint8_t* pixel, int32_t stride)
{
    uint8_t patch[32 * 32];
    copyPatch(patch, pixel, stride);
    const int32_t o = orientPatch(patch, gx, gy);
    *orient = uint8_t(o);
    uint8_t hist[64];
    // The remainder picks the sub-rotation and the quotient the shift. Orientations 0 to 35 give
    // offsets 12 down to 1, so the single wrap in describePatch is enough.
    describePatch(hist, patch, o % 3, 12 - o / 3);
    packDescriptor(d, hist);
}

}  // namespace vqa
