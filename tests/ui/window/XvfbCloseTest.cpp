// Under Xvfb: closing the window while a load is stuck ends the process within a second.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the probe program as a process of its own and compares two clock readings: the one the
// probe prints when closing and the one the shell prints once the probe has ended.
TEST(XvfbCloseTest, ClosingTheWindowMidLoadEndsTheProcessWithinASecond) {
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QTemporaryDir tree;
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("held/deeper")));
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("other")));

    // The shell notes the moment the program has ended, before xvfb-run tears the server down.
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // With sh -c, the first argument after the script becomes $0 and the next $1, so the program
    // and the tree path need no quoting of their own.
    run.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("\"$0\" \"$1\"; echo \"exited $? $(date +%s%N)\""),
               QStringLiteral(DUOSCOPE_CLOSE_PROBE), tree.path()});
    // The minute also covers starting the display server; only the span between the two readings
    // is held to one second.
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    const auto closing = QRegularExpression(QStringLiteral("closing (\\d+)")).match(output);
    const auto exited = QRegularExpression(QStringLiteral("exited (\\d+) (\\d+)")).match(output);
    ASSERT_TRUE(closing.hasMatch()) << output.toStdString();
    ASSERT_TRUE(exited.hasMatch()) << output.toStdString();
    EXPECT_EQ(exited.captured(1), QStringLiteral("0")) << output.toStdString();
    // Both readings are in nanoseconds, so a difference of 250,000,000 gives 0.25 seconds.
    const double seconds =
        (exited.captured(2).toLongLong() - closing.captured(1).toLongLong()) / 1e9;
    EXPECT_LT(seconds, 1.0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("FilePanel 'Left': status changed to 'loading'")));
}

} // namespace
