#ifndef TESTS_SUPPORT_HOSTILE_FILES_H
#define TESTS_SUPPORT_HOSTILE_FILES_H

// Building blocks for hostile fixtures made at test time: deflate streams
// that expand enormously, and the process's peak memory.

#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

namespace detail {

// What deflate makes of the bytes with that flush.
inline std::string deflateBytes(z_stream& s, const unsigned char* bytes, size_t size, int flush)
{
    std::string out;
    std::vector<unsigned char> chunk(1 << 16);
    s.next_in = const_cast<unsigned char*>(bytes);
    s.avail_in = static_cast<uInt>(size);
    do {
        s.next_out = chunk.data();
        s.avail_out = static_cast<uInt>(chunk.size());
        deflate(&s, flush);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - s.avail_out);
    } while (s.avail_out == 0 || s.avail_in != 0);
    return out;
}

inline std::string deflatePart(z_stream& s, const std::vector<unsigned char>& block, int flush)
{
    return deflateBytes(s, block.data(), block.size(), flush);
}

}  // namespace detail

// Raw deflate data (no zlib or gzip wrapper) of mebibytes MiB of one byte,
// made in a moment without holding the inflated bytes: once the window is
// full of that byte, every further MiB compresses to the same flushed bytes,
// which are repeated. 1024 MiB give about 1 MB.
inline std::string deflateRepeated(char byte, unsigned mebibytes)
{
    z_stream s = {};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_RLE);
    const std::vector<unsigned char> block(1 << 20, static_cast<unsigned char>(byte));
    std::string out;
    if (mebibytes > 0)
        out = detail::deflatePart(s, block, Z_SYNC_FLUSH);
    if (mebibytes > 1) {
        const std::string repeated = detail::deflatePart(s, block, Z_SYNC_FLUSH);
        out.reserve(out.size() + repeated.size() * (mebibytes - 1) + 16);
        for (unsigned i = 1; i < mebibytes; ++i)
            out += repeated;
    }
    out += detail::deflatePart(s, std::vector<unsigned char>(), Z_FINISH);
    deflateEnd(&s);
    return out;
}

namespace detail {

inline void putBE32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

inline void pngChunk(std::string& out, const char* type, const std::string& data)
{
    putBE32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    putBE32(out, static_cast<uint32_t>(
                     crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace detail

// A PNG of width x height RGBA pixels whose picture data is about 1 MB of
// deflated zeros (1023 MiB inflated): every chunk CRC is right, the zlib
// check value of the picture data is not.
inline std::string pngBomb(uint32_t width, uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    detail::putBE32(header, width);
    detail::putBE32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    detail::pngChunk(png, "IHDR", header);
    std::string zlib("\x78\xda", 2);
    zlib += deflateRepeated('\0', 1023);
    detail::putBE32(zlib, 0);
    detail::pngChunk(png, "IDAT", zlib);
    detail::pngChunk(png, "IEND", "");
    return png;
}

// Sanitizer builds run several times slower and hold freed memory in
// quarantine: their time bounds are wider and memory bounds are not checked.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kTimeScale = 6.0;
constexpr bool kMemoryBoundsApply = false;
#else
constexpr double kTimeScale = 1.0;
constexpr bool kMemoryBoundsApply = true;
#endif

// A CPU-time bound for this build.
inline double cpuBound(double seconds)
{
    return seconds * kTimeScale;
}

// Peak resident memory of the process so far, in MiB.
inline long peakMemoryMiB()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace hostile

#endif
