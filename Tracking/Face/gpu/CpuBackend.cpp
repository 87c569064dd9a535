/*
 * Implements the device interface on the host: device memory is ordinary heap memory, copies are
 * memory moves and work is finished when a call returns. Registered GL objects go through map,
 * then mappedPointer for buffers or bindTexture and copyImageToDevice for images, then unmap.
 * Results are reported as status codes, and tick can make a chosen call fail so that callers'
 * error paths can be exercised. Mapping calls OpenGL directly, so it needs the context that owns
 * the objects to be current.
 */
#include "Tracking/Face/gpu/CpuBackend.h"

#include "Common/System/ThreadPool.h"

// Has to precede the GL headers, as glext.h declares functions such as glMapBufferRange only when
// it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {
namespace gpu {

// Status values of the CUDA runtime that the CPU back-end reports.
namespace {
const Status INVALID_VALUE = 1;
const Status MEMORY_ALLOCATION = 2;
const Status NO_DEVICE = 100;
const Status MAP_FAILED = 205;
const Status ALREADY_MAPPED = 208;
const Status NOT_MAPPED = 211;
}  // namespace

// Stands for one registered GL object, whose name is borrowed and not deleted here. For a buffer,
// pointer is the GL mapping itself, so writes reach the buffer; for an image it refers to texels,
// a host copy that is not written back.
struct GraphicsResource {
    bool image = false;
    GLuint name = 0;
    unsigned flags = 0;
    bool mapped = false;
    void* pointer = nullptr;
    size_t size = 0;
    // RGBA floats of an image. The storage outlives unmap, so mapping a texture of the same size
    // again needs no new allocation.
    std::vector<float> texels;
    int width = 0;
    int height = 0;
};

namespace {

// The variable is read at each call, and only the exact text none hides the device.
bool forcedNoDevice()
{
    const char* v = std::getenv("TRELVO_FACE_BACKEND");
    return v && std::strcmp(v, "none") == 0;
}

// Accepts 1 to 256. "8" gives 8, while "0", "300" or text without a leading number falls back to
// the hardware thread count.
unsigned configuredThreads()
{
    const char* v = std::getenv("TRELVO_FACE_THREADS");
    if (v) {
        const long n = std::strtol(v, nullptr, 10);
        if (n >= 1 && n <= 256)
            return static_cast<unsigned>(n);
    }
    return common::ThreadPool::hardwareThreads();
}

}  // namespace

CpuBackend::CpuBackend() : failCountdown(0), failStatus(0) {}

CpuBackend::~CpuBackend() {}

// The pool is created on first use under the lock, so concurrent first callers get the same one.
// Its size is fixed from then on, even if the environment changes.
common::ThreadPool& CpuBackend::pool()
{
    std::lock_guard<std::mutex> lock(poolMutex);
    if (!threads)
        threads.reset(new common::ThreadPool(configuredThreads()));
    return *threads;
}

// Answers without starting threads: until a pool exists it returns the size one would be given
// now.
unsigned CpuBackend::threadCount() const
{
    std::lock_guard<std::mutex> lock(poolMutex);
    return threads ? threads->threadCount() : configuredThreads();
}

// Arms a failure for the call-th counted operation from now; a status of 0 disarms it. The status
// is stored before the countdown so that a thread seeing the countdown also finds the status.
void CpuBackend::injectFailure(int call, Status status)
{
    failStatus = status;
    failCountdown = status ? call : 0;
}

// Counts one operation. After injectFailure(3, s) the first two calls lower the count to 2 and 1
// and return 0, the third lowers it to 0 and returns s, and later ones succeed again.
Status CpuBackend::tick()
{
    int left = failCountdown.load();
    while (left > 0) {
        // A failed exchange reloads left, so threads racing here each take a different count and
        // just one of them sees 1.
        if (failCountdown.compare_exchange_weak(left, left - 1)) {
            if (left == 1)
                return failStatus.load();
            return 0;
        }
    }
    return 0;
}

Status CpuBackend::getDeviceCount(int& count)
{
    if (const Status s = tick())
        return s;
    count = forcedNoDevice() ? 0 : 1;
    return 0;
}

Status CpuBackend::getDeviceProperties(DeviceProperties& p, int device)
{
    if (const Status s = tick())
        return s;
    if (device != 0 || forcedNoDevice())
        return INVALID_VALUE;
    p.computeMode = 0;
    p.major = 9999;
    p.minor = 9999;
    p.clockRate = 1000000;
    // Reports the worker count as the number of processors, so it follows the configured thread
    // setting.
    p.multiProcessorCount = static_cast<int>(threadCount());
    return 0;
}

Status CpuBackend::setGLDevice(int device)
{
    if (const Status s = tick())
        return s;
    return device == 0 && !forcedNoDevice() ? 0 : NO_DEVICE;
}

// Does not call tick, so a reset neither fails nor uses up an armed countdown.
Status CpuBackend::reset()
{
    // Memory belongs to its owners, who free it; nothing runs asynchronously.
    return 0;
}

// There is no queued work to wait for; the call matters only as a point where a failure can be
// injected.
Status CpuBackend::synchronize() { return tick(); }

Status CpuBackend::allocate(void** pointer, size_t bytes)
{
    if (const Status s = tick())
        return s;
    if (!pointer)
        return INVALID_VALUE;
    // 16-byte aligned like device memory; never zero bytes.
    void* p = nullptr;
    // Alignment to 64 also satisfies 16. A request for 0 bytes becomes 1, so success gives a
    // non-null pointer that can be released.
    if (posix_memalign(&p, 64, bytes ? bytes : 1) != 0) {
        *pointer = nullptr;
        return MEMORY_ALLOCATION;
    }
    *pointer = p;
    return 0;
}

Status CpuBackend::release(void* pointer)
{
    if (const Status s = tick())
        return s;
    std::free(pointer);
    return 0;
}

// Sets bytes, not elements: 128 makes every byte 128. A null pointer is accepted only with a size
// of 0.
Status CpuBackend::fill(void* pointer, int value, size_t bytes)
{
    if (const Status s = tick())
        return s;
    if (!pointer && bytes)
        return INVALID_VALUE;
    if (bytes)
        std::memset(pointer, value, bytes);
    return 0;
}

// The direction is ignored because host and device pointers share one address space.
Status CpuBackend::copy(void* destination, const void* source, size_t bytes, MemcpyKind)
{
    if (const Status s = tick())
        return s;
    if ((!destination || !source) && bytes)
        return INVALID_VALUE;
    // Overlapping ranges are allowed, which memcpy would not permit.
    if (bytes)
        std::memmove(destination, source, bytes);
    return 0;
}

// Records the name only. Whether the buffer exists and has storage shows up when it is mapped.
Status CpuBackend::registerBuffer(GraphicsResource** resource, unsigned buffer, unsigned flags)
{
    if (const Status s = tick())
        return s;
    if (!resource || buffer == 0)
        return INVALID_VALUE;
    GraphicsResource* r = new (std::nothrow) GraphicsResource();
    if (!r)
        return MEMORY_ALLOCATION;
    r->name = buffer;
    // Kept but not consulted by map, which asks for read and write access whatever the flags say.
    r->flags = flags;
    *resource = r;
    return 0;
}

Status CpuBackend::registerImage(GraphicsResource** resource, unsigned texture, unsigned target)
{
    if (const Status s = tick())
        return s;
    if (!resource || texture == 0 || target != GL_TEXTURE_2D)
        return INVALID_VALUE;
    GraphicsResource* r = new (std::nothrow) GraphicsResource();
    if (!r)
        return MEMORY_ALLOCATION;
    r->image = true;
    r->name = texture;
    *resource = r;
    return 0;
}

Status CpuBackend::unregister(GraphicsResource* resource)
{
    if (const Status s = tick())
        return s;
    if (!resource)
        return INVALID_VALUE;
    // A resource that is still mapped is unmapped first, so its GL buffer becomes usable again
    // before the record of the mapping is deleted.
    if (resource->mapped) {
        GraphicsResource* one[1] = {resource};
        unmap(1, one);
    }
    delete resource;
    return 0;
}

// Maps all resources or none. Buffers are mapped in place, while images are downloaded into host
// memory.
Status CpuBackend::map(int count, GraphicsResource** resources)
{
    if (const Status s = tick())
        return s;
    // Null and already mapped entries are refused before any GL call, so these errors leave
    // nothing to undo.
    for (int i = 0; i < count; ++i)
        if (!resources[i] || resources[i]->mapped)
            return resources[i] ? ALREADY_MAPPED : INVALID_VALUE;
    GLint previousBuffer = 0;
    GLint previousTexture = 0;
    // Both bindings are saved and restored, so the caller's GL state survives. The copy-write
    // target also leaves the array and element bindings alone.
    glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &previousBuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    Status result = 0;
    int done = 0;
    for (; done < count; ++done) {
        GraphicsResource& r = *resources[done];
        if (r.image) {
            glBindTexture(GL_TEXTURE_2D, r.name);
            GLint w = 0, h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            if (w <= 0 || h <= 0) {
                result = MAP_FAILED;
                break;
            }
            r.width = w;
            r.height = h;
            // Four floats per texel: 640 x 480 gives 1228800 floats, or 4915200 bytes.
            r.texels.resize(static_cast<size_t>(w) * h * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, r.texels.data());
            r.pointer = r.texels.data();
            r.size = r.texels.size() * sizeof(float);
        } else {
            glBindBuffer(GL_COPY_WRITE_BUFFER, r.name);
            GLint size = 0;
            glGetBufferParameteriv(GL_COPY_WRITE_BUFFER, GL_BUFFER_SIZE, &size);
            // Mapping a range of length 0 is a GL error, so an empty buffer is treated as a failed
            // mapping without trying.
            void* p = size > 0 ? glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, size, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT)
                               : nullptr;
            if (!p) {
                result = MAP_FAILED;
                break;
            }
            r.pointer = p;
            r.size = static_cast<size_t>(size);
        }
        // Set only after success, so at a break the first done entries are exactly the ones mapped
        // in this call.
        r.mapped = true;
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(previousBuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    if (result != 0) {
        // Rolls back those entries. If the third of three fails, done is 2 and the first two are
        // unmapped; the original error is returned, not the status of unmap.
        unmap(done, resources);
        return result;
    }
    return 0;
}

// Continues past entries that are null or not mapped, so one bad entry does not keep the others
// mapped; NOT_MAPPED is returned at the end.
Status CpuBackend::unmap(int count, GraphicsResource** resources)
{
    GLint previousBuffer = 0;
    glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &previousBuffer);
    Status result = 0;
    for (int i = 0; i < count; ++i) {
        GraphicsResource* r = resources[i];
        if (!r || !r->mapped) {
            result = NOT_MAPPED;
            continue;
        }
        if (!r->image) {
            glBindBuffer(GL_COPY_WRITE_BUFFER, r->name);
            glUnmapBuffer(GL_COPY_WRITE_BUFFER);
        }
        r->mapped = false;
        r->pointer = nullptr;
        r->size = 0;
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(previousBuffer));
    // Counted after the work, unlike in the other calls, so an injected failure still leaves the
    // resources unmapped.
    if (result == 0)
        result = tick();
    return result;
}

// For buffers only; an image is refused and has to be reached through bindTexture or
// copyImageToDevice.
Status CpuBackend::mappedPointer(void** pointer, size_t* size, GraphicsResource* resource)
{
    if (const Status s = tick())
        return s;
    if (!resource || !resource->mapped || resource->image)
        return NOT_MAPPED;
    *pointer = resource->pointer;
    if (size)
        *size = resource->size;
    return 0;
}

Status CpuBackend::bindTexture(TextureView& view, GraphicsResource* resource)
{
    if (const Status s = tick())
        return s;
    if (!resource || !resource->mapped || !resource->image)
        return NOT_MAPPED;
    // The view borrows the resource's texels and copies nothing, so it must not be used after the
    // resource is unmapped or unregistered.
    view.texels = resource->texels.data();
    view.object = 0;
    view.width = resource->width;
    view.height = resource->height;
    return 0;
}

// The view is cleared even when the call then reports an injected failure.
Status CpuBackend::releaseTexture(TextureView& view)
{
    view.texels = nullptr;
    return tick();
}

Status CpuBackend::copyImageToDevice(void* destination, GraphicsResource* resource, size_t bytes)
{
    if (const Status s = tick())
        return s;
    if (!resource || !resource->mapped || !resource->image)
        return NOT_MAPPED;
    // The copy is limited to the texture's size. If bytes is larger, the rest of the destination
    // keeps its old contents.
    std::memcpy(destination, resource->texels.data(), std::min(bytes, resource->texels.size() * sizeof(float)));
    return 0;
}

// Moves non-zero values to the front, then sorts the first count ascending. With {0, 3, 0, 1}, n 4
// and count 2, the partition gives {3, 1, 0, 0} and the sort {1, 3, 0, 0}. count should be the
// number of non-zero values: a larger one draws zeros into the sort, a smaller one leaves some
// values unsorted.
Status CpuBackend::compactNonZeroAndSort(float* values, int n, int count)
{
    if (const Status s = tick())
        return s;
    if (n < 0 || count < 0 || count > n)
        return INVALID_VALUE;
    float* end = std::stable_partition(values, values + n, [](float v) { return v != 0.0f; });
    (void)end;
    std::sort(values, values + count);
    return 0;
}

}  // namespace gpu
}  // namespace face
}  // namespace tracking
}  // namespace trelvo
