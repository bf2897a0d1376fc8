/*
 * Copies names into blocks that are neither resized nor freed while the arena lives, so the
 * pointers handed out stay valid even when m_blocks itself grows. Short names are packed end to
 * end without a terminator, so their length has to be kept elsewhere.
 */
#include "trees/NameArena.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace duoscope::trees::detail {

const char* NameArena::store(std::string_view text) {
    if (text.empty()) {
        return "";
    }
    // A long text gets a block of its own, so the current block keeps its space.
    if (text.size() >= longText) {
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("A name is too long to hold");
        }
        const auto length = static_cast<std::uint32_t>(text.size());
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(sizeof length + text.size()));
        m_reserved += sizeof length + text.size();
        std::memcpy(m_blocks.back().get(), &length, sizeof length);
        std::memcpy(m_blocks.back().get() + sizeof length, text.data(), text.size());
        return m_blocks.back().get() + sizeof length;
    }
    // The rest of the old block is given up. With 100 bytes left, a name of 101 opens a new block,
    // where a text below longText always fits.
    if (text.size() > m_left) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
        m_reserved += blockSize;
        m_next = m_blocks.back().get();
        m_left = blockSize;
    }
    char* stored = m_next;
    std::memcpy(stored, text.data(), text.size());
    m_next += text.size();
    m_left -= text.size();
    return stored;
}

void NameArena::adopt(host::PodArray<char> store) {
    m_reserved += store.size();
    m_adopted.push_back(std::move(store));
}

} // namespace duoscope::trees::detail
