#include "ui/window/Application.h"

#include "host/AppIdentity.h"
#include "host/CommandLineEcho.h"
#include "ui/panels/Utf8.h"
#include "ui/settings/Settings.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtPlatformServices.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace duoscope::ui {
namespace {

std::atomic<bool> startingUp = true;

void fail(const char* cause) {
    std::fprintf(stderr, "duoscope: fatal: start-up failed: %s\n", cause);
    std::fflush(stderr);
}

// The diagnostic log goes to standard error. A fatal message while the application and its window
// are being made (no display, a display that cannot be opened, a window that cannot be created)
// ends the process with status 101 and the cause, instead of Qt's abort.
void logMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    if (type == QtFatalMsg && startingUp) {
        fail(line.constData());
        std::_Exit(101);
    }
    std::fprintf(stderr, "%s\n", line.constData());
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::abort();
    }
}

// Without a platform chosen, Qt tries X11 (or Wayland); with neither display named there is
// nothing to open, and saying so beats Qt's generic plugin message.
bool displayNamed() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

int runApplication(int argc, char** argv, host::ListingSource& source,
                   const std::function<void(MainWindow&)>& afterShow) {
    // Qt removes the options it knows from argv; the command line is read from this copy instead,
    // and Qt gets the program's name alone.
    std::vector<std::string> arguments(argv, argv + argc);
    qInstallMessageHandler(logMessage);
    // A terminal sees help, version and errors at once; the window shows them as well.
    const host::TerminalEcho echo = host::terminalEcho(host::parseCommandLine(arguments));
    std::fputs(echo.out.c_str(), stdout);
    std::fputs(echo.err.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    if (!displayNamed()) {
        fail("no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return 101;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("duoscope"), nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(fromUtf8(host::identity::productName));
    QApplication::setApplicationVersion(fromUtf8(host::identity::version));
    QApplication::setDesktopFileName(fromUtf8(host::identity::identifier));
    const QString iconPath = QStringLiteral(":/duoscope/icons/duoscope.svg");
    if (QFile::exists(iconPath))
        QApplication::setWindowIcon(QIcon(iconPath));

    // The window gives ssh no terminal: it asks for passwords and host keys through the prompt
    // installed beside this program, even without a display variable of its own.
    qputenv("SSH_ASKPASS", QFile::encodeName(QCoreApplication::applicationDirPath() +
                                             QStringLiteral("/duoscope-askpass")));
    if (qEnvironmentVariableIsEmpty("SSH_ASKPASS_REQUIRE"))
        qputenv("SSH_ASKPASS_REQUIRE", "force");

    QtPlatformServices services(std::move(arguments));
    Settings settings;
    MainWindow window(source, services, fromUtf8(host::identity::makerSite));
    services.setWindow(&window);
    window.setSettings(&settings);
    window.setWindowTitle(fromUtf8(host::identity::productName));
    window.resize(800, 600);
    if (const QByteArray geometry = settings.windowGeometry(); !geometry.isEmpty())
        window.restoreGeometry(geometry);
    window.show();
    if (!window.windowHandle() || !window.windowHandle()->handle()) {
        fail("the window could not be created");
        return 101;
    }
    startingUp = false;

    // Closing the window ends the process at once, whatever is loading: every load is told to
    // stop, and a worker still busy is not waited for, since nothing is saved.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window, &settings] {
        window.cancelAllLoads();
        settings.setWindowGeometry(window.saveGeometry());
        settings.sync();
    });
    if (afterShow)
        afterShow(window);
    const int status = QApplication::exec();
    if (window.hasWorkInFlight()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

} // namespace duoscope::ui
