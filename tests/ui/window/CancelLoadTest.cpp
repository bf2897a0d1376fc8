// Cancel during a load: at most the listing under way when the flag was set still runs.
#include "support/FakePlatform.h"
#include "support/SteppingSource.h"
#include "support/Wait.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/MainWindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

TEST(CancelLoadTest, CancelEndsTheLoadWithinOneListing) {
    QTemporaryDir tree;
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("d%1/inner").arg(i)));
    // Lists a little slowly, and counts listings begun after the cancel flag.
    testing::SteppingSource channel(false);
    channel.setDelay(std::chrono::milliseconds(2));
    testing::FakePlatform platform;
    platform.commandLine = testing::givenPaths(tree.path().toStdString());
    MainWindow window(channel, platform, QStringLiteral("https://duoscope.example"));
    window.show();
    FilePanel* panel = window.leftPanel();
    ASSERT_TRUE(testing::waitUntil([&] { return channel.listedPaths().size() >= 20; }));
    const auto* loading = std::get_if<LoadingStatus>(&panel->status());
    ASSERT_NE(loading, nullptr);
    channel.watchFlag(loading->cancel);
    panel->cancelLoad();
    const std::size_t listedAtCancel = channel.listedPaths().size();
    ASSERT_TRUE(testing::waitUntil(
        [&] { return std::holds_alternative<ErrorStatus>(panel->status()); }, 10000));
    EXPECT_EQ(std::get<ErrorStatus>(panel->status()).errorMessage,
              QStringLiteral("Loading was cancelled"));
    EXPECT_LE(channel.listingsAfterFlag(), 1u);
    EXPECT_LE(channel.listedPaths().size() - listedAtCancel, 1u);
    EXPECT_LT(listedAtCancel, 401u) << "the load was really cut short";
}

} // namespace
} // namespace duoscope::ui
