// The CUDA runtime back-end: device memory, copies, OpenGL exchange through
// the runtime's graphics interoperation, texture objects for mapped images
// and thrust for the radius sort.

#include "Tracking/Face/gpu/GpuRuntime.h"

#include <GL/gl.h>
#include <cuda_gl_interop.h>
#include <cuda_runtime.h>
#include <thrust/device_ptr.h>
#include <thrust/remove.h>
#include <thrust/sort.h>

namespace trelvo {
namespace tracking {
namespace face {
namespace gpu {

struct GraphicsResource {
    cudaGraphicsResource_t handle;
};

namespace {

struct IsZero {
    __host__ __device__ bool operator()(float v) const { return v == 0.0f; }
};

// Calls a map or unmap function of the runtime with the handles of up to 8 resources.
Status withHandles(int count, GraphicsResource** resources,
                   cudaError_t (*call)(int, cudaGraphicsResource_t*, cudaStream_t))
{
    cudaGraphicsResource_t handles[8];
    if (count > 8)
        return cudaErrorInvalidValue;
    for (int i = 0; i < count; ++i)
        handles[i] = resources[i]->handle;
    return call(count, handles, 0);
}

class CudaBackend : public Backend {
public:
    const char* name() const override { return "cuda"; }
    bool isCuda() const override { return true; }
    unsigned threadCount() const override { return 1; }

    Status getDeviceCount(int& count) override
    {
        count = 0;
        return cudaGetDeviceCount(&count);
    }
    Status getDeviceProperties(DeviceProperties& p, int device) override
    {
        cudaDeviceProp prop;
        const cudaError_t s = cudaGetDeviceProperties(&prop, device);
        if (s != cudaSuccess)
            return s;
        int clock = 0;
        cudaDeviceGetAttribute(&clock, cudaDevAttrClockRate, device);
        int mode = 0;
        cudaDeviceGetAttribute(&mode, cudaDevAttrComputeMode, device);
        p.computeMode = mode;
        p.major = prop.major;
        p.minor = prop.minor;
        p.clockRate = clock;
        p.multiProcessorCount = prop.multiProcessorCount;
        return 0;
    }
    // Newer runtimes have no OpenGL device selection: making the device
    // current before the first exchange has the same effect.
    Status setGLDevice(int device) override { return cudaSetDevice(device); }
    Status reset() override { return cudaDeviceReset(); }
    Status synchronize() override { return cudaDeviceSynchronize(); }

    Status allocate(void** pointer, size_t bytes) override { return cudaMalloc(pointer, bytes); }
    Status release(void* pointer) override { return cudaFree(pointer); }
    Status fill(void* pointer, int value, size_t bytes) override { return cudaMemset(pointer, value, bytes); }
    Status copy(void* destination, const void* source, size_t bytes, MemcpyKind kind) override
    {
        return cudaMemcpy(destination, source, bytes, static_cast<cudaMemcpyKind>(kind));
    }

    Status registerBuffer(GraphicsResource** resource, unsigned buffer, unsigned flags) override
    {
        GraphicsResource* r = new GraphicsResource();
        const cudaError_t s = cudaGraphicsGLRegisterBuffer(
            &r->handle, buffer, flags == REGISTER_WRITE_DISCARD ? cudaGraphicsRegisterFlagsWriteDiscard : 0);
        if (s != cudaSuccess) {
            delete r;
            return s;
        }
        *resource = r;
        return 0;
    }
    Status registerImage(GraphicsResource** resource, unsigned texture, unsigned target) override
    {
        GraphicsResource* r = new GraphicsResource();
        const cudaError_t s = cudaGraphicsGLRegisterImage(&r->handle, texture, target, cudaGraphicsRegisterFlagsNone);
        if (s != cudaSuccess) {
            delete r;
            return s;
        }
        *resource = r;
        return 0;
    }
    Status unregister(GraphicsResource* resource) override
    {
        const cudaError_t s = cudaGraphicsUnregisterResource(resource->handle);
        delete resource;
        return s;
    }
    Status map(int count, GraphicsResource** resources) override
    {
        return withHandles(count, resources, cudaGraphicsMapResources);
    }
    Status unmap(int count, GraphicsResource** resources) override
    {
        return withHandles(count, resources, cudaGraphicsUnmapResources);
    }
    Status mappedPointer(void** pointer, size_t* size, GraphicsResource* resource) override
    {
        size_t bytes = 0;
        const cudaError_t s = cudaGraphicsResourceGetMappedPointer(pointer, &bytes, resource->handle);
        if (size)
            *size = bytes;
        return s;
    }
    Status bindTexture(TextureView& view, GraphicsResource* resource) override
    {
        cudaArray_t array = nullptr;
        cudaError_t s = cudaGraphicsSubResourceGetMappedArray(&array, resource->handle, 0, 0);
        if (s != cudaSuccess)
            return s;
        cudaResourceDesc res = {};
        res.resType = cudaResourceTypeArray;
        res.res.array.array = array;
        cudaTextureDesc tex = {};
        tex.addressMode[0] = tex.addressMode[1] = cudaAddressModeClamp;
        tex.filterMode = cudaFilterModeLinear;
        tex.readMode = cudaReadModeElementType;
        tex.normalizedCoords = 0;
        cudaTextureObject_t object = 0;
        s = cudaCreateTextureObject(&object, &res, &tex, nullptr);
        if (s != cudaSuccess)
            return s;
        view.texels = nullptr;
        view.object = object;
        view.width = 640;
        view.height = 480;
        return 0;
    }
    Status releaseTexture(TextureView& view) override
    {
        const cudaError_t s = cudaDestroyTextureObject(static_cast<cudaTextureObject_t>(view.object));
        view.object = 0;
        return s;
    }
    Status copyImageToDevice(void* destination, GraphicsResource* resource, size_t bytes) override
    {
        cudaArray_t array = nullptr;
        const cudaError_t s = cudaGraphicsSubResourceGetMappedArray(&array, resource->handle, 0, 0);
        if (s != cudaSuccess)
            return s;
        const size_t row = 640 * 16;
        return cudaMemcpy2DFromArray(destination, row, array, 0, 0, row, bytes / row, cudaMemcpyDeviceToDevice);
    }
    Status compactNonZeroAndSort(float* values, int n, int count) override
    {
        thrust::device_ptr<float> begin(values);
        thrust::remove_if(begin, begin + n, IsZero());
        thrust::sort(begin, begin + count);
        return cudaGetLastError();
    }
};

}  // namespace

Backend* createCudaBackend()
{
    int count = 0;
    if (cudaGetDeviceCount(&count) != cudaSuccess) {
        cudaGetLastError();
        return nullptr;
    }
    return new CudaBackend();
}

}  // namespace gpu
}  // namespace face
}  // namespace tracking
}  // namespace trelvo
