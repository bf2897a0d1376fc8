// Hashes of relative paths, built one name at a time so that a child's hash follows from its
// parent's without forming the path text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace duoscope::trees::detail {

// The hash of the root's key (the empty path). Chosen at random once per process, so that names
// crafted to collide in one run do not collide in the next.
std::uint64_t rootKeyHash();

inline std::uint64_t mixKeyHash(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// The hash of the key made of the parent's key (hash `parent`) and one more name.
inline std::uint64_t childKeyHash(std::uint64_t parent, std::string_view name) {
    constexpr std::uint64_t multiplier = 0x9e3779b97f4a7c15ULL;
    std::uint64_t h = parent ^ (name.size() * multiplier);
    const char* bytes = name.data();
    std::size_t left = name.size();
    while (left >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
        bytes += 8;
        left -= 8;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, left);
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
    }
    return mixKeyHash(h);
}

} // namespace duoscope::trees::detail
