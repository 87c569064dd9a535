// The debug variant's picture module: PGM / PPM files, conversions, drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/VqaSelection.h"
#include "vqa/VqaPicDebug.h"
#include "vqa/VqaPicture.h"

using namespace vqa;

namespace {

// The process id in the name keeps test processes that run side by side from writing to the same
// file. An unset or empty TMPDIR falls back to /tmp.
std::string tempPath(const std::string& name)
{
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/vqa-pic-" + std::to_string(::getpid()) + "-" + name;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Frees its picture on scope exit, so a failed ASSERT, which returns from the test at once, does
// not leak the pixels. The zero initialisation matters: where a reader refuses its file, the
// destructor passes picFree a picture whose Pel is still null.
struct Pic {
    tPic p{};
    ~Pic() { picFree(&p); }
};

}  // namespace

TEST(VqaPicFiles, WritersUseTheirHeaderAndTextEqualsBinary)
{
    Pic a;
    // The width 5 is not a multiple of the alignment 4, so the row step S is larger than Dx. That
    // is why rows are addressed through S and only 5 bytes of each are compared below.
    picAlloc(&a.p, 5, 3, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) a.p.Pel[y * a.p.S + x] = uint8_t(40 * y + 7 * x);
    const std::string bin = tempPath("a.pgm"), txt = tempPath("a2.pgm");
    ASSERT_EQ(1, picWritePgm8(&a.p, bin.c_str(), true));
    ASSERT_EQ(1, picWritePgm8(&a.p, txt.c_str(), false));
    const std::string b = slurp(bin);
    EXPECT_EQ(0u, b.find("P5\n# created by kelp\n5 3\n255\n"));
    // The header is followed by exactly 5 * 3 = 15 bytes, so the padding at the row ends does not
    // reach the file.
    EXPECT_EQ(std::string("P5\n# created by kelp\n5 3\n255\n").size() + 15, b.size());
    EXPECT_EQ(0u, slurp(txt).find("P2\n# created by kelp\n5 3\n255\n  0   7  14  21  28 \n"));
    Pic r1, r2;
    ASSERT_EQ(1, picReadPgm8(&r1.p, bin.c_str()));
    ASSERT_EQ(1, picReadPgm8(&r2.p, txt.c_str()));
    ASSERT_EQ(5, r1.p.Dx);
    ASSERT_EQ(3, r2.p.Dy);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(0, std::memcmp(r1.p.Pel + y * r1.p.S, a.p.Pel + y * a.p.S, 5));
        EXPECT_EQ(0, std::memcmp(r2.p.Pel + y * r2.p.S, a.p.Pel + y * a.p.S, 5));
    }
    // The probe tells the kinds of file apart by its result: 1 for this 8-bit PGM, 2 for the
    // 16-bit one and 10 for the PPM further down, and 0 for a file that does not exist.
    EXPECT_EQ(1, picProbe(bin.c_str()));
    // The scaled reader with shift 8: 200 becomes 51200.
    put(bin, "P5\n1 1\n255\n\xc8");
    Pic s;
    ASSERT_EQ(1, picReadPgm16Scaled(&s.p, bin.c_str(), 8));
    uint16_t v;
    // Pel is a byte pointer, so 16-bit and 32-bit pixels are moved with memcpy and not through a
    // cast pointer.
    std::memcpy(&v, s.p.Pel, 2);
    EXPECT_EQ(51200, v);
    Pic any;
    // The general reader also delivers 16-bit pixels for an 8-bit file, scaled by the same 8 bits:
    // 200 << 8 = 51200.
    ASSERT_EQ(1, picReadPgmAny(&any.p, bin.c_str()));
    std::memcpy(&v, any.p.Pel, 2);
    EXPECT_EQ(51200, v);
    // 16-bit round trip; a PPM round trip in xRGB.
    Pic w16, r16;
    picAlloc16(&w16.p, 3, 2);
    for (int i = 0; i < 6; ++i) {
        // The samples run from 1 to 5001. Values above 255 are needed here, for otherwise a loss
        // of the high byte would go unnoticed.
        const uint16_t x = uint16_t(1000 * i + 1);
        std::memcpy(w16.p.Pel + (i / 3) * w16.p.S + 2 * (i % 3), &x, 2);
    }
    ASSERT_EQ(1, picWritePgm16(&w16.p, txt.c_str(), false));
    EXPECT_EQ(2, picProbe(txt.c_str()));
    ASSERT_EQ(1, picReadPgm16(&r16.p, txt.c_str()));
    for (int y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(r16.p.Pel + y * r16.p.S, w16.p.Pel + y * w16.p.S, 6));
    Pic rgb, back;
    picAlloc32(&rgb.p, 2, 2);
    // Byte 0 of each xRGB pixel is set to zero because a PPM stores three samples a pixel and has
    // no place for it. The reader returns zero there, so the comparison can cover the whole 8
    // bytes of a row.
    for (int i = 0; i < 16; ++i) rgb.p.Pel[(i / 8) * rgb.p.S + i % 8] = uint8_t(i % 4 ? 10 * i : 0);
    ASSERT_EQ(1, picWritePpm(&rgb.p, bin.c_str(), true));
    EXPECT_EQ(10, picProbe(bin.c_str()));
    ASSERT_EQ(1, picReadPpmXrgb(&back.p, bin.c_str()));
    for (int y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(back.p.Pel + y * back.p.S, rgb.p.Pel + y * rgb.p.S, 8));
    // The RGBx reader puts the colour into bytes 0 to 2; its writer takes it from there.
    Pic rgbx, again;
    ASSERT_EQ(1, picReadPpmRgbx(&rgbx.p, bin.c_str()));
    // Red sits in byte 1 of xRGB and in byte 0 of RGBx, blue in byte 3 and byte 2. Byte 3 of RGBx
    // is the unused one and has to be zero.
    EXPECT_EQ(back.p.Pel[1], rgbx.p.Pel[0]);
    EXPECT_EQ(back.p.Pel[3], rgbx.p.Pel[2]);
    EXPECT_EQ(0, rgbx.p.Pel[3]);
    ASSERT_EQ(1, picWritePpmRgbx(&rgbx.p, txt.c_str()));
    ASSERT_EQ(1, picReadPpmXrgb(&again.p, txt.c_str()));
    for (int y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(again.p.Pel + y * again.p.S, rgb.p.Pel + y * rgb.p.S, 8));
    Pic wide;
    picAlloc32(&wide.p, 3, 2);
    pic16To32(&wide.p, &w16.p, 4);
    uint32_t v32;
    // Byte offset 4 is the second 32-bit pixel, whose source sample is 1001; shifted left by 4 it
    // becomes 16016.
    std::memcpy(&v32, wide.p.Pel + 4, 4);
    EXPECT_EQ(1001u << 4, v32);
    std::remove(bin.c_str());
    std::remove(txt.c_str());
}

TEST(VqaPicFiles, BadHeadersAreRefusedBeforeAnythingIsAllocated)
{
    const std::string f = tempPath("bad.pgm");
    // The size, magic and range cases fail in the header. The last two have a valid header and
    // fail in the pixel data: "abc" gives 3 of 16 bytes, and the "x" stands at column 1 of row 0,
    // which is the position the message names. The caller sees the same result in both groups:
    // return value 0, Pel null and Dx 0.
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"P5\n8193 2\n255\n", "dx=8193 not in [1,8192]=[1,8192]"},
        {"P5\n0 2\n255\n", "dx=0 not in [1,8192]"},
        {"P5\n4 2000000000\n255\n", "dy=2000000000 not in [1,65536]"},
        {"P5\n4 -3\n255\n", "dy=-3 not in"},
        {"P7\n4 4\n255\n", "ERROR: pgm header (P2/P5) not found in"},
        {"P5\n4 4\n256\n", "has wrong range 256"},
        {"P5\n4 4\n255\nabc", "ERROR: read error in"},
        {"P2\n2 1\n255\n1 x", "ERROR: read error in " + f + " at (1,0)"},
    };
    for (const Case& c : cases) {
        put(f, c.bytes);
        Pic p;
        testing::internal::CaptureStderr();
        const int rc = picReadPgm8(&p.p, f.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(0, rc) << c.bytes;
        EXPECT_EQ(nullptr, p.p.Pel);
        EXPECT_EQ(0, p.p.Dx);
        EXPECT_NE(std::string::npos, err.find(c.text)) << err;
    }
    Pic missing;
    EXPECT_EQ(0, picReadPgm8(&missing.p, (f + ".none").c_str()));
    EXPECT_EQ(0, picProbe((f + ".none").c_str()));
    std::remove(f.c_str());
}

TEST(VqaPicOps, StridesConversionsAndLines)
{
    Pic a;
    // 13 rounded up to the next multiple of 8 is 16.
    picAlloc(&a.p, 13, 2, 8);
    EXPECT_EQ(16, a.p.S);
    Pic c16, c32;
    picAlloc16(&c16.p, 2, 1);
    picAlloc32(&c32.p, 2, 1);
    const uint16_t w[2] = {0xFFFF, 0x0000};
    std::memcpy(c16.p.Pel, w, 4);
    EXPECT_EQ(1, picRgb565ToXrgb(&c32.p, &c16.p));
    // The unused first byte stays 0, and full 5-bit and 6-bit fields widen to 255, not to 248 or
    // 252.
    const uint8_t want[8] = {0, 255, 255, 255, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(want, c32.p.Pel, 8));
    std::memset(c16.p.Pel, 0, 4);
    picXrgbToRgb565(&c16.p, &c32.p);
    std::memcpy(const_cast<uint16_t*>(w), c16.p.Pel, 4);
    EXPECT_EQ(0xFFFF, w[0]);
    Pic l;
    picAlloc16(&l.p, 5, 3);
    // The line rises one row over three columns, so the ideal y is x / 3 rounded to the nearest
    // row: 0.33 at x = 1 stays in row 0, 0.67 at x = 2 moves to row 1.
    picDrawLine16(&l.p, 0, 0, 3, 1, 7);
    std::string set;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            uint16_t v;
            std::memcpy(&v, l.p.Pel + y * l.p.S + 2 * x, 2);
            if (v) set += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    EXPECT_EQ("(0,0)(1,0)(2,1)(3,1)", set);
    picDrawLine16(&l.p, -5, -5, 10, 10, 9);  // clipped
    Pic e1, e2, d;
    picAlloc(&e1.p, 7, 3, 4);
    picAlloc(&e2.p, 7, 3, 4);
    picAlloc(&d.p, 7, 3, 4);
    picFill8(&e1.p, 9);
    picFill8(&e2.p, 9);
    // The output starts at 1, so the zeros expected below prove that picAbsDiff wrote these
    // pixels.
    picFill8(&d.p, 1);
    EXPECT_EQ(0, picAbsDiff(&d.p, &e1.p, &e2.p, 1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(0, d.p.Pel[y * d.p.S + x]);
    // Border replication around a bordered picture.
    tPic b{};
    // Pel points at the first inner pixel, with two border pixels before it in each direction.
    // Negative offsets down to row -2 and column -2 are therefore valid.
    picAllocBordered(&b, 3, 2, 2);
    b.Pel[0] = 1;
    b.Pel[2] = 3;
    b.Pel[b.S] = 4;
    b.Pel[b.S + 2] = 6;
    picReplicateBorder(&b, 2);
    // Each outer corner takes the nearest picture corner: (-2,-2) gets the 1 from (0,0), and (4,3)
    // gets the 6 from (2,1).
    EXPECT_EQ(1, b.Pel[-2 * b.S - 2]);
    EXPECT_EQ(6, b.Pel[3 * b.S + 4]);
    // The border width has to match the allocation, since Pel is not the start of the allocated
    // block.
    picFreeBordered(&b, 2);
}

TEST(VqaPicOpsDeathTest, AllocationChecks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    tPic p{};
    EXPECT_VQA_REPORT(picAlloc(&p, 8193, 2, 4), "dx=8193 not in \\[1,8192\\]=\\[1,8192\\]");
    EXPECT_VQA_REPORT(picAlloc(&p, 0, 2, 4), "dx=0 not in \\[1,8192\\]");
    // The alignment must be 2, 4, 8, 16 or 32, so 3 fails the check.
    EXPECT_VQA_REPORT(picAlloc(&p, 16, 2, 3),
                      "assertion of \\(\\(Aln\\)==2\\|\\|\\(Aln\\)==4\\|\\|\\(Aln\\)==8\\|\\|\\(Aln\\)==16\\|\\|\\(Aln\\)==32\\) failed!");
    picAlloc16(&p, 4, 4);
    // The cross reaches two pixels to the left of its centre. With x = 1 that is column -1,
    // outside the range 0 to 3 of a picture 4 pixels wide.
    EXPECT_VQA_REPORT(picDrawCross16(&p, 1, 1, 5), "x-2=-1 not in \\[0,\\(pThat\\)->Dx-1\\]=\\[0,3\\]");
    picFree(&p);
}

TEST(VqaPicFilesDeathTest, ADashReadsStandardInput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string f = tempPath("stdin.pgm");
    put(f, "P2\n# comment\n3 1\n255\n7 8 9\n");
    EXPECT_EXIT(
        {
            if (!std::freopen(f.c_str(), "rb", stdin)) std::_Exit(3);
            tPic p{};
            const int rc = picReadPgm8(&p, "-");
            std::fprintf(stderr, "rc=%d %d %d %d\n", rc, p.Pel ? p.Pel[0] : -1, p.Pel ? p.Pel[2] : -1, p.Dx);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "rc=1 7 9 3\n");
    std::remove(f.c_str());
}

TEST(VqaPicOps, ComparisonsShiftsKeysAndYuv)
{
    Pic a, b, d;
    picAlloc16(&a.p, 3, 1);
    picAlloc16(&b.p, 3, 1);
    picAlloc(&d.p, 3, 1, 4);
    const uint16_t va[3] = {100, 5, 1000}, vb[3] = {90, 5, 0};
    std::memcpy(a.p.Pel, va, 6);
    std::memcpy(b.p.Pel, vb, 6);
    // The return value sums the plain differences, 10 + 0 + 1000, while the output picture holds
    // them times 2 and limited to 255: 20, 0, and 255 in place of 2000.
    EXPECT_EQ(1010, picCompare16(&d.p, &a.p, &b.p, 2));
    EXPECT_EQ(20, d.p.Pel[0]);
    EXPECT_EQ(0, d.p.Pel[1]);
    EXPECT_EQ(255, d.p.Pel[2]);
    // 100 << 7 = 12800 still fits into 16 bits; 1000 << 7 = 128000 does not and is held at 65535.
    picShiftSaturate16(&a.p, 7);
    uint16_t out[3];
    std::memcpy(out, a.p.Pel, 6);
    EXPECT_EQ(12800, out[0]);
    EXPECT_EQ(65535, out[2]);
    Pic c;
    picAlloc32(&c.p, 2, 1);
    const uint8_t px[8] = {9, 1, 2, 3, 9, 1, 2, 4};
    std::memcpy(c.p.Pel, px, 8);
    // The result goes into byte 0 of each pixel: 0 where the colour equals the key (1,2,3), 255
    // where it differs, as in the second pixel with its 4. Both bytes start at 9, so both have to
    // be written.
    picColourKey32(&c.p, 1, 2, 3);
    EXPECT_EQ(0, c.p.Pel[0]);
    EXPECT_EQ(255, c.p.Pel[4]);
    Pic g, g565;
    picAlloc(&g.p, 1, 1, 4);
    picAlloc16(&g565.p, 1, 1);
    g.p.Pel[0] = 255;
    picGreyToRgb565(&g565.p, &g.p);
    std::memcpy(out, g565.p.Pel, 2);
    EXPECT_EQ(0xFFFF, out[0]);
    // Raw YUV 4:2:0 into the semi-planar layout.
    const std::string f = tempPath("frame.yuv");
    // A 4 x 2 frame is 8 luma bytes, then 2 x 1 bytes of U, then 2 x 1 bytes of V. The semi-planar
    // layout keeps the luma rows and interleaves the other two as U, V, U, V.
    put(f, std::string("ABCDEFGH") + "uv" + "UV");
    tPicYuv420 yuv{};
    picAllocYuv420(&yuv, 4, 2);
    ASSERT_EQ(1, picReadYuv420(&yuv, f.c_str()));
    tPicYuvSemiPlanar sp{};
    picAllocSemiPlanar(&sp, 4, 2);
    picYuv420ToSemiPlanar(&sp, &yuv);
    EXPECT_EQ('E', sp.Y.Pel[sp.Y.S]);
    EXPECT_EQ(std::string("uUvV"), std::string(reinterpret_cast<char*>(sp.UV.Pel), 4));
    tPicYuvSemiPlanar direct{};
    picAllocSemiPlanar(&direct, 4, 2);
    ASSERT_EQ(1, picReadYuvSemiPlanar(&direct, f.c_str()));
    EXPECT_EQ(0, std::memcmp(direct.UV.Pel, sp.UV.Pel, 4));
    EXPECT_EQ(0, picReadYuvSemiPlanar(&direct, (f + ".none").c_str()));
    // This pixel held the 'A' of the frame read before, so a failed read must not leave the old
    // picture in place.
    EXPECT_EQ(0, direct.Y.Pel[0]);
    picFreeYuv420(&yuv);
    picFreeSemiPlanar(&sp);
    picFreeSemiPlanar(&direct);
    std::remove(f.c_str());
}

TEST(VqaPicOpsDeathTest, WindowHooksCheckOverlaySizesAndShowNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t pixels[4 * 3] = {};
    tPic pic{}, same{}, wide{}, tall{};
    picSetup(&pic, pixels, 4, 3, 4);
    picSetup(&same, pixels, 4, 3, 4);
    // The reports print sizes in hexadecimal, hence 1a for this width and 11 for the height below.
    // Both pictures claim more than the 12 bytes of the buffer, so the size check has to come
    // before an access to the pixels.
    picSetup(&wide, pixels, 0x1a, 3, 32);
    picSetup(&tall, pixels, 4, 0x11, 4);
    EXPECT_EQ(picShowOverlay(&pic, &same, "overlay"), 0);
    EXPECT_EQ(picUpdateOverlay(0, &pic, &same), 0);
    EXPECT_EQ(picShowRaw(pixels, 4, 3, 4, "raw"), 0);
    EXPECT_EQ(picUpdateRaw(0, pixels, 4, 3, 4), 0);
    EXPECT_EQ(picWaitKey(10), -1);
    EXPECT_VQA_REPORT(picShowOverlay(&pic, &wide, "t"), "pPic->Dx!=pE->Dx: pPic->Dx=4, pE->Dx=1a");
    EXPECT_VQA_REPORT(picUpdateOverlay(0, &pic, &tall), "pPic->Dy!=pE->Dy: pPic->Dy=3, pE->Dy=11");
}
