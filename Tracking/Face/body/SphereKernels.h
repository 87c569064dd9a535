#ifndef TRELVO_TRACKING_FACE_BODY_SPHEREKERNELS_H
#define TRELVO_TRACKING_FACE_BODY_SPHEREKERNELS_H

// Kernels of the sphere-and-bump head model: head selection by sphere, the
// radius samples, the cells of the latitude-longitude grid (180 s rows by
// 360 s columns) and the mesh made from them.

#include "Tracking/Face/frame/FrameKernels.h"

namespace trelvo {
namespace tracking {
namespace face {
namespace cuda {

const float SPHERE_PI = 3.14159274f;

// Cell of a sphere-local point; false outside the grid. Writes r, s * theta, s * phi.
TRELVO_HD_INLINE bool sphereCell(const Vec3& p, int s, float* bump, int& cell)
{
    const float r = gpu::norm(p);
    if (r == 0.0f)
        return false;
    float c = p.y / r;
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    const float theta = acosf(c);
    const float phi = atan2f(-p.z, p.x);
    const int row = static_cast<int>(rintf(s * theta * 180.0f / SPHERE_PI));
    const int column = static_cast<int>(rintf(s * (phi * 180.0f / SPHERE_PI + 180.0f)));
    if (row < 0 || row >= 180 * s || column < 0 || column >= 360 * s)
        return false;
    cell = row * 360 * s + column;
    bump[0] = r;
    bump[1] = s * theta;
    bump[2] = s * phi;
    return true;
}

// The sample of a cell: its bump values and its colour on a 0 .. 255 scale.
TRELVO_HD_INLINE void storeCell(float* bumpA, float* bumpB, int cell, const float* bump, const float* attribute)
{
    for (int k = 0; k < 3; ++k) {
        gpu::storeShared(bumpA + 3 * cell + k, bump[k]);
        gpu::storeShared(bumpB + 3 * cell + k, attribute[k] * 255.0f);
    }
}

struct HeadDetectorKernel {
    float* vertices;
    float* attributes;
    float* depthMap;
    float radiusSquared;
    const float* centre;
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
        if (gpu::isZero(v))
            return;
        const Vec3 d = gpu::sub(v, gpu::load3(centre));
        if (gpu::dot(d, d) > radiusSquared)
            clearPixel(i, depthMap, vertices, attributes);
    }
};

struct CalibrateSphereKernel {
    const float* vertices;
    const float* centre;
    float* distances;
    int* count;
    int* keys;
    float threshold;
    int stride;
    int lines;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        gpu::gridPixel(t, 0, 0, x, y);
        if (x >= stride || y >= lines)
            return;
        const int i = y * stride + x;
        const Vec3 v = gpu::load3(vertices + 3 * i);
        if (gpu::isZero(v))
            return;
        const float d = gpu::norm(gpu::sub(v, gpu::load3(centre)));
        if (d < threshold) {
            distances[i] = d;
            gpu::atomicAddInt(count, 1);
            keys[i] = 1;
        }
    }
};

struct CreateBumpMapForSphKernel {
    float* frameVertices;
    float* frameAttributes;
    float* bumpA;
    float* bumpB;
    int* counts;
    float radius;
    const float* worldToLocal;  // row-major
    const float* centre;
    uint16_t rows;
    uint16_t columns;
    int s;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        // 60 x 80 blocks of 8 x 8: the first index runs over 480, the second over 640.
        int a, b;
        gpu::gridPixel(t, 0, 0, a, b);
        if (a >= rows || b >= columns)
            return;
        const int i = b * rows + a;
        const Vec3 v = gpu::load3(frameVertices + 3 * i);
        if (gpu::isZero(v))
            return;
        if (gpu::norm(gpu::sub(v, gpu::load3(centre))) > radius) {
            gpu::store3(frameVertices + 3 * i, gpu::make3(0, 0, 0));
            gpu::clear4(frameAttributes + 4 * i);
            return;
        }
        float bump[3];
        int cell = 0;
        if (!sphereCell(gpu::transformRowMajor(worldToLocal, v), s, bump, cell))
            return;
        if (gpu::atomicExchangeInt(counts + cell, 1) != 0)
            return;
        storeCell(bumpA, bumpB, cell, bump, frameAttributes + 4 * i);
    }
};

struct UpdateBumpKernel {
    float* bumpA;
    float* bumpB;
    int* counts;
    const float* vertices;
    const float* normals;
    const float* attributes;
    const float* maskAttributes;
    float radius;
    const float* modelView;     // column-major
    const float* worldToLocal;  // row-major
    const float* centre;
    uint16_t rows;
    uint16_t columns;
    int s;
    int16_t x0;
    int16_t y0;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        if (!regionPixel(t, x0, y0, rows, columns, x, y))
            return;
        const int i = y * columns + x;
        const Vec3 v = gpu::load3(vertices + 3 * i);
        if (gpu::isZero(v))
            return;
        const int w = static_cast<int>(rintf(2048.0f * maskAttributes[4 * i]));
        const Vec3 world = gpu::transformColumnMajor(modelView, v);
        float bump[3];
        int cell = 0;
        if (!sphereCell(gpu::transformRowMajor(worldToLocal, world), s, bump, cell))
            return;
        if (w <= gpu::loadInt(counts + cell))
            return;
        const int old = gpu::atomicMaxInt(counts + cell, w);
        if (old >= w)
            return;
        storeCell(bumpA, bumpB, cell, bump, attributes + 4 * i);
    }
};

struct VertexFromSphereBumpKernel {
    float* vertices;
    float* colourSetA;
    float* colourSetB;
    const float* bumpA;
    const float* bumpB;
    const int* counts;
    const float* localToWorld;  // row-major
    int rows;
    int columns;
    int s;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int row, column;
        gpu::gridPixel(t, 0, 0, row, column);
        if (row >= rows || column >= columns)
            return;
        const int cell = row * columns + column;
        float* a = colourSetA + 4 * cell;
        float* b = colourSetB + 4 * cell;
        const int count = counts[cell];
        if (count == 0) {
            gpu::store3(vertices + 3 * cell, gpu::make3(0, 0, 0));
            gpu::clear4(a);
            gpu::clear4(b);
            return;
        }
        const float r = bumpA[3 * cell];
        const float theta = bumpA[3 * cell + 1] / s;
        const float phi = bumpA[3 * cell + 2] / s;
        const Vec3 local = gpu::make3(r * sinf(theta) * cosf(phi), r * cosf(theta), -r * sinf(theta) * sinf(phi));
        const Vec3 v = gpu::transformRowMajor(localToWorld, local);
        gpu::store3(vertices + 3 * cell, v);
        a[0] = bumpB[3 * cell] / 255.0f;
        a[1] = bumpB[3 * cell + 1] / 255.0f;
        a[2] = bumpB[3 * cell + 2] / 255.0f;
        a[3] = 1.0f;
        b[0] = (v.x + 10.0f) / 20.0f;
        b[1] = (v.y + 10.0f) / 20.0f;
        b[2] = (v.z + 10.0f) / 20.0f;
        b[3] = count / 2048.0f;
    }
};

struct QuadTrimKernel {
    uint32_t* indices;
    const float* vertices;
    int rows;
    int columns;
    float threshold;

    TRELVO_HD void operator()(const ThreadIndex& t) const
    {
        int x, y;
        gpu::gridPixel(t, 0, 0, x, y);
        if (x > columns - 2 || y > rows - 2)
            return;
        trimQuad(indices, vertices, x, y, columns, threshold, false);
    }
};

}  // namespace cuda
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
