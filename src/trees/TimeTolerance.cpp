#include "trees/TimeTolerance.h"

namespace duoscope::trees {

std::uint64_t timeDistance(std::int64_t a, std::int64_t b) {
    // Unsigned arithmetic wraps, so the difference is exact even across the whole range.
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    return a >= b ? ua - ub : ub - ua;
}

bool TimeTolerance::matches(std::int64_t a, std::int64_t b) const {
    const std::uint64_t distance = timeDistance(a, b);
    if (distance <= seconds) {
        return true;
    }
    if (!ignoreHourShifts) {
        return false;
    }
    const auto near = [&](std::uint64_t shift) {
        const std::uint64_t off = distance >= shift ? distance - shift : shift - distance;
        return off <= seconds;
    };
    return near(3600) || near(7200);
}

} // namespace duoscope::trees
