// Decode of a 640 x 480 picture through the engine's JPEG and PNG loaders,
// against the same decode straight through libjpeg and libpng.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/video/images/CImage.h"
#include "engine/video/images/IImageLoader.h"
#include "engine/video/images/IImageWriter.h"

using namespace vela;

namespace {

const u32 W = 640, H = 480;

// Collects the bytes a writer produces.
class BufferWriteFile : public io::IWriteFile {
 public:
  // Appends at the end whatever came before, which is why seek refuses and getPos equals the
  // number of bytes collected.
  s32 write(const void* buffer, s32 count) override {
    const u8* b = static_cast<const u8*>(buffer);
    Data.insert(Data.end(), b, b + count);
    return count;
  }
  bool seek(s64, bool) override { return false; }
  s64 getPos() const override { return static_cast<s64>(Data.size()); }
  const io::path& getFileName() const override { return Name; }
  std::vector<u8> Data;
  io::path Name = io::path("bench.bin");
};

// A picture with smooth areas and edges, encoded once per format.
const std::vector<u8>& encoded(bool jpeg) {
  // Slot 0 holds the PNG and slot 1 the JPEG. An empty slot means not encoded yet, so the picture
  // is built on the first request per format. The returned reference stays valid because the
  // vectors are static.
  static std::vector<u8> files[2];
  std::vector<u8>& f = files[jpeg ? 1 : 0];
  if (f.empty()) {
    video::CImage img(video::ECF_RGB8, core::dimension2d<u32>(W, H));
    u8* d = static_cast<u8*>(img.lock());
    for (u32 y = 0; y < H; ++y)
      for (u32 x = 0; x < W; ++x) {
        u8* p = d + (y * W + x) * 3;
        // Red and green are ramps: x = 320 gives 320 * 255 / 640 = 127. Blue is a checkerboard of
        // 40-pixel squares: (40, 0) gives 220, and (40, 40) gives 30 because 1 + 1 is even.
        p[0] = static_cast<u8>(x * 255 / W);
        p[1] = static_cast<u8>(y * 255 / H);
        p[2] = static_cast<u8>(((x / 40 + y / 40) & 1) ? 220 : 30);
      }
    video::IImageWriter* writer = jpeg ? video::createImageWriterJPG() : video::createImageWriterPNG();
    BufferWriteFile out;
    writer->writeImage(&out, &img, 85);
    writer->drop();
    f = out.Data;
  }
  return f;
}

// The loader is created once, but the memory file and the decoded image are made and dropped per
// iteration. Their allocation is therefore part of the measured time, while the libjpeg and libpng
// versions reuse one output buffer.
void engineDecode(benchmark::State& state, bool jpeg) {
  const std::vector<u8>& file = encoded(jpeg);
  video::IImageLoader* loader = jpeg ? video::createImageLoaderJPG() : video::createImageLoaderPNG();
  for (auto _ : state) {
    io::IReadFile* f = io::createMemoryReadFile(file.data(), static_cast<s32>(file.size()), io::path("b"), false);
    video::IImage* img = loader->loadImage(f);
    benchmark::DoNotOptimize(img);
    if (img) img->drop();
    f->drop();
  }
  loader->drop();
  // The rate counts decoded pixels, 640 * 480 * 3 = 921600 bytes per iteration, and not the
  // compressed size, so JPEG and PNG figures can be compared. The 64-bit cast comes first because
  // the total passes 32 bits after 4660 iterations.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H * 3);
}

void BM_EngineJpegDecode(benchmark::State& state) { engineDecode(state, true); }
void BM_EnginePngDecode(benchmark::State& state) { engineDecode(state, false); }

void BM_LibjpegDecode(benchmark::State& state) {
  const std::vector<u8>& file = encoded(true);
  std::vector<u8> out(W * H * 3);
  std::vector<JSAMPROW> rows(H);
  // The row pointers step through one contiguous buffer, 1920 bytes per row, so the library writes
  // the picture in place.
  for (u32 y = 0; y < H; ++y) rows[y] = out.data() + y * W * 3;
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // through it. The standard one ends the process on a fatal error.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, const_cast<unsigned char*>(file.data()), file.size());
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header fills in default output settings and jpeg_start_decompress acts on them, so
    // overrides belong between the two calls.
    d.out_color_space = JCS_RGB;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    // All remaining rows per call, as the engine's loader asks for them.
    while (d.output_scanline < d.output_height)
      jpeg_read_scanlines(&d, rows.data() + d.output_scanline, d.output_height - d.output_scanline);
    // Requires that the loop above has taken the last scanline; libjpeg treats an earlier call as
    // an error.
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H * 3);
}

// Read position in the encoded PNG. A new one starts at 0 per iteration, and it has to live until
// png_read_end because libpng keeps a pointer to it.
struct PngSource {
  const u8* data;
  size_t pos;
};

// Callback through which libpng pulls its input. It has no return value, so libpng takes a normal
// return to mean that len bytes were delivered. Moving pos on makes the next request continue
// where this one stopped.
void pngRead(png_structp png, png_bytep out, png_size_t len) {
  PngSource* s = static_cast<PngSource*>(png_get_io_ptr(png));
  std::memcpy(out, s->data + s->pos, len);
  s->pos += len;
}

void BM_LibpngDecode(benchmark::State& state) {
  const std::vector<u8>& file = encoded(false);
  std::vector<u8> out(W * H * 3);
  std::vector<png_bytep> rows(H);
  for (u32 y = 0; y < H; ++y) rows[y] = out.data() + y * W * 3;
  for (auto _ : state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource src{file.data(), 0};
    png_set_read_fn(png, &src, pngRead);
    png_read_info(png, info);
    // No transformations are requested, so rows arrive in the file's own pixel format. The buffers
    // allow 3 bytes per pixel, which fits 8-bit RGB.
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H * 3);
}

}  // namespace

BENCHMARK(BM_EngineJpegDecode);
BENCHMARK(BM_LibjpegDecode);
BENCHMARK(BM_EnginePngDecode);
BENCHMARK(BM_LibpngDecode);
