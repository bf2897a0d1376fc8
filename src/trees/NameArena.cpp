#include "trees/NameArena.h"

#include <cstring>

namespace duoscope::trees::detail {

const char* NameArena::store(std::string_view text) {
    if (text.empty()) {
        return "";
    }
    if (text.size() > m_left) {
        // An oversized name gets a block of its own, so the current block keeps its space.
        if (text.size() > blockSize / 4) {
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
            m_reserved += text.size();
            std::memcpy(m_blocks.back().get(), text.data(), text.size());
            return m_blocks.back().get();
        }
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

} // namespace duoscope::trees::detail
