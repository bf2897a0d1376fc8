// The three show switches of the window: which states keep their rows.
#pragma once

#include "trees/TreeDiff.h"

#include <optional>

namespace duoscope::trees {

struct ShowSwitches {
    bool unchanged = true;
    bool changed = true;
    bool extra = true;

    // Whether an entry in `state` is shown. An entry without a state (nothing compared) always is.
    constexpr bool shows(std::optional<DiffState> state) const {
        if (!state) {
            return true;
        }
        switch (*state) {
        case DiffState::Unchanged:
            return unchanged;
        case DiffState::Changed:
            return changed;
        case DiffState::Extra:
            return extra;
        }
        return true;
    }
    constexpr bool showsAll() const { return unchanged && changed && extra; }

    friend bool operator==(const ShowSwitches&, const ShowSwitches&) = default;
};

} // namespace duoscope::trees
