// Runs the whole application: start-up checks, the one window, and the end of the process.
#pragma once

#include <functional>

namespace duoscope::host {
class ListingSource;
}

namespace duoscope::ui {

class MainWindow;

// Runs Duoscope, its panels listing directories from `source`, with the process's `argc`/`argv`
// and returns its exit status:
// 101 with the cause on standard error when no display can be opened or the window cannot be
// made. `afterShow`, when given, is called once the window is shown (for test programs).
// When the window closes while a load still runs, the process ends here without waiting for it.
int runApplication(int argc, char** argv, host::ListingSource& source,
                   const std::function<void(MainWindow&)>& afterShow = {});

} // namespace duoscope::ui
