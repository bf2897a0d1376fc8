// Starts Duoscope: the application, its one window, and the end of the process with the window.
#include "host/AppIdentity.h"
#include "host/HostCommandChannel.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtPlatformServices.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> startingUp = true;

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The diagnostic log goes to standard error. A fatal message while the application and its window
// are being made (no display, a display that cannot be opened, a window that cannot be created)
// ends the process with status 101 and the cause, instead of Qt's abort.
void logMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    if (type == QtFatalMsg && startingUp) {
        std::fprintf(stderr, "duoscope: fatal: start-up failed: %s\n", line.constData());
        std::fflush(stderr);
        std::_Exit(101);
    }
    std::fprintf(stderr, "%s\n", line.constData());
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::abort();
    }
}

// Qt's X11 plugin is chosen by default; without any display to talk to, say so plainly.
bool displayExpected() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true; // the chosen platform reports its own failure
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv) {
    // Qt removes the options it knows from argv; the command line is read from this copy instead,
    // and Qt gets the program's name alone.
    std::vector<std::string> arguments(argv, argv + argc);
    qInstallMessageHandler(logMessage);
    if (!displayExpected()) {
        std::fprintf(stderr, "duoscope: fatal: start-up failed: no display to open the window on "
                             "(neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 101;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(fromView(duoscope::host::identity::productName));
    QApplication::setApplicationVersion(fromView(duoscope::host::identity::version));
    QApplication::setDesktopFileName(fromView(duoscope::host::identity::identifier));
    const QString iconPath = QStringLiteral(":/duoscope/icons/duoscope.svg");
    if (QFile::exists(iconPath))
        QApplication::setWindowIcon(QIcon(iconPath));

    duoscope::host::HostCommandChannel channel;
    duoscope::ui::QtPlatformServices services(arguments);
    duoscope::ui::MainWindow window(channel, services,
                                    fromView(duoscope::host::identity::makerSite));
    services.setWindow(&window);
    window.setWindowTitle(fromView(duoscope::host::identity::productName));
    window.resize(800, 600);
    window.show();
    if (!window.windowHandle()) {
        std::fprintf(stderr, "duoscope: fatal: start-up failed: the window could not be created\n");
        return 101;
    }
    startingUp = false;

    // Closing the window ends the process at once, whatever is loading: every load is told to
    // stop, and a worker still busy is not waited for, since nothing is saved.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window,
                     [&window] { window.cancelAllLoads(); });
    const int status = QApplication::exec();
    if (window.hasWorkInFlight()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
