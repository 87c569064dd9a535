#include "Rendering/Geometries/GeometryStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace trelvo {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kReuses = false;
#else
constexpr bool kReuses = true;
#endif

// Freed blocks come back for the next objects of their size only, are usable
// in full, and go back to the heap on trim.
TEST(GeometryStorage, ReusesFreedBlocksOfTheirSize)
{
    geometrystorage::trim();
    const std::size_t sizes[] = {64, 864, 900};
    std::vector<void*> blocks;
    for (std::size_t size : sizes)
        for (int i = 0; i < 5; ++i) {
            void* b = geometrystorage::allocate(size);
            ASSERT_NE(nullptr, b);
            std::memset(b, 0xab, size);
            blocks.push_back(b);
        }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        geometrystorage::release(blocks[i], sizes[i / 5]);
    geometrystorage::release(nullptr, 64);
    EXPECT_EQ(kReuses ? blocks.size() : 0u, geometrystorage::waitingBlocks());

    for (std::size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(sizes[s]);
        const std::set<void*> freed(blocks.begin() + 5 * s, blocks.begin() + 5 * (s + 1));
        std::vector<void*> again;
        for (int i = 0; i < 5; ++i) {
            again.push_back(geometrystorage::allocate(sizes[s]));
            std::memset(again.back(), 0xcd, sizes[s]);
            if (kReuses) {
                EXPECT_EQ(1u, freed.count(again.back()));
            }
        }
        for (void* b : again)
            geometrystorage::release(b, sizes[s]);
    }
    geometrystorage::trim();
    EXPECT_EQ(0u, geometrystorage::waitingBlocks());
}

// Unloading many geometries at once: a bounded number of blocks per size
// waits, the rest go back to the heap; as many blocks as before are handed
// out again, all different and usable.
TEST(GeometryStorage, KeepsABoundedNumberOfBlocksWaiting)
{
    geometrystorage::trim();
    constexpr std::size_t kSize = 96;
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(geometrystorage::allocate(kSize));
    for (void* b : blocks)
        geometrystorage::release(b, kSize);
    const std::size_t waiting = geometrystorage::waitingBlocks();
    EXPECT_LE(waiting, 64u);
    EXPECT_EQ(kReuses, waiting > 0);
    std::set<void*> again;
    for (int i = 0; i < 1000; ++i) {
        void* b = geometrystorage::allocate(kSize);
        std::memset(b, 0x5a, kSize);
        again.insert(b);
    }
    EXPECT_EQ(1000u, again.size());
    EXPECT_EQ(0u, geometrystorage::waitingBlocks());
    for (void* b : again)
        geometrystorage::release(b, kSize);
    geometrystorage::trim();
}

// Each thread keeps what it frees; a thread that ends gives its blocks back.
TEST(GeometryStorage, KeepsBlocksPerThread)
{
    geometrystorage::trim();
    void* block = geometrystorage::allocate(128);
    std::size_t waitingThere = 0;
    std::thread other([&] {
        geometrystorage::release(block, 128);
        waitingThere = geometrystorage::waitingBlocks();
    });
    other.join();
    EXPECT_EQ(kReuses ? 1u : 0u, waitingThere);
    EXPECT_EQ(0u, geometrystorage::waitingBlocks());
}

}  // namespace
}  // namespace trelvo
