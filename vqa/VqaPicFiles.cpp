// PGM and PPM files of the debug variant's picture module. The files are
// outside input: every header field is range-checked before anything is
// allocated, and a bad file is an error line and a 0 result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Common/System/Logging.h"
#include "vqa/VqaPicDebug.h"
#include "vqa/VqaPicture.h"

namespace vqa {

namespace {

// The bounds readHeader puts on width and height. At 4 bytes per pixel the largest picture takes
// 32768 * 65536 = 2^31 bytes, which allocFor relies on when it multiplies without a check. The
// error lines in readHeader repeat both limits as literals, so a new value has to be changed there
// as well.
const int32_t kMaxDx = 8192;
const int32_t kMaxDy = 65536;

// Holds one stream for the length of a function, so the many early returns of the readers and
// writers need no closing code. f is null when the open failed, and each user has to test it
// before the first access.
struct PicFile {
    std::FILE* f = nullptr;
    bool owned = false;
    explicit PicFile(const char* name, const char* mode)
    {
        // "-" means standard input only when reading; with mode "wb" it is an ordinary file name.
        // owned stays false for stdin, so the destructor leaves that stream open.
        if (std::strcmp(name, "-") == 0 && mode[0] == 'r') {
            f = stdin;
        } else {
            f = std::fopen(name, mode);
            owned = f != nullptr;
        }
    }
    ~PicFile()
    {
        if (owned) std::fclose(f);
    }
};

void zero(tPic* p) { *p = tPic{nullptr, 0, 0, 0}; }

// Ends a reader on a bad header value and returns 0, so the caller can return the call itself. Pel
// has to be null or a heap block here, which the zero() at the start of each reader ensures. value
// is a long to match the %ld in the formats.
int fail(tPic* p, const char* format, const char* name, long value = 0)
{
    if (p->Pel) std::free(p->Pel);
    zero(p);
    trelvo::logErrorText(format, name, value);
    return 0;
}

// The silent counterpart of fail, for errors that have already been logged. The caller gets a null
// Pel and zero sizes instead of a half-filled picture. A null Pel left by a failed allocFor is
// fine, as free ignores it.
int drop(tPic* p)
{
    std::free(p->Pel);
    zero(p);
    return 0;
}

// The next line that is not a comment, or false at the end.
bool contentLine(std::FILE* f, char* line, int size)
{
    while (std::fgets(line, size, f))
        if (line[0] != '#') return true;
    return false;
}

struct Header {
    bool binary = false;
    int32_t w = 0, h = 0;
    unsigned long max = 0;
};

// magic: "P5"/"P2" for PGM, "P6"/"P3" for PPM. False after the error line.
bool readHeader(std::FILE* f, const char* name, bool ppm, bool heightOnNextLine, Header* out)
{
    // Works line by line: magic, size, range, with comment lines allowed before the last two. On
    // success the stream stands behind the range line, where the pixels begin, so callers simply
    // read on.
    char line[256];
    const char* binary = ppm ? "P6" : "P5";
    const char* text = ppm ? "P3" : "P2";
    if (!std::fgets(line, sizeof(line), f) || (std::strncmp(line, binary, 2) && std::strncmp(line, text, 2))) {
        trelvo::logErrorText(ppm ? "ERROR: pgm header (P3/P6) not found in %s" : "ERROR: pgm header (P2/P5) not found in %s",
                             name);
        return false;
    }
    out->binary = std::strncmp(line, binary, 2) == 0;
    int fields = 0;
    if (contentLine(f, line, sizeof(line))) fields = std::sscanf(line, "%d %d", &out->w, &out->h);
    // The size may be split here: "640" on one line gives fields = 1, "480" on the next adds 1,
    // and the test for 2 passes. Without the flag the same file is rejected. An empty line yields
    // -1 from sscanf and so cannot reach 2 either.
    if (fields == 1 && heightOnNextLine && contentLine(f, line, sizeof(line)))
        fields += std::sscanf(line, "%d", &out->h);
    if (fields != 2) {
        trelvo::logErrorText("ERROR: cannot read size of %s", name);
        return false;
    }
    if (out->w < 1 || out->w > kMaxDx) {
        trelvo::logErrorText("dx=%d not in [1,8192]=[%d,%d]", out->w, 1, kMaxDx);
        return false;
    }
    if (out->h < 1 || out->h > kMaxDy) {
        trelvo::logErrorText("dy=%d not in [1,65536]=[%d,%d]", out->h, 1, kMaxDy);
        return false;
    }
    if (!contentLine(f, line, sizeof(line)) || std::sscanf(line, "%lu", &out->max) != 1) {
        trelvo::logErrorText("ERROR: cannot read range of %s", name);
        return false;
    }
    return true;
}

// Logs its own failures, so callers answer with drop and not with fail. Dx, Dy and S are set only
// once the memory is there. S counts bytes, not pixels.
bool allocFor(tPic* p, int32_t w, int32_t h, int32_t bytesPerPixel, int32_t alignment)
{
    // Besides limiting the row step to these powers of two, this keeps a zero away from the
    // division below.
    if (alignment != 2 && alignment != 4 && alignment != 8 && alignment != 16 && alignment != 32) {
        trelvo::logErrorText("assertion of ((Aln)==2||(Aln)==4||(Aln)==8||(Aln)==16||(Aln)==32) failed!");
        return false;
    }
    const int64_t rowBytes = int64_t(w) * bytesPerPixel;
    // Rounds the row up to the next multiple of alignment: 5 pixels of 2 bytes at alignment 4 give
    // (10 + 3) / 4 * 4 = 12.
    const int64_t S = (rowBytes + alignment - 1) / alignment * alignment;
    const size_t bytes = size_t(S) * size_t(h);  // at most 2^15 * 2^16: no overflow
    // The zero fill matters: the readers never write the padding behind a row or the spare fourth
    // byte of a PPM pixel, so both read as 0.
    p->Pel = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!p->Pel) {
        trelvo::logErrorText("ERROR: assertion of (pThat->Pel) failed!");
        return false;
    }
    p->Dx = w;
    p->Dy = h;
    p->S = int32_t(S);
    return true;
}

// Reads one PGM of element size bytes (1, 2 or 4); shift > 0 scales 8- or
// 16-bit data read byte by byte (the scaled reader).
int readPgm(tPic* pThat, const char* name, int32_t bytes, int32_t alignment, int32_t shift, bool scaled)
{
    // Has to come first, because fail and drop free whatever Pel holds. An old picture in pThat is
    // overwritten, not released, so the caller must free it beforehand. A file that cannot be
    // opened returns 0 without an error line.
    zero(pThat);
    PicFile file(name, "rb");
    if (!file.f) return 0;
    Header hd;
    if (!readHeader(file.f, name, false, bytes > 1, &hd)) return 0;
    // The scaled reader takes exactly 255 or 65535, because the pixel loop tells one-byte from
    // two-byte samples by the range alone. The other cases tie the range to the element size.
    if (scaled) {
        if (hd.max != 255 && hd.max != 65535) return fail(pThat, "ERROR: %s has wrong range %ld", name, long(hd.max));
    } else if (bytes == 1 && hd.max >= 256) {
        return fail(pThat, "ERROR: %s has wrong range %ld", name, long(hd.max));
    } else if (bytes == 2 && hd.max > 65535) {
        return fail(pThat, "ERROR: %s has unsupported range %ld", name, long(hd.max));
    } else if (bytes == 4 && hd.max != 4294967295ul) {
        return fail(pThat, "ERROR: %s has wrong range %ld", name, long(hd.max));
    }
    if (!allocFor(pThat, hd.w, hd.h, bytes, alignment)) return drop(pThat);
    for (int32_t y = 0; y < hd.h; ++y) {
        uint8_t* r = pThat->Pel + ptrdiff_t(y) * pThat->S;
        // Unscaled binary rows go straight into the picture, hd.w elements at a time, and the
        // stream moves on without regard to the padding in S. A short count drops the whole
        // picture, including the rows already read.
        if (hd.binary && !scaled) {
            if (std::fread(r, size_t(bytes), size_t(hd.w), file.f) != size_t(hd.w)) {
                char text[64];
                std::snprintf(text, sizeof(text), bytes == 1 ? ", line %d" : " line %d", y);
                trelvo::logErrorText("ERROR: read error in %s%s", name, text);
                return drop(pThat);
            }
            continue;
        }
        for (int32_t x = 0; x < hd.w; ++x) {
            unsigned long v = 0;
            bool ok;
            if (hd.binary) {
                const int a = std::fgetc(file.f);
                // For one-byte samples b becomes 0, so the EOF test depends on a alone. Two-byte
                // samples come high byte first: 0x12, 0x34 gives 0x1234 = 4660.
                const int b = hd.max == 65535 ? std::fgetc(file.f) : 0;
                ok = a != EOF && b != EOF;
                v = hd.max == 65535 ? (unsigned long)(a << 8 | b) : (unsigned long)a;
            } else {
                ok = std::fscanf(file.f, "%lu", &v) == 1;
            }
            if (!ok) {
                trelvo::logErrorText("ERROR: read error in %s at (%d,%d)", name, x, y);
                return drop(pThat);
            }
            // With shift 8 a sample of 200 becomes 51200, which moves 8-bit data into the 16-bit
            // range. The store below keeps 16 bits, so anything shifted beyond bit 15 is lost.
            if (scaled) v <<= shift;
            if (bytes == 1) r[x] = uint8_t(v);
            if (bytes == 2) {
                const uint16_t s = uint16_t(v);
                std::memcpy(r + 2 * ptrdiff_t(x), &s, 2);
            }
            if (bytes == 4) {
                const uint32_t s = uint32_t(v);
                std::memcpy(r + 4 * ptrdiff_t(x), &s, 4);
            }
        }
    }
    return 1;
}

int readPpm(tPic* pThat, const char* name, int32_t first)
{
    // first is the offset of red inside the 4-byte pixel: 1 gives X, R, G, B and 0 gives R, G, B,
    // X.
    zero(pThat);
    PicFile file(name, "rb");
    if (!file.f) return 0;
    Header hd;
    if (!readHeader(file.f, name, true, false, &hd)) return 0;
    if (hd.max != 255) return fail(pThat, "ERROR: %s has wrong range %ld", name, long(hd.max));
    if (!allocFor(pThat, hd.w, hd.h, 4, 4)) return drop(pThat);
    for (int32_t y = 0; y < hd.h; ++y)
        for (int32_t x = 0; x < hd.w; ++x) {
            uint8_t* px = pThat->Pel + ptrdiff_t(y) * pThat->S + 4 * ptrdiff_t(x);
            int c[3];
            bool ok;
            if (hd.binary) {
                // Separate statements fix the order of the three reads; as arguments of one call
                // their order would be unspecified and the colours could swap.
                c[0] = std::fgetc(file.f);
                c[1] = std::fgetc(file.f);
                c[2] = std::fgetc(file.f);
                ok = c[2] != EOF && c[1] != EOF && c[0] != EOF;
            } else {
                ok = std::fscanf(file.f, "%d %d %d", &c[0], &c[1], &c[2]) == 3;
            }
            if (!ok) {
                trelvo::logErrorText(hd.binary ? "ERROR: read error in %s  at (%d,%d)" : "ERROR: read error in %s at (%d,%d)",
                                     name, x, y);
                return drop(pThat);
            }
            for (int k = 0; k < 3; ++k) px[first + k] = uint8_t(c[k]);
        }
    return 1;
}

// The range written follows from the element size, not from the pixel values, so it passes the
// range test of readPgm for the same size. Only Dx elements of each row are written, never the
// padding.
int writePgm(const tPic* pThat, const char* name, int32_t bytes, bool binary)
{
    PicFile file(name, "wb");
    if (!file.f) {
        trelvo::logErrorText("ERROR: cannot create: %s", name);
        return 0;
    }
    const char* range = bytes == 1 ? "255" : bytes == 2 ? "65535" : "4294967295";
    std::fprintf(file.f, "%s\n# created by kelp\n%d %d\n%s\n", binary ? "P5" : "P2", pThat->Dx, pThat->Dy, range);
    for (int32_t y = 0; y < pThat->Dy; ++y) {
        const uint8_t* r = pThat->Pel + ptrdiff_t(y) * pThat->S;
        if (binary) {
            if (std::fwrite(r, size_t(bytes), size_t(pThat->Dx), file.f) != size_t(pThat->Dx)) {
                trelvo::logErrorText("ERROR: writing: %s", name);
                return 0;
            }
            continue;
        }
        for (int32_t x = 0; x < pThat->Dx; ++x) {
            if (bytes == 1) std::fprintf(file.f, "%3d ", r[x]);
            if (bytes == 2) {
                uint16_t v;
                std::memcpy(&v, r + 2 * ptrdiff_t(x), 2);
                std::fprintf(file.f, "%d ", v);
            }
            if (bytes == 4) {
                uint32_t v;
                std::memcpy(&v, r + 4 * ptrdiff_t(x), 4);
                std::fprintf(file.f, "%u ", v);
            }
        }
        std::fputc('\n', file.f);
    }
    return 1;
}

}  // namespace

// These entry points differ only in element size, row alignment and scaling. The scaled 16-bit and
// the 32-bit reader fix the alignment at 4.
int picReadPgm8(tPic* pThat, const char* name, int32_t alignment) { return readPgm(pThat, name, 1, alignment, 0, false); }
int picReadPgm16(tPic* pThat, const char* name, int32_t alignment) { return readPgm(pThat, name, 2, alignment, 0, false); }
int picReadPgm16Scaled(tPic* pThat, const char* name, int32_t shift) { return readPgm(pThat, name, 2, 4, shift, true); }
int picReadPgm32(tPic* pThat, const char* name) { return readPgm(pThat, name, 4, 4, 0, false); }
int picReadPpmXrgb(tPic* pThat, const char* name) { return readPpm(pThat, name, 1); }
int picReadPpmRgbx(tPic* pThat, const char* name) { return readPpm(pThat, name, 0); }

// Returns 10 for a PPM, 1 for a PGM range below 256, 2 up to 65535, 3 above that, and 0 when there
// is no file or no valid header. A named file is closed again on return, so a reader called next
// starts at its beginning.
int picProbe(const char* name)
{
    PicFile file(name, "rb");
    if (!file.f) return 0;
    char line[256];
    if (!std::fgets(line, sizeof(line), file.f)) return 0;
    if (!std::strncmp(line, "P3", 2) || !std::strncmp(line, "P6", 2)) return 10;
    // readHeader checks the magic line itself, so the line consumed above has to be read again.
    std::rewind(file.f);
    Header hd;
    if (!readHeader(file.f, name, false, true, &hd)) return 0;
    return hd.max < 256 ? 1 : hd.max <= 65535 ? 2 : 3;
}

// Both successful paths give 16-bit elements: kind 1 is scaled by 256, kind 2 keeps its values.
// Any other kind, PPM and 32-bit PGM included, leaves an empty picture.
int picReadPgmAny(tPic* pThat, const char* name)
{
    const int kind = picProbe(name);
    if (kind == 1) return picReadPgm16Scaled(pThat, name, 8);
    if (kind == 2) return picReadPgm16(pThat, name);
    zero(pThat);
    return 0;
}

int picReadYuv420(tPicYuv420* pThat, const char* name)
{
    // The data has no header, so the sizes come from the three planes, which the caller must have
    // allocated. After a short read they keep the rows read so far and nothing is freed.
    PicFile file(name, "rb");
    if (!file.f) {
        trelvo::logErrorText("ERROR: assertion of (file) failed!");
        return 0;
    }
    for (tPic* plane : {&pThat->Y, &pThat->U, &pThat->V})
        for (int32_t y = 0; y < plane->Dy; ++y)
            if (std::fread(plane->Pel + ptrdiff_t(y) * plane->S, 1, size_t(plane->Dx), file.f) != size_t(plane->Dx)) {
                trelvo::logErrorText("ERROR: cannot read");
                return 0;
            }
    return 1;
}

int picReadYuvSemiPlanar(tPicYuvSemiPlanar* pThat, const char* name)
{
    // Holds one chroma row of one plane, so Dx may be at most 2049 (2049 / 2 = 1024). A wider
    // picture is refused before anything in the planes is touched.
    uint8_t half[1024];
    if (pThat->Dx / 2 > int32_t(sizeof(half))) {
        trelvo::logErrorText("pThat->Dx/2>sizeof(buff): pThat->Dx/2=%d, sizeof(buff)=%d", pThat->Dx / 2,
                             int(sizeof(half)));
        return 0;
    }
    // Used only when the file cannot be opened. After a short read the planes are not cleared and
    // keep what has been read.
    auto clear = [pThat] {
        for (tPic* p : {&pThat->Y, &pThat->UV})
            for (int32_t y = 0; y < p->Dy; ++y) std::memset(p->Pel + ptrdiff_t(y) * p->S, 0, size_t(p->Dx));
    };
    PicFile file(name, "rb");
    if (!file.f) {
        clear();
        return 0;
    }
    for (int32_t y = 0; y < pThat->Y.Dy; ++y)
        if (std::fread(pThat->Y.Pel + ptrdiff_t(y) * pThat->Y.S, 1, size_t(pThat->Y.Dx), file.f) != size_t(pThat->Y.Dx)) {
            trelvo::logErrorText("ERROR: cannot read");
            return 0;
        }
    const size_t n = size_t(pThat->Dx / 2);
    // The file stores two whole chroma planes one after the other, while UV interleaves them. With
    // Dx = 8, n is 4: the first plane fills bytes 0, 2, 4, 6 and the second 1, 3, 5, 7. Each UV
    // row therefore needs room for 2 * n bytes.
    for (int plane = 0; plane < 2; ++plane)
        for (int32_t y = 0; y < pThat->UV.Dy; ++y) {
            if (std::fread(half, 1, n, file.f) != n) {
                trelvo::logErrorText("ERROR: cannot read");
                return 0;
            }
            uint8_t* r = pThat->UV.Pel + ptrdiff_t(y) * pThat->UV.S;
            for (size_t j = 0; j < n; ++j) r[2 * j + size_t(plane)] = half[j];
        }
    return 1;
}

int picWritePgm8(const tPic* pThat, const char* name, bool binary) { return writePgm(pThat, name, 1, binary); }
int picWritePgm16(const tPic* pThat, const char* name, bool binary) { return writePgm(pThat, name, 2, binary); }
int picWritePgm32(const tPic* pThat, const char* name, bool binary) { return writePgm(pThat, name, 4, binary); }

namespace {

// The inverse of readPpm: first again marks where red sits in the 4-byte pixel, and the spare byte
// is left out of the file.
int writePpm(const tPic* pThat, const char* name, bool binary, int32_t first)
{
    PicFile file(name, "wb");
    if (!file.f) {
        trelvo::logErrorText("ERROR: cannot create: %s", name);
        return 0;
    }
    std::fprintf(file.f, "%s\n# created by kelp\n%d %d\n255\n", binary ? "P6" : "P3", pThat->Dx, pThat->Dy);
    for (int32_t y = 0; y < pThat->Dy; ++y) {
        for (int32_t x = 0; x < pThat->Dx; ++x) {
            const uint8_t* px = pThat->Pel + ptrdiff_t(y) * pThat->S + 4 * ptrdiff_t(x);
            if (binary) {
                if (std::fwrite(px + first, 1, 3, file.f) != 3) {
                    trelvo::logErrorText("ERROR: cannot write");
                    return 0;
                }
            } else {
                std::fprintf(file.f, "%3d %3d %3d  ", px[first], px[first + 1], px[first + 2]);
            }
        }
        // Only text rows end in a newline; in the binary form an extra byte would shift all pixels
        // after it.
        if (!binary) std::fputc('\n', file.f);
    }
    return 1;
}

}  // namespace

int picWritePpm(const tPic* pThat, const char* name, bool binary) { return writePpm(pThat, name, binary, 1); }
int picWritePpmRgbx(const tPic* pThat, const char* name) { return writePpm(pThat, name, true, 0); }

}  // namespace vqa
