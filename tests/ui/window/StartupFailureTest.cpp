// The executable without a usable display: a message with the cause and exit status 101.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// The display has three forms: nullptr leaves the variable unset, "" sets it to nothing, and
// "dead" is replaced by deadDisplay() when the case runs.
struct Case {
    const char* label;
    const char* display; // nullptr: unset
    const char* platform;
};

// An X server on display :N listens on the socket X<N> in this folder, so an existing X99 means
// that :99 may answer.
QString deadDisplay() {
    // :99 is what the task names; xvfb-run may be using it at this moment, so move off then.
    return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X99")) ? QStringLiteral(":1987")
                                                                   : QStringLiteral(":99");
}

TEST(StartupFailureTest, NoDisplayEndsWith101AndTheCause) {
    const Case cases[] = {
        {"no display at all", nullptr, nullptr},
        {"a dead X display", "dead", nullptr},
        {"a dead X display, xcb chosen", "dead", "xcb"},
        {"an empty DISPLAY", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Whatever display the test itself runs under is removed first, or the child could start
        // on it and never fail.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // Tests for null, not for empty, so that "" still sets an empty DISPLAY.
        if (c.display) {
            // The QByteArray makes this a comparison of characters, where two plain pointers would
            // be compared by address.
            const QString display =
                QByteArray(c.display) == "dead" ? deadDisplay() : QString::fromLatin1(c.display);
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        if (c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DUOSCOPE_EXECUTABLE), {QStringLiteral("/tmp")});
        ASSERT_TRUE(process.waitForFinished(30000));
        // A process ended by a signal reports CrashExit, and its exit code means nothing then, so
        // this is checked before the 101.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "not an abort";
        EXPECT_EQ(process.exitCode(), 101);
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("fatal: start-up failed:")))
            << errors.toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

} // namespace
