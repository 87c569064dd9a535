#ifndef TRELVO_TRACKING_FACE_GPU_MAPPEDRESOURCES_H
#define TRELVO_TRACKING_FACE_GPU_MAPPEDRESOURCES_H

// Maps OpenGL resources for the device for one stage: all at once in the
// constructor, unmapped by unmap() (checked) or, when a stage fails on the
// way, by the destructor.

#include "Tracking/Face/gpu/GpuRuntime.h"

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

}  // namespace gpu
}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
