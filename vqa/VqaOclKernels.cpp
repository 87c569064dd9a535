// The OpenCL program of the accelerator's OpenCL back-end. Each kernel
// computes what the model computes on the host, to the bit: the pyramid
// scaler (8-bit fixed-point bilinear steps), the sector-histogram descriptor
// and the two matching stages.
#include "vqa/VqaOclKernels.h"

namespace vqa {

// The kernels share 80-byte feature records and pass results on through buffers. descriptorInv
// runs over features by 12 sectors, needs orientation, x and y already in the record, and fills
// its bytes 0 to 35. featureMatchSAD compares two sets of records and leaves an index, a best and
// a second-best sum for each reference, which featureMatchReduce turns into pairs. That last
// kernel only increments nMatches, so the counter must be zero before it runs, and matches needs
// room for one pair per work item. Slots are taken atomically, so the order of the pairs can
// change from run to run.
const char* oclProgramSource()
{
    // Scaler positions count 256ths of a pixel: xStep 384 puts output column 3 at 1152, source
    // column 4 plus 128/256. The row difference is shifted as a magnitude, since shifting a
    // negative value rounds the other way. Orientation 7 picks table 1 and turns the sectors by 2,
    // so sector 0 starts at entry 560. The largest sum, 48 * 255 = 12240, still fits 32 bits as v
    // * v * 16. In the ratio test thD counts 65536ths: sums 100 and 200 scale to 19999 and 79998,
    // and thD 32768 gives the limit 39999, so the match is kept.
    return R"CLC(
// One output pixel of a level; rows and columns the model does not reach
// are left as they are.
__kernel void scaler(__global const uchar* in, __global uchar* out, int xStep, int yStep, int srcW, int srcH)
{
    const int i = get_global_id(0), r = get_global_id(1);
    const int outW = get_global_size(0);
    const long yq = (long)r * yStep;
    if (yq >= (long)(srcH - 1) * 256) return;
    const long xq = (long)i * xStep;
    const int w = srcW - 1;
    if (xq >= (long)w * 256) return;
    const int y0 = (int)(yq >> 8), yFrac = (int)(yq & 255);
    const int pos = (int)(xq >> 8), f = (int)(xq & 255);
    __global const uchar* row0 = in + (long)y0 * srcW;
    __global const uchar* row1 = row0 + srcW;
    const int a0 = row0[pos], b0 = row1[pos];
    const int a1 = pos < w - 1 ? row0[pos + 1] : a0;
    const int b1 = pos < w - 1 ? row1[pos + 1] : b0;
    const int top = a1 * f + a0 * (256 - f);
    const int bot = b1 * f + b0 * (256 - f);
    const int h = (yFrac * (top < bot ? bot - top : top - bot)) >> 8;
    const int v = top < bot ? top + h : top - h;
    out[(long)r * outW + i] = (uchar)((v + 128) >> 8);
}

__constant int kPairs[12][4] = {{-2, 0, 0, -2}, {-2, -1, 1, -2}, {-1, -2, 2, -1}, {0, -2, 2, 0},
                                {1, -2, 2, 1},  {2, -1, 1, 2},   {2, 0, 0, 2},    {2, 1, -1, 2},
                                {1, 2, -2, 1},  {0, 2, -2, 0},   {-1, 2, -2, -1}, {-2, 1, -1, -2}};

// Work item (i, k): the three bytes of output sector k of feature start + i.
// Feature records are 80 bytes: descriptor at 0, orientation at 68, x at 76
// and y at 78 (16 bits each).
__kernel void descriptorInv(__global uchar* fts, int start, __global const uchar* img, __global const int* binLUT,
                            __global const uchar* offLUT, int width)
{
    const int i = get_global_id(0), k = get_global_id(1);
    __global uchar* f = fts + (long)(start + i) * 80;
    const int o = f[68];
    const int x = (short)(f[76] | (f[77] << 8));
    const int y = (short)(f[78] | (f[79] << 8));
    const int sel = o % 3;
    const int g = (k + o / 3) % 12;
    __global const int* table = binLUT + sel * 480 + g * 40;
    int c[4] = {0, 0, 0, 0};
    for (int j = 0; j < 40; ++j) {
        const int pos = table[j];
        const int row = pos / 25, col = pos % 25;
        const int q0 = offLUT[pos];
        const int a = kPairs[q0][1] * width + kPairs[q0][0];
        const int b = kPairs[q0][3] * width + kPairs[q0][2];
        __global const uchar* p = img + (long)(y + row - 12) * width + (x + col - 12);
        const int pattern = (p[-b] < p[b] ? 1 : 0) + (p[-a] < p[a] ? 2 : 0);
        c[pattern] += 1;
    }
    f[3 * k] = (uchar)(c[0] + c[3]);
    f[3 * k + 1] = (uchar)(c[3] + c[1]);
    f[3 * k + 2] = (uchar)(c[1] + c[0]);
}

// Work item i: the best and second-best sums of absolute differences of
// reference i over bytes 0 to 47 against every current feature, and the
// first current feature that reached the best.
__kernel void featureMatchSAD(__global const uchar* ref, __global const uchar* cur, int nCur, __global int* indx,
                              __global uint* sad, __global uint* sad2)
{
    const int i = get_global_id(0);
    __global const uchar* r = ref + (long)i * 80;
    const uchar16 r0 = vload16(0, r), r1 = vload16(1, r), r2 = vload16(2, r);
    uint best = 0xFFFFFFFFu, second = 0xFFFFFFFFu;
    int bestIndex = 0;
    for (int j = 0; j < nCur; ++j) {
        __global const uchar* c = cur + (long)j * 80;
        const ushort16 d = convert_ushort16(abs_diff(r0, vload16(0, c))) +
                           convert_ushort16(abs_diff(r1, vload16(1, c))) +
                           convert_ushort16(abs_diff(r2, vload16(2, c)));
        const ushort8 s8 = d.lo + d.hi;
        const ushort4 s4 = s8.lo + s8.hi;
        const uint D = (uint)s4.x + s4.y + s4.z + s4.w;
        if (D < best) {
            second = best;
            best = D;
            bestIndex = j;
        } else if (D < second) {
            second = D;
        }
    }
    indx[i] = bestIndex;
    sad[i] = best;
    sad2[i] = second;
}

uint scaledDistance(uint v) { return (uint)(((ulong)(v * v * 16u) * 65535ul) >> 19); }

// Work item i: the ratio test of reference i; an accepted match is appended
// (reference index, current index, scaled best distance).
__kernel void featureMatchReduce(__global const int* indx, __global const uint* sad, __global const uint* sad2,
                                 __global uint2* matches, __global int* nMatches, uint thD)
{
    const int i = get_global_id(0);
    const uint Qb = scaledDistance(sad[i]);
    const uint s2 = sad2[i];
    const uint Qs = s2 == 0xFFFFFFFFu ? 0xFFFFFFFFu : scaledDistance(s2);
    const ulong T = ((ulong)Qs * (ulong)thD) >> 16;
    if ((ulong)Qb < T) {
        const int slot = atomic_inc(nMatches);
        matches[slot] = (uint2)((uint)i | ((uint)indx[i] << 16), Qb);
    }
}
)CLC";
}

}  // namespace vqa
