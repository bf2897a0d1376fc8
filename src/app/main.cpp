// Starts Duoscope on the host's directory listing; the application ends when its window closes.
#include "host/ListingSource.h"
#include "ui/window/Application.h"

int main(int argc, char** argv) {
    duoscope::host::HostListingSource source;
    return duoscope::ui::runApplication(argc, argv, source);
}
