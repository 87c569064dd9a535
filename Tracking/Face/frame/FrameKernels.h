#ifndef TRELVO_TRACKING_FACE_FRAME_FRAMEKERNELS_H
#define TRELVO_TRACKING_FACE_FRAME_FRAMEKERNELS_H

// Per-pixel kernels of the depth maps: filtering, back-projection, normals,
// quad trimming, read-back of rendered images, transforms, fusion and mask.
// Maps are 640 x 480, element y * columns + x; a vertex (0, 0, 0) is no point.

#include "Tracking/Face/gpu/KernelDefs.h"

namespace trelvo {
namespace tracking {
namespace face {
namespace cuda {

using gpu::ThreadIndex;
using gpu::Vec3;

// Pixel of a region-bound kernel; false outside the image.
TRELVO_HD_INLINE bool regionPixel(const ThreadIndex& t, int x0, int y0, int rows, int columns, int& x, int& y)
{
    gpu::gridPixel(t, x0, y0, x, y);
    return x >= 0 && y >= 0 && x <= columns - 1 && y <= rows - 1;
}

struct BilateralFilterKernel {
    const uint16_t* src;
    uint16_t* dst;
    uint16_t columns;
    uint16_t rows;
    float wRange;
    float wSpace;
    int16_t x0;
    int16_t y0;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const float c = src[y * columns + x];
        if (c < 400.0f || c > 2500.0f)
            return;
        const int xa = x - 4 > 0 ? x - 4 : 0;
        const int xb = x + 4 < columns - 1 ? x + 4 : columns - 1;
        const int ya = y - 4 > 0 ? y - 4 : 0;
        const int yb = y + 4 < rows - 1 ? y + 4 : rows - 1;
        float sum = 0.0f;
        float weights = 0.0f;
        for (int qy = ya; qy < yb; ++qy)
            for (int qx = xa; qx < xb; ++qx) {
                const float dq = src[qy * columns + qx];
                const float dd = c - dq;
                const float space = static_cast<float>((x - qx) * (x - qx) + (y - qy) * (y - qy));
                const float w = expf(-(dd * dd * wRange + space * wSpace));
                sum += w * dq;
                weights += w;
            }
        float v = weights > 0.0f ? rintf(sum / weights) : 0.0f;
        v = v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v);
        dst[y * columns + x] = static_cast<uint16_t>(v);
    }
};

struct MapData2VBOKernel {
    const uint8_t* rgb;
    const uint16_t* depth;
    float* depthMap;
    float* vertices;
    float* attributes;
    uint16_t rows;
    uint16_t columns;
    int16_t x0;
    int16_t y0;
    float intrinsics[4];  // fx, cx, fy, cy

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        const float d = depth[i];
        if (d < 400.0f || d > 2500.0f)
            return;
        const float z = d / -1000.0f;
        gpu::store3(vertices + 3 * i,
                    gpu::make3((x - intrinsics[1]) * z / intrinsics[0], (y - intrinsics[3]) * z / intrinsics[2], z));
        depthMap[i] = z;
        attributes[4 * i + 0] = rgb[3 * i + 0] / 256.0f;
        attributes[4 * i + 1] = rgb[3 * i + 1] / 256.0f;
        attributes[4 * i + 2] = rgb[3 * i + 2] / 256.0f;
        attributes[4 * i + 3] = z / -3.0f;
    }
};

struct NormalKernel {
    float* normals;
    const float* vertices;
    uint16_t rows;
    uint16_t columns;
    bool flip;
    int16_t x0;
    int16_t y0;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        const Vec3 c = gpu::load3(vertices + 3 * i);
        if (x == 0 || y == 0 || x == columns - 1 || y == rows - 1 || c.z == 0.0f) {
            gpu::store3(normals + 3 * i, gpu::make3(0, 0, 0));
            return;
        }
        const Vec3 l = gpu::load3(vertices + 3 * (i - 1));
        const Vec3 r = gpu::load3(vertices + 3 * (i + 1));
        const Vec3 u = gpu::load3(vertices + 3 * (i - columns));
        const Vec3 d = gpu::load3(vertices + 3 * (i + columns));
        Vec3 sum = gpu::make3(0, 0, 0);
        int n = 0;
        const Vec3* pairs[4][2] = {{&d, &r}, {&r, &u}, {&u, &l}, {&l, &d}};
        for (int k = 0; k < 4; ++k) {
            const Vec3& a = *pairs[k][0];
            const Vec3& b = *pairs[k][1];
            if (a.z == 0.0f || b.z == 0.0f)
                continue;
            const Vec3 cr = gpu::cross(gpu::sub(a, c), gpu::sub(b, c));
            const float len = gpu::norm(cr);
            if (len == 0.0f)
                continue;
            sum = gpu::add(sum, gpu::scale(cr, 1.0f / len));
            ++n;
        }
        Vec3 out = gpu::make3(0, 0, 0);
        if (n > 0) {
            const Vec3 mean = gpu::scale(sum, 1.0f / n);
            const float len = gpu::norm(mean);
            if (len > 0.0f)
                out = gpu::scale(mean, (flip ? -1.0f : 1.0f) / len);
        }
        gpu::store3(normals + 3 * i, out);
    }
};

// Four corner indices of the quad at (x, y) when its corners are points within
// the threshold of each other, else four zeros. frameOrder: i00, i10, i11,
// i01; otherwise the opposite winding i01, i11, i10, i00.
TRELVO_HD_INLINE void trimQuad(uint32_t* indices, const float* vertices, int x, int y, int columns,
                               float threshold, bool frameOrder)
{
    const int i00 = y * columns + x;
    const int i10 = i00 + 1;
    const int i01 = (y + 1) * columns + x;
    const int i11 = i01 + 1;
    const Vec3 p[4] = {gpu::load3(vertices + 3 * i00), gpu::load3(vertices + 3 * i10), gpu::load3(vertices + 3 * i01),
                       gpu::load3(vertices + 3 * i11)};
    uint32_t* slot = indices + 4 * (y * (columns - 1) + x);
    bool keep = true;
    for (int k = 0; k < 4 && keep; ++k)
        if (gpu::isZero(p[k]))
            keep = false;
    float longest = 0.0f;
    for (int a = 0; a < 4 && keep; ++a)
        for (int b = a + 1; b < 4; ++b) {
            const float len = gpu::norm(gpu::sub(p[a], p[b]));
            longest = len > longest ? len : longest;
        }
    if (!keep || longest > threshold) {
        slot[0] = slot[1] = slot[2] = slot[3] = 0;
        return;
    }
    if (frameOrder) {
        slot[0] = i00;
        slot[1] = i10;
        slot[2] = i11;
        slot[3] = i01;
    } else {
        slot[0] = i01;
        slot[1] = i11;
        slot[2] = i10;
        slot[3] = i00;
    }
}

struct QuadTrimFrameKernel {
    uint32_t* indices;
    const float* vertices;
    uint16_t rows;
    uint16_t columns;
    float threshold;
    int16_t x0;
    int16_t y0;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        gpu::gridPixel(t, x0, y0, x, y);
        if (x < 0 || y < 0 || x > columns - 2 || y > rows - 2)
            return;
        trimQuad(indices, vertices, x, y, columns, threshold, true);
    }
};

// Back-projection of a positive depth d at pixel (x, y) of a rendered map.
TRELVO_HD_INLINE Vec3 glVertex(int x, int y, int rows, int columns, float d, const float* gl)
{
    return gpu::make3(2.0f * (x - (columns / 2 - 0.5f)) / (gl[0] * columns) * d,
                      2.0f * (y - (rows / 2 - 0.5f)) / (gl[1] * rows) * d, -d);
}

// Makes pixel i no point: its depth, vertex and attribute are cleared.
TRELVO_HD_INLINE void clearPixel(int i, float* depthMap, float* vertices, float* attributes)
{
    depthMap[i] = 0.0f;
    gpu::store3(vertices + 3 * i, gpu::make3(0, 0, 0));
    gpu::clear4(attributes + 4 * i);
}

// A texel without colour is no point: the pixel is cleared.
TRELVO_HD_INLINE bool emptyTexel(const gpu::Texel& c, int i, float* depthMap, float* vertices, float* attributes)
{
    if (c.r != 0.0f || c.g != 0.0f || c.b != 0.0f)
        return false;
    clearPixel(i, depthMap, vertices, attributes);
    return true;
}

struct ReadKernel {
    float* depthMap;
    float* vertices;
    float* attributes;
    uint16_t rows;
    uint16_t columns;
    int16_t x0;
    int16_t y0;
    gpu::TextureView texture;
    float glIntrinsics[2];  // P00, P11

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        const gpu::Texel c = gpu::fetchTexel(texture, x, y);
        if (emptyTexel(c, i, depthMap, vertices, attributes))
            return;
        const float d = 3.0f * c.a;
        depthMap[i] = d;
        gpu::store3(vertices + 3 * i, glVertex(x, y, rows, columns, d, glIntrinsics));
        attributes[4 * i + 0] = c.r;
        attributes[4 * i + 1] = c.g;
        attributes[4 * i + 2] = c.b;
        attributes[4 * i + 3] = c.a;
    }
};

struct ReadVtxMaskKernel {
    const float* transform;  // column-major
    float* depthMap;
    float* vertices;
    float* attributes;
    uint16_t rows;
    uint16_t columns;
    int16_t x0;
    int16_t y0;
    gpu::TextureView texture;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        const gpu::Texel c = gpu::fetchTexel(texture, x, y);
        if (emptyTexel(c, i, depthMap, vertices, attributes))
            return;
        const Vec3 p = gpu::make3(static_cast<float>(20.0 * c.r - 10.0), static_cast<float>(20.0 * c.g - 10.0),
                                  static_cast<float>(20.0 * c.b - 10.0));
        const Vec3 v = gpu::transformColumnMajor(transform, p);
        gpu::store3(vertices + 3 * i, v);
        depthMap[i] = -v.z;
        attributes[4 * i + 0] = c.a;
        attributes[4 * i + 1] = c.a;
        attributes[4 * i + 2] = c.a;
        attributes[4 * i + 3] = 1.0f;
    }
};

TRELVO_HD_INLINE float depthAttribute(float z) { return (z >= -3.0f && z <= 0.0f) ? z / -3.0f : 0.0f; }

struct TransformVertexMapKernel {
    const float* transform;
    float* vertices;
    float* attributes;
    uint16_t rows;
    uint16_t columns;
    int16_t x0;
    int16_t y0;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        const Vec3 v = gpu::load3(vertices + 3 * i);
        if (gpu::isZero(v)) {
            attributes[4 * i + 3] = 0.0f;
            return;
        }
        const Vec3 w = gpu::transformColumnMajor(transform, v);
        gpu::store3(vertices + 3 * i, w);
        attributes[4 * i + 3] = depthAttribute(w.z);
    }
};

struct TransformVertexNormalMapKernel {
    const float* transform;
    float* vertices;
    float* attributes;
    float* normals;
    uint16_t rows;
    uint16_t columns;
    int16_t x0;
    int16_t y0;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        const Vec3 v = gpu::load3(vertices + 3 * i);
        if (gpu::isZero(v) || v.z < -3.0f) {
            gpu::store3(vertices + 3 * i, gpu::make3(0, 0, 0));
            gpu::store3(normals + 3 * i, gpu::make3(0, 0, 0));
            attributes[4 * i + 3] = 0.0f;
            return;
        }
        const Vec3 w = gpu::transformColumnMajor(transform, v);
        gpu::store3(vertices + 3 * i, w);
        attributes[4 * i + 3] = depthAttribute(w.z);
        gpu::store3(normals + 3 * i, gpu::rotateColumnMajor4(transform, gpu::load3(normals + 3 * i)));
    }
};

struct MergeDepthKernel {
    float* modelDepth;
    float* modelAttributes;
    const float* frameDepth;
    const float* frameAttributes;
    float* maskAttributes;
    uint16_t rows;
    uint16_t columns;
    int16_t x0;
    int16_t y0;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        const float fd = frameDepth[i];
        const float md = modelDepth[i];
        const float mw = 2048.0f * maskAttributes[4 * i];
        const float wf = fminf(1.0f, 2.0f / (fd * fd));
        float* model = modelAttributes + 4 * i;
        const float* frame = frameAttributes + 4 * i;
        if (md < 0.1f || fd < md - 0.05f) {
            modelDepth[i] = fd;
            model[0] = frame[0];
            model[1] = frame[1];
            model[2] = frame[2];
            maskAttributes[4 * i] = wf / 2048.0f;
            return;
        }
        if (fd > md + 0.05f * fmaxf(1.0f, fd))
            return;
        const float k = 1.0f - fabsf(fd - md);
        modelDepth[i] = (fd * wf * k + mw * md) / (wf * k + mw);
        for (int c = 0; c < 3; ++c) {
            const float kc = 1.0f - fabsf(frame[c] - model[c]);
            model[c] = (frame[c] * wf * kc + mw * model[c]) / (wf * kc + mw);
        }
        maskAttributes[4 * i] = fminf(1.0f, (wf + mw) / 2048.0f);
    }
};

struct InitMaskKernel {
    float* mask;
    const float* depthMap;
    uint16_t rows;
    uint16_t columns;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, 0, 0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        mask[4 * i] = depthMap[i] != 0.0f ? 0.0039215689f : 0.0f;
    }
};

struct VertexMapGLKernel {
    const float* depthMap;
    float* vertices;
    uint16_t rows;
    uint16_t columns;
    int16_t x0;
    int16_t y0;
    float glIntrinsics[2];

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        const float d = depthMap[i];
        if (d == 0.0f || d > 3.0f) {
            gpu::store3(vertices + 3 * i, gpu::make3(0, 0, 0));
            return;
        }
        gpu::store3(vertices + 3 * i, glVertex(x, y, rows, columns, d, glIntrinsics));
    }
};

}  // namespace cuda
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
