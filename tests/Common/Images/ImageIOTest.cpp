/*
 * Runs ImageIO against real files and memory buffers: PGM, raw depth, engine formats such as PNG
 * and BMP, mounted archives, JPEG compression, decoding and data URIs. patterned builds source
 * images, often with padded rows, and rowsOf strips the padding again, so file contents and loaded
 * images can be compared as packed bytes. Tests based on ImageIOTest work in a temporary folder
 * that lasts for one test; the format map, compression and decoding tests do without that fixture.
 * Error texts are part of what is checked, so stderr is captured around many calls that may report
 * something.
 */
#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/Text/StringUtils.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using common::ECOLOR_FORMAT;
using graphics::Image;
using Bytes = std::vector<unsigned char>;

// GoogleTest builds a new object for each test, so the folder is created in SetUp and removed
// again in TearDown, and files do not carry over between tests.
class ImageIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Path temp = common::getTempDirectory();
        ASSERT_FALSE(temp.empty());
        // The process id keeps test programs that run at the same time out of one another's
        // folders.
        folder = temp.joinUTF8Format("imageio-test-%d/", static_cast<int>(getpid()));
        ASSERT_TRUE(common::createFolder(folder, true));
    }
    void TearDown() override { common::removeDirectory(folder); }

    Path path(const char* name) const { return folder.joinUTF8(name); }

    void writeFile(const char* name, const Bytes& bytes) const
    {
        // Binary mode keeps line feeds and carriage returns unchanged, which the PGM cases depend
        // on. Opening truncates, so a name such as case.pgm can be reused in a loop.
        std::ofstream out(path(name).asUTF8(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Copying through iterators keeps zero bytes inside the text, which some of the 16-bit samples
    // contain.
    void writeFile(const char* name, const std::string& text) const { writeFile(name, Bytes(text.begin(), text.end())); }

    Bytes readFile(const char* name) const
    {
        std::ifstream in(path(name).asUTF8(), std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool exists(const char* name) const { return common::fileExists(path(name), false); }

    Path folder;
};

// An image with a pattern in every byte of every row, rows padded by 'pad' bytes of 0xEE.
Image patterned(int w, int h, ECOLOR_FORMAT format, int pad = 0)
{
    const int row = Image::getRowSize(w, format);
    const int stride = row + pad;
    // The row count comes from getPlaneRows so that planar formats get room for their chroma too.
    // The 0xEE fill is what remains visible in the padding.
    auto* storage = new std::vector<unsigned char>(static_cast<std::size_t>(stride) * graphics::getPlaneRows(h, format), 0xEE);
    // Image::view does not own its pixels, so the buffers stay in this static list until the
    // program ends and the returned image remains valid. Growing the list moves just the pointers,
    // not the pixel vectors.
    static std::vector<std::unique_ptr<std::vector<unsigned char>>> keep;
    keep.emplace_back(storage);
    // Neighbouring bytes differ by 7 and rows by 31, so a swapped channel or a shifted row changes
    // the data: row 0 starts 3, 10, 17 and row 1 starts 34, 41, 48.
    for (int y = 0; y < graphics::getPlaneRows(h, format); ++y)
        for (int x = 0; x < row; ++x)
            (*storage)[static_cast<std::size_t>(y) * stride + x] = static_cast<unsigned char>(x * 7 + y * 31 + 3);
    Image image = Image::view(storage->data(), w, h, stride, format, 0);
    image.setOriginIsUpperLeft(true);
    return image;
}

// Takes getHeight() rows without their padding; for a planar format the chroma rows that follow
// are left out.
Bytes rowsOf(const graphics::const_Image& image)
{
    Bytes out;
    const int row = Image::getRowSize(image.getWidth(), image.getColorFormat());
    for (int y = 0; y < image.getHeight(); ++y) {
        const unsigned char* p = image.getData() + static_cast<std::ptrdiff_t>(y) * image.getStride();
        out.insert(out.end(), p, p + row);
    }
    return out;
}

// Writes the low byte first on any host. The cast to unsigned gives negative numbers a defined bit
// pattern: -2 becomes FE FF FF FF.
Bytes le32(std::initializer_list<int32_t> values)
{
    Bytes out;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
    return out;
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ImageIOTest, GreyImagesSaveAsBinaryPgmUnderPpmAndPgm)
{
    const Image grey = patterned(3, 2, common::ECF_GRAY8, 5);  // padded rows
    for (const char* name : {"grey.ppm", "grey.pgm"}) {
        ASSERT_TRUE(ImageIO::saveImage(grey, path(name))) << name;
        // Grey pixels are written as P5 whichever of the two extensions is used, and the 5 padding
        // bytes of a row must not reach the file: 3 x 2 pixels give 6 bytes after the header.
        const std::string header = "P5\n#camera image\n3 2\n255\n";
        EXPECT_EQ(readFile(name), concat(Bytes(header.begin(), header.end()), rowsOf(grey))) << name;
    }
    std::unique_ptr<Image> loaded(ImageIO::loadImage(path("grey.pgm")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getColorFormat(), common::ECF_GRAY8);
    EXPECT_TRUE(loaded->isOriginUpperLeft());
    EXPECT_EQ(rowsOf(*loaded), rowsOf(grey));
}

TEST_F(ImageIOTest, PgmReading)
{
    // A single whitespace byte after the maxval ends the header, so in the first case the
    // following line feed and carriage return are pixels 10 and 13. Two-byte samples are scaled
    // with rounding: 0x8000 of 65535 is 127.502 and becomes 128, 500 of 1000 is 127.5 and becomes
    // 128. A binary sample above the maxval is held at 255, whereas a plain one makes the load
    // fail. The explicit lengths given to std::string keep zero bytes at which a C string would
    // end.
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
        int width;
        int height;
        Bytes pixels;
    } cases[] = {
        {"comment, first pixel is a line feed", std::string("P5\n#c\n2 2\n255\n") + "\n\r\x01\x02", true, 2, 2,
         {10, 13, 1, 2}},
        {"no comment, CR line breaks", "P5\r3 1\r255\rabc", true, 3, 1, {'a', 'b', 'c'}},
        {"empty lines before the size", "P5\n\n\n1 1\n255\nz", true, 1, 1, {'z'}},
        {"plain form", "P2\n# plain\n3 2\n255\n0 1 2\n 250\n251 255\n", true, 3, 2, {0, 1, 2, 250, 251, 255}},
        {"plain value above 255", "P2\n1 1\n255\n256\n", false, 0, 0, {}},
        {"plain values missing", "P2\n2 1\n255\n7\n", false, 0, 0, {}},
        {"short pixel data", "P5\n4 4\n255\nabc", false, 0, 0, {}},
        {"zero width", "P5\n0 4\n255\n", false, 0, 0, {}},
        {"negative height", "P5\n4 -1\n255\nabcd", false, 0, 0, {}},
        {"huge size", "P5\n100000 100000\n255\nab", false, 0, 0, {}},
        {"size missing", "P5\n#c\n", false, 0, 0, {}},
        {"colour PPM magic", "P6\n1 1\n255\nabc", false, 0, 0, {}},
        {"one byte", "P", false, 0, 0, {}},
        // Samples of two bytes, most significant first, scaled to 8 bits.
        {"16-bit samples", std::string("P5\n3 1\n65535\n") + std::string("\xff\xff\x80\x00\x00\x01", 6), true, 3, 1,
         {255, 128, 0}},
        {"16-bit samples, maxval 1000", std::string("P5\n2 1\n1000\n") + std::string("\x01\xf4\x03\xe8", 4), true, 2,
         1, {128, 255}},
        {"16-bit samples above maxval", std::string("P5\n1 1\n300\n") + std::string("\xff\xff", 2), true, 1, 1, {255}},
        {"16-bit samples cut short", std::string("P5\n2 1\n65535\n") + std::string("\xff\xff\x80", 3), false, 0, 0, {}},
        {"plain 16-bit values", "P2\n2 1\n1023\n1023 0\n", true, 2, 1, {255, 0}},
        {"plain value above maxval", "P2\n1 1\n1023\n1024\n", false, 0, 0, {}},
        {"maxval 0", "P5\n1 1\n0\nz", false, 0, 0, {}},
        {"maxval above 65535", "P5\n1 1\n70000\nzz", false, 0, 0, {}},
        {"above the pixel limit", "P5\n8192 8193\n255\nab", false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        writeFile("case.pgm", c.bytes);
        std::unique_ptr<Image> image(ImageIO::loadImage(path("case.pgm"), common::ECF_RGB8));
        ASSERT_EQ(image != nullptr, c.loads) << c.what;
        if (!image)
            continue;
        EXPECT_EQ(image->getColorFormat(), common::ECF_GRAY8) << c.what;  // wanted format not applied
        EXPECT_EQ(image->getWidth(), c.width) << c.what;
        EXPECT_EQ(image->getHeight(), c.height) << c.what;
        EXPECT_TRUE(image->isOriginUpperLeft());
        EXPECT_EQ(rowsOf(*image), c.pixels) << c.what;
    }
    EXPECT_EQ(ImageIO::loadImage(path("missing.pgm")), nullptr);
}

TEST_F(ImageIOTest, DepthImagesRoundTripThroughRawFiles)
{
    const Image depth = patterned(3, 2, common::ECF_D16, 4);  // padded rows are written packed
    ASSERT_TRUE(ImageIO::saveImage(depth, path("d.depthimages")));
    ASSERT_TRUE(ImageIO::saveImage(depth, path("d.reprojdepthimages")));
    // The header is six little-endian integers: magic number, width, height, byte count, bytes of
    // pixels per row, and a 0. For 3 x 2 pixels of 2 bytes a row has 6 bytes and the image 12.
    const Bytes expected = concat(le32({99999900, 3, 2, 12, 6, 0}), rowsOf(depth));
    EXPECT_EQ(readFile("d.depthimages"), expected);
    EXPECT_EQ(readFile("d.reprojdepthimages"), expected);

    for (const char* name : {"d.depthimages", "d.reprojdepthimages"}) {
        std::unique_ptr<Image> loaded(ImageIO::loadImage(path(name), common::ECF_D16));
        ASSERT_TRUE(loaded) << name;
        EXPECT_EQ(loaded->getWidth(), 3);
        EXPECT_EQ(loaded->getHeight(), 2);
        EXPECT_EQ(loaded->getColorFormat(), common::ECF_D16);
        EXPECT_TRUE(loaded->isOriginUpperLeft());
        EXPECT_EQ(rowsOf(*loaded), rowsOf(depth));
        // The caller has to name the pixel format; asking with ECF_UNKNOWN gives no image.
        EXPECT_EQ(ImageIO::loadImage(path(name), common::ECF_UNKNOWN), nullptr);
    }
    // The reader takes all three extensions; the writer only the depth ones.
    writeFile("d.images", expected);
    std::unique_ptr<Image> plain(ImageIO::loadImage(path("d.images"), common::ECF_D16));
    ASSERT_TRUE(plain);
    EXPECT_EQ(rowsOf(*plain), rowsOf(depth));
    // Saving depth under another extension is refused quietly: the result is false, stderr stays
    // empty and no new file appears.
    for (const char* name : {"d.png", "d.images", "d.pgm"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ImageIO::saveImage(depth, path(name))) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        if (std::string(name) != "d.images") {  // written above by hand
            EXPECT_FALSE(exists(name)) << name;
        }
    }
}

TEST_F(ImageIOTest, RawFilesAreValidatedBeforeUse)
{
    const Bytes pixels(12, 0x42);
    // The magic number is tested first, so an empty file reports that error, while a file cut
    // after three integers gets past it and fails on the header. The byte count has to cover the
    // rows (2 * 6 = 12, so 10 is too small) and must not exceed the pixel data present (1200
    // against 12).
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"bad magic", concat(le32({12345, 3, 2, 12, 6, 0}), pixels), "ERROR: Magic number not found, invalid file format"},
        {"empty file", {}, "ERROR: Magic number not found, invalid file format"},
        {"cut header", le32({99999900, 3, 2}), "ERROR: Invalid raw image header"},
        {"zero width", concat(le32({99999900, 0, 2, 12, 6, 0}), pixels), "ERROR: Invalid raw image header"},
        {"negative height", concat(le32({99999900, 3, -2, 12, 6, 0}), pixels), "ERROR: Invalid raw image header"},
        {"byte count below the rows", concat(le32({99999900, 3, 2, 10, 6, 0}), pixels), "ERROR: Invalid raw image header"},
        {"byte count beyond the file", concat(le32({99999900, 3, 2, 1200, 6, 0}), pixels), "ERROR: Invalid raw image header"},
        {"negative byte count", concat(le32({99999900, 3, 2, -12, 6, 0}), pixels), "ERROR: Invalid raw image header"},
    };
    for (const Case& c : cases) {
        writeFile("bad.depthimages", c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ImageIO::loadImage(path("bad.depthimages"), common::ECF_D16), nullptr) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 can match at the start alone, so this is a prefix test and text
        // after the message is allowed.
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << c.what << ": " << err;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(ImageIO::loadImage(path("none.depthimages"), common::ECF_D16), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("ERROR: Failed to open file ", 0), 0u);

    // A stride larger than the row (byte count / height) is honoured.
    writeFile("wide.depthimages", concat(le32({99999900, 1, 2, 8, 2, 0}), Bytes{1, 2, 9, 9, 3, 4, 9, 9}));
    std::unique_ptr<Image> wide(ImageIO::loadImage(path("wide.depthimages"), common::ECF_D16));
    ASSERT_TRUE(wide);
    // 8 bytes over 2 rows give a stride of 4 for rows of 2 bytes, so the two 9s after each row are
    // skipped.
    EXPECT_EQ(rowsOf(*wide), (Bytes{1, 2, 3, 4}));
}

TEST_F(ImageIOTest, EngineFormatsRoundTrip)
{
    const Image rgb = patterned(5, 4, common::ECF_RGB8, 3);
    for (const char* name : {"c.png", "c.bmp", "c.ppm"}) {
        ASSERT_TRUE(ImageIO::saveImage(rgb, path(name))) << name;
        std::unique_ptr<Image> loaded(ImageIO::loadImage(path(name)));
        ASSERT_TRUE(loaded) << name;
        EXPECT_TRUE(loaded->isOriginUpperLeft());
        EXPECT_EQ(loaded->getWidth(), 5);
        EXPECT_EQ(loaded->getHeight(), 4);
        // A file may load in another format than it was saved from, such as RGBA8, so the result
        // is brought to RGB8 before comparing.
        Image asRgb(5, 4, common::ECF_RGB8);
        ASSERT_TRUE(Image::convertImage(*loaded, asRgb)) << name;
        EXPECT_EQ(rowsOf(asRgb), rowsOf(rgb)) << name;
    }

    // Wanted formats: kept, converted by the engine, through the vision layer, grey.
    struct Want {
        ECOLOR_FORMAT format;
    } wants[] = {{common::ECF_RGB8}, {common::ECF_RGBA8}, {common::ECF_BGRA8}, {common::ECF_BGR8}};
    for (const Want& w : wants) {
        std::unique_ptr<Image> loaded(ImageIO::loadImage(path("c.png"), w.format));
        ASSERT_TRUE(loaded) << w.format;
        EXPECT_EQ(loaded->getColorFormat(), w.format);
        EXPECT_TRUE(loaded->isOriginUpperLeft());
        // The expected bytes come from converting the original pixels directly, so the trip
        // through the file must add no change of its own.
        Image expected(5, 4, w.format);
        ASSERT_TRUE(Image::convertPixels(rgb.getData(), common::ECF_RGB8, rgb.getStride(), expected.getData(), w.format,
                                         expected.getStride(), 5, 4, 0));
        EXPECT_EQ(rowsOf(*loaded), rowsOf(expected)) << w.format;
    }
    std::unique_ptr<Image> grey(ImageIO::loadImage(path("c.png"), common::ECF_GRAY8));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->getColorFormat(), common::ECF_GRAY8);
    EXPECT_TRUE(grey->isOriginUpperLeft());
    Image expectedGrey;
    expectedGrey.convertToGray(rgb, false);
    EXPECT_EQ(rowsOf(*grey), rowsOf(expectedGrey));

    testing::internal::CaptureStderr();
    EXPECT_EQ(ImageIO::loadImage(path("c.png"), common::ECF_YUY2), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Unsupported color format (m 8) used\n");
}

TEST_F(ImageIOTest, GreyAndBgrPngAreConvertedBeforeWriting)
{
    const Image grey = patterned(4, 3, common::ECF_GRAY8, 2);
    ASSERT_TRUE(ImageIO::saveImage(grey, path("g.png")));
    std::unique_ptr<Image> loadedGrey(ImageIO::loadImage(path("g.png")));
    ASSERT_TRUE(loadedGrey);
    // No format was asked for and the PNG comes back as RGBA8, so a grey value is looked up at 4 *
    // i for the first channel and at 4 * i + 2 for the third.
    EXPECT_EQ(loadedGrey->getColorFormat(), common::ECF_RGBA8);
    const Bytes rgba = rowsOf(*loadedGrey);
    const Bytes g = rowsOf(grey);
    for (std::size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(rgba[4 * i], g[i]);
        EXPECT_EQ(rgba[4 * i + 2], g[i]);
    }

    const Image bgr = patterned(4, 3, common::ECF_BGR8);
    ASSERT_TRUE(ImageIO::saveImage(bgr, path("b.png")));
    std::unique_ptr<Image> loadedBgr(ImageIO::loadImage(path("b.png"), common::ECF_BGR8));
    ASSERT_TRUE(loadedBgr);
    EXPECT_EQ(rowsOf(*loadedBgr), rowsOf(bgr));
}

TEST_F(ImageIOTest, EngineFailures)
{
    const Image rgb = patterned(2, 2, common::ECF_RGB8);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ImageIO::saveImage(rgb, path("x.tga")));
    const std::string saveErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(saveErr.rfind("ERROR: Invalid file extension while saving image to the file: ", 0), 0u) << saveErr;

    // The file has to exist, so that the extension and not a missing file causes the failure.
    writeFile("x.tga", "whatever");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ImageIO::loadImage(path("x.tga")), nullptr);
    const std::string loadErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loadErr.rfind("ERROR: Invalid file extension while loading image from the file: ", 0), 0u) << loadErr;

    testing::internal::CaptureStderr();
    EXPECT_EQ(ImageIO::loadImage(path("missing.png")), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    writeFile("broken.png", "not a png at all");
    EXPECT_EQ(ImageIO::loadImage(path("broken.png")), nullptr);

    // A 16-bit BMP loads as an engine format without a counterpart: no image.
    Bytes bmp = {'B', 'M'};
    for (const Bytes& part : {le32({58, 0, 54, 40, 1, 1}), Bytes{1, 0, 16, 0}, le32({0, 4, 0, 0, 0, 0}),
                              Bytes{0x1F, 0x7C, 0, 0}})
        bmp = concat(bmp, part);
    writeFile("sixteen.bmp", bmp);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ImageIO::loadImage(path("sixteen.bmp")), nullptr);
    // In these messages i goes with an engine format and its number, while m goes with one of the
    // library's own formats.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Unsupported color format (i 0) used\n");

    // A format the engine cannot take fails in the writer.
    const Image yuy2 = patterned(2, 2, common::ECF_YUY2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ImageIO::saveImage(yuy2, path("y.png")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unsupported color format (m 8) used"), std::string::npos);
}

TEST_F(ImageIOTest, FilesInsideMountedArchivesLoad)
{
    const Image rgb = patterned(3, 2, common::ECF_RGB8);
    ASSERT_TRUE(ImageIO::saveImage(rgb, path("src.png")));
    const Bytes png = readFile("src.png");
    const std::string pgm = "P5\n#camera image\n2 1\n255\nAB";

    const Path zipPath = path("pics.zip");
    zipFile zip = zipOpen(zipPath.asUTF8(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    struct Member {
        const char* name;
        const void* data;
        std::size_t size;
    } members[] = {{"h14pics/inside.png", png.data(), png.size()}, {"h14pics/inside.pgm", pgm.data(), pgm.size()}};
    for (const Member& m : members) {
        // A member is opened, written and closed before the next one begins, since a zip handle
        // has one open member at a time.
        ASSERT_EQ(zipOpenNewFileInZip(zip, m.name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, m.data, static_cast<unsigned>(m.size)), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // zipClose writes the archive's directory, so the file can be mounted only after this.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

    ASSERT_NE(mountArchive(zipPath), nullptr);
    std::unique_ptr<Image> fromPng(ImageIO::loadImage(Path::fromUTF8("h14pics/inside.png")));
    std::unique_ptr<Image> fromPgm(ImageIO::loadImage(Path::fromUTF8("h14pics/inside.pgm")));
    // Unmounting comes before the assertions, because a failing ASSERT leaves the test at once and
    // the archive would stay mounted for later tests.
    EXPECT_TRUE(unmountArchive(zipPath));
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(rowsOf(*fromPng), rowsOf(rgb));
    ASSERT_TRUE(fromPgm);
    EXPECT_EQ(rowsOf(*fromPgm), (Bytes{'A', 'B'}));
    // With the archive gone the same path gives null, which shows that the image really came from
    // it.
    EXPECT_EQ(ImageIO::loadImage(Path::fromUTF8("h14pics/inside.png")), nullptr);
}

TEST(ImageIOFormatMapTest, BothDirections)
{
    namespace ev = vela::video;
    // Engine formats are given as plain numbers, so a renumbered engine enum fails here. 17 is the
    // result for formats without a counterpart and comes with a message. NV21 and NV12 both map to
    // 12.
    struct To {
        ECOLOR_FORMAT format;
        int engine;
        const char* message;
    } to[] = {
        {common::ECF_RGB8, 2, ""},
        {common::ECF_BGR8, 3, ""},
        {common::ECF_RGBA8, 4, ""},
        {common::ECF_BGRA8, 11, ""},
        {common::ECF_GRAY8, 15, ""},
        {common::ECF_NV21, 12, ""},
        {common::ECF_NV12, 12, ""},
        {common::ECF_D16, 17, "ERROR: Unsupported color format ECF_D16 used. ECF_UNKNOWN\n"},
        {common::ECF_FLIR8, 17, "ERROR: Unsupported color format ECF_FLIR8 used. ECF_UNKNOWN\n"},
        {common::ECF_YV12, 17, "ERROR: Unsupported color format (m 10) used\n"},
        {common::ECF_UNKNOWN, 17, "ERROR: Unsupported color format (m 999) used\n"},
    };
    for (const To& t : to) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(static_cast<int>(ImageIO::toEngineFormat(t.format)), t.engine) << t.format;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), t.message);
    }
    // This is not the exact reverse of the table above: 12 gives NV21, so NV12 does not survive a
    // round trip, and 16 gives D16 although D16 itself maps to 17. Value 1 gives ECF_UNKNOWN
    // without a message.
    struct From {
        int engine;
        ECOLOR_FORMAT format;
        const char* message;
    } from[] = {
        {2, common::ECF_RGB8, ""},
        {3, common::ECF_BGR8, ""},
        {4, common::ECF_RGBA8, ""},
        {11, common::ECF_BGRA8, ""},
        {15, common::ECF_GRAY8, ""},
        {12, common::ECF_NV21, ""},
        {16, common::ECF_D16, ""},
        {1, common::ECF_UNKNOWN, ""},
        {0, common::ECF_UNKNOWN, "ERROR: Unsupported color format (i 0) used\n"},
        {13, common::ECF_UNKNOWN, "ERROR: Unsupported color format (i 13) used\n"},
    };
    for (const From& f : from) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ImageIO::fromEngineFormat(static_cast<ev::ECOLOR_FORMAT>(f.engine)), f.format) << f.engine;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), f.message);
    }
}

// Takes over the buffer: its bytes are copied out, then release() is called and the object
// deleted, so the pointer must not be used afterwards. Null gives an empty result, which lets a
// caller test for failure with empty().
Bytes bytesOf(ByteBuffer* buffer)
{
    Bytes out;
    if (buffer) {
        out.assign(buffer->buffer, buffer->buffer + buffer->length);
        buffer->release();
        delete buffer;
    }
    return out;
}

TEST(ImageIOCompressTest, QualityIsCappedAndRowsFollowTheStride)
{
    const Image packed = patterned(16, 8, common::ECF_RGB8);
    ImageStruct view = packed.toImageStruct();
    const Bytes q100 = bytesOf(ImageIO::compressImage(&view, 100));
    ASSERT_FALSE(q100.empty());
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_EQ(q100[0], 0xFF);
    EXPECT_EQ(q100[1], 0xD8);
    EXPECT_EQ(bytesOf(ImageIO::compressImage(&view, 150)), q100);
    // The largest unsigned value must be capped as well; read as a signed number it would be -1.
    EXPECT_EQ(bytesOf(ImageIO::compressImage(&view, 0xFFFFFFFFu)), q100);
    EXPECT_NE(bytesOf(ImageIO::compressImage(&view, 20)), q100);
    // ImageStruct::compress is the same operation.
    EXPECT_EQ(bytesOf(view.compress(150)), q100);

    // Padded rows, the default stride 0 and bottom-up rows give the same JPEG.
    const Image padded = patterned(16, 8, common::ECF_RGB8, 13);
    ImageStruct paddedView = padded.toImageStruct();
    EXPECT_EQ(bytesOf(ImageIO::compressImage(&paddedView, 100)), q100);
    ImageStruct defaultStride = view;
    // A stride of 0 means packed rows, here 16 * 3 = 48 bytes.
    defaultStride.stride = 0;
    EXPECT_EQ(bytesOf(ImageIO::compressImage(&defaultStride, 100)), q100);

    std::vector<unsigned char> bottomUp(48 * 8);
    for (int y = 0; y < 8; ++y)
        std::memcpy(&bottomUp[static_cast<std::size_t>(7 - y) * 48], packed.getData() + y * 48, 48);
    // The pointer goes to the last row in memory, which holds image row 0, and the stride of -48
    // walks back towards the start of the buffer.
    ImageStruct bottomUpView(&bottomUp[7 * 48], 16, 8, common::ECF_RGB8, true, 0.0, nullptr, -48);
    EXPECT_EQ(bytesOf(ImageIO::compressImage(&bottomUpView, 100)), q100);
}

TEST(ImageIOCompressTest, PlanarImagesCompressAsTheirRgbaConversion)
{
    const Image nv21 = patterned(8, 6, common::ECF_NV21);
    Image rgba(8, 6, common::ECF_RGBA8);
    ASSERT_TRUE(Image::convertPixels(nv21.getData(), common::ECF_NV21, nv21.getStride(), rgba.getData(),
                                     common::ECF_RGBA8, rgba.getStride(), 8, 6, 0));
    ImageStruct nv21View = nv21.toImageStruct();
    ImageStruct rgbaView = rgba.toImageStruct();
    const Bytes fromNv21 = bytesOf(ImageIO::compressImage(&nv21View, 90));
    // Two failed calls would both give empty bytes and compare equal, so success is checked first.
    ASSERT_FALSE(fromNv21.empty());
    EXPECT_EQ(fromNv21, bytesOf(ImageIO::compressImage(&rgbaView, 90)));
}

TEST(ImageIOCompressTest, FailuresGiveNull)
{
    EXPECT_EQ(ImageIO::compressImage(nullptr, 80), nullptr);
    ImageStruct empty;
    EXPECT_EQ(ImageIO::compressImage(&empty, 80), nullptr);
    EXPECT_EQ(empty.compress(80), nullptr);

    // Noise at full quality still fits the output area.
    std::vector<unsigned char> noise(9 * 7);
    // A fixed start value gives the same noise in each run. The top byte of each step is used, and
    // unsigned overflow wraps by definition.
    unsigned int x = 1;
    for (unsigned char& b : noise)
        b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
    ImageStruct grey(noise.data(), 9, 7, common::ECF_GRAY8, true, 0.0, nullptr, 9);
    EXPECT_FALSE(bytesOf(ImageIO::compressImage(&grey, 100)).empty());

    std::vector<unsigned char> depth(2 * 4 * 4);
    ImageStruct d16(depth.data(), 4, 4, common::ECF_D16, true, 0.0, nullptr, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ImageIO::compressImage(&d16, 80), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Error compressing image\n"), std::string::npos) << err;
}

// encodeJpegMessage and loadImageFromMemory accept this local type, so they depend on members such
// as set_data and data and not on one particular message class.
struct FakeMessage {
    enum Format { IF_PPM = 0, IF_BIN = 1, IF_PNG = 2, IF_JPG = 3 };
    // Starts as PNG so that the test can see encodeJpegMessage change it to JPG.
    Format format_ = IF_PNG;
    std::string data_;
    Format format() const { return format_; }
    void set_format(Format f) { format_ = f; }
    const std::string& data() const { return data_; }
    void set_data(const std::string& d) { data_ = d; }
};

TEST(ImageIODecodeTest, JpegBytesMessagesAndDataUris)
{
    const Image rgb = patterned(12, 10, common::ECF_RGB8, 2);
    FakeMessage message;
    ASSERT_TRUE(ImageIO::encodeJpegMessage(rgb, message, 95));
    EXPECT_EQ(message.format(), FakeMessage::IF_JPG);
    ASSERT_GT(message.data().size(), 2u);

    Image decoded;
    ASSERT_TRUE(ImageIO::decodeImageBuffer(reinterpret_cast<const unsigned char*>(message.data().data()),
                                           static_cast<int>(message.data().size()), decoded));
    EXPECT_EQ(decoded.getWidth(), 12);
    EXPECT_EQ(decoded.getHeight(), 10);
    EXPECT_EQ(decoded.getColorFormat(), common::ECF_RGB8);
    // Decoding from memory leaves the flag false, unlike loading the files above, which sets it.
    EXPECT_FALSE(decoded.isOriginUpperLeft());

    message.set_format(FakeMessage::IF_PNG);  // the format field is not consulted
    std::unique_ptr<Image> fromMessage(ImageIO::loadImageFromMemory(message));
    ASSERT_TRUE(fromMessage);
    EXPECT_EQ(rowsOf(*fromMessage), rowsOf(decoded));

    Image untouched;
    EXPECT_FALSE(ImageIO::decodeImageBuffer(nullptr, 10, untouched));
    EXPECT_FALSE(ImageIO::decodeImageBuffer(reinterpret_cast<const unsigned char*>("x"), 0, untouched));
    EXPECT_FALSE(ImageIO::decodeImageBuffer(reinterpret_cast<const unsigned char*>("garbage!"), 8, untouched));
    EXPECT_EQ(untouched.getData(), nullptr);
    FakeMessage emptyMessage;
    EXPECT_EQ(ImageIO::loadImageFromMemory(emptyMessage), nullptr);

    std::string jpegBase64;
    common::base64Encode(message.data().data(), message.data().size(), jpegBase64, false);
    std::string brokenBase64;
    // The last argument true breaks the text into lines, which decodeDataURI has to put up with.
    common::base64Encode(message.data().data(), message.data().size(), brokenBase64, true);

    const Path pngPath = common::getTempDirectory().joinUTF8Format("imageio-uri-%d.png", static_cast<int>(getpid()));
    ASSERT_TRUE(ImageIO::saveImage(rgb, pngPath));
    std::ifstream pngIn(pngPath.asUTF8(), std::ios::binary);
    const std::string pngBytes((std::istreambuf_iterator<char>(pngIn)), std::istreambuf_iterator<char>());
    // No fixture cleans up here, so the file is deleted as soon as its bytes are in memory.
    common::deleteFile(pngPath);
    std::string pngBase64;
    common::base64Encode(pngBytes.data(), pngBytes.size(), pngBase64, false);

    // Text without a data prefix is taken as base64 JPEG. The prefix selects the decoder, so JPEG
    // bytes under image/png fail; its case matters, so DATA: fails, and GIF is not accepted. An
    // empty payload and one made of invalid characters both give null.
    struct Case {
        std::string text;
        bool decodes;
    } cases[] = {
        {"data:image/jpeg;base64," + jpegBase64, true},
        {jpegBase64, true},
        {brokenBase64, true},  // line feeds are dropped
        {"data:image/png;base64," + pngBase64, true},
        {"data:image/gif;base64,R0lGODlhAQABAAAAACw=", false},
        {"data:image/png;base64," + jpegBase64, false},
        {"data:image/jpeg;base64,", false},
        {"data:image/jpeg;base64,***", false},
        {"DATA:image/jpeg;base64," + jpegBase64, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Image> image(ImageIO::decodeDataURI(c.text));
        ASSERT_EQ(image != nullptr, c.decodes) << c.text.substr(0, 40);
        if (!image)
            continue;
        // JPEG is lossy, so just the size and the flag are compared in this loop; PNG pixels are
        // checked exactly below.
        EXPECT_EQ(image->getWidth(), 12);
        EXPECT_EQ(image->getHeight(), 10);
        EXPECT_FALSE(image->isOriginUpperLeft());
    }
    std::unique_ptr<Image> png(ImageIO::decodeDataURI("data:image/png;base64," + pngBase64));
    ASSERT_TRUE(png);
    EXPECT_EQ(rowsOf(*png), rowsOf(rgb));  // lossless
}

}  // namespace
}  // namespace trelvo
