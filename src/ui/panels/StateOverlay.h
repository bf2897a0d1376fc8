// States laid over the current comparison that change in place (contents read so far), with the
// notes that go with them.
#pragma once

#include "trees/FileSystemEntry.h"
#include "trees/TreeDiff.h"

#include <QString>
#include <optional>

namespace duoscope::ui {

class StateOverlay {
public:
    virtual ~StateOverlay() = default;
    // The state of `entry` when the overlay decides it, or nothing: the comparison's then holds.
    virtual std::optional<trees::DiffState>
    overlayStateOf(const trees::FileSystemEntry& entry) const = 0;
    // A line for the Status tooltip ("checking contents", ...), or empty.
    virtual QString overlayNoteOf(const trees::FileSystemEntry& entry) const = 0;
};

} // namespace duoscope::ui
