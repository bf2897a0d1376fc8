// Under Xvfb: on a terminal, --version and --help print to standard output and a command-line error
// to standard error, while the window still opens.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Output {
    QString out;
    QString err;
};

// Starts the program with `arguments`, lets its window live a moment, then ends it.
Output runOnXvfb(const QStringList& arguments) {
    QTemporaryDir config;
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    run.setProcessEnvironment(environment);
    // The shell waits until the window has been drawn (the first line the window logs after its
    // first paint), at most 30 seconds, then reports whether the program was still running.
    const QString log = config.filePath(QStringLiteral("stderr"));
    run.start(QStringLiteral("xvfb-run"),
              QStringList{QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("log=\"$1\"; shift; \"$0\" \"$@\" 2>\"$log\" & p=$!; i=0; "
                                         "while [ $i -lt 300 ] && kill -0 $p 2>/dev/null && "
                                         "! grep -q 'Initializing app' \"$log\"; do "
                                         "sleep 0.1; i=$((i+1)); done; cat \"$log\" >&2; "
                                         "kill -0 $p && echo window-open >&2; kill $p; wait $p"),
                          QStringLiteral(DUOSCOPE_EXECUTABLE), log} +
                  arguments);
    EXPECT_TRUE(run.waitForFinished(60000));
    return {QString::fromLocal8Bit(run.readAllStandardOutput()),
            QString::fromLocal8Bit(run.readAllStandardError())};
}

TEST(TerminalTest, HelpAndVersionGoToStandardOutputErrorsToStandardError) {
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    Output run = runOnXvfb({QStringLiteral("--version")});
    EXPECT_EQ(run.out, QStringLiteral("Duoscope 0.7.0\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("window-open"))) << run.err.toStdString();

    run = runOnXvfb({QStringLiteral("--help")});
    EXPECT_TRUE(
        run.out.startsWith(QStringLiteral("My First CLI\n\nUsage: duoscope [left] [right]")))
        << run.out.toStdString();

    run = runOnXvfb({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("error: unexpected argument 'c' found\n")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("window-open"))) << run.err.toStdString();
}

} // namespace
