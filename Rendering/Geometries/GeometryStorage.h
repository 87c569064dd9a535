// Memory for geometry objects. Geometries of one size live in pages mapped
// apart from the heap, so that the heap's other objects (the geometries'
// nodes, meshes and lists) lie together as they would without them. A freed
// block waits in its page for the next geometry of its size (every block
// starts on a cache line, and finds its page by its address); a page whose
// blocks are all free is kept for the next geometries until trim, so that
// unloading many geometries frees no object on the heap one by one and maps
// nothing anew. Any thread may allocate and release. Sanitizer builds use
// the heap directly, so that a geometry used after its unloading is still
// reported.
#pragma once

#include <cstddef>

namespace trelvo {
namespace geometrystorage {

void* allocate(std::size_t size);
void release(void* block, std::size_t size);
// Gives the pages without a block in use back to the system.
void trim();
// Pages held for objects of this size (0 for sizes kept on the heap).
std::size_t heldPages(std::size_t size);
// Objects of this size a page holds (0 for sizes kept on the heap).
std::size_t blocksPerPage(std::size_t size);

}  // namespace geometrystorage
}  // namespace trelvo
