// Every image decoder refuses pictures above the decoded pixel limit before
// it allocates for them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/video/images/CImage.h"
#include "engine/video/images/CImageFileHelpers.h"
#include "engine/video/images/IImageLoader.h"
#include "engine/video/images/IImageWriter.h"
#include "tests/engine/ImageTestUtil.h"
#include "tests/support/HostileFiles.h"

using namespace vela;
using namespace vela::video;
using imagetest::Dropper;
using imagetest::LogCapture;
using imagetest::readFileOf;
using imagetest::VectorWriteFile;

namespace {

typedef std::vector<u8> Bytes;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A small JPEG whose frame header then claims another size.
Bytes jpegClaiming(u16 width, u16 height) {
  // Starts from a really encoded file, so the tables and markers around the frame header are valid
  // and only the claimed size is false.
  CImage img(ECF_RGB8, core::dimension2d<u32>(16, 16));
  std::memset(img.lock(), 90, img.getDataSizeInBytes());
  Dropper<IImageWriter> writer(createImageWriterJPG());
  VectorWriteFile out("x.jpg");
  writer->writeImage(&out, &img, 80);
  Bytes jpeg = out.Data;
  // FF C0 opens the baseline frame header; two length bytes and a precision byte follow, then
  // height and width, high byte first. A width of 16000 (0x3E80) is stored as 3E 80. The loop
  // bound keeps i + 8 inside the buffer. If no marker matched, the file would stay a loadable 16 x
  // 16 picture and the test would fail.
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<u8>(height >> 8);
      jpeg[i + 6] = static_cast<u8>(height);
      jpeg[i + 7] = static_cast<u8>(width >> 8);
      jpeg[i + 8] = static_cast<u8>(width);
      break;
    }
  }
  return jpeg;
}

// A 24-bit BMP header claiming width x height over a few bytes of pixels.
Bytes bmpClaiming(s32 width, s32 height) {
  Bytes b(54 + 16, 0);
  auto put32 = [&](size_t at, u32 v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<u8>(v >> (8 * k));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<u32>(b.size()));
  put32(10, 54);
  put32(14, 40);
  // The casts keep the two's complement bits: a height of -9000 is stored as 0xFFFFDCD8, and the
  // sign marks the rows as top-down.
  put32(18, static_cast<u32>(width));
  put32(22, static_cast<u32>(height));
  b[26] = 1;
  b[28] = 24;
  return b;
}

// The limit of 67108864 pixels is 8192 x 8192, so 8192 x 8193 exceeds it by a single row.
TEST(ImageLimits, EveryDecoderRefusesPicturesAboveThePixelLimit) {
  const struct {
    const char* what;
    IImageLoader* (*create)();
    Bytes bytes;
  } cases[] = {
      {"PNG bomb, 16383 x 16384 RGBA", createImageLoaderPNG, bytesOf(hostile::pngBomb(16383, 16384))},
      {"PNG, one row too many", createImageLoaderPNG, bytesOf(hostile::pngBomb(8192, 8193))},
      {"JPEG 16000 x 16000", createImageLoaderJPG, jpegClaiming(16000, 16000)},
      {"JPEG 65000 x 1100", createImageLoaderJPG, jpegClaiming(65000, 1100)},
      {"BMP 20000 x 20000", createImageLoaderBMP, bmpClaiming(20000, 20000)},
      {"BMP top-down 9000 x -9000", createImageLoaderBMP, bmpClaiming(9000, -9000)},
      {"PPM 9000 x 9000", createImageLoaderPPM, bytesOf("P6\n9000 9000\n255\n" + std::string(64, 'x'))},
      {"PGM 70000 x 1000", createImageLoaderPPM, bytesOf("P5\n70000 1000\n255\n" + std::string(64, 'x'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    Dropper<IImageLoader> loader(c.create());
    Dropper<io::IReadFile> file(readFileOf(c.bytes, "big.img"));
    // Read just before the load so that only growth during it counts. An RGB picture at the limit
    // would already take 192 MiB, far above the 32 allowed here.
    const long before = hostile::peakMemoryMiB();
    const auto start = std::chrono::steady_clock::now();
    IImage* image = loader->loadImage(file.get());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(nullptr, image);
    if (image) image->drop();
    EXPECT_LT(seconds, 0.5);
    EXPECT_LT(hostile::peakMemoryMiB() - before, 32);
    // A null image alone does not tell why the load failed, as truncated data could cause it too;
    // the log has to name the limit.
    bool named = false;
    for (size_t i = 0; i < log.Lines.size(); ++i)
      if (log.Lines[i].find("larger than the limit of 67108864 pixels") != std::string::npos) named = true;
    EXPECT_TRUE(named);
  }
}

TEST(ImageLimits, TheLimitItself) {
  EXPECT_TRUE(checkDecodedImageSize(8192, 8192, io::path("a")));
  EXPECT_TRUE(checkDecodedImageSize(MAX_DECODED_IMAGE_PIXELS, 1, io::path("a")));
  // Capturing starts after the accepted sizes, so three lines mean one for each refusal below.
  LogCapture log;
  EXPECT_FALSE(checkDecodedImageSize(8192, 8193, io::path("a")));
  // The product is 2 to the power 80, which is 0 in 64 bits and would pass a plain comparison with
  // the limit.
  EXPECT_FALSE(checkDecodedImageSize(u64(1) << 40, u64(1) << 40, io::path("a")));  // the product would wrap
  EXPECT_FALSE(checkDecodedImageSize(MAX_DECODED_IMAGE_PIXELS + 1, 1, io::path("a")));
  EXPECT_EQ(3u, log.Lines.size());
}

}  // namespace
