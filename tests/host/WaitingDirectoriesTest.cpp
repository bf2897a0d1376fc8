#include "host/WaitingDirectories.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace duoscope::host {
namespace {

std::string pathOf(int i) {
    return "dir/" + std::to_string(i % 97) + "/" + std::to_string(i);
}

std::string packedOf(int i) {
    return std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26));
}

// Enough directories to fill several blocks and grow the table, taken in an order unlike the one
// they came in, as the loader takes them: every one found once, whole, and nothing found twice.
TEST(WaitingDirectories, EachDirectoryIsTakenOnceWhateverTheOrder) {
    constexpr int count = 20000;
    WaitingDirectories waiting;
    for (int i = 0; i < count; ++i) {
        waiting.add(pathOf(i), packedOf(i), i % 7);
    }
    // A second listing of a path replaces the first.
    waiting.add(pathOf(5), "again", 13);
    waiting.close();

    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const int i : order) {
        SCOPED_TRACE(pathOf(i));
        const std::optional<WaitingDirectories::Taken> taken = waiting.take(pathOf(i));
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->packed, i == 5 ? "again" : packedOf(i));
        EXPECT_EQ(taken->error, i == 5 ? 13 : i % 7);
        waiting.done(taken->block);
        EXPECT_FALSE(waiting.take(pathOf(i)).has_value());
    }
    EXPECT_FALSE(waiting.take("dir/elsewhere").has_value());
    EXPECT_FALSE(WaitingDirectories().take("").has_value());
}

} // namespace
} // namespace duoscope::host
