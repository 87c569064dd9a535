#ifndef TRELVO_TRACKING_FACE_GPU_GPURUNTIME_H
#define TRELVO_TRACKING_FACE_GPU_GPURUNTIME_H

// The compute device of the head reconstruction: device queries, memory,
// copies, OpenGL buffer and texture exchange, kernel launches. Two back-ends
// implement it: the CUDA runtime (built only where the toolkit is installed)
// and a CPU back-end that runs the same kernel bodies on a thread pool and
// maps OpenGL objects into host memory.
//
// TRELVO_FACE_BACKEND picks one: "cpu", "cuda" or "none" (no device at all);
// unset, CUDA runs when it reports a device and the CPU back-end otherwise.
// Statuses are ints, 0 for success (the CUDA runtime's own codes).

#include "Tracking/Face/gpu/KernelDefs.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {
namespace gpu {

typedef int Status;

// The device-properties fields the device choice reads.
struct DeviceProperties {
    int computeMode;  // 2: prohibited
    int major;
    int minor;
    int clockRate;  // kHz
    int multiProcessorCount;
};

enum MemcpyKind { HOST_TO_HOST = 0, HOST_TO_DEVICE = 1, DEVICE_TO_HOST = 2, DEVICE_TO_DEVICE = 3 };
enum RegisterFlags { REGISTER_NONE = 0, REGISTER_WRITE_DISCARD = 2 };

struct GraphicsResource;

class Backend {
public:
    virtual ~Backend() {}
    virtual const char* name() const = 0;
    virtual bool isCuda() const = 0;
    virtual unsigned threadCount() const = 0;

    virtual Status getDeviceCount(int& count) = 0;
    virtual Status getDeviceProperties(DeviceProperties& properties, int device) = 0;
    // Makes the device current for OpenGL exchange.
    virtual Status setGLDevice(int device) = 0;
    virtual Status reset() = 0;
    virtual Status synchronize() = 0;

    virtual Status allocate(void** pointer, size_t bytes) = 0;
    virtual Status release(void* pointer) = 0;
    virtual Status fill(void* pointer, int value, size_t bytes) = 0;
    virtual Status copy(void* destination, const void* source, size_t bytes, MemcpyKind kind) = 0;

    // A GL buffer object (flags: RegisterFlags) or a GL_TEXTURE_2D texture.
    virtual Status registerBuffer(GraphicsResource** resource, unsigned buffer, unsigned flags) = 0;
    virtual Status registerImage(GraphicsResource** resource, unsigned texture, unsigned target) = 0;
    virtual Status unregister(GraphicsResource* resource) = 0;
    virtual Status map(int count, GraphicsResource** resources) = 0;
    virtual Status unmap(int count, GraphicsResource** resources) = 0;
    virtual Status mappedPointer(void** pointer, size_t* size, GraphicsResource* resource) = 0;
    // A texture view of a mapped image; releaseTexture ends it.
    virtual Status bindTexture(TextureView& view, GraphicsResource* resource) = 0;
    virtual Status releaseTexture(TextureView& view) = 0;
    // Copies a mapped image's texels (16 bytes each) into device memory.
    virtual Status copyImageToDevice(void* destination, GraphicsResource* resource, size_t bytes) = 0;

    // Sorts the first `count` floats ascending after moving the non-zero
    // entries of all n to the front (in their order).
    virtual Status compactNonZeroAndSort(float* values, int n, int count) = 0;

    // Called before every CPU launch (fault injection); 0 to go on.
    virtual Status beforeLaunch() { return 0; }
};

// The back-end in use (chosen once, on first use).
Backend& backend();

// The CPU back-end and its test hook: the call-th next back-end call
// (1 = the next one, launches included) fails with the status.
class CpuBackend;
CpuBackend& cpuBackend();
void injectCpuFailure(int call, Status status);

// A CUDA failure: thrown by checkCudaError after the message and the device
// reset; the generator catches it and fails.
class GpuFailure : public std::runtime_error {
public:
    explicit GpuFailure(Status status);
    Status status;
};

// Nonzero status: "ERROR: CUDA error code=%d" (log level permitting), device
// reset, GpuFailure.
void checkCudaError(Status status);

// Device count at least 1 ("none" reports 0).
bool hasCudaDevice();

// Cores per multiprocessor of a compute capability.
int coresPerMultiprocessor(int major, int minor);
// The device of highest multiprocessors x cores x clock among those not
// prohibited, keeping to the newest major version when it is above 2; 0 when
// none qualifies.
int chooseMaxGflopsDevice(const std::vector<DeviceProperties>& devices);
// The same over the back-end's devices; -1 (after its message) with no device.
int gpuGetMaxGflopsDeviceId();

// Grid sizes: ceil(n / b) on 16-bit extents, and the 16 x 16 quad tiles of
// an extent (1 when the extent is 1, else (extent + 14) / 16).
inline unsigned blocksFor(unsigned n, unsigned b) { return (n % b == 0) ? n / b : (n + b - 1) / b; }
inline unsigned quadTilesFor(unsigned extent) { return extent == 1 ? 1 : (extent + 14) / 16; }

// Runs a kernel functor (operator()(const ThreadIndex&) const) over the grid.
template <class Kernel>
Status launchKernel(Dim3 grid, Dim3 block, size_t sharedBytes, const Kernel& kernel);

// Runs body(blockX, blockY) for every block of the grid on the CPU pool.
void forEachBlock(Dim3 grid, void (*body)(unsigned, unsigned, const void*), const void* context);

#if defined(TRELVO_HAVE_CUDA)
template <class Kernel>
Status cudaLaunchKernel(Dim3 grid, Dim3 block, size_t sharedBytes, const Kernel& kernel);
#endif

namespace detail {
template <class Kernel>
struct BlockRunner {
    Dim3 blockDim;
    const Kernel* kernel;
    static void run(unsigned bx, unsigned by, const void* self)
    {
        const BlockRunner& r = *static_cast<const BlockRunner*>(self);
        ThreadIndex t;
        t.block = Dim3{bx, by, 0};
        t.blockDim = r.blockDim;
        for (unsigned ty = 0; ty < r.blockDim.y; ++ty)
            for (unsigned tx = 0; tx < r.blockDim.x; ++tx) {
                t.thread = Dim3{tx, ty, 0};
                (*r.kernel)(t);
            }
    }
};
}  // namespace detail

template <class Kernel>
Status launchKernel(Dim3 grid, Dim3 block, size_t sharedBytes, const Kernel& kernel)
{
#if defined(TRELVO_HAVE_CUDA)
    if (backend().isCuda())
        return cudaLaunchKernel(grid, block, sharedBytes, kernel);
#endif
    (void)sharedBytes;
    const Status s = backend().beforeLaunch();
    if (s != 0)
        return s;
    detail::BlockRunner<Kernel> runner{block, &kernel};
    forEachBlock(grid, &detail::BlockRunner<Kernel>::run, &runner);
    return 0;
}

// Launch, wait for the device, apply the error policy.
template <class Kernel>
void runKernel(Dim3 grid, Dim3 block, size_t sharedBytes, const Kernel& kernel)
{
    checkCudaError(launchKernel(grid, block, sharedBytes, kernel));
    checkCudaError(backend().synchronize());
}

}  // namespace gpu
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
