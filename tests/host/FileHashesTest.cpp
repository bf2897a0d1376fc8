// Reading what sha256sum prints: sums matched to files by name in any pieces, failures to its
// messages in order, and output that is not sha256sum's refused; sums coming run by run.
#include "host/FileHashes.h"

#include "support/SshServer.h"
#include "support/TempTree.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace duoscope::host {
namespace {

const std::string sumA = std::string(63, '0') + "a";
const std::string sumB = std::string(64, 'f');

// What a reader reported, as "index:sum-or-error" lines in the order it reported them.
struct Reported {
    std::vector<std::string> lines;
    HashEvents events{[this](std::size_t file, const Sha256& sum) {
                          lines.push_back(std::to_string(file) + ":" + std::to_string(sum[0]) +
                                          "/" + std::to_string(sum[31]));
                      },
                      [this](std::size_t file, std::string error) {
                          lines.push_back(std::to_string(file) + ":" + error);
                      }};
};

TEST(SumReader, MatchesSumsByNameAndFailuresToMessagesInOrder) {
    const std::vector<std::string> sent = {"./a\nb", "./missing", "./-x", "./locked", "./last"};
    const std::string out =
        sumA + "  ./a\nb" + '\0' + sumB + " *./-x" + '\0' + sumA + "  ./last" + '\0';
    const std::string err = "sha256sum: ./missing: No such file or directory\n"
                            "a warning of the login\n"
                            "sha256sum: './locked: x': Permission denied\n";
    const std::vector<std::string> expected = {"0:0/10", "2:255/255", "1:No such file or directory",
                                               "3:Permission denied", "4:0/10"};
    // Every split of the output into two pieces, the messages before or after it.
    for (std::size_t split = 0; split <= out.size(); ++split) {
        for (const bool messagesFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(split) + (messagesFirst ? " messages first" : ""));
            Reported reported;
            SumReader reader(sent, reported.events);
            if (messagesFirst) {
                reader.feedErrors(err);
            }
            ASSERT_TRUE(reader.feed(std::string_view(out).substr(0, split)));
            ASSERT_TRUE(reader.feed(std::string_view(out).substr(split)));
            if (!messagesFirst) {
                reader.feedErrors(err);
            }
            reader.finish("no sum");
            // A failure waits for its message: only the order among failures is fixed.
            std::vector<std::string> failures;
            std::vector<std::string> sums;
            for (const std::string& line : reported.lines) {
                (line.find('/') != std::string::npos ? sums : failures).push_back(line);
            }
            EXPECT_EQ(sums, (std::vector<std::string>{expected[0], expected[1], expected[4]}));
            EXPECT_EQ(failures, (std::vector<std::string>{expected[2], expected[3]}));
            EXPECT_EQ(reader.otherMessages(), "a warning of the login");
        }
    }
}

TEST(SumReader, FilesWithoutASumOrAMessageTakeTheFallbackAtTheEnd) {
    const std::vector<std::string> sent = {"./a", "./b", "./c"};
    Reported reported;
    SumReader reader(sent, reported.events);
    ASSERT_TRUE(reader.feed(sumA + "  ./b" + '\0'));
    reader.finish("no sum");
    EXPECT_EQ(reported.lines, (std::vector<std::string>{"1:0/10", "0:no sum", "2:no sum"}));
}

TEST(SumReader, RefusesWhatIsNotSha256sumOutput) {
    const std::vector<std::string> sent = {"./a"};
    for (const std::string& out :
         {sumA + "  ./unknown" + '\0', "Welcome to the server" + std::string(1, '\0'),
          sumA.substr(1) + "g  ./a" + '\0', sumA + "./a" + '\0'}) {
        SCOPED_TRACE(out);
        Reported reported;
        SumReader reader(sent, reported.events);
        EXPECT_FALSE(reader.feed(out));
    }
}

TEST(HashFiles, TheSumsOfARunComeWhileALaterRunIsHashed) {
    testing::SshServer server;
    if (!server.error().empty()) {
        GTEST_SKIP() << server.error();
    }
    testing::TempTree temp;
    temp.write("first", "abc");
    // sha256sum opens a FIFO and waits there until something opens it for writing.
    ASSERT_EQ(::mkfifo((temp / "waits").c_str(), 0644), 0);
    const SideReach reach{*SideName::parse(server.side(temp.root())),
                          {"ssh", "-F", server.rsh().substr(7)}};
    // Listed as large enough to fill a run of its own: its sum comes as that run ends.
    const std::vector<FileToHash> files = {{"first", 128 * 1024 * 1024}, {"waits", 0}};
    for (const HashPlace& place : {HashPlace{temp.root()}, HashPlace{temp.root(), &reach}}) {
        SCOPED_TRACE(place.remote != nullptr ? "over ssh" : "here");
        std::atomic<bool> cancel{false};
        std::vector<std::string> reported;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        // Ends the run should no sum come before the FIFO is opened.
        std::thread guard([&] {
            std::unique_lock lock(mutex);
            ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
            cancel = true;
        });
        const HashEvents events{[&](std::size_t file, const Sha256& sum) {
                                    reported.push_back(std::to_string(file) + ":" +
                                                       std::to_string(sum[0]) + "/" +
                                                       std::to_string(sum[31]));
                                    cancel = true;
                                },
                                [&](std::size_t file, std::string error) {
                                    reported.push_back(std::to_string(file) + ":" + error);
                                }};
        EXPECT_EQ(hashFiles(place, files, events, &cancel), "the check was cancelled");
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
        guard.join();
        // SHA-256 of "abc" starts with 0xba and ends with 0xad.
        EXPECT_EQ(reported, std::vector<std::string>{"0:186/173"});
        // A sha256sum left waiting on the server reads the end of the FIFO and ends.
        const int fifo = ::open((temp / "waits").c_str(), O_WRONLY | O_NONBLOCK);
        if (fifo >= 0) {
            ::close(fifo);
        }
    }
}

TEST(HashFiles, ASha256sumEndedOnTheServerLeavesTheFilesLeftNotChecked) {
    testing::TempTree temp;
    temp.write("first", "abc");
    temp.write("second", "abc");
    // The first sha256sum the server runs is killed, as the system may end a process.
    temp.directory("bin");
    temp.write("bin/sha256sum", "#!/bin/sh\n"
                                "[ \"$1\" = --version ] && exec /usr/bin/sha256sum --version\n"
                                "[ -e " +
                                    temp / "killed" + " ] || { : > " + temp / "killed" +
                                    "; kill -9 $$; }\n"
                                    "exec /usr/bin/sha256sum \"$@\"\n");
    ASSERT_EQ(::chmod((temp / "bin/sha256sum").c_str(), 0755), 0);
    testing::SshServer server(
        {"env PATH=" + temp / "bin" + ":/usr/bin:/bin /bin/sh -c \"$SSH_ORIGINAL_COMMAND\""});
    if (!server.error().empty()) {
        GTEST_SKIP() << server.error();
    }
    const SideReach reach{*SideName::parse(server.side(temp.root())),
                          {"ssh", "-F", server.rsh().substr(7)}};
    std::vector<std::string> reported;
    const HashEvents events{[&](std::size_t file, const Sha256&) {
                                reported.push_back(std::to_string(file) + ": a sum");
                            },
                            [&](std::size_t file, std::string error) {
                                reported.push_back(std::to_string(file) + ":" + error);
                            }};
    // Two runs: the first one's sha256sum is killed. No file was unreadable, and none is said to
    // be: the run ends as a whole.
    const std::string ended =
        hashFiles({temp.root(), &reach}, {{"first", 128 * 1024 * 1024}, {"second", 3}}, events, {});
    EXPECT_NE(ended.find("hashing the files on 127.0.0.1 ended early (exit status 125)"),
              std::string::npos)
        << ended;
    EXPECT_EQ(reported, std::vector<std::string>{});
}

} // namespace
} // namespace duoscope::host
