// Starts Duoscope on the host's command channel; the application ends when its window closes.
#include "host/HostCommandChannel.h"
#include "ui/window/Application.h"

int main(int argc, char** argv) {
    duoscope::host::HostCommandChannel channel;
    return duoscope::ui::runApplication(argc, argv, channel);
}
