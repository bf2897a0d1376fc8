/*
 * Compares modification times with a tolerance and words their difference. Both matches and
 * newerSideText measure through timeDistance and handle host::unknownTime before giving it any
 * meaning as a time.
 */
#include "trees/TimeTolerance.h"

#include "host/NativeListing.h"

namespace duoscope::trees {

std::uint64_t timeDistance(std::int64_t a, std::int64_t b) {
    // Unsigned arithmetic wraps, so the difference is exact even across the whole range.
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    // For a = -1 and b = 1, ub - ua wraps around to 2.
    return a >= b ? ua - ub : ub - ua;
}

bool TimeTolerance::matches(std::int64_t a, std::int64_t b) const {
    if (a == host::unknownTime || b == host::unknownTime) {
        return true;
    }
    const std::uint64_t distance = timeDistance(a, b);
    if (distance <= seconds) {
        return true;
    }
    if (!ignoreHourShifts) {
        return false;
    }
    const auto near = [&](std::uint64_t shift) {
        // The larger value comes first because the type is unsigned. With seconds = 2, a distance
        // of 3599 is off by 1 and matches; 3603 is off by 3 and does not.
        const std::uint64_t off = distance >= shift ? distance - shift : shift - distance;
        return off <= seconds;
    };
    return near(3600) || near(7200);
}

std::string newerSideText(std::int64_t leftTime, std::int64_t rightTime) {
    if ((leftTime == host::unknownTime) != (rightTime == host::unknownTime)) {
        return leftTime == host::unknownTime ? "the left time is unknown"
                                             : "the right time is unknown";
    }
    // Two unknown times give 0 here and so an empty text.
    std::uint64_t rest = timeDistance(leftTime, rightTime);
    if (rest == 0) {
        return {};
    }
    std::string text = leftTime > rightTime ? "left is newer by" : "right is newer by";
    static constexpr struct {
        std::uint64_t seconds;
        const char* unit;
    } units[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    // 90000 seconds become "1 d 1 h"; units that come to zero are left out.
    for (const auto& unit : units) {
        if (rest >= unit.seconds) {
            text += ' ' + std::to_string(rest / unit.seconds) + ' ' + unit.unit;
            rest %= unit.seconds;
        }
    }
    return text;
}

} // namespace duoscope::trees
