#include "Rendering/Geometries/GeometryStorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace trelvo {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPaged = false;
#else
constexpr bool kPaged = true;
#endif

// Sizes no geometry class has, so that other tests' geometries share no page.
constexpr std::size_t kSmall = 40;
constexpr std::size_t kLarge = 872;

// Every block is aligned (a paged one on a cache line), distinct and usable
// in full while the others are too.
void expectUsable(const std::vector<void*>& blocks, std::size_t size)
{
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_NE(nullptr, blocks[i]);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(blocks[i]) % (kPaged ? 64 : alignof(std::max_align_t)));
        std::memset(blocks[i], static_cast<int>(i & 0xff), size);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const unsigned char* b = static_cast<const unsigned char*>(blocks[i]);
        ASSERT_EQ(static_cast<unsigned char>(i & 0xff), b[0]) << i;
        ASSERT_EQ(static_cast<unsigned char>(i & 0xff), b[size - 1]) << i;
    }
    EXPECT_EQ(blocks.size(), std::set<void*>(blocks.begin(), blocks.end()).size());
}

// Freed blocks come back for the next objects of their size only.
TEST(GeometryStorage, ReusesFreedBlocksOfTheirSize)
{
    const std::size_t sizes[] = {kSmall, kLarge, kLarge + 16};
    std::vector<void*> blocks[3];
    for (std::size_t s = 0; s < 3; ++s) {
        for (int i = 0; i < 5; ++i)
            blocks[s].push_back(geometrystorage::allocate(sizes[s]));
        expectUsable(blocks[s], sizes[s]);
    }
    // The first two blocks of each size go; the next two of a size take their places.
    for (std::size_t s = 0; s < 3; ++s)
        for (int i = 0; i < 2; ++i)
            geometrystorage::release(blocks[s][i], sizes[s]);
    geometrystorage::release(nullptr, kSmall);
    for (std::size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(sizes[s]);
        const std::set<void*> freed(blocks[s].begin(), blocks[s].begin() + 2);
        for (int i = 0; i < 2; ++i) {
            blocks[s][i] = geometrystorage::allocate(sizes[s]);
            if (kPaged) {
                EXPECT_EQ(1u, freed.count(blocks[s][i]));
            }
        }
        expectUsable(blocks[s], sizes[s]);
    }
    for (std::size_t s = 0; s < 3; ++s)
        for (void* b : blocks[s])
            geometrystorage::release(b, sizes[s]);
}

// Unloading many geometries at once, in any order: the emptied pages wait
// for the next geometries, which take them again without new ones; trim
// gives them back.
TEST(GeometryStorage, KeepsEmptyPagesUntilTrim)
{
    geometrystorage::trim();
    constexpr std::size_t kCount = 1000;
    struct Order {
        const char* name;
        bool reversed;
        std::size_t step;  // releases every step-th block first, then the others
    };
    const Order orders[] = {{"load order", false, 1}, {"against it", true, 1}, {"interleaved", false, 7}};
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < kCount; ++i)
            blocks.push_back(geometrystorage::allocate(kSmall));
        expectUsable(blocks, kSmall);
        const std::size_t perPage = geometrystorage::blocksPerPage(kSmall);
        const std::size_t pages = kPaged ? (kCount + perPage - 1) / perPage : 0;
        EXPECT_EQ(kPaged, perPage > 0);
        EXPECT_EQ(pages, geometrystorage::heldPages(kSmall));
        std::vector<void*> sequence;
        for (std::size_t first = 0; first < order.step; ++first)
            for (std::size_t i = first; i < kCount; i += order.step)
                sequence.push_back(blocks[order.reversed ? kCount - 1 - i : i]);
        ASSERT_EQ(kCount, sequence.size());
        for (void* b : sequence)
            geometrystorage::release(b, kSmall);
        EXPECT_EQ(pages, geometrystorage::heldPages(kSmall));
        blocks.clear();
        for (std::size_t i = 0; i < kCount; ++i)
            blocks.push_back(geometrystorage::allocate(kSmall));
        expectUsable(blocks, kSmall);
        EXPECT_EQ(pages, geometrystorage::heldPages(kSmall));
        for (void* b : blocks)
            geometrystorage::release(b, kSmall);
        geometrystorage::trim();
        EXPECT_EQ(0u, geometrystorage::heldPages(kSmall));
    }
}

// A page keeps the blocks in use when trimmed; more sizes than the storage
// has pages for, and blocks too large for a page, come from the heap.
TEST(GeometryStorage, ServesAnySize)
{
    void* kept = geometrystorage::allocate(kSmall);
    geometrystorage::trim();
    EXPECT_EQ(kPaged ? 1u : 0u, geometrystorage::heldPages(kSmall));
    std::memset(kept, 0x11, kSmall);

    std::vector<void*> blocks;
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < 40; ++i) {
        sizes.push_back(1000 + 16 * i);
        blocks.push_back(geometrystorage::allocate(sizes.back()));
    }
    sizes.push_back(1 << 20);
    blocks.push_back(geometrystorage::allocate(sizes.back()));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i], 0x3c, sizes[i]);
    EXPECT_EQ(blocks.size(), std::set<void*>(blocks.begin(), blocks.end()).size());
    EXPECT_EQ(0u, geometrystorage::blocksPerPage(1 << 20));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        geometrystorage::release(blocks[i], sizes[i]);
    geometrystorage::release(kept, kSmall);
    geometrystorage::trim();
    EXPECT_EQ(0u, geometrystorage::heldPages(kSmall));
}

// A geometry made on one thread may go on another (a renderer torn down
// elsewhere); threads allocating and releasing at once get distinct blocks.
TEST(GeometryStorage, AnyThreadReleases)
{
    void* block = geometrystorage::allocate(kLarge);
    std::thread other([&] { geometrystorage::release(block, kLarge); });
    other.join();
    void* again = geometrystorage::allocate(kLarge);
    if (kPaged) {
        EXPECT_EQ(block, again);
    }
    geometrystorage::release(again, kLarge);

    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<std::thread> threads;
    std::vector<std::vector<void*>> kept(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &kept] {
            std::vector<void*> mine;
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < 40; ++i) {
                    void* b = geometrystorage::allocate(kLarge);
                    std::memset(b, t, kLarge);
                    mine.push_back(b);
                }
                for (int i = 0; i < 30; ++i) {
                    geometrystorage::release(mine.back(), kLarge);
                    mine.pop_back();
                }
            }
            kept[t] = mine;
        });
    for (std::thread& t : threads)
        t.join();
    std::set<void*> all;
    for (int t = 0; t < kThreads; ++t)
        for (void* b : kept[t]) {
            EXPECT_EQ(t, static_cast<const unsigned char*>(b)[0]);
            EXPECT_EQ(t, static_cast<const unsigned char*>(b)[kLarge - 1]);
            all.insert(b);
        }
    EXPECT_EQ(static_cast<std::size_t>(kThreads) * kRounds * 10, all.size());
    for (int t = 0; t < kThreads; ++t)
        for (void* b : kept[t])
            geometrystorage::release(b, kLarge);
    geometrystorage::trim();
    EXPECT_EQ(0u, geometrystorage::heldPages(kLarge));
}

}  // namespace
}  // namespace trelvo
