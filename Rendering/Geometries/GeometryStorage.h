// Memory for geometry objects. Unloading many geometries frees as many
// objects of the same few sizes; a freed block waits in a list of the
// freeing thread for the next geometry of its size instead of going back to
// the heap, up to a few dozen per size (more would stay spread among the
// freed memory of the geometries' other objects, which the heap then could
// not join into larger blocks). Sanitizer builds use the heap directly, so
// that a geometry used after its unloading is still reported.
#pragma once

#include <cstddef>

namespace trelvo {
namespace geometrystorage {

void* allocate(std::size_t size);
void release(void* block, std::size_t size);
// Gives the calling thread's waiting blocks back to the heap.
void trim();
// Blocks waiting in the calling thread's lists.
std::size_t waitingBlocks();

}  // namespace geometrystorage
}  // namespace trelvo
