#include "Rendering/Geometries/GeometryStorage.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRELVO_GEOMETRY_STORAGE_HEAP 1
#endif

namespace trelvo {
namespace geometrystorage {

#ifdef TRELVO_GEOMETRY_STORAGE_HEAP

void* allocate(std::size_t size)
{
    return ::operator new(size);
}

void release(void* block, std::size_t)
{
    ::operator delete(block);
}

void trim() {}

std::size_t heldPages(std::size_t)
{
    return 0;
}

std::size_t blocksPerPage(std::size_t)
{
    return 0;
}

#else

namespace {

// Blocks start on a cache line, so that what a geometry's frame and unloading
// read of it lies on as few lines as its layout allows.
constexpr std::size_t kAlign = 64;

constexpr std::size_t roundUp(std::size_t n)
{
    return (n + kAlign - 1) & ~(kAlign - 1);
}

struct SizeClass;

struct FreeBlock {
    FreeBlock* next;
};

struct Page {
    SizeClass* owner;
    // The size's pages with a free block, most recently freed into first.
    Page* prev;
    Page* next;
    FreeBlock* free;
    std::size_t used;
    std::size_t carved;  // blocks handed out at least once since the page was made
};
constexpr std::size_t kPageHeader = roundUp(sizeof(Page));

struct SizeClass {
    std::size_t size;  // 0: not taken yet
    std::size_t stride;
    std::size_t capacity;  // blocks of a page
    Page* open;
    // Empty pages, linked through next.
    Page* spare;
    std::size_t pages;
};

// A page is mapped on its own, outside the heap, so that the heap's other
// objects lie together without the geometries among them. It starts at a
// multiple of its size: a block's page is its address rounded down.
constexpr std::size_t kPageBytes = 256 * 1024;
static_assert((kPageBytes & (kPageBytes - 1)) == 0, "pages are found by masking");

constexpr std::size_t kSizeClasses = 16;

// Plain data, so that reaching it costs no initialisation test.
SizeClass classes[kSizeClasses];
std::atomic<bool> busy{false};

// Uncontended but for teardowns on another thread: a spin is enough.
class Lock {
public:
    Lock()
    {
        while (busy.exchange(true, std::memory_order_acquire))
            while (busy.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    ~Lock() { busy.store(false, std::memory_order_release); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

Page* pageOf(void* block)
{
    return reinterpret_cast<Page*>(reinterpret_cast<std::uintptr_t>(block) & ~(kPageBytes - 1));
}

char* blockAt(Page* page, std::size_t i)
{
    return reinterpret_cast<char*>(page) + kPageHeader + i * page->owner->stride;
}

// The class of a size that has one; a block of any other size is from the heap.
SizeClass* classOf(std::size_t size)
{
    for (SizeClass& c : classes) {
        if (c.size == size)
            return &c;
        if (c.size == 0)
            return nullptr;
    }
    return nullptr;
}

// kPageBytes at a multiple of kPageBytes: twice that is mapped, the ends go back.
void* mapPage()
{
    void* mapped = mmap(nullptr, 2 * kPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kPageBytes - 1) & ~(kPageBytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t end = start + 2 * kPageBytes;
    if (end > aligned + kPageBytes)
        munmap(reinterpret_cast<void*>(aligned + kPageBytes), end - aligned - kPageBytes);
    return reinterpret_cast<void*>(aligned);
}

SizeClass* classFor(std::size_t size)
{
    for (SizeClass& c : classes) {
        if (c.size == size)
            return &c;
        if (c.size == 0) {
            c.size = size;
            c.stride = roundUp(size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size);
            c.capacity = (kPageBytes - kPageHeader) / c.stride;
            if (c.capacity == 0) {
                // Too large for a page: from the heap.
                c.size = 0;
                return nullptr;
            }
            return &c;
        }
    }
    return nullptr;
}

void linkOpen(SizeClass& c, Page* page)
{
    page->prev = nullptr;
    page->next = c.open;
    if (c.open)
        c.open->prev = page;
    c.open = page;
}

void unlinkOpen(SizeClass& c, Page* page)
{
    if (page->prev)
        page->prev->next = page->next;
    else
        c.open = page->next;
    if (page->next)
        page->next->prev = page->prev;
    page->prev = page->next = nullptr;
}

}  // namespace

namespace {

// A block of class c from its open pages, or a spare or new page (under the lock).
void* allocateInPage(SizeClass& c)
{
    Page* page = c.open;
    if (!page) {
        page = c.spare;
        if (page) {
            c.spare = page->next;
        } else {
            void* mapped = mapPage();
            if (!mapped)
                throw std::bad_alloc();
            page = static_cast<Page*>(mapped);
            page->owner = &c;
            page->free = nullptr;
            page->used = 0;
            page->carved = 0;
            ++c.pages;
        }
        linkOpen(c, page);
    }
    char* block;
    if (FreeBlock* f = page->free) {
        page->free = f->next;
        block = reinterpret_cast<char*>(f);
    } else {
        block = blockAt(page, page->carved++);
    }
    if (++page->used == c.capacity)
        unlinkOpen(c, page);
    return block;
}

// Gives a block of class c back to its page (under the lock).
void releaseInPage(SizeClass& c, void* block)
{
    Page* page = pageOf(block);
    if (page->used == c.capacity)
        linkOpen(c, page);
    if (--page->used != 0) {
        FreeBlock* f = static_cast<FreeBlock*>(block);
        f->next = page->free;
        page->free = f;
        return;
    }
    // Empty: kept for the next geometries (unmapping it now would cost more
    // than the unloading of its blocks).
    unlinkOpen(c, page);
    page->free = nullptr;
    page->carved = 0;
    page->next = c.spare;
    c.spare = page;
}

}  // namespace

// Sizes kept on the heap go there outside the lock.
void* allocate(std::size_t size)
{
    {
        Lock lock;
        if (SizeClass* c = classFor(size))
            return allocateInPage(*c);
    }
    return ::operator new(size);
}

void release(void* block, std::size_t size)
{
    if (!block)
        return;
    {
        Lock lock;
        // Classes are only ever added: a size without one now had none when its
        // block was made.
        if (SizeClass* owner = classOf(size)) {
            releaseInPage(*owner, block);
            return;
        }
    }
    ::operator delete(block);
}

void trim()
{
    Page* spares = nullptr;
    {
        Lock lock;
        for (SizeClass& c : classes) {
            while (Page* page = c.spare) {
                c.spare = page->next;
                --c.pages;
                page->next = spares;
                spares = page;
            }
        }
    }
    while (Page* page = spares) {
        spares = page->next;
        munmap(page, kPageBytes);
    }
}

namespace {

// The field of size's class, 0 for sizes kept on the heap.
std::size_t classField(std::size_t size, std::size_t SizeClass::*field)
{
    Lock lock;
    for (const SizeClass& c : classes)
        if (c.size == size)
            return c.*field;
    return 0;
}

}  // namespace

std::size_t heldPages(std::size_t size)
{
    return classField(size, &SizeClass::pages);
}

std::size_t blocksPerPage(std::size_t size)
{
    return classField(size, &SizeClass::capacity);
}

#endif

}  // namespace geometrystorage
}  // namespace trelvo
