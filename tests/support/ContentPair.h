// Two small trees whose files differ in the ways a comparison by content cares about.
#pragma once

#include "support/TempTree.h"

#include <cstdint>
#include <string>

namespace duoscope::testing {

// Writes the sides "l" and "r" into `temp`, each with a folder "d": "d/bytes" has one size and
// time on both sides but other bytes, "times" the same bytes at other times (100 and 200).
inline void writeContentPair(const TempTree& temp) {
    for (const char* side : {"l", "r"}) {
        temp.directory(side);
        temp.directory(std::string(side) + "/d");
    }
    temp.write("l/d/bytes", "abc", 100);
    temp.write("r/d/bytes", "abd", 100);
    temp.write("l/times", "same", 100);
    temp.write("r/times", "same", 200);
}

// Writes the sides "l" and "r" for a content check long enough to watch and cancel: "a-big" holds
// `bigSize` bytes without data blocks and is read last, after ten small equal files "f0" to "f9".
inline void writeLongContentCheck(const TempTree& temp, std::uint64_t bigSize) {
    temp.directory("l");
    temp.directory("r");
    temp.file("l/a-big", bigSize, 100);
    temp.file("r/a-big", bigSize, 100);
    for (int i = 0; i < 10; ++i) {
        const std::string name = "f" + std::to_string(i);
        temp.write("l/" + name, "same", 100);
        temp.write("r/" + name, "same", 100);
    }
}

} // namespace duoscope::testing
