// Stable storage for the names of a tree's entries: one allocation per large block, no per-name
// overhead, and names never move once stored.
#pragma once

#include "host/PodArray.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace duoscope::trees::detail {

class NameArena {
public:
    NameArena() = default;
    NameArena(const NameArena&) = delete;
    NameArena& operator=(const NameArena&) = delete;

    // Copies `text` into the arena and returns where it now lives. A text of `longText` bytes or
    // more is preceded by its length as four bytes, for entries that keep short lengths only.
    const char* store(std::string_view text);
    static constexpr std::size_t longText = 0xfff;
    // Keeps `store` for as long as the arena lives, so that names may point into it rather than be
    // copied; they must be shorter than `longText`, having no length before them.
    void adopt(host::PodArray<char> store);
    // Bytes held in blocks, used or not.
    std::size_t reservedBytes() const { return m_reserved; }

private:
    static constexpr std::size_t blockSize = 1 << 20;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<host::PodArray<char>> m_adopted;
    char* m_next = nullptr;
    std::size_t m_left = 0;
    std::size_t m_reserved = 0;
};

} // namespace duoscope::trees::detail
