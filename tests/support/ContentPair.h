// Two small trees whose files differ in the ways a comparison by content cares about.
#pragma once

#include "support/TempTree.h"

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

} // namespace duoscope::testing
