#ifndef TRELVO_TRACKING_FACE_GPU_CPUBACKEND_H
#define TRELVO_TRACKING_FACE_GPU_CPUBACKEND_H

// The compute device on the processor: "device" memory is host memory,
// kernels run block by block on a thread pool, OpenGL buffers are mapped
// into host memory and textures are read back while they are mapped. It
// reports one device of the emulation capability 9999.9999.
//
// TRELVO_FACE_THREADS sets the pool's thread count (default: the hardware's).

#include "Tracking/Face/gpu/GpuRuntime.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace trelvo {
namespace common {
class ThreadPool;
}
namespace tracking {
namespace face {
namespace gpu {

class CpuBackend : public Backend {
public:
    CpuBackend();
    ~CpuBackend() override;

    const char* name() const override { return "cpu"; }
    bool isCuda() const override { return false; }
    unsigned threadCount() const override;

    Status getDeviceCount(int& count) override;
    Status getDeviceProperties(DeviceProperties& properties, int device) override;
    Status setGLDevice(int device) override;
    Status reset() override;
    Status synchronize() override;

    Status allocate(void** pointer, size_t bytes) override;
    Status release(void* pointer) override;
    Status fill(void* pointer, int value, size_t bytes) override;
    Status copy(void* destination, const void* source, size_t bytes, MemcpyKind kind) override;

    Status registerBuffer(GraphicsResource** resource, unsigned buffer, unsigned flags) override;
    Status registerImage(GraphicsResource** resource, unsigned texture, unsigned target) override;
    Status unregister(GraphicsResource* resource) override;
    Status map(int count, GraphicsResource** resources) override;
    Status unmap(int count, GraphicsResource** resources) override;
    Status mappedPointer(void** pointer, size_t* size, GraphicsResource* resource) override;
    Status bindTexture(TextureView& view, GraphicsResource* resource) override;
    Status releaseTexture(TextureView& view) override;
    Status copyImageToDevice(void* destination, GraphicsResource* resource, size_t bytes) override;
    Status compactNonZeroAndSort(float* values, int n, int count) override;

    Status beforeLaunch() override { return tick(); }

    // Test hook: the call-th next call fails with status (0 clears it).
    void injectFailure(int call, Status status);

    common::ThreadPool& pool();

private:
    Status tick();

    mutable std::mutex poolMutex;
    std::unique_ptr<common::ThreadPool> threads;
    std::atomic<int> failCountdown;
    std::atomic<int> failStatus;
};

}  // namespace gpu
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
