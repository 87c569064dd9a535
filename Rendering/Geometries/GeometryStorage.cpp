#include "Rendering/Geometries/GeometryStorage.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRELVO_GEOMETRY_STORAGE_HEAP 1
#endif

namespace trelvo {
namespace geometrystorage {

namespace {

struct Block {
    Block* next;
};

struct SizeClass {
    std::size_t size;
    Block* head;
    std::size_t count;
};

constexpr std::size_t kSizeClasses = 8;
// Blocks waiting per size at most: many more would stay spread among the
// freed blocks of the other objects and keep the heap from joining those.
constexpr std::size_t kWaitingPerClass = 64;

// Plain data, so that reaching it costs no initialisation test.
struct Lists {
    SizeClass classes[kSizeClasses];
    bool registered;
    bool closed;
};

// Initial-exec: reached without a call into the dynamic loader.
__attribute__((tls_model("initial-exec"))) thread_local Lists lists;

void trimLists()
{
    for (SizeClass& c : lists.classes) {
        while (c.head) {
            Block* b = c.head;
            c.head = b->next;
            ::operator delete(b);
        }
        c.count = 0;
    }
}

// Empties the lists when the thread ends; blocks freed later go to the heap.
struct Closer {
    bool armed = false;
    ~Closer()
    {
        trimLists();
        lists.closed = true;
    }
};

thread_local Closer closer;

}  // namespace

void* allocate(std::size_t size)
{
#ifndef TRELVO_GEOMETRY_STORAGE_HEAP
    for (SizeClass& c : lists.classes) {
        if (c.size != size)
            continue;
        if (Block* b = c.head) {
            c.head = b->next;
            --c.count;
            return b;
        }
        break;
    }
#endif
    return ::operator new(size);
}

void release(void* block, std::size_t size)
{
    if (!block)
        return;
#ifndef TRELVO_GEOMETRY_STORAGE_HEAP
    if (size >= sizeof(Block) && !lists.closed) {
        for (SizeClass& c : lists.classes) {
            if (c.size != size) {
                if (c.size != 0)
                    continue;
                // A size seen for the first time on this thread.
                c.size = size;
                if (!lists.registered) {
                    // Touching the closer makes this thread run it at its end.
                    lists.registered = true;
                    closer.armed = true;
                }
            }
            if (c.count >= kWaitingPerClass)
                break;
            Block* b = static_cast<Block*>(block);
            b->next = c.head;
            c.head = b;
            ++c.count;
            return;
        }
    }
#endif
    ::operator delete(block);
}

void trim()
{
    trimLists();
}

std::size_t waitingBlocks()
{
    std::size_t n = 0;
    for (const SizeClass& c : lists.classes)
        n += c.count;
    return n;
}

}  // namespace geometrystorage
}  // namespace trelvo
