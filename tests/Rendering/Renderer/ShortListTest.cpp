#include "Rendering/Renderer/ShortList.h"

#include <gtest/gtest.h>

#include <vector>

namespace trelvo {
namespace {

// Entries keep their order and are found whether they stay in place or the
// list has moved to the heap (filled up to, just past and far past N).
TEST(ShortList, KeepsOrderInPlaceAndBeyond)
{
    constexpr std::size_t N = 4;
    for (const std::size_t count : {std::size_t(0), std::size_t(1), N - 1, N, N + 1, 3 * N}) {
        SCOPED_TRACE(count);
        ShortList<int, N> list;
        std::vector<int> expected;
        for (std::size_t i = 0; i < count; ++i) {
            list.push_back(static_cast<int>(10 + i));
            expected.push_back(static_cast<int>(10 + i));
        }
        EXPECT_EQ(count, list.size());
        EXPECT_EQ(count == 0, list.empty());
        EXPECT_EQ(expected, std::vector<int>(list.begin(), list.end()));
        for (int v : expected)
            EXPECT_TRUE(list.contains(v)) << v;
        EXPECT_FALSE(list.contains(9));
        EXPECT_FALSE(list.contains(static_cast<int>(10 + count)));
    }
}

}  // namespace
}  // namespace trelvo
