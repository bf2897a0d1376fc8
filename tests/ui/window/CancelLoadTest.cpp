// Cancel during a load: at most the listing under way when the flag was set still runs.
#include "FakePlatformServices.h"
#include "WaitFor.h"
#include "host/HostCommandChannel.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/MainWindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace duoscope::ui {
namespace {

// Lists through the host, a little slowly, and counts listings begun after the cancel flag.
class CountingChannel final : public host::CommandChannel {
public:
    std::atomic<int> listings = 0;
    std::atomic<int> listingsAfterCancel = 0;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::mutex mutex;

    host::CommandOutcome invoke(std::string_view command, std::string_view argsJson) override {
        {
            std::lock_guard lock(mutex);
            if (cancel && cancel->load())
                ++listingsAfterCancel;
        }
        ++listings;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return m_host.invoke(command, argsJson);
    }

    std::optional<host::DirectoryIdentity> directoryIdentity(const std::string& path) override {
        return m_host.directoryIdentity(path);
    }

private:
    host::HostCommandChannel m_host;
};

TEST(CancelLoadTest, CancelEndsTheLoadWithinOneListing) {
    QTemporaryDir tree;
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("d%1/inner").arg(i)));
    CountingChannel channel;
    testing::FakePlatformServices platform;
    host::CommandLineMatches matches;
    matches.args["left"] = host::ArgumentMatch{tree.path().toStdString(), 1};
    platform.commandLine = {matches, {}};
    MainWindow window(channel, platform, QStringLiteral("https://duoscope.example"));
    window.show();
    FilePanel* panel = window.leftPanel();
    ASSERT_TRUE(testing::waitFor([&] { return channel.listings >= 20; }));
    const auto* loading = std::get_if<LoadingStatus>(&panel->status());
    ASSERT_NE(loading, nullptr);
    {
        std::lock_guard lock(channel.mutex);
        channel.cancel = loading->cancel;
        panel->cancelLoad();
    }
    const int listedAtCancel = channel.listings;
    ASSERT_TRUE(testing::waitFor(
        [&] { return std::holds_alternative<ErrorStatus>(panel->status()); }, 10000));
    EXPECT_EQ(std::get<ErrorStatus>(panel->status()).errorMessage,
              QStringLiteral("Loading was cancelled"));
    EXPECT_LE(channel.listingsAfterCancel.load(), 1);
    EXPECT_LE(channel.listings - listedAtCancel, 1);
    EXPECT_LT(listedAtCancel, 401) << "the load was really cut short";
}

} // namespace
} // namespace duoscope::ui
