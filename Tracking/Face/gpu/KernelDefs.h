#ifndef TRELVO_TRACKING_FACE_GPU_KERNELDEFS_H
#define TRELVO_TRACKING_FACE_GPU_KERNELDEFS_H

// What kernel bodies may use: they are compiled for the host (the CPU
// back-end runs them block by block on a thread pool) and, where the CUDA
// toolkit exists, for the device. No library code, only plain arithmetic.

#include <math.h>
#include <stdint.h>

#if defined(__CUDACC__)
#define TRELVO_HD __host__ __device__
#define TRELVO_HD_INLINE __host__ __device__ __forceinline__
#else
#define TRELVO_HD
#define TRELVO_HD_INLINE inline
#endif

namespace trelvo {
namespace tracking {
namespace face {
namespace gpu {

struct Dim3 {
    unsigned x;
    unsigned y;
    unsigned z;
};

// Block and thread of one kernel invocation.
struct ThreadIndex {
    Dim3 block;
    Dim3 thread;
    Dim3 blockDim;
};

// A read-only 2D texture of RGBA float texels. On the device `object` is a
// texture object; on the host `texels` holds the copied image (row 0 first).
struct TextureView {
    const float* texels;
    unsigned long long object;
    int width;
    int height;
};

// The invocation's pixel in the launch grid, shifted by (x0, y0).
TRELVO_HD_INLINE void gridPixel(const ThreadIndex& t, int x0, int y0, int& x, int& y)
{
    x = x0 + static_cast<int>(t.block.x * t.blockDim.x + t.thread.x);
    y = y0 + static_cast<int>(t.block.y * t.blockDim.y + t.thread.y);
}

struct Vec3 {
    float x, y, z;
};

TRELVO_HD_INLINE Vec3 make3(float x, float y, float z)
{
    Vec3 v = {x, y, z};
    return v;
}
TRELVO_HD_INLINE Vec3 load3(const float* p) { return make3(p[0], p[1], p[2]); }
TRELVO_HD_INLINE void store3(float* p, const Vec3& v)
{
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}
TRELVO_HD_INLINE Vec3 sub(const Vec3& a, const Vec3& b) { return make3(a.x - b.x, a.y - b.y, a.z - b.z); }
TRELVO_HD_INLINE Vec3 add(const Vec3& a, const Vec3& b) { return make3(a.x + b.x, a.y + b.y, a.z + b.z); }
TRELVO_HD_INLINE Vec3 scale(const Vec3& a, float s) { return make3(a.x * s, a.y * s, a.z * s); }
TRELVO_HD_INLINE float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TRELVO_HD_INLINE Vec3 cross(const Vec3& a, const Vec3& b)
{
    return make3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
TRELVO_HD_INLINE float norm(const Vec3& a) { return sqrtf(dot(a, a)); }
TRELVO_HD_INLINE bool isZero(const Vec3& a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }
// Zeros four consecutive floats (an attribute or colour).
TRELVO_HD_INLINE void clear4(float* p) { p[0] = p[1] = p[2] = p[3] = 0.0f; }

// Column-major 4x4 times (v, 1), and its 3x3 part times v.
TRELVO_HD_INLINE Vec3 transformColumnMajor(const float* m, const Vec3& v)
{
    return make3(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                 m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
}
TRELVO_HD_INLINE Vec3 rotateColumnMajor4(const float* m, const Vec3& v)
{
    return make3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                 m[2] * v.x + m[6] * v.y + m[10] * v.z);
}
// Row-major 4x4 times (v, 1).
TRELVO_HD_INLINE Vec3 transformRowMajor(const float* m, const Vec3& v)
{
    return make3(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3], m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7],
                 m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11]);
}
// Column-major 3x3 times v.
TRELVO_HD_INLINE Vec3 rotate3ColumnMajor(const float* m, const Vec3& v)
{
    return make3(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                 m[2] * v.x + m[5] * v.y + m[8] * v.z);
}

// Atomics on 32-bit ints and shared stores of floats that several threads of
// one launch may write.
TRELVO_HD_INLINE int atomicExchangeInt(int* p, int v)
{
#if defined(__CUDA_ARCH__)
    return atomicExch(p, v);
#else
    return __atomic_exchange_n(p, v, __ATOMIC_RELAXED);
#endif
}
TRELVO_HD_INLINE int atomicAddInt(int* p, int v)
{
#if defined(__CUDA_ARCH__)
    return atomicAdd(p, v);
#else
    return __atomic_fetch_add(p, v, __ATOMIC_RELAXED);
#endif
}
TRELVO_HD_INLINE int atomicMaxInt(int* p, int v)
{
#if defined(__CUDA_ARCH__)
    return atomicMax(p, v);
#else
    int old = __atomic_load_n(p, __ATOMIC_RELAXED);
    while (old < v && !__atomic_compare_exchange_n(p, &old, v, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
    return old;
#endif
}
TRELVO_HD_INLINE int loadInt(const int* p)
{
#if defined(__CUDA_ARCH__)
    return *(volatile const int*)p;
#else
    return __atomic_load_n(p, __ATOMIC_RELAXED);
#endif
}
TRELVO_HD_INLINE void storeShared(float* p, float v)
{
#if defined(__CUDA_ARCH__)
    *p = v;
#else
    __atomic_store(p, &v, __ATOMIC_RELAXED);
#endif
}

// The texel at pixel (x, y): texture coordinates (x + 0.5, y + 0.5), which
// linear filtering returns unchanged.
struct Texel {
    float r, g, b, a;
};
TRELVO_HD_INLINE Texel fetchTexel(const TextureView& t, int x, int y)
{
    Texel out;
#if defined(__CUDA_ARCH__)
    float4 v = tex2D<float4>(static_cast<cudaTextureObject_t>(t.object), x + 0.5f, y + 0.5f);
    out.r = v.x;
    out.g = v.y;
    out.b = v.z;
    out.a = v.w;
#else
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) {
        out.r = out.g = out.b = out.a = 0.0f;
        return out;
    }
    const float* p = t.texels + (static_cast<long>(y) * t.width + x) * 4;
    out.r = p[0];
    out.g = p[1];
    out.b = p[2];
    out.a = p[3];
#endif
    return out;
}

}  // namespace gpu
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
