/*
 * Checks convertImage by converting small images and comparing the output bytes with tables or
 * with formulas written out again here. Sources live in Buffer objects, filled with fixed bytes or
 * seeded noise, and results are read back through row() or pixel(). rgbaFromYuv is the scalar
 * reference shared by the YUV tests, so the accelerated and plain paths are held to the same
 * integers. Tests that switch acceleration with allowCpuExtensions turn it back on at their end,
 * because the setting outlives the test. Outputs are often prefilled with 0xEE to reveal bytes
 * that must stay untouched.
 */
#include "TrelvoVisionLib/VisionConvert.h"
#include "TrelvoVisionLib/VisionCpu.h"

#include "VisionTestUtil.h"

#include <gtest/gtest.h>

#include <array>

using namespace trelvo::vision;
using visiontest::Buffer;

namespace {

// Takes a value already shifted back to byte scale; clamping the sum before the shift would cut it
// at the wrong scale.
int clampRef(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The coefficients are scaled by 256, and adding 128 before the shift rounds to nearest. For (81,
// 90, 240) red is (19370 + 45808 + 128) >> 8 = 255, while blue is (19370 - 19608 + 128) >> 8 = -1,
// which the clamp turns into 0. Inputs are ints because the differences from 16 and 128 can be
// negative.
std::array<int, 4> rgbaFromYuv(int y, int u, int v)
{
    return {clampRef((298 * (y - 16) + 409 * (v - 128) + 128) >> 8),
            clampRef((298 * (y - 16) - 100 * (u - 128) - 208 * (v - 128) + 128) >> 8),
            clampRef((298 * (y - 16) + 516 * (u - 128) + 128) >> 8), 255};
}

// bpp must not exceed 4, the size of the result; channels beyond it stay 0. The offset x * bpp
// addresses whole pixels, so this does not suit YUYV, where two pixels share their chroma bytes.
std::array<uint8_t, 4> pixel(Buffer& b, int x, int y, int bpp)
{
    std::array<uint8_t, 4> p{0, 0, 0, 0};
    for (int i = 0; i < bpp; ++i)
        p[i] = b.row(y)[x * bpp + i];
    return p;
}

// Repeats the given bytes over the whole 2 x 2 image, so averaging chroma over neighbours cannot
// change it and one output pixel speaks for all four. The list must hold exactly one pixel, or one
// pair for YUYV.
Buffer onePixel(int32_t format, std::initializer_list<uint8_t> bytes)
{
    // YUYV: the bytes are one pixel pair.
    Buffer b(2, 2, format, 16);
    const int bpp = format == PF_YUYV ? 4 : bytesPerPixel(format);
    // The column loop ends at the byte size of two pixels. RGB24 gives 2 * 3 = 6 and runs for x =
    // 0 and 1; YUYV gives 2 * 2 = 4 with a step of 4, so its single pair fills the row.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x * bpp < 2 * bytesPerPixel(format); ++x) {
            int i = 0;
            for (uint8_t v : bytes)
                b.row(y)[x * bpp + i++] = v;
        }
    return b;
}

// Every pair with a uniform 2 x 2 source: the exact bytes of one output pixel.
TEST(VisionConvert, PixelFormulas)
{
    // Grey is r/4 + g/2 + g/8 + b/8 with each term truncated on its own. White therefore gives 63
    // + 127 + 31 + 31 = 252 rather than 255, and (3, 7, 11) gives 0 + 3 + 0 + 1 = 4. Alpha takes
    // no part in grey, is carried over between four-byte formats, and becomes 255 when the source
    // has none.
    const struct {
        int32_t from;
        std::initializer_list<uint8_t> in;
        int32_t to;
        std::array<int, 4> out;  // -1: not present
    } cases[] = {
        {PF_RGB24, {255, 255, 255}, PF_GRAY8, {252, -1, -1, -1}},
        {PF_RGB24, {255, 0, 0}, PF_GRAY8, {63, -1, -1, -1}},
        {PF_RGB24, {0, 0, 255}, PF_GRAY8, {31, -1, -1, -1}},
        {PF_RGB24, {0, 255, 0}, PF_GRAY8, {158, -1, -1, -1}},
        {PF_BGR24, {255, 0, 0}, PF_GRAY8, {31, -1, -1, -1}},
        {PF_RGBA32, {3, 7, 11, 0}, PF_GRAY8, {0 + 3 + 0 + 1, -1, -1, -1}},
        {PF_RGBA32, {255, 0, 0, 9}, PF_GRAY8, {63, -1, -1, -1}},
        {PF_BGRA32, {255, 0, 0, 9}, PF_GRAY8, {31, -1, -1, -1}},
        {PF_RGB24, {1, 2, 3}, PF_RGBA32, {1, 2, 3, 255}},
        {PF_RGB24, {1, 2, 3}, PF_BGRA32, {3, 2, 1, 255}},
        {PF_RGBA32, {1, 2, 3, 4}, PF_RGB24, {1, 2, 3, -1}},
        {PF_RGBA32, {1, 2, 3, 4}, PF_BGR24, {3, 2, 1, -1}},
        {PF_RGBA32, {1, 2, 3, 4}, PF_BGRA32, {3, 2, 1, 4}},
        {PF_GRAY8, {77}, PF_RGB24, {77, 77, 77, -1}},
        {PF_GRAY8, {77}, PF_RGBA32, {77, 77, 77, 255}},
        {PF_BGR24, {1, 2, 3}, PF_RGBA32, {3, 2, 1, 255}},
        {PF_BGR24, {1, 2, 3}, PF_BGRA32, {1, 2, 3, 255}},
        {PF_BGRA32, {1, 2, 3, 4}, PF_RGB24, {3, 2, 1, -1}},
        {PF_BGRA32, {1, 2, 3, 4}, PF_RGBA32, {3, 2, 1, 4}},
        {PF_BGRA32, {1, 2, 3, 4}, PF_BGR24, {1, 2, 3, -1}},
        {PF_YUYV, {16, 128, 16, 128}, PF_RGBA32, {0, 0, 0, 255}},
        {PF_YUYV, {235, 128, 235, 128}, PF_RGBA32, {255, 255, 255, 255}},
        {PF_YUYV, {255, 128, 255, 128}, PF_RGBA32, {255, 255, 255, 255}},  // 278 clamped
        {PF_YUYV, {81, 90, 81, 240}, PF_RGBA32, {255, 0, 0, 255}},         // blue clamped from -1
        {PF_YUYV, {100, 50, 7, 200}, PF_GRAY8, {100, 7, -1, -1}},
        {PF_RGBA32, {0, 0, 0, 255}, PF_YUYV, {16, 128, 16, 128}},
        {PF_RGBA32, {255, 255, 255, 255}, PF_YUYV, {235, 128, 235, 128}},
        {PF_RGBA32, {255, 0, 0, 255}, PF_YUYV, {82, 90, 82, 240}},
    };
    for (const auto& c : cases) {
        Buffer src = onePixel(c.from, c.in);
        // An unwritten byte would read as 0xEE = 238, a value that does not occur among the
        // expected ones.
        Buffer dst(2, 2, c.to, 16, 0xEE);
        ASSERT_EQ(convertImage(&dst.image, &src.image), 0) << c.from << " -> " << c.to;
        for (int i = 0; i < 4; ++i) {
            if (c.out[i] >= 0) {
                // Reading row 1 instead of row 0 also catches a conversion that stops after the
                // first row or advances by the wrong stride.
                EXPECT_EQ(dst.row(1)[i], c.out[i]) << c.from << " -> " << c.to << " byte " << i;
            }
        }
    }
}

TEST(VisionConvert, YuvFromRgbaPerPlanarLayout)
{
    // (255,0,0) (0,0,0) over (0,0,0) (0,0,0): row 0 stores 109/184, row 1 averages with 128.
    Buffer src(2, 2, PF_RGBA32, 8);
    const uint8_t px[2][8] = {{255, 0, 0, 255, 0, 0, 0, 255}, {0, 0, 0, 255, 0, 0, 0, 255}};
    for (int y = 0; y < 2; ++y)
        std::copy(px[y], px[y] + 8, src.row(y));
    // uAt and vAt are offsets into the whole buffer, past stride * 2 luma bytes. With stride 2
    // chroma starts at 4, and with stride 5 at 10, so the last case shows that chroma is placed by
    // stride and not by width.
    const struct {
        int32_t format;
        int32_t stride;
        size_t uAt, vAt;
    } cases[] = {
        {PF_NV12, 2, 4, 5},
        {PF_NV21, 2, 5, 4},
        {PF_YV12, 2, 5, 4},  // V plane (1 byte) then U plane
        {PF_NV12, 5, 10, 11},
    };
    for (const auto& c : cases) {
        Buffer dst(2, 2, c.format, c.stride, 0);
        ASSERT_EQ(convertImage(&dst.image, &src.image), 0) << c.format;
        EXPECT_EQ(dst.row(0)[0], 82);
        EXPECT_EQ(dst.row(0)[1], 16);
        EXPECT_EQ(dst.row(1)[0], 16);
        // Chroma is averaged in two truncating steps. Row 0 gives U (90 + 128) / 2 = 109 and V
        // (240 + 128) / 2 = 184; combining with the black row gives (109 + 128) / 2 = 118 and (184
        // + 128) / 2 = 156. Using only one of the rows would give 109 or 128 for U.
        EXPECT_EQ(dst.bytes[c.uAt], 118) << c.format;
        EXPECT_EQ(dst.bytes[c.vAt], 156) << c.format;
    }
}

TEST(VisionConvert, Dispatch)
{
    const int32_t formats[] = {PF_RGB24, PF_RGBA32, PF_GRAY8, PF_NV12, PF_NV21, PF_YV12, PF_YUYV, PF_BGR24, PF_BGRA32};
    // Pairs are written as the numeric values of the PF_ constants, source first. Whatever is
    // missing here must return 1, which includes converting a format to itself and reaching a
    // planar layout from a source other than RGBA32. Adding a conversion means adding its pair.
    const std::pair<int32_t, int32_t> supported[] = {
        {0, 1}, {0, 2}, {0, 10}, {1, 0}, {1, 2}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}, {2, 0}, {2, 1},
        {5, 1}, {5, 2}, {6, 1}, {6, 2}, {7, 1}, {7, 2}, {8, 1}, {8, 2}, {9, 1}, {9, 2}, {9, 10}, {10, 0}, {10, 1},
        {10, 2}, {10, 9}};
    for (int32_t from : formats)
        for (int32_t to : formats) {
            bool expectOk = false;
            for (const auto& p : supported)
                expectOk |= p.first == from && p.second == to;
            // A 4 x 4 image with stride 16 is valid for all nine formats: four pixels of four
            // bytes fit in a row, and the even height and stride satisfy the planar rules. The
            // return code then depends on the format pair alone.
            Buffer src(4, 4, from, 16, 100);
            Buffer dst(4, 4, to, 16);
            EXPECT_EQ(convertImage(&dst.image, &src.image), expectOk ? 0 : 1) << from << " -> " << to;
        }
    Buffer src(4, 4, PF_RGBA32, 16);
    Buffer narrow(2, 4, PF_GRAY8, 16);
    Buffer lower(4, 2, PF_GRAY8, 16);
    // Code 2 reports a size mismatch; width and height are tried separately so that neither
    // comparison can be dropped unnoticed.
    EXPECT_EQ(convertImage(&narrow.image, &src.image), 2);
    EXPECT_EQ(convertImage(&lower.image, &src.image), 2);
    Buffer odd(4, 3, PF_NV12, 16);
    // The sizes differ here as well (4 x 3 against 4 x 4), so getting 3 instead of 2 proves that
    // validation runs before the size comparison.
    EXPECT_EQ(convertImage(&odd.image, &src.image), 3);  // validation code of the destination
    Image none{nullptr, 4, 4, 16, PF_GRAY8, 0, 0};
    EXPECT_EQ(convertImage(&none, &src.image), 4);
    EXPECT_EQ(convertImage(&src.image, &none), 4);
    Buffer unknown(4, 4, PF_GRAY8, 16);
    unknown.image.format = PF_UNKNOWN;
    // The result is 5 and not 1: an unknown format is caught by validation before the pair of
    // formats is looked up.
    EXPECT_EQ(convertImage(&unknown.image, &src.image), 5);
    // Nothing is written when a check fails.
    Buffer keep(2, 4, PF_GRAY8, 16, 0xEE);
    EXPECT_EQ(convertImage(&keep.image, &src.image), 2);
    for (uint8_t b : keep.bytes)
        ASSERT_EQ(b, 0xEE);
}

// The vector paths against the formulas, over widths that exercise every tail,
// padded and unpadded strides, with and without the AVX2/SSSE3 paths.
TEST(VisionConvert, YuvToRgbaMatchesFormula)
{
    // The widths sit on and next to multiples of 16 and 32, where a block loop hands over to its
    // tail, and include odd ones, where the last chroma sample serves a single column.
    const int32_t widths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 64, 65, 100};
    for (bool extensions : {true, false}) {
        allowCpuExtensions(extensions);
        for (int32_t format : {PF_NV12, PF_NV21, PF_YV12}) {
            for (int32_t w : widths) {
                for (int32_t pad : {0, 1, 6}) {
                    int32_t stride = w + pad;
                    // YV12 chroma rows are stride / 2 bytes long, and validation refuses an odd
                    // stride with code 3, so the stride is rounded up here.
                    if (format == PF_YV12 && (stride & 1))
                        ++stride;
                    if ((format == PF_NV12 || format == PF_NV21) && (w & 1) && stride == w)
                        continue;  // no room for the last chroma pair (checked below)
                    // The height must be even for the planar formats; six rows give three chroma
                    // rows, enough to expose a wrong chroma row step.
                    const int32_t h = 6;
                    Buffer src(w, h, format, stride);
                    // The seed depends on width, padding and format, so the cases get different
                    // noise but a failure can be repeated.
                    src.randomise(static_cast<uint32_t>(w * 31 + pad + format));
                    // Four extra bytes per row act as a guard zone of one pixel, checked after the
                    // pixels.
                    Buffer dst(w, h, PF_RGBA32, 4 * w + 4, 0xEE);
                    ASSERT_EQ(convertImage(&dst.image, &src.image), 0);
                    const uint8_t* chroma = src.bytes.data() + static_cast<size_t>(stride) * h;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            int u, v;
                            if (format == PF_YV12) {
                                // In YV12 the V plane comes first and the U plane follows after h
                                // / 2 rows of stride / 2 bytes. Swapping the two pointers would
                                // exchange red and blue differences.
                                const uint8_t* vp = chroma + (y / 2) * (stride / 2);
                                const uint8_t* up = chroma + (stride / 2) * (h / 2) + (y / 2) * (stride / 2);
                                u = up[x / 2];
                                v = vp[x / 2];
                            } else {
                                // x / 2 * 2 is the byte offset of the interleaved pair: columns 6
                                // and 7 both use bytes 6 and 7. NV12 stores U first, NV21 V first.
                                const uint8_t* cp = chroma + (y / 2) * stride + (x / 2) * 2;
                                u = format == PF_NV12 ? cp[0] : cp[1];
                                v = format == PF_NV12 ? cp[1] : cp[0];
                            }
                            const auto want = rgbaFromYuv(src.row(y)[x], u, v);
                            const auto got = pixel(dst, x, y, 4);
                            for (int i = 0; i < 4; ++i)
                                ASSERT_EQ(got[i], want[i]) << "format " << format << " w " << w << " pad " << pad
                                                           << " at " << x << "," << y << " ch " << i;
                        }
                    // A vector store that is too wide at the end of a row would land in these four
                    // bytes. In rows before the last it would otherwise go unnoticed.
                    for (int y = 0; y < h; ++y)
                        for (int i = 4 * w; i < 4 * w + 4; ++i)
                            ASSERT_EQ(dst.row(y)[i], 0xEE) << "wrote past the row";
                }
            }
        }
    }
    // Restores the setting for the tests that run afterwards in the same process.
    allowCpuExtensions(true);
}

// Every (Y, U, V) combination through the vector kernels: U runs along a
// row, V down the image, and Y is shifted by an offset per pass.
TEST(VisionConvert, YuvKernelIsExactForEveryValue)
{
    // Chroma is subsampled by two in both directions, so 512 x 512 pixels give exactly 256 x 256
    // chroma pairs, one for every (U, V).
    const int32_t w = 512, h = 512;
    Buffer src(w, h, PF_NV12, w);
    Buffer dst(w, h, PF_RGBA32, 4 * w);
    uint8_t* chroma = src.bytes.data() + static_cast<size_t>(w) * h;
    for (int r = 0; r < h / 2; ++r)
        for (int k = 0; k < w / 2; ++k) {
            chroma[r * w + 2 * k] = static_cast<uint8_t>(k);
            chroma[r * w + 2 * k + 1] = static_cast<uint8_t>(r);
        }
    for (bool extensions : {true, false}) {
        allowCpuExtensions(extensions);
        // Under the pair with U = k, even columns hold Y = 2k + offset and odd columns 2k + 1 +
        // offset, modulo 256. Stepping the offset by 2 through 128 passes thus reaches all 256
        // luma values for each pair; for k = 3, offset 250 gives Y = 0 and 1. The y & 1 term moves
        // each luma value to a column of the other parity in the second row.
        for (int offset = 0; offset < 256; offset += 2) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    src.row(y)[x] = static_cast<uint8_t>(x + offset + (y & 1));
            ASSERT_EQ(convertImage(&dst.image, &src.image), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* got = dst.row(y) + 4 * x;
                    const auto want = rgbaFromYuv(src.row(y)[x], x / 2, y / 2);
                    // A plain comparison is used instead of an assertion per channel because this
                    // body runs 512 * 512 * 128 * 2 times, about 67 million.
                    if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 255)
                        FAIL() << "Y " << int(src.row(y)[x]) << " U " << x / 2 << " V " << y / 2;
                }
        }
    }
    allowCpuExtensions(true);
}

TEST(VisionConvert, YuyvMatchesFormulaAcrossWidths)
{
    for (int32_t w = 1; w <= 40; ++w) {
        const int32_t h = 3;
        // An odd width gets one byte more than its pixels need, so rows start at uneven offsets:
        // width 5 has stride 11.
        Buffer src(w, h, PF_YUYV, 2 * w + (w & 1));
        src.randomise(static_cast<uint32_t>(w));
        Buffer rgba(w, h, PF_RGBA32, 4 * w, 0xEE);
        Buffer gray(w, h, PF_GRAY8, w, 0xEE);
        ASSERT_EQ(convertImage(&rgba.image, &src.image), 0);
        ASSERT_EQ(convertImage(&gray.image, &src.image), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // For the odd last column the fourth byte of the pair lies beyond the row (offset
                // 11 with stride 11 at width 5). That is why the loop must continue before pair[3]
                // is read.
                const uint8_t* pair = src.row(y) + (x / 2) * 4;
                // Grey needs only the luma byte, so it is checked for the odd last column too,
                // before the colour check skips it.
                ASSERT_EQ(gray.row(y)[x], src.row(y)[2 * x]) << "w " << w << " at " << x;
                const auto got = pixel(rgba, x, y, 4);
                if (x == w - 1 && (w & 1)) {
                    for (int i = 0; i < 4; ++i)
                        ASSERT_EQ(got[i], 0xEE) << "odd last column written, w " << w;
                    continue;
                }
                const auto want = rgbaFromYuv(pair[(x & 1) * 2], pair[1], pair[3]);
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(got[i], want[i]) << "w " << w << " at " << x << "," << y;
            }
    }
}

TEST(VisionConvert, OddWidthChromaStaysInItsRow)
{
    // An odd-width NV12/NV21 image whose stride equals its width has no byte for
    // the last chroma pair: refused both ways, nothing written.
    for (int32_t format : {PF_NV12, PF_NV21}) {
        // Five columns need three chroma pairs, or 6 bytes, but the stride offers 5. Writing the
        // third pair would spill into the next chroma row, or past the buffer in the last one.
        Buffer yuv(5, 4, format, 5, 0x80);
        Buffer rgba(5, 4, PF_RGBA32, 20, 0xEE);
        EXPECT_EQ(convertImage(&rgba.image, &yuv.image), 2);
        EXPECT_EQ(convertImage(&yuv.image, &rgba.image), 2);
        for (uint8_t b : rgba.bytes)
            ASSERT_EQ(b, 0xEE);
        for (uint8_t b : yuv.bytes)
            ASSERT_EQ(b, 0x80);
        // Grey needs no chroma.
        Buffer gray(5, 4, PF_GRAY8, 5);
        EXPECT_EQ(convertImage(&gray.image, &yuv.image), 0);
    }
    // With one spare byte per row the last pixel gets its own pair, written and read back.
    Buffer rgba(5, 2, PF_RGBA32, 20);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 2; ++y) {
            uint8_t* p = rgba.row(y) + 4 * x;
            // Only the last column is red, so its chroma pair differs from the two black pairs and
            // a mix-up with a neighbour shows.
            p[0] = x == 4 ? 255 : 0;
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    Buffer nv(5, 2, PF_NV12, 6, 0);
    ASSERT_EQ(convertImage(&nv.image, &rgba.image), 0);
    // Chroma starts after two luma rows of stride 6. Column 4 uses pair 4 / 2 = 2, hence bytes 4
    // and 5.
    const uint8_t* chroma = nv.bytes.data() + 12;
    EXPECT_EQ(chroma[4], 90);   // U of (255, 0, 0): both rows store the same value
    EXPECT_EQ(chroma[5], 240);  // V
    EXPECT_EQ(chroma[0], 128);
    Buffer back(5, 2, PF_RGBA32, 20);
    ASSERT_EQ(convertImage(&back.image, &nv.image), 0);
    const auto last = pixel(back, 4, 1, 4);
    // The result is compared with the formula, not with the original red, because the round trip
    // is lossy: (82, 90, 240) decodes to (255, 1, 0).
    const auto want = rgbaFromYuv(82, 90, 240);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(last[i], want[i]);
}

TEST(VisionConvert, YuyvPairsAndOddWidth)
{
    // Two pixels of a pair share U, V; the last column of an odd width is left alone.
    Buffer yuyv(5, 1, PF_YUYV, 10);
    // The first pair has red chroma with Y 16 and 81, the second neutral chroma with Y 235 and 16.
    // The final two bytes are half a pair, which has luma and U but no V.
    const uint8_t row[10] = {16, 90, 81, 240, 235, 128, 16, 128, 200, 201};
    std::copy(row, row + 10, yuyv.row(0));
    Buffer rgba(5, 1, PF_RGBA32, 20, 0xEE);
    ASSERT_EQ(convertImage(&rgba.image, &yuyv.image), 0);
    const int expect[4][3] = {{0, 0, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}};
    for (int x = 0; x < 4; ++x) {
        const auto want = rgbaFromYuv(row[(x / 2) * 4 + (x & 1) * 2], row[(x / 2) * 4 + 1], row[(x / 2) * 4 + 3]);
        const auto got = pixel(rgba, x, 0, 4);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i], want[i]) << x;
            // Pixel 0 has the lowest luma but still red chroma, so it decodes to (179, 0, 0) and
            // is judged by the formula alone.
            if (x != 0) {
                EXPECT_EQ(got[i], expect[x][i]) << x;
            }
        }
    }
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(rgba.row(0)[i], 0xEE);
    Buffer gray(5, 1, PF_GRAY8, 5, 0xEE);
    ASSERT_EQ(convertImage(&gray.image, &yuyv.image), 0);
    // The fifth value is 200: unlike the colour conversion, grey also fills the odd last column.
    const uint8_t wantGray[5] = {16, 81, 235, 16, 200};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(gray.row(0)[x], wantGray[x]);

    // RGBA to YUYV: U and V averaged over the pair.
    Buffer colour(3, 1, PF_RGBA32, 12);
    const uint8_t px[12] = {255, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 255};
    std::copy(px, px + 12, colour.row(0));
    Buffer packed(3, 1, PF_YUYV, 6, 0xEE);
    ASSERT_EQ(convertImage(&packed.image, &colour.image), 0);
    // Red and black share one pair, which holds Y 82 and 16 with U 109 and V 184. The third pixel
    // has no partner, so its two bytes must keep 0xEE.
    const uint8_t wantPacked[6] = {82, (90 + 128) / 2, 16, (240 + 128) / 2, 0xEE, 0xEE};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(packed.row(0)[i], wantPacked[i]) << i;
}

TEST(VisionConvert, GreyMatchesFormulaOnAllPathsAndStrides)
{
    const int32_t widths[] = {1, 3, 4, 15, 16, 17, 33, 64, 70};
    for (bool extensions : {true, false}) {
        allowCpuExtensions(extensions);
        for (int32_t format : {PF_RGB24, PF_BGR24, PF_RGBA32, PF_BGRA32}) {
            const int bpp = bytesPerPixel(format);
            const bool rFirst = format == PF_RGB24 || format == PF_RGBA32;
            for (int32_t w : widths) {
                for (int32_t pad : {0, 3}) {
                    Buffer src(w, 5, format, w * bpp + pad);
                    src.randomise(static_cast<uint32_t>(w + 100 * format + pad));
                    // The destination stride is at least w + 1, leaving one guard byte after the
                    // pixels even when the source has no padding.
                    Buffer dst(w, 5, PF_GRAY8, w + pad + 1, 0xEE);
                    ASSERT_EQ(convertImage(&dst.image, &src.image), 0);
                    for (int y = 0; y < 5; ++y) {
                        for (int x = 0; x < w; ++x) {
                            const uint8_t* p = src.row(y) + bpp * x;
                            // Green is at byte 1 in all four formats; only red and blue trade
                            // places between bytes 0 and 2.
                            const int r = rFirst ? p[0] : p[2];
                            const int b = rFirst ? p[2] : p[0];
                            // The terms must be truncated one by one, as a vector path has to
                            // reproduce the same loss. For (3, 3, 7) this gives 0 + 1 + 0 + 0 = 1,
                            // while the weighted sum rounded down once would give 3. The result
                            // cannot exceed 252, so no clamp is needed.
                            ASSERT_EQ(dst.row(y)[x], r / 4 + p[1] / 2 + p[1] / 8 + b / 8)
                                << format << " w " << w << " at " << x << "," << y;
                        }
                        ASSERT_EQ(dst.row(y)[w], 0xEE);
                    }
                }
            }
        }
    }
    allowCpuExtensions(true);
}

TEST(VisionConvert, PlanarToGreyCopiesTheLumaPlane)
{
    // Stride 9 equals the source stride and 12 does not, so both contiguous and row-by-row layouts
    // are covered. The source is itself an odd-width NV21 image without room for its last chroma
    // pair, which grey does not need.
    for (int32_t dstStride : {9, 12}) {
        Buffer src(9, 4, PF_NV21, 9);
        src.randomise(5);
        Buffer dst(9, 4, PF_GRAY8, dstStride, 0xEE);
        // The destination's last row ends at its width.
        dst.bytes.resize(static_cast<size_t>(dstStride) * 3 + 9);
        dst.image.data = dst.bytes.data();
        ASSERT_EQ(convertImage(&dst.image, &src.image), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(dst.row(y)[x], src.row(y)[x]);
    }
}

}  // namespace
