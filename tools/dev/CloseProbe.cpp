// Runs the application as the executable does, on a channel that holds the listing of PATH/held
// so the load never finishes by itself; once the left panel is loading, it closes the window and
// prints "closing <realtime ns>" on standard error. Usage: duoscope-window-close-probe PATH
#include "support/SteppingSource.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/Application.h"
#include "ui/window/MainWindow.h"

#include <QTimer>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: duoscope-window-close-probe PATH\n");
        return 2;
    }
    duoscope::testing::SteppingSource channel(true, std::string(argv[1]) + "/held");
    return duoscope::ui::runApplication(
        argc, argv, channel, [&channel](duoscope::ui::MainWindow& window) {
            auto* poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, &window, [&channel, &window, poll] {
                if (!channel.holding())
                    return;
                poll->stop();
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                std::fprintf(stderr, "closing %lld\n",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stderr);
                window.close();
            });
            poll->start(20);
        });
}
