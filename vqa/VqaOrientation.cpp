/*
 * Assigns a patch with rows of 32 bytes to one of 36 direction sectors, each 10 degrees wide.
 * orientInit must run first, because orientPatch reads the shared tables it fills. orientPatch
 * sums weighted differences of eight opposite pixel pairs into a gradient, and angleSector
 * classifies that in integers.
 */
#include <atomic>
#include <mutex>

#include "vqa/VqaDebug.h"
#include "vqa/VqaStages.h"

#define VQA_MODULE "../orient"

namespace vqa {

namespace {
int32_t DX[16], DY[16], OffA[8], OffB[8];
std::atomic<bool> l_init{false};
std::once_flag l_once;

void fillTables()
{
    static const int32_t dy[8] = {3, 3, 2, 1, 0, -1, -2, -3};
    static const int32_t dx[8] = {0, 1, 2, 3, 3, 3, 2, 1};
    for (int i = 0; i < 8; ++i) {
        DY[i] = dy[i];
        DX[i] = dx[i];
        DY[i + 8] = -dy[i];
        DX[i + 8] = -dx[i];
        // 462 is row 14, column 14; the two offsets lie opposite each other around it.
        OffA[i] = 32 * dy[i] + dx[i] + 462;
        OffB[i] = -32 * dy[i] - dx[i] + 462;
    }
    l_init = true;
}
}  // namespace

// The tables are filled once per process and only read afterwards (every
// back-end object asks for them, possibly from several threads).
void orientInit() { std::call_once(l_once, fillTables); }

int32_t angleSector(int32_t a, int32_t b)
{
    int32_t base, u, v;
    if (b >= 0 && a >= 0) {
        base = 0, u = a, v = b;
    } else if (b >= 0) {
        base = 9, u = b, v = -a;
    } else if (a > 0) {
        base = 27, u = -b, v = a;
    } else {
        base = 18, u = -a, v = -b;
    }
    const bool mirrored = !(u > v);
    const int64_t big = mirrored ? v : u, small = mirrored ? u : v;
    const int64_t t = small * 4096;
    // The limits are 4096 times the tangents of about 5, 15, 25 and 35 degrees. For (100, 20),
    // 81920 lies below 109800, giving sector 1; (20, 100) is mirrored to 8.
    const int32_t k = t < 358 * big ? 0 : t < 1098 * big ? 1 : t < 1910 * big ? 2 : t < 2868 * big ? 3 : 4;
    return mirrored ? base + 9 - k : base + k;
}

int32_t orientPatch(const uint8_t* patch, int16_t* gx, int16_t* gy)
{
    VQA_CHECK(l_init, "assertion of (l_init) failed!");
    int32_t sx = 0, sy = 0;
    for (int i = 0; i < 8; ++i) {
        const int32_t d = int32_t(patch[OffA[i]]) - int32_t(patch[OffB[i]]);
        sx += DX[i] * d;
        sy += DY[i] * d;
    }
    int32_t s = angleSector(sy, sx);
    // 27 + 9 is a full turn, so it becomes sector 0; otherwise the result would be -1.
    if (s == 36) s = 0;
    *gx = int16_t(sx);
    *gy = int16_t(sy);
    return 35 - s;
}

}  // namespace vqa
