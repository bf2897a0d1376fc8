/*
 * Draws the seed that path hashes start from; the clock is mixed in so that it can still vary
 * where random_device yields a fixed sequence.
 */
#include "trees/KeyHash.h"

#include <chrono>
#include <random>

namespace duoscope::trees::detail {

std::uint64_t rootKeyHash() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        const std::uint64_t random = (std::uint64_t(device()) << 32) ^ device();
        return mixKeyHash(random ^
                          static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count()));
    }();
    return seed;
}

} // namespace duoscope::trees::detail
