// The switches that the main window hands, as one record, to both file panels.
#pragma once

namespace duoscope::ui {

struct DisplayOptions {
    bool showUnchanged = true;
    bool showChanged = true;
    bool showExtra = true;
    bool compareSize = true;
    bool compareTime = false;

    friend bool operator==(const DisplayOptions&, const DisplayOptions&) = default;
};

} // namespace duoscope::ui
