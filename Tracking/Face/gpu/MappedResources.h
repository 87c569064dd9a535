#ifndef TRELVO_TRACKING_FACE_GPU_MAPPEDRESOURCES_H
#define TRELVO_TRACKING_FACE_GPU_MAPPEDRESOURCES_H

// Maps OpenGL resources for the device for one stage: all at once in the
// constructor, unmapped by unmap() (checked) or, when a stage fails on the
// way, by the destructor.

#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/GraphicsContext/OpenGLExtensionLoader.h"

#include <initializer_list>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {
namespace gpu {

class MappedResources {
public:
    explicit MappedResources(std::initializer_list<GraphicsResource*> list) : resources(list), mapped(false)
    {
        checkCudaError(backend().map(static_cast<int>(resources.size()), resources.data()));
        mapped = true;
    }
    ~MappedResources()
    {
        if (mapped)
            backend().unmap(static_cast<int>(resources.size()), resources.data());
    }
    void unmap()
    {
        mapped = false;
        checkCudaError(backend().unmap(static_cast<int>(resources.size()), resources.data()));
    }

    MappedResources(const MappedResources&) = delete;
    MappedResources& operator=(const MappedResources&) = delete;

private:
    std::vector<GraphicsResource*> resources;
    bool mapped;
};

// The device pointer of a mapped buffer.
template <class T>
T* mappedPointer(GraphicsResource* resource)
{
    void* p = nullptr;
    size_t size = 0;
    checkCudaError(backend().mappedPointer(&p, &size, resource));
    return static_cast<T*>(p);
}

// Device memory of the given size, optionally zeroed, under the error policy.
template <class T>
T* allocateDevice(size_t bytes, bool zeroed)
{
    void* p = nullptr;
    checkCudaError(backend().allocate(&p, bytes));
    if (zeroed)
        checkCudaError(backend().fill(p, 0, bytes));
    return static_cast<T*>(p);
}

// Frees device memory (statuses ignored: also used while unwinding) and clears the pointer.
template <class T>
void releaseDevice(T*& p)
{
    if (p)
        backend().release(p);
    p = nullptr;
}

// Unregisters a buffer from the device, then unbinds and deletes it.
inline void deleteRegisteredBuffer(OpenGLExtensionLoader& gl, GLenum target, GLuint& buffer,
                                   GraphicsResource*& resource)
{
    if (resource)
        backend().unregister(resource);
    resource = nullptr;
    if (buffer && gl.glBindBuffer && gl.glDeleteBuffers) {
        gl.glBindBuffer(target, 0);
        gl.glDeleteBuffers(1, &buffer);
    }
    buffer = 0;
}

}  // namespace gpu
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
