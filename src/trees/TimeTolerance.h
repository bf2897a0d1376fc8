// When two modification times count as the same under the Time switch.
#pragma once

#include <cstdint>
#include <string>

namespace duoscope::trees {

// Exact by default. `seconds` lets times that differ by at most that much count as equal (file
// systems that keep two-second times); `ignoreHourShifts` also lets times that differ by exactly
// one or two hours, each within `seconds`, count as equal (daylight saving, disks that keep local
// time).
struct TimeTolerance {
    std::uint64_t seconds = 0;
    bool ignoreHourShifts = false;

    // Whether the times `a` and `b` (seconds since 1970, before it negative) count as the same.
    // An unknown time (host::unknownTime) is no evidence of a difference: it matches any time.
    bool matches(std::int64_t a, std::int64_t b) const;

    friend bool operator==(const TimeTolerance&, const TimeTolerance&) = default;
};

// Returns |a - b| without overflow.
std::uint64_t timeDistance(std::int64_t a, std::int64_t b);

// Says which side's time is later and by how much, e.g. "left is newer by 1 h 2 s" or "right is
// newer by 3 d 4 min"; which side's time is unknown, when one is; empty when the times are equal
// or both unknown.
std::string newerSideText(std::int64_t leftTime, std::int64_t rightTime);

} // namespace duoscope::trees
