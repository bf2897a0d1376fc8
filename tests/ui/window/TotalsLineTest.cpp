// The totals line on real trees: what was not compared or not read is counted apart, and while
// contents are read it carries the check's figures and its Cancel, the verdict waiting for the end.
#include "ui/window/TotalsLine.h"

#include "support/ContentPair.h"
#include "support/FakePlatform.h"
#include "support/SteppingSource.h"
#include "support/TempTree.h"
#include "support/Wait.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/Comparison.h"
#include "ui/window/ContentSession.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace duoscope::ui {
namespace {

using duoscope::testing::TempTree;
using duoscope::testing::waitUntil;

class TotalsLineTest : public ::testing::Test {
protected:
    void start(const std::string& left = "l", const std::string& right = "r") {
        platform.commandLine = testing::givenPaths(temp / left, temp / right);
        window =
            std::make_unique<MainWindow>(source, platform, QStringLiteral("https://x.example"));
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->comparison().diff() != nullptr; }, 10000));
    }

    TotalsLine& line() const { return *window->totalsLine(); }

    // The totals' text once the counts stand for what the window shows now.
    QString settledText() const {
        EXPECT_TRUE(waitUntil(
            [&] {
                const ContentSession& content = window->comparison().content();
                return window->comparison().diff() && !line().counting() &&
                       (!content.isEnabled() || content.isComplete());
            },
            20000));
        return line().text();
    }

    TempTree temp;
    testing::FakePlatform platform;
    testing::SteppingSource source{false};
    std::unique_ptr<MainWindow> window;
};

TEST_F(TotalsLineTest, WhatIsNotComparedCountsApartFromChangedAndExtra) {
    for (const char* path : {"l", "r", "l/a", "r/a", "l/a/sub"})
        temp.directory(path);
    temp.write("l/a/x", "1", 100);
    temp.write("l/a/y", "2", 100);
    temp.write("l/a/sub/z", "3", 100);
    temp.write("r/a/x", "1", 100);
    temp.write("l/same", "abc", 100);
    temp.write("r/same", "abc", 100);
    temp.write("l/size", "abc", 100);
    temp.write("r/size", "abcd", 100);
    source.failListingsOf(temp / "r/a");
    start();
    // a/x, a/y, a/sub and a/sub/z lie below a folder the right side could not read.
    EXPECT_EQ(settledText(), QStringLiteral("1 changed file, 4 not compared, "
                                            "<a href=\"unread\">1 unread folder on the right</a>"));
    EXPECT_TRUE(line().toolTip().contains(QStringLiteral("Not compared: 4 on the left, 0 on the "
                                                         "right")))
        << line().toolTip().toStdString();
    ASSERT_TRUE(line().totals().has_value());
    EXPECT_EQ(line().totals()->changedFiles, 1u);
    EXPECT_EQ(line().totals()->left.extraTops, 0u);
    EXPECT_FALSE(line().totals()->identical());
}

TEST_F(TotalsLineTest, UnderContentUnreadFilesCountApartAndTheVerdictNamesContent) {
    for (const char* path : {"l", "r", "l2", "r2"})
        temp.directory(path);
    temp.write("l/same", "abc", 100);
    temp.write("r/same", "abc", 200);
    temp.write("l/other", "abc", 100);
    temp.write("r/other", "abd", 100);
    // A name that is not UTF-8 and holds a newline: the list shows its exact bytes on one line.
    const std::string gone = std::string("gone\nx") + char(0xff);
    temp.write("l/" + gone, "x", 100);
    temp.write("r/" + gone, "x", 100);
    start();
    window->headerBar()->timeButton()->click();
    EXPECT_EQ(settledText(), QStringLiteral("1 changed file"));

    // Gone between the listing and the reading: it cannot be read, and is no changed file.
    ASSERT_EQ(::unlink((temp / ("l/" + gone)).c_str()), 0);
    window->headerBar()->contentAction()->trigger();
    EXPECT_EQ(settledText(),
              QStringLiteral("1 changed file, <a href=\"unread\">1 unread file on the left</a>"));
    EXPECT_FALSE(line().progressLabel()->isVisible());
    emit line().linkActivated(QStringLiteral("unread"));
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_TRUE(platform.messages.first().startsWith(
        QStringLiteral("Files that could not be read:\n\nleft: gone\\x0Ax\\xFF (No such file or "
                       "directory")))
        << platform.messages.first().toStdString();

    // Same bytes, other times: identical by content, which the verdict names.
    temp.write("l2/f", "same", 100);
    temp.write("r2/f", "same", 5000);
    window->leftPanel()->loadPath(QByteArray::fromStdString(temp / "l2"));
    window->rightPanel()->loadPath(QByteArray::fromStdString(temp / "r2"));
    ASSERT_TRUE(waitUntil([&] {
        return window->comparison().diff() &&
               window->comparison().diff()->left()->rootPath() == temp / "l2" &&
               window->comparison().diff()->right()->rootPath() == temp / "r2";
    }));
    EXPECT_EQ(settledText(), QStringLiteral("The trees are identical (content)"));
    window->headerBar()->contentAction()->trigger();
    EXPECT_EQ(settledText(), QStringLiteral("1 changed file"));
}

TEST_F(TotalsLineTest, TheCheckShowsMovingFiguresAndCancelKeepsTheVerdictBack) {
    // Long enough to watch: 16 GiB without data blocks on each side, read after the small files.
    testing::writeLongContentCheck(temp, std::uint64_t(16) << 30);
    start();
    EXPECT_EQ(settledText(), QStringLiteral("The trees are identical (size)"));
    window->comparison().content().setThreads(1);
    window->headerBar()->contentAction()->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return window->comparison().content().isRunning() && line().cancelButton()->isVisible();
    }));

    // The figures move at least twice a second; no verdict while bytes are still unread.
    QSet<QString> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1200 && window->comparison().content().isRunning()) {
        QTest::qWait(50);
        seen.insert(line().progressLabel()->text());
        EXPECT_FALSE(line().text().startsWith(QStringLiteral("The trees are identical")));
    }
    ASSERT_TRUE(window->comparison().content().isRunning()) << "read too fast to be watched";
    EXPECT_GE(seen.size(), 2);
    for (const QString& text : seen) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("Checking contents: ")) &&
                    text.endsWith(QStringLiteral(" GiB")))
            << text.toStdString();
    }
    EXPECT_EQ(line().text(), QStringLiteral("No differences found so far"));

    line().cancelButton()->click();
    EXPECT_FALSE(window->comparison().content().isRunning());
    EXPECT_FALSE(line().cancelButton()->isVisible());
    EXPECT_EQ(line().progressLabel()->text(),
              QStringLiteral("Contents not checked for 1 of 11 files"));
    ASSERT_TRUE(waitUntil([&] { return !line().counting(); }));
    EXPECT_EQ(line().text(), QStringLiteral("No differences in the contents checked"));
    EXPECT_EQ(line().totals()->contentUnchecked, 1u);

    // The rest is read on asking, with Cancel back in place of "Read the rest".
    ASSERT_TRUE(line().readRestButton()->isVisible());
    line().readRestButton()->click();
    EXPECT_TRUE(window->comparison().content().isRunning());
    EXPECT_TRUE(line().cancelButton()->isVisible());
    EXPECT_FALSE(line().readRestButton()->isVisible());
    EXPECT_TRUE(line().progressLabel()->text().startsWith(QStringLiteral("Checking contents: ")));
    line().cancelButton()->click();
    EXPECT_TRUE(line().readRestButton()->isVisible());
}

} // namespace
} // namespace duoscope::ui
