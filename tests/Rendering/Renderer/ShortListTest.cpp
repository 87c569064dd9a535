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

// An item of the list itself goes in whole when the list has to grow (in
// place, from the stack to the heap and from one heap block to the next).
TEST(ShortList, TakesItsOwnItemWhileGrowing)
{
    ShortList<std::vector<int>, 2> list;
    for (int i = 0; i < 9; ++i) {
        if (i < 2)
            list.push_back(std::vector<int>(3, i));
        else
            list.push_back(*(list.end() - 1));
    }
    ASSERT_EQ(9u, list.size());
    EXPECT_EQ(std::vector<int>(3, 0), *list.begin());
    for (const std::vector<int>* item = list.begin() + 1; item != list.end(); ++item)
        EXPECT_EQ(std::vector<int>(3, 1), *item);
}

}  // namespace
}  // namespace trelvo
