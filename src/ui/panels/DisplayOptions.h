// The switches that the main window hands, as one record, to both file panels.
#pragma once

#include "trees/ShowSwitches.h"

namespace duoscope::ui {

// The five switches of the header bar, as specified, and nothing else: later switches (the
// options menu, the preferences) get a record of their own rather than growing this one.
// The panels read only the three show* fields, to choose the rows they list; compareSize and
// compareTime are read by the window, which builds the comparison the panels are given (a
// comparison carries its own compareSize() and compareTime()).
struct DisplayOptions {
    bool showUnchanged = true;
    bool showChanged = true;
    bool showExtra = true;
    bool compareSize = true;
    bool compareTime = false;

    // The show switches as the one rule every reader applies.
    trees::ShowSwitches show() const { return {showUnchanged, showChanged, showExtra}; }

    friend bool operator==(const DisplayOptions&, const DisplayOptions&) = default;
};

} // namespace duoscope::ui
