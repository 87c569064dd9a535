#ifndef TESTS_SUPPORT_HOSTILE_MODELS_H
#define TESTS_SUPPORT_HOSTILE_MODELS_H

// Model files that are small on disk and enormous once read: gzip data of a
// repeated unit made without holding the inflated bytes, and the tfbx
// messages built from it. Also the CPU time of the calling thread, for time
// bounds that do not depend on the machine's load.

#include <sys/resource.h>
#include <zlib.h>

#include "tests/support/HostileFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

inline std::string varint(uint64_t v)
{
    std::string out;
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
    return out;
}

namespace detail {

inline std::string deflateChunk(z_stream& s, const std::string& in, int flush)
{
    return deflateBytes(s, reinterpret_cast<const unsigned char*>(in.data()), in.size(), flush);
}

inline void putLE32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace detail

// gzip data of prefix, count copies of unit, suffix. Once the window holds
// nothing but the unit, every further block compresses to the same bytes,
// which are repeated; the trailer's CRC and size are those of the whole.
inline std::string gzipRepeated(const std::string& prefix, const std::string& unit, uint64_t count,
                                const std::string& suffix)
{
    const uint64_t perBlock = (1u << 20) / unit.size();
    std::string block;
    for (uint64_t i = 0; i < perBlock; ++i)
        block += unit;
    const uint64_t blocks = count / perBlock;
    std::string rest;
    for (uint64_t i = 0; i < count % perBlock; ++i)
        rest += unit;

    z_stream s = {};
    deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string body = detail::deflateChunk(s, prefix, Z_NO_FLUSH);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(prefix.data()), static_cast<uInt>(prefix.size()));
    const uLong blockCrc = crc32(0L, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
    if (blocks > 0) {
        body += detail::deflateChunk(s, block, Z_SYNC_FLUSH);
        crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
    }
    if (blocks > 1) {
        const std::string repeated = detail::deflateChunk(s, block, Z_SYNC_FLUSH);
        for (uint64_t i = 1; i < blocks; ++i) {
            body += repeated;
            crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
        }
    }
    body += detail::deflateChunk(s, rest + suffix, Z_FINISH);
    deflateEnd(&s);
    crc = crc32_combine(crc, crc32(0L, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(rest.size())),
                        static_cast<z_off_t>(rest.size()));
    crc = crc32_combine(crc,
                        crc32(0L, reinterpret_cast<const Bytef*>(suffix.data()), static_cast<uInt>(suffix.size())),
                        static_cast<z_off_t>(suffix.size()));

    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += body;
    detail::putLE32(out, static_cast<uint32_t>(crc));
    detail::putLE32(out, static_cast<uint32_t>(prefix.size() + unit.size() * count + suffix.size()));
    return out;
}

// Raw deflate data (as a ZIP member stores it) of count copies of unit.
inline std::string deflateRepeatedUnit(const std::string& unit, uint64_t count)
{
    const std::string gz = gzipRepeated("", unit, count, "");
    return gz.substr(10, gz.size() - 18);
}

// A version-3 tfbx message of one mesh buffer of `vertices` empty vertex
// messages (two bytes each).
inline std::string tfbxEmptyVertexBomb(uint64_t vertices)
{
    const uint64_t bufferLength = 2 * vertices;
    return gzipRepeated("\x12" + varint(bufferLength), std::string("\x0a\x00", 2), vertices, "\x28\x03");
}

// A version-3 tfbx message of one buffer with one vertex and `indices`
// packed indices of 0 (one byte each): indices / 3 triangles.
inline std::string tfbxPackedIndexBomb(uint64_t indices)
{
    const std::string vertex("\x0a\x00", 2);
    const std::string indexHeader = "\x12" + varint(indices);
    const uint64_t bufferLength = vertex.size() + indexHeader.size() + indices;
    return gzipRepeated("\x12" + varint(bufferLength) + vertex + indexHeader, std::string(1, '\0'), indices,
                        "\x28\x03");
}

// An OBJ file of one triangle drawn once in each of `groups` groups.
inline std::string objWithGroups(unsigned groups)
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (unsigned g = 0; g < groups; ++g)
        text += "g part" + std::to_string(g) + "\nf 1 2 3\n";
    return text;
}

// A custom-animation document of `frames` key frames; frame i has index i
// and translation (i, 0, 0).
inline std::string customAnimationXml(const std::string& name, unsigned frames)
{
    std::string text = "<CustomAnimation><Name>" + name +
                       "</Name><InterpolationType>EIT_LINEAR</InterpolationType><KeyFrames>";
    for (unsigned i = 0; i < frames; ++i) {
        const std::string n = std::to_string(i);
        text += "<Frame><Index>" + n + "</Index><Translation><x>" + n +
                "</x><y>0</y><z>0</z></Translation><Rotation><x>0</x><y>0</y><z>0</z><w>1</w></Rotation>"
                "<Scale><x>1</x><y>2</y><z>1</z></Scale></Frame>";
    }
    return text + "</KeyFrames></CustomAnimation>";
}

// CPU seconds the calling thread has used.
inline double threadCpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace hostile

#endif
