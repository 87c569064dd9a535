/*
 * Puts a PointerTable and a std::map through the same pseudo-random run of writes and removals and
 * demands equal answers from both. About one operation in three removes a key, by erase or by take
 * in turn with the operation number, and the rest store that number as text. Now and then the
 * whole key range is compared, and at the end the table is drained to check its answers when empty
 * and for a null key.
 */
#include "Rendering/Renderer/PointerTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace trelvo {
namespace {

// Made-up addresses 16 bytes apart, so key(3) is 0x10030. They are compared as values and never
// dereferenced, and none of them equals nullptr.
const int* key(int i) { return reinterpret_cast<const int*>(static_cast<uintptr_t>(0x10000 + 16 * i)); }

// Adding, finding and taking out keys in any order (long runs of neighbours
// included) gives the same answers as a map, through growth and removal.
TEST(PointerTable, AnswersAsAMapThroughAddingAndTakingOut)
{
    const struct {
        const char* name;
        int keys;
        int operations;
    } cases[] = {
        {"few keys, many changes", 40, 20000},
        {"many keys", 3000, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PointerTable<const int*, std::string> table;
        std::map<const int*, std::string> expected;
        // A fixed seed repeats the same run, so a failure can be reproduced.
        std::mt19937 random(11);
        for (int op = 0; op < c.operations; ++op) {
            const int* k = key(static_cast<int>(random() % static_cast<unsigned>(c.keys)));
            if (random() % 3 == 0) {
                const auto it = expected.find(k);
                if (op % 2 == 0) {
                    EXPECT_EQ(it != expected.end(), table.erase(k));
                } else {
                    // Taking a key out hands over its value.
                    std::string taken = "none";
                    // A take that finds nothing must leave the output as it was, which is why it
                    // starts as "none".
                    EXPECT_EQ(it != expected.end(), table.take(k, &taken));
                    EXPECT_EQ(it != expected.end() ? it->second : std::string("none"), taken);
                }
                if (it != expected.end())
                    expected.erase(it);
            } else {
                table[k] = std::to_string(op);
                expected[k] = std::to_string(op);
            }
            // In the first case this compares at operations 0, 997 and so on up to 19940, 21 times
            // in all.
            if (op % 997 == 0) {
                ASSERT_EQ(expected.size(), table.size());
                for (int i = 0; i < c.keys; ++i) {
                    const auto it = expected.find(key(i));
                    const std::string* found = table.find(key(i));
                    ASSERT_EQ(it != expected.end(), found != nullptr) << i;
                    if (found) {
                        EXPECT_EQ(it->second, *found);
                    }
                }
            }
        }
        std::map<const int*, std::string> visited;
        table.forEach([&](const int* k, std::string& v) { visited[k] = v; });
        EXPECT_EQ(expected, visited);
        for (const auto& entry : expected)
            EXPECT_TRUE(table.erase(entry.first));
        EXPECT_TRUE(table.empty());
        EXPECT_FALSE(table.contains(key(0)));
        EXPECT_FALSE(table.erase(nullptr));
        EXPECT_FALSE(table.take(nullptr, nullptr));
        EXPECT_EQ(nullptr, table.find(nullptr));
    }
}

}  // namespace
}  // namespace trelvo
