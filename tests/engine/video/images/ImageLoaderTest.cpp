/*
 * Exercises the BMP, PNG, JPEG and PPM loaders and writers on files held in memory. Input bytes
 * are built by hand, by calling libpng or libjpeg directly, or by the engine's own writers, and
 * are then passed through a loader whose image is compared pixel by pixel or byte by byte. Small
 * helpers create a loader or writer from its factory function, use it once and drop it, while the
 * resulting image or byte vector goes back to the test. Damaged input must give a null image, and
 * several tests also check the captured log to tell one reason for failure from another.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/video/images/CImage.h"
#include "engine/video/images/CImageLoaderBMP.h"
#include "engine/video/images/IImageLoader.h"
#include "engine/video/images/IImageWriter.h"
#include "tests/engine/ImageTestUtil.h"

using namespace vela;
using namespace vela::video;
using imagetest::bytesOf;
using imagetest::Dropper;
using imagetest::LogCapture;
using imagetest::readFileOf;
using imagetest::VectorWriteFile;

namespace {

typedef core::dimension2d<u32> dim2;
typedef std::vector<u8> Bytes;

// The file wrapper is dropped on return, but the image belongs to the caller, who has to drop it.
// The tests do so by putting the result in a Dropper.
IImage* load(IImageLoader* loader, const Bytes& bytes, const char* name = "in.bin") {
  Dropper<io::IReadFile> f(readFileOf(bytes, name));
  return loader->loadImage(f.get());
}

// The loader is gone by the time the caller looks at the image, so the image must not depend on
// it.
IImage* loadWith(IImageLoader* (*create)(), const Bytes& bytes) {
  Dropper<IImageLoader> loader(create());
  return load(loader.get(), bytes);
}

// Returns whatever reached the file, even when the writer reports failure, so a test can check
// that a refused image left no output. A null ok means the caller does not care about the result.
Bytes writeWith(IImageWriter* (*create)(), IImage* image, u32 param = 0, bool* ok = nullptr) {
  Dropper<IImageWriter> writer(create());
  VectorWriteFile out;
  const bool r = writer->writeImage(&out, image, param);
  if (ok) *ok = r;
  return out.Data;
}

// Stores the low byte first, as BMP fields need: 0x1234 becomes 34 12. The vector must already
// reach at + 1, as nothing here grows it.
void put16(Bytes& b, size_t at, u32 v) {
  b[at] = static_cast<u8>(v);
  b[at + 1] = static_cast<u8>(v >> 8);
}
void put32(Bytes& b, size_t at, u32 v) {
  // The high half of v is cut off by the byte casts in put16, so no mask is needed.
  put16(b, at, v);
  put16(b, at + 2, v >> 16);
}

// A bitmap file: 54-byte header, palette, then the pixel data as given.
Bytes makeBmp(s32 width, s32 height, u16 bpp, u32 compression, const std::vector<u32>& palette, const Bytes& data) {
  // Nothing is checked against the data: a caller may pass too few pixel bytes, a negative height
  // or an unknown depth to produce a broken file on purpose. Header fields that are not set below
  // stay zero.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  // Pixel data starts after the palette, which takes four bytes per entry; two entries give an
  // offset of 62.
  const u32 offset = static_cast<u32>(54 + palette.size() * 4);
  put32(b, 2, static_cast<u32>(offset + data.size()));
  put32(b, 10, offset);
  put32(b, 14, 40);
  put32(b, 18, static_cast<u32>(width));
  put32(b, 22, static_cast<u32>(height));
  put16(b, 26, 1);
  put16(b, 28, bpp);
  put32(b, 30, compression);
  put32(b, 34, static_cast<u32>(data.size()));
  for (u32 p : palette) {
    b.resize(b.size() + 4);
    // An entry written as 0x00RRGGBB lands in the file as blue, green, red, zero, because put32
    // stores the low byte first.
    put32(b, b.size() - 4, p);
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A string literal passed here ends at its first zero byte. Binary data that contains zeros has to
// be appended to the result afterwards, as the P6 case does.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ------------------------------------------------------------ libpng / libjpeg fixtures

void pngWrite(png_structp png, png_bytep data, png_size_t len) {
  // The pointer is the vector that makePng registered with png_set_write_fn. libpng calls this
  // many times for one file, so the data is appended.
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}

// Rows are passed packed, without padding between them, and already in PNG sample order, which is
// high byte first for 16-bit samples. The height must not be zero because the row length is
// derived by dividing by it.
Bytes makePng(u32 w, u32 h, int colorType, int bitDepth, const Bytes& rows,
              const std::function<void(png_structp, png_infop)>& extra = nullptr, bool interlaced = false) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point. The test is then marked as failed, and
  // the empty result keeps the caller from working on half a file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "fixture png failed";
    return Bytes();
  }
  png_set_write_fn(png, &out, pngWrite, nullptr);
  png_set_IHDR(png, info, w, h, bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Runs after the header is set and before it is written, the only place where a palette or
  // transparency added by the caller still gets into the file ahead of the pixels.
  if (extra) extra(png, info);
  png_write_info(png, info);
  // Derived from the data so that it holds for each depth: eight 1-bit pixels make one byte, two
  // 16-bit grey pixels make four.
  const size_t rowBytes = rows.size() / h;
  std::vector<png_bytep> rowPtrs(h);
  for (u32 y = 0; y < h; ++y) rowPtrs[y] = const_cast<png_bytep>(rows.data() + y * rowBytes);
  png_write_image(png, rowPtrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Uses the standard libjpeg error manager, whose fatal error handler exits the process. A wrong
// fixture therefore stops the whole test run instead of failing one test.
Bytes makeJpeg(u32 w, u32 h, int components, J_COLOR_SPACE space, const Bytes& pixels, bool jfif = true,
               int quality = 95) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself and enlarges it as needed. The pointer
  // and size are final only after jpeg_finish_compress, and the buffer must be released with free.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = components;
  c.in_color_space = space;
  // Needs the input colour space set above, and itself decides whether a JFIF header is written.
  // The quality and the JFIF choice must therefore come after it, or they would be overwritten.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.write_JFIF_header = jfif ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
  // row.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * w * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + size);
  std::free(mem);
  return out;
}

// Reads the header only, without decoding, so it shows how many channels a writer really stored.
// Loaded images cannot show this, since grey files come back as RGB.
int jpegComponents(const Bytes& file) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, const_cast<unsigned char*>(file.data()), file.size());
  jpeg_read_header(&d, TRUE);
  const int n = d.num_components;
  jpeg_destroy_decompress(&d);
  return n;
}

// ------------------------------------------------------------ recognition

TEST(ImageLoader, ExtensionsAreMatchedWithoutCase) {
  // The loader and the writer of a row share one expected answer, so formats on which the two
  // sides differ do not fit in the table and are checked after the loop.
  struct Case {
    IImageLoader* (*loader)();
    IImageWriter* (*writer)();
    const char* name;
    bool expected;
  };
  // Only the part after the last dot counts: "x.png.jpg" is a JPEG, "x.png.bak" is no PNG, and
  // "jpg" without a dot has no extension at all.
  const Case cases[] = {
      {createImageLoaderJPG, createImageWriterJPG, "a/b.JPG", true},
      {createImageLoaderJPG, createImageWriterJPG, "photo.jpeg", true},
      {createImageLoaderJPG, createImageWriterJPG, "photo.jpe", false},
      {createImageLoaderJPG, createImageWriterJPG, "jpg", false},
      {createImageLoaderJPG, createImageWriterJPG, "x.png.jpg", true},
      {createImageLoaderPNG, createImageWriterPNG, "x.Png", true},
      {createImageLoaderPNG, createImageWriterPNG, "x.png.bak", false},
      {createImageLoaderBMP, createImageWriterBMP, "x.bmp", true},
      {createImageLoaderBMP, createImageWriterBMP, "x.", false},
      {createImageLoaderPPM, createImageWriterPPM, "x.PPM", true},
  };
  for (const Case& c : cases) {
    Dropper<IImageLoader> l(c.loader());
    Dropper<IImageWriter> w(c.writer());
    EXPECT_EQ(l->canLoadFileExtension(io::path(c.name)), c.expected) << c.name;
    EXPECT_EQ(w->canWriteFileExtension(io::path(c.name)), c.expected) << c.name;
  }
  // Grey and bit maps load, but only pixel maps are written.
  Dropper<IImageLoader> ppm(createImageLoaderPPM());
  Dropper<IImageWriter> ppmw(createImageWriterPPM());
  EXPECT_TRUE(ppm->canLoadFileExtension(io::path("a.pgm")));
  EXPECT_TRUE(ppm->canLoadFileExtension(io::path("a.pbm")));
  EXPECT_FALSE(ppmw->canWriteFileExtension(io::path("a.pgm")));
}

TEST(ImageLoader, ContentChecks) {
  // The JPEG check looks at the letters after the six marker and length bytes. It accepts them in
  // either order, JFIF or FIFJ, but not Exif; a bare "JFIF" at the start of a file is refused.
  const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  const Bytes reversed = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'F', 'I', 'F', 'J', 0x00};
  const Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0x00, 0x00};
  Bytes png = text("\x89PNG\r\n\x1A\n....");
  struct Case {
    IImageLoader* (*loader)();
    Bytes data;
    bool expected;
  };
  // The second PNG entry has seven of the eight signature bytes, so it pins the full length. For
  // BMP and the maps two characters are enough, and the kind after P must lie between 1 and 6.
  const Case cases[] = {
      {createImageLoaderJPG, jfif, true},       {createImageLoaderJPG, reversed, true},
      {createImageLoaderJPG, exif, false},      {createImageLoaderJPG, text("JFIF"), false},
      {createImageLoaderPNG, png, true},        {createImageLoaderPNG, text("\x89PNG\r\n\x1A"), false},
      {createImageLoaderBMP, text("BM"), true}, {createImageLoaderBMP, text("MB..."), false},
      {createImageLoaderPPM, text("P1"), true}, {createImageLoaderPPM, text("P6 "), true},
      {createImageLoaderPPM, text("P7"), false}, {createImageLoaderPPM, text("P0"), false},
      {createImageLoaderPPM, text("p3"), false},
  };
  for (const Case& c : cases) {
    Dropper<IImageLoader> l(c.loader());
    Dropper<io::IReadFile> f(readFileOf(c.data));
    EXPECT_EQ(l->canLoadFileContent(f.get()), c.expected) << std::string(c.data.begin(), c.data.end());
  }
  // A null file has to be answered with false or a null image by each loader, not dereferenced.
  for (auto create : {createImageLoaderJPG, createImageLoaderPNG, createImageLoaderBMP, createImageLoaderPPM}) {
    Dropper<IImageLoader> l(create());
    EXPECT_FALSE(l->canLoadFileContent(nullptr));
    EXPECT_EQ(l->loadImage(nullptr), nullptr);
  }
}

// ------------------------------------------------------------ round trips

// Test picture: a smooth gradient (JPEG keeps it close) with varying alpha.
u32 patternColor(u32 x, u32 y) {
  // The divisors are the largest values on a 16 x 12 picture, so each colour runs from 0 to 255.
  // Alpha is at least 0x40, and the mask caps the sum at 0xFF so it cannot carry out of its byte.
  // At (15, 11) the colour is 0xDCFFFFFF.
  const u32 r = (x * 255) / 15, g = (y * 255) / 11, b = ((x + y) * 255) / 26, a = 0x40 + ((x * 11 + y * 5) & 0xBF);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// The caller owns the returned image and must drop it. BGR8, BGRA8 and GRAY8 are stored byte by
// byte, and sourceColor has to treat the same three formats specially; a format added to one
// switch belongs in the other as well.
CImage* makePattern(ECOLOR_FORMAT format) {
  const u32 w = 16, h = 12;
  CImage* img = new CImage(format, dim2(w, h));
  u8* d = static_cast<u8*>(img->lock());
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u32 c = patternColor(x, y);
      // Rows are found through the pitch, not the width, so padding at the end of a row would do
      // no harm.
      u8* p = d + y * img->getPitch() + x * img->getBytesPerPixel();
      switch (format) {
        case ECF_BGR8:
          p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF;
          break;
        case ECF_BGRA8:
          // Copying the integer gives blue, green, red, alpha in memory on a little-endian
          // machine.
          std::memcpy(p, &c, 4);
          break;
        case ECF_GRAY8:
          // Grey takes the green channel alone, with no weighting of the three colours, and
          // sourceColor repeats that choice.
          p[0] = (c >> 8) & 0xFF;
          break;
        default:
          img->setPixel(x, y, SColor(c));
      }
    }
  return img;
}

// The colour a pattern image holds at (x, y), as a writer should see it.
u32 sourceColor(IImage* img, u32 x, u32 y) {
  const u32 c = patternColor(x, y);
  switch (img->getColorFormat()) {
    case ECF_BGR8:
      return c | 0xFF000000;
    case ECF_BGRA8:
      return c;
    case ECF_GRAY8: {
      const u32 g = (c >> 8) & 0xFF;
      return 0xFF000000 | (g << 16) | (g << 8) | g;
    }
    default:
      // Reading the stored pixel back includes the rounding of the 16-bit formats. The tolerances
      // below then measure only what the writer and loader lose, which is why 565 can demand an
      // exact match.
      return img->getPixel(x, y).color;
  }
}

// Each row writes the pattern in one format and reads it back, and checks the format the loader
// picks as well as the colours. The picked format can differ from the source: the any-map loader
// gives RGBA8 although its files hold no alpha.
TEST(ImageLoader, RoundTripThroughEveryWriterAndLoader) {
  struct Case {
    const char* name;
    IImageWriter* (*writer)();
    IImageLoader* (*loader)();
    ECOLOR_FORMAT source;
    ECOLOR_FORMAT loaded;
    int tolerance;     // per colour channel
    // When false, the loaded pixels must be fully opaque, whatever alpha the source had.
    bool keepsAlpha;
  };
  const Case cases[] = {
      {"bmp 1555", createImageWriterBMP, createImageLoaderBMP, ECF_A1R5G5B5, ECF_RGB8, 7, false},
      {"bmp 565", createImageWriterBMP, createImageLoaderBMP, ECF_R5G6B5, ECF_RGB8, 0, false},
      {"bmp rgb8", createImageWriterBMP, createImageLoaderBMP, ECF_RGB8, ECF_RGB8, 0, false},
      {"bmp rgba8", createImageWriterBMP, createImageLoaderBMP, ECF_RGBA8, ECF_RGB8, 0, false},
      {"png 1555", createImageWriterPNG, createImageLoaderPNG, ECF_A1R5G5B5, ECF_RGBA8, 0, true},
      {"png 565", createImageWriterPNG, createImageLoaderPNG, ECF_R5G6B5, ECF_RGB8, 0, false},
      {"png rgb8", createImageWriterPNG, createImageLoaderPNG, ECF_RGB8, ECF_RGB8, 0, false},
      {"png bgr8", createImageWriterPNG, createImageLoaderPNG, ECF_BGR8, ECF_RGB8, 0, false},
      {"png rgba8", createImageWriterPNG, createImageLoaderPNG, ECF_RGBA8, ECF_RGBA8, 0, true},
      {"png bgra8", createImageWriterPNG, createImageLoaderPNG, ECF_BGRA8, ECF_RGBA8, 0, true},
      {"png gray8", createImageWriterPNG, createImageLoaderPNG, ECF_GRAY8, ECF_RGB8, 0, false},
      {"jpg 1555", createImageWriterJPG, createImageLoaderJPG, ECF_A1R5G5B5, ECF_RGB8, 24, false},
      {"jpg 565", createImageWriterJPG, createImageLoaderJPG, ECF_R5G6B5, ECF_RGB8, 24, false},
      {"jpg rgb8", createImageWriterJPG, createImageLoaderJPG, ECF_RGB8, ECF_RGB8, 24, false},
      {"jpg bgr8", createImageWriterJPG, createImageLoaderJPG, ECF_BGR8, ECF_RGB8, 24, false},
      {"jpg rgba8", createImageWriterJPG, createImageLoaderJPG, ECF_RGBA8, ECF_RGB8, 24, false},
      {"jpg bgra8", createImageWriterJPG, createImageLoaderJPG, ECF_BGRA8, ECF_RGB8, 24, false},
      {"jpg gray8", createImageWriterJPG, createImageLoaderJPG, ECF_GRAY8, ECF_RGB8, 4, false},
      {"ppm 1555", createImageWriterPPM, createImageLoaderPPM, ECF_A1R5G5B5, ECF_RGBA8, 0, false},
      {"ppm 565", createImageWriterPPM, createImageLoaderPPM, ECF_R5G6B5, ECF_RGBA8, 0, false},
      {"ppm rgb8", createImageWriterPPM, createImageLoaderPPM, ECF_RGB8, ECF_RGBA8, 0, false},
      {"ppm rgba8", createImageWriterPPM, createImageLoaderPPM, ECF_RGBA8, ECF_RGBA8, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dropper<CImage> src(makePattern(c.source));
    bool ok = false;
    // The 100 is the JPEG quality, needed to stay within the tolerances; the same call serves the
    // other writers too.
    const Bytes file = writeWith(c.writer, src.get(), 100, &ok);
    ASSERT_TRUE(ok);
    Dropper<IImageLoader> loader(c.loader());
    Dropper<io::IReadFile> f(readFileOf(file));
    EXPECT_TRUE(loader->canLoadFileContent(f.get()));
    // The content check reads from the file, so the position goes back to the start before the
    // load.
    f->seek(0);
    Dropper<IImage> back(loader->loadImage(f.get()));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->getColorFormat(), c.loaded);
    ASSERT_EQ(back->getDimension().Width, 16u);
    ASSERT_EQ(back->getDimension().Height, 12u);
    // Collects the largest difference over red, green and blue, so a bad conversion gives one
    // failure instead of hundreds. Alpha is not part of it and is compared exactly for each pixel.
    int worst = 0;
    for (u32 y = 0; y < 12; ++y)
      for (u32 x = 0; x < 16; ++x) {
        const u32 want = sourceColor(src.get(), x, y);
        const u32 got = back->getPixel(x, y).color;
        for (int shift = 0; shift < 24; shift += 8) {
          // The channels become signed before the subtraction; unsigned, 3 - 5 would wrap to a
          // huge value.
          const int d = std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF));
          worst = d > worst ? d : worst;
        }
        EXPECT_EQ(got >> 24, c.keepsAlpha ? want >> 24 : 0xFFu) << x << "," << y;
      }
    EXPECT_LE(worst, c.tolerance);
  }
}

// ------------------------------------------------------------ BMP

TEST(BmpLoader, PixelDepths) {
  struct Case {
    const char* name;
    u16 bpp;
    std::vector<u32> palette;
    Bytes data;  // bottom-up rows of a 2 x 2 picture, padded to 4 bytes
    ECOLOR_FORMAT format;
    // The expected colours are 0xAARRGGBB. The bottom right pixel has no field and is not checked.
    u32 topLeft, topRight, bottomLeft;
  };
  // In the 1-bit row the first stored byte 0x40 (binary 01) is the bottom line, so bottom left is
  // black. The byte 0x80 (binary 10) is the top line, white then black. In the 16-bit row the
  // bytes 00 7C form 0x7C00, the five red bits, and E0 03 form 0x03E0, the green ones.
  const Case cases[] = {
      {"1 bit: set bits white", 1, {}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}, ECF_A1R5G5B5, 0xFFFFFFFF, 0xFF000000,
       0xFF000000},
      {"4 bit palette", 4, {0x00FF0000, 0x0000FF00}, {0x01, 0, 0, 0, 0x10, 0, 0, 0}, ECF_A1R5G5B5, 0xFF00FF00,
       0xFFFF0000, 0xFFFF0000},
      // Index 7 lies past the two palette entries: black, not stray memory.
      {"8 bit palette", 8, {0x000000FF, 0x00FFFFFF}, {0x07, 0x00, 0, 0, 0x01, 0x00, 0, 0}, ECF_A1R5G5B5, 0xFFFFFFFF,
       0xFF0000FF, 0xFF000000},
      // 16-bit pixels have no alpha: they load opaque.
      {"16 bit opaque", 16, {}, {0x00, 0x7C, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x00}, ECF_A1R5G5B5, 0xFF00FF00,
       0xFF000000, 0xFFFF0000},
      {"24 bit BGR", 24, {}, {0x30, 0x20, 0x10, 1, 2, 3, 0, 0, 0xFF, 0, 0, 4, 5, 6, 0, 0}, ECF_RGB8, 0xFF0000FF,
       0xFF060504, 0xFF102030},
      // 32-bit pixels are blue, green, red, alpha in the file.
      {"32 bit BGRA", 32, {}, {0x30, 0x20, 0x10, 0x80, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0xFF, 0, 0, 0xFF},
       ECF_RGBA8, 0x44332211, 0xFF0000FF, 0x80102030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dropper<IImage> img(loadWith(createImageLoaderBMP, makeBmp(2, 2, c.bpp, 0, c.palette, c.data)));
    ASSERT_NE(img.get(), nullptr);
    EXPECT_EQ(img->getColorFormat(), c.format);
    EXPECT_EQ(img->getPixel(0, 0).color, c.topLeft);
    EXPECT_EQ(img->getPixel(1, 0).color, c.topRight);
    EXPECT_EQ(img->getPixel(0, 1).color, c.bottomLeft);
  }
}

TEST(BmpLoader, TopDownRowsAndShortData) {
  // Three colour bytes and one pad byte make a row. With height -2 the first stored row is the top
  // one, so pixel (0, 0) comes from 1, 2, 3 as blue, green, red and reads 0xFF030201.
  const Bytes rows = {1, 2, 3, 0, 4, 5, 6, 0};  // one pixel per row, padding 1
  Dropper<IImage> topDown(loadWith(createImageLoaderBMP, makeBmp(1, -2, 24, 0, {}, rows)));
  ASSERT_NE(topDown.get(), nullptr);
  EXPECT_EQ(topDown->getPixel(0, 0).color, 0xFF030201u);
  EXPECT_EQ(topDown->getPixel(0, 1).color, 0xFF060504u);

  // Missing pixel data reads as black instead of past the buffer.
  Dropper<IImage> shortData(loadWith(createImageLoaderBMP, makeBmp(4, 4, 24, 0, {}, {9, 9, 9})));
  ASSERT_NE(shortData.get(), nullptr);
  // The three bytes present fill the first pixel of the first stored row, which is the bottom row,
  // y = 3. The rest of the picture has no data.
  EXPECT_EQ(shortData->getPixel(0, 3).color, 0xFF090909u);
  EXPECT_EQ(shortData->getPixel(0, 0).color, 0xFF000000u);

  // A data size field smaller than the rows does not cut them off.
  Bytes understated = makeBmp(1, 2, 24, 0, {}, rows);
  // The two rows need 8 bytes while the field now says 4. The top row is stored second, from byte
  // 4 on, so its colour shows that reading went past the stated size.
  put32(understated, 34, 4);
  Dropper<IImage> full(loadWith(createImageLoaderBMP, understated));
  ASSERT_NE(full.get(), nullptr);
  EXPECT_EQ(full->getPixel(0, 0).color, 0xFF060504u);
}

TEST(BmpLoader, RefusesBrokenHeaders) {
  struct Case {
    const char* name;
    // Changes one thing in an otherwise loadable 2 x 2 file, so the refusal can only come from
    // that change.
    std::function<void(Bytes&)> damage;
    // Checked in both directions: where this is false, the compression message must be absent from
    // the log.
    bool logsCompression;
  };
  // A width of 0xFFFFFFFF reads as -1 when signed. In the "huge" row both sides are 0x7FFFFFFF, so
  // a size computed in 32 bits would wrap. The cut file ends at 40 bytes, inside the 54-byte
  // header.
  const Case cases[] = {
      {"not BM", [](Bytes& b) { b[0] = 'X'; }, true},
      {"compression 3", [](Bytes& b) { put32(b, 30, 3); }, true},
      {"offset inside header", [](Bytes& b) { put32(b, 10, 20); }, false},
      {"offset past the file", [](Bytes& b) { put32(b, 10, 100000); }, false},
      {"zero width", [](Bytes& b) { put32(b, 18, 0); }, false},
      {"negative width", [](Bytes& b) { put32(b, 18, 0xFFFFFFFF); }, false},
      {"2 bits per pixel", [](Bytes& b) { put16(b, 28, 2); }, false},
      {"run-length at 24 bits", [](Bytes& b) { put32(b, 30, 1); }, false},
      {"huge", [](Bytes& b) { put32(b, 18, 0x7FFFFFFF); put32(b, 22, 0x7FFFFFFF); }, false},
      {"header cut", [](Bytes& b) { b.resize(40); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = makeBmp(2, 2, 24, 0, {}, Bytes(16, 0x55));
    c.damage(file);
    LogCapture log;
    Dropper<IImage> img(loadWith(createImageLoaderBMP, file));
    EXPECT_EQ(img.get(), nullptr);
    EXPECT_EQ(log.has("Compression mode not supported."), c.logsCompression);
  }
}

TEST(BmpLoader, RunLengthDecoding) {
  struct Case {
    const char* name;
    // The row length is in bytes of unpacked output, not in pixels; at 4 bits one byte holds two
    // pixels.
    u32 rowBytes, height;
    Bytes rle;
    bool fourBit;
    Bytes expected;
  };
  // A pair is a count and a value; a zero count introduces a code. In the first row 3 7 writes 7 7
  // 7, 0 0 moves to the next line, 0 3 copies the bytes 1 2 3 and skips a pad byte, and 0 1 ends
  // the picture. In the delta row 0 2 1 1 moves one right and one down, so the 9 lands at index 5;
  // the following end of line goes to index 8, the start of the third line, not to a column below
  // the 9.
  const Case cases[] = {
      {"8: runs, end of line, absolute with pad", 4, 2, {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}, false,
       {7, 7, 7, 0, 1, 2, 3, 0}},
      {"8: delta keeps the line origin", 4, 3, {0, 2, 1, 1, 1, 9, 0, 0, 1, 8, 0, 1}, false,
       {0, 0, 0, 0, 8, 9, 0, 0, 0, 0, 0, 0}},
      {"8: end of bitmap stops", 4, 1, {1, 5, 0, 1, 2, 6}, false, {5, 0, 0, 0}},
      {"8: runs clipped at the end", 4, 1, {255, 1, 255, 2, 0, 5, 1, 2, 3, 4, 5, 0}, false, {1, 1, 1, 1}},
      {"8: absolute run clipped at the end", 4, 1, {2, 7, 0, 5, 1, 2, 3, 4, 5, 0}, false, {7, 7, 1, 2}},
      {"4: absolute run clipped at the end", 2, 1, {0, 8, 0x12, 0x34, 0x56, 0x78}, true, {0x12, 0x34}},
      {"4: run nibbles alternate", 4, 1, {5, 0xAB}, true, {0xAB, 0xAB, 0xA0, 0}},
      {"4: absolute nibbles with pad", 4, 2, {0, 3, 0x12, 0x30, 0, 0, 2, 0xCD}, true, {0x12, 0x30, 0, 0, 0xCD, 0, 0, 0}},
      {"4: odd delta starts on a low nibble", 4, 1, {0, 2, 3, 0, 1, 0xEF}, true, {0x00, 0x0F, 0, 0}},
      {"4: delta past the end", 2, 1, {0, 2, 255, 255, 4, 0x11}, true, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output block has exactly the decoded size, so overruns show.
    Bytes out(c.rowBytes * c.height, 0);
    // Both functions write straight into the caller's block and must stop at rowBytes x height,
    // even when a run asks for 255 pixels or a delta leaves the picture.
    if (c.fourBit)
      CImageLoaderBMP::decompress4BitRLE(c.rle.data(), static_cast<u32>(c.rle.size()), out.data(), c.rowBytes, c.height);
    else
      CImageLoaderBMP::decompress8BitRLE(c.rle.data(), static_cast<u32>(c.rle.size()), out.data(), c.rowBytes, c.height);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(BmpLoader, RunLengthFilesLoad) {
  // 3 x 2, 8-bit: bottom row red red blue, top row blue then two unset (index 0).
  const std::vector<u32> palette = {0x00000000, 0x00FF0000, 0x000000FF};
  // The pairs 2 1 and 1 2 give indices 1 1 2 for the bottom row; after the end of line, 1 2 sets
  // just the first pixel of the top row. Unpacked rows are padded to four bytes, so this also
  // checks that the second row starts at byte 4 and not at 3.
  Dropper<IImage> img8(
      loadWith(createImageLoaderBMP, makeBmp(3, 2, 8, 1, palette, {2, 1, 1, 2, 0, 0, 1, 2, 0, 1})));
  ASSERT_NE(img8.get(), nullptr);
  EXPECT_EQ(img8->getPixel(0, 1).color, 0xFFFF0000u);
  EXPECT_EQ(img8->getPixel(2, 1).color, 0xFF0000FFu);
  EXPECT_EQ(img8->getPixel(0, 0).color, 0xFF0000FFu);
  EXPECT_EQ(img8->getPixel(1, 0).color, 0xFF000000u);

  // 4-bit, 3 x 1: nibbles 1 2 1.
  Dropper<IImage> img4(loadWith(createImageLoaderBMP, makeBmp(3, 1, 4, 2, palette, {3, 0x12, 0, 1})));
  ASSERT_NE(img4.get(), nullptr);
  EXPECT_EQ(img4->getPixel(0, 0).color, 0xFFFF0000u);
  EXPECT_EQ(img4->getPixel(1, 0).color, 0xFF0000FFu);
  EXPECT_EQ(img4->getPixel(2, 0).color, 0xFFFF0000u);
}

// ------------------------------------------------------------ PPM, PGM, PBM

TEST(PpmLoader, Maps) {
  struct Case {
    const char* name;
    Bytes file;
    u32 w, h;
    // May list fewer pixels than the picture has; the P6 case checks the first two of ten.
    std::vector<u32> pixels;  // row by row
  };
  const u32 K = 0xFF000000, W = 0xFFFFFFFF;
  Bytes p4 = text("P4\n# bits\n3 2\n");
  // Only the top three bits of each byte count, and a set bit is black, so 0x20 reads white,
  // white, black. A loader that skipped more than one whitespace character after the height would
  // swallow this byte.
  p4.push_back(0x20);  // 001: a whitespace byte as data
  p4.push_back(0xA0);  // 101
  // The comment, including its line end, sits inside the width: the 1 before it and the 0 after it
  // join to 10.
  Bytes p6 = text("P6\n1#x\n0 1\n255\n");
  for (int i = 0; i < 10; ++i) p6.insert(p6.end(), {static_cast<u8>(i), 0x80, 0xFF});
  Bytes p5 = text("P5 2 1 255\n");
  p5.insert(p5.end(), {0x10, 0xF0});
  // The P2 row has a maximum of 15, yet the sample 15 stays 0x0F and is not stretched to 0xFF.
  const Case cases[] = {
      {"P1 rows start on a byte, 1 is black", text("P1\n3 2\n1 0 1\n0 1 0\n"), 3, 2, {K, W, K, W, K, W}},
      {"P4 data that looks like whitespace", p4, 3, 2, {W, W, K, K, W, K}},
      {"P2 values unscaled", text("P2\n2 1\n15\n15 7\n"), 2, 1, {0xFF0F0F0F, 0xFF070707}},
      {"P5", p5, 2, 1, {0xFF101010, 0xFFF0F0F0}},
      {"P3 with comments", text("P3 # c\n2 1 255\n1 2 3 # x\n 4 5 6\n\n\n\n"), 2, 1, {0xFF010203, 0xFF040506}},
      {"P6 comment inside a token", p6, 10, 1, {0xFF0080FF, 0xFF0180FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dropper<IImage> img(loadWith(createImageLoaderPPM, c.file));
    ASSERT_NE(img.get(), nullptr);
    ASSERT_EQ(img->getDimension().Width, c.w);
    ASSERT_EQ(img->getDimension().Height, c.h);
    for (size_t i = 0; i < c.pixels.size(); ++i)
      EXPECT_EQ(img->getPixel(static_cast<u32>(i % c.w), static_cast<u32>(i / c.w)).color, c.pixels[i]) << i;
  }
}

TEST(PpmLoader, RejectsBadFiles) {
  // A width of 4294967296 is 2 to the power 32 and would turn into 0 if stored in 32 bits, so it
  // has to be caught while the number is parsed.
  const char* cases[] = {
      "P6\n1 1\n255\n",                        // shorter than 12 bytes
      "P6\n2 2\n255\n\x01\x02\x03",           // pixel data missing
      "P5\n2 1\n65535\n\x01\x02\x03\x04",     // maximum above 255
      "P7\n2 1\n255\n\x01\x02\x03\x04",       // no such kind
      "P4\n64 64\n\x01\x02\x03\x04",          // bit data missing
      "P6\n99999999999 99999999999\n255\n",   // size beyond any buffer
      "P6\n4294967296 1\n255\n\x01\x02\x03",  // width beyond 32 bits
      "P3\n0 5\n255\n1 2 3 4 5 6",            // empty picture
      "P2\n2 2\n255\n1 2 3 4",                // ASCII data too short
  };
  for (const char* c : cases) {
    Dropper<IImage> img(loadWith(createImageLoaderPPM, text(c)));
    EXPECT_EQ(img.get(), nullptr) << c;
  }
}

// ------------------------------------------------------------ PNG

TEST(PngLoader, ColourTypes) {
  struct Case {
    const char* name;
    Bytes file;
    // The value 17 is only a marker for the loop below and is never compared with a real image
    // format.
    ECOLOR_FORMAT format;  // 17: no image
    // A prefix of the image bytes is compared, as long as this vector. The interlaced case lists
    // the whole picture, the others one pixel.
    Bytes firstPixelBytes;
  };
  const Bytes grey8 = makePng(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0x80});
  // PNG stores 16-bit samples high byte first, so 12 34 is the value 0x1234, which must appear as
  // 34 12 in memory.
  const Bytes grey16 = makePng(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD});
  const Bytes greyAlpha16 = makePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {1, 2, 3, 4});
  const Bytes grey1 = makePng(8, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80});
  const Bytes rgb16 = makePng(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x11, 0x00, 0x22, 0x00, 0x33, 0x00});
  // The first pixel uses entry 1 and the second entry 0. The transparency list has one value,
  // which covers entry 0 only, so entry 1 stays opaque.
  const Bytes palette = makePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, [](png_structp p, png_infop i) {
    png_color pal[2] = {{10, 20, 30}, {40, 50, 60}};
    png_set_PLTE(p, i, pal, 2);
    png_byte alpha[1] = {0x7F};
    png_set_tRNS(p, i, alpha, 1, nullptr);
  });
  Bytes rgbaRows(5 * 5 * 4);
  // All 100 bytes differ, because multiples of 3 modulo 256 do not repeat that early. A pixel put
  // in the wrong place by the interlace passes would therefore show.
  for (size_t i = 0; i < rgbaRows.size(); ++i) rgbaRows[i] = static_cast<u8>(i * 3);
  const Bytes interlaced = makePng(5, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgbaRows, nullptr, true);
  const Case cases[] = {
      {"interlaced RGBA", interlaced, ECF_RGBA8, Bytes(rgbaRows.begin(), rgbaRows.end())},
      {"grey 8 becomes RGB", grey8, ECF_RGB8, {0x40, 0x40, 0x40}},
      {"grey 16 is little-endian depth", grey16, ECF_D16, {0x34, 0x12}},
      {"grey 1 expands", grey1, ECF_RGB8, {0xFF, 0xFF, 0xFF}},
      {"RGB 16 strips", rgb16, ECF_RGB8, {0x11, 0x22, 0x33}},
      {"palette with transparency", palette, ECF_RGBA8, {40, 50, 60, 0xFF}},
      {"grey-alpha 16 unsupported", greyAlpha16, static_cast<ECOLOR_FORMAT>(17), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Dropper<IImage> img(loadWith(createImageLoaderPNG, c.file));
    // An unsupported type has to fail with its own message, so a crash-free null for some other
    // reason does not pass.
    if (c.format == 17) {
      EXPECT_EQ(img.get(), nullptr);
      EXPECT_TRUE(log.has("LOAD PNG: Internal PNG create image struct failure\n"));
      continue;
    }
    ASSERT_NE(img.get(), nullptr);
    EXPECT_EQ(img->getColorFormat(), c.format);
    const Bytes all = bytesOf(img.get());
    EXPECT_EQ(Bytes(all.begin(), all.begin() + c.firstPixelBytes.size()), c.firstPixelBytes);
  }
  // The second palette pixel takes the transparency entry.
  Dropper<IImage> pal(loadWith(createImageLoaderPNG, palette));
  ASSERT_NE(pal.get(), nullptr);
  // Entry 0 is 10, 20, 30 with alpha 0x7F, which is 0x7F0A141E.
  EXPECT_EQ(pal->getPixel(1, 0).color, 0x7F0A141Eu);
}

TEST(PngLoader, DamagedFiles) {
  const Bytes good = makePng(4, 4, PNG_COLOR_TYPE_RGB, 8, Bytes(48, 0x33));
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  Bytes flipped = good;
  // Eight signature bytes, the 25-byte IHDR chunk and four length bytes come first, so offset 40
  // is the last letter of the IDAT chunk name.
  flipped[40] ^= 0xFF;  // inside IDAT or its CRC
  // Five bytes are fewer than the signature needs, which gives the read error. The GIF text is
  // long enough to be read and fails on its content instead.
  const Case cases[] = {
      {"short", Bytes(good.begin(), good.begin() + 5), "LOAD PNG: can't read file\n"},
      {"not png", text("GIF89a........"), "LOAD PNG: not really a png\n"},
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2), "PNG FATAL ERROR"},
      {"corrupt", flipped, "PNG FATAL ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Dropper<IImage> img(loadWith(createImageLoaderPNG, c.file));
    EXPECT_EQ(img.get(), nullptr);
    EXPECT_TRUE(log.has(c.message));
  }
}

// ------------------------------------------------------------ JPEG

TEST(JpegLoader, CmykAndExif) {
  // Uniform CMYK as Adobe writes it (inverted): each channel scaled by the key.
  Bytes cmyk;
  // The fourth value is the key: 200 x 128 / 255 is about 100, and 100 and 50 give 50 and 25 in
  // the same way. The checks allow 3 steps for the compression loss.
  for (int i = 0; i < 16 * 8; ++i) cmyk.insert(cmyk.end(), {200, 100, 50, 128});
  Dropper<IImage> img(loadWith(createImageLoaderJPG, makeJpeg(16, 8, 4, JCS_CMYK, cmyk)));
  ASSERT_NE(img.get(), nullptr);
  EXPECT_EQ(img->getColorFormat(), ECF_RGB8);
  const Bytes px = bytesOf(img.get());
  EXPECT_NEAR(px[0], 100, 3);  // red from the first channel
  EXPECT_NEAR(px[1], 50, 3);
  EXPECT_NEAR(px[2], 25, 3);

  // Without a JFIF segment the content check fails, the load still works.
  const Bytes exif = makeJpeg(8, 8, 3, JCS_RGB, Bytes(8 * 8 * 3, 0x80), false);
  Dropper<IImageLoader> loader(createImageLoaderJPG());
  Dropper<io::IReadFile> f(readFileOf(exif, "camera.jpg"));
  EXPECT_FALSE(loader->canLoadFileContent(f.get()));
  EXPECT_TRUE(loader->canLoadFileExtension(f->getFileName()));
  // The failed content check has already read from the file, so it is rewound before loading.
  f->seek(0);
  Dropper<IImage> loaded(loader->loadImage(f.get()));
  EXPECT_NE(loaded.get(), nullptr);
}

TEST(JpegLoader, DamagedAndOversizedFiles) {
  Bytes pixels(64 * 64 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(i * 7);
  const Bytes good = makeJpeg(64, 64, 3, JCS_RGB, pixels);
  {
    // Ends early: decoded as far as it goes, the rest filled, with a warning.
    LogCapture log;
    // The header and about half of the coded data survive. The image keeps its full height of 64,
    // and the error text in the log does not mean that the load failed.
    Dropper<IImage> img(loadWith(createImageLoaderJPG, Bytes(good.begin(), good.begin() + good.size() / 2)));
    ASSERT_NE(img.get(), nullptr);
    EXPECT_EQ(img->getDimension().Height, 64u);
    EXPECT_TRUE(log.has("JPEG FATAL ERROR"));
  }
  {
    LogCapture log;
    // The two start-of-image bytes are kept, but no marker follows them, so there is no header to
    // take a size from and no image can be made.
    Bytes garbage = Bytes(good.begin(), good.begin() + 2);
    garbage.insert(garbage.end(), 100, 0x5A);
    Dropper<IImage> img(loadWith(createImageLoaderJPG, garbage));
    EXPECT_EQ(img.get(), nullptr);
    EXPECT_TRUE(log.has("JPEG FATAL ERROR"));
  }
  {
    // Rows are limited to 65535 bytes: 21845 RGB pixels load, 21846 do not.
    Dropper<IImage> fits(loadWith(createImageLoaderJPG, makeJpeg(21845, 1, 3, JCS_RGB, Bytes(21845 * 3, 9))));
    ASSERT_NE(fits.get(), nullptr);
    EXPECT_EQ(fits->getDimension().Width, 21845u);
    Dropper<IImage> wide(loadWith(createImageLoaderJPG, makeJpeg(21846, 1, 3, JCS_RGB, Bytes(21846 * 3, 9))));
    EXPECT_EQ(wide.get(), nullptr);
  }
  EXPECT_EQ(loadWith(createImageLoaderJPG, Bytes()), nullptr);
}

// ------------------------------------------------------------ writers

TEST(ImageWriter, UnsupportedFormats) {
  Dropper<CImage> r16(new CImage(ECF_R16, dim2(2, 2)));
  // The samples are not zero, so the black pixels expected from the any-map writer cannot come
  // from the source data.
  std::memset(r16->lock(), 0x77, r16->getDataSizeInBytes());
  for (auto create : {createImageWriterPNG, createImageWriterJPG, createImageWriterBMP}) {
    // Starts as true so that the false below must come from the writer.
    bool ok = true;
    const Bytes out = writeWith(create, r16.get(), 0, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.empty());
  }
  // The any-map writer reads pixels it cannot see as black.
  bool ok = false;
  const Bytes ppm = writeWith(createImageWriterPPM, r16.get(), 0, &ok);
  EXPECT_TRUE(ok);
  Bytes expected = text("P6\n2 2\n255\n");
  // Four pixels of three zero bytes each.
  expected.resize(expected.size() + 12, 0);
  EXPECT_EQ(ppm, expected);

  Dropper<IImageWriter> png(createImageWriterPNG());
  VectorWriteFile out;
  EXPECT_FALSE(png->writeImage(&out, nullptr));
  EXPECT_FALSE(png->writeImage(nullptr, r16.get()));
}

TEST(ImageWriter, GreyImages) {
  Dropper<CImage> grey(makePattern(ECF_GRAY8));
  bool ok = false;
  const Bytes png = writeWith(createImageWriterPNG, grey.get(), 0, &ok);
  ASSERT_TRUE(ok);
  ASSERT_GT(png.size(), 26u);
  // The signature takes 8 bytes, the chunk length and name 8, width and height 8, so the bit depth
  // is at offset 24 and the colour type at 25.
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], PNG_COLOR_TYPE_GRAY);
  const Bytes jpg = writeWith(createImageWriterJPG, grey.get(), 0, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(jpegComponents(jpg), 1);
}

TEST(ImageWriter, JpegQuality) {
  Dropper<CImage> img(makePattern(ECF_RGB8));
  const Bytes q0 = writeWith(createImageWriterJPG, img.get(), 0);
  const Bytes q75 = writeWith(createImageWriterJPG, img.get(), 75);
  const Bytes q10 = writeWith(createImageWriterJPG, img.get(), 10);
  const Bytes q500 = writeWith(createImageWriterJPG, img.get(), 500);
  const Bytes q100 = writeWith(createImageWriterJPG, img.get(), 100);
  EXPECT_FALSE(q0.empty());
  // Quality 0 stands for the default of 75, and values above 100 are cut to 100. Comparing whole
  // files works because equal settings give equal output. The check against q10 shows that the
  // parameter has an effect at all.
  EXPECT_EQ(q0, q75);
  EXPECT_NE(q0, q10);
  EXPECT_EQ(q500, q100);
}

TEST(ImageWriter, BmpHeader) {
  Dropper<CImage> img(makePattern(ECF_RGB8));
  const Bytes bmp = writeWith(createImageWriterBMP, img.get());
  // Rounds up to a multiple of four. Here 48 already is one, so the file has 54 + 48 x 12 = 630
  // bytes.
  const u32 rowSize = (16 * 3 + 3) & ~3u;
  ASSERT_EQ(bmp.size(), 54u + rowSize * 12);
  // The top byte is made unsigned before the shift by 24, since a value of 128 or more would not
  // fit in a signed int.
  auto rd32 = [&](size_t at) { return bmp[at] | (bmp[at + 1] << 8) | (bmp[at + 2] << 16) | (u32(bmp[at + 3]) << 24); };
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(rd32(2), 54u + rowSize * 12);
  EXPECT_EQ(rd32(10), 54u);
  EXPECT_EQ(rd32(14), 40u);
  EXPECT_EQ(rd32(18), 16u);
  EXPECT_EQ(rd32(22), 12u);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(rd32(34), rowSize * 12);
  // First stored row is the bottom one, blue first.
  const u32 c = img->getPixel(0, 11).color;
  EXPECT_EQ(bmp[54], c & 0xFF);
  EXPECT_EQ(bmp[56], (c >> 16) & 0xFF);
}

TEST(ImageWriter, ShortWritesFail) {
  Dropper<CImage> img(new CImage(ECF_RGBA8, dim2(300, 200)));
  for (u32 y = 0; y < 200; ++y)
    for (u32 x = 0; x < 300; ++x) img->setPixel(x, y, SColor(0xFF000000 | (x * 2654435761u + y * 40503u)));
  for (auto create : {createImageWriterPNG, createImageWriterJPG, createImageWriterBMP, createImageWriterPPM}) {
    // The limits stop a writer at different stages: at once, inside the 54-byte BMP header or the
    // first PNG chunk, and amid the pixel data. Each failed write has to reach the return value.
    for (size_t limit : {size_t(0), size_t(30), size_t(5000)}) {
      Dropper<IImageWriter> writer(create());
      VectorWriteFile out("x.bin", limit);
      LogCapture log;
      EXPECT_FALSE(writer->writeImage(&out, img.get(), 0)) << limit;
    }
  }
}

}  // namespace
