// The command channel: argument checks before anything runs, the two commands, directory identity.
#include "host/HostCommandChannel.h"

#include "host/DirectoryListing.h"
#include "support/TempTree.h"

#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace duoscope::host {
namespace {

TEST(HostChannel, RefusesBadCallsWithItsOwnErrorText) {
    struct Case {
        std::string_view command;
        std::string_view args;
        std::string_view error;
    };
    const Case cases[] = {
        {"x", R"({"path":"/"})", "unknown command 'x'"},
        {"", "{}", "unknown command ''"},
        {"Read_Directory", R"({"path":"/"})", "unknown command 'Read_Directory'"},
        {"read_directory", "{}", "command read_directory: missing argument 'path'"},
        {"read_directory", R"({"name":"/"})", "command read_directory: missing argument 'path'"},
        {"read_directory", R"({"Path":"/"})", "command read_directory: missing argument 'path'"},
        {"read_directory", R"({"path":1})",
         "command read_directory: argument 'path' must be a text"},
        {"read_directory", R"({"path":null})",
         "command read_directory: argument 'path' must be a text"},
        {"read_directory", R"({"path":["/"]})",
         "command read_directory: argument 'path' must be a text"},
        {"read_directory", R"({"path":{}})",
         "command read_directory: argument 'path' must be a text"},
        {"read_directory", R"({"path":true})",
         "command read_directory: argument 'path' must be a text"},
        {"greet", "{}", "command greet: missing argument 'name'"},
        {"greet", R"({"name":7})", "command greet: argument 'name' must be a text"},
        {"greet", "[]", "command greet: the arguments must be a JSON object"},
        {"greet", R"("Ann")", "command greet: the arguments must be a JSON object"},
        {"greet", "null", "command greet: the arguments must be a JSON object"},
    };
    HostCommandChannel channel;
    for (const Case& c : cases) {
        const CommandOutcome outcome = channel.invoke(c.command, c.args);
        EXPECT_FALSE(outcome.ok) << c.command << " " << c.args;
        EXPECT_EQ(outcome.text, c.error) << c.command << " " << c.args;
    }
}

TEST(HostChannel, RefusesTextThatIsNotJson) {
    HostCommandChannel channel;
    for (const std::string_view args : {"", "{", R"({"path":"/")", "{path:'/'}", "{} {}"}) {
        const CommandOutcome outcome = channel.invoke("read_directory", args);
        EXPECT_FALSE(outcome.ok) << args;
        EXPECT_TRUE(outcome.text.starts_with("command read_directory: the arguments are not valid "
                                             "JSON"))
            << outcome.text;
    }
}

TEST(HostChannel, GreetsWithTheGivenName) {
    struct Case {
        std::string_view args;
        std::string_view name;
    };
    const Case cases[] = {
        {R"({"name":"Ann"})", "Ann"},
        {R"({"name":""})", ""},
        {R"({"extra":1,"name":"Zo\u00eb \"Z\" 🦊"})", "Zoë \"Z\" 🦊"},
    };
    HostCommandChannel channel;
    for (const Case& c : cases) {
        const CommandOutcome outcome = channel.invoke("greet", c.args);
        ASSERT_TRUE(outcome.ok) << outcome.text;
        EXPECT_EQ(outcome.text,
                  "Hello, " + std::string(c.name) + "! This greeting comes from the host side.");
    }
}

TEST(HostChannel, ReadDirectoryReturnsTheListingAsItsResult) {
    testing::TempTree tree;
    testing::setModifiedTime(tree.file("a \"b\"", 4), 99);
    HostCommandChannel channel;
    std::string args = R"({"path":")" + tree.root() + R"("})";
    CommandOutcome outcome = channel.invoke("read_directory", args);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.text,
              R"([{"name":"a \"b\"","is_directory":false,"size":4,"time_modified":99}])");

    // A directory that cannot be read is data in a successful result, not a failed call.
    outcome = channel.invoke("read_directory", R"({"path":""})");
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.text, testing::failedListing("No such file or directory (os error 2)"));
    // Escapes in the argument are decoded before the path is used.
    outcome = channel.invoke("read_directory", R"({"path":"\u002F"})");
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.text, readDirectory("/"));
}

TEST(HostChannel, ServesSeveralThreadsAtOnce) {
    testing::TempTree tree;
    for (int i = 0; i < 50; ++i)
        tree.file("f" + std::to_string(i), static_cast<std::uint64_t>(i));
    HostCommandChannel channel;
    const std::string args = R"({"path":")" + tree.root() + R"("})";
    const std::string expected = readDirectory(tree.root());
    std::atomic<int> mismatches = 0;
    auto work = [&] {
        for (int i = 0; i < 200; ++i) {
            const CommandOutcome listed = channel.invoke("read_directory", args);
            const CommandOutcome refused = channel.invoke("read_directory", "{\"path\":3}");
            if (!listed.ok || listed.text != expected || refused.ok)
                ++mismatches;
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace duoscope::host
