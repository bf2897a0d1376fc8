// duoscope-compare with a side on another machine: a real sshd started by the test, walked by
// the built program, and every result held against the local walk of the same tree.
#include "host/PrintableText.h"
#include "host/ShellQuote.h"
#include "support/Program.h"
#include "support/SshServer.h"
#include "support/TempTree.h"
#include "trees/ContentCheck.h"
#include "trees/SideLoad.h"
#include "trees/TreeDiff.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace duoscope::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

ProgramRun runCompare(const std::vector<std::string>& args, bool unprivileged = false) {
    return runProgram(DUOSCOPE_COMPARE, args, unprivileged);
}

// The notes about directories that one side gives on standard error, with that side's root
// replaced by "ROOT", so that two sides' notes can be held against each other.
std::vector<std::string> notesOf(const std::string& err, const std::string& label,
                                 const std::string& root) {
    std::vector<std::string> notes;
    std::istringstream stream(err);
    const std::string prefix = "duoscope-compare: " + label + ": ";
    for (std::string line; std::getline(stream, line);) {
        if (!line.starts_with(prefix)) {
            continue;
        }
        line.erase(0, prefix.size());
        const std::string printed = host::printable(root);
        if (const std::size_t at = line.find(printed); at != std::string::npos) {
            line.replace(at, printed.size(), "ROOT");
        }
        notes.push_back(line);
    }
    return notes;
}

// A tree that holds what a walk finds hard: names no shell may read unquoted, names that are not
// UTF-8, a name with a newline, links (followed, broken, looping), a FIFO and a time before 1970.
void makeHostileTree(const TempTree& temp, const std::string& root) {
    temp.directory(root, 1000);
    for (const char* name : {"it's", "$(touch pwned)", "`touch pwned`", "-rf", "a\nb", "sp ace",
                             "back\\slash", "\xff\xfe", "a:b"}) {
        temp.file(root + "/" + name, 7, 2000);
    }
    temp.directory(root + "/sub", 3000);
    temp.file(root + "/sub/old", 3, -315619200);
    temp.directory(root + "/sub/\xc3\xa9t\xc3\xa9", 4000);
    temp.file(root + "/sub/\xc3\xa9t\xc3\xa9/deep", 11, 5000);
    temp.symlink("sub", root + "/to-sub");
    temp.symlink("..", root + "/sub/up");
    temp.symlink("nowhere", root + "/broken");
    ::mkfifo((temp / (root + "/fifo")).c_str(), 0644);
}

class RemoteCompare : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.error().empty()) {
            GTEST_SKIP() << server.error();
        }
    }

    SshServer server;
    TempTree temp;
};

TEST_F(RemoteCompare, ARemoteTreeEqualsTheLocalWalkOfTheSameTree) {
    // The root's own name is hostile too: it reaches the remote shell only through the quoting.
    const std::string root = "-r$(touch pwned)'`x`\n\xff";
    makeHostileTree(temp, root);
    const std::string local = temp / root;
    const ProgramRun run =
        runCompare({"--time", "--json", "--rsh", server.rsh(), server.side(local), local});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr("\"changed\""))) << run.out;
    EXPECT_THAT(run.out, Not(HasSubstr("\"extra\""))) << run.out;
    for (const char* expected : {"path_bytes", "sub/old", "fifo", "broken", "to-sub/deep"}) {
        // Paths below a repeat are not listed; the rest are.
        if (std::string_view(expected) != "to-sub/deep") {
            EXPECT_THAT(run.out, HasSubstr(expected));
        }
    }
    // The same repeats on both sides, noted alike.
    const std::vector<std::string> remoteNotes = notesOf(run.err, "left", server.side(local));
    EXPECT_FALSE(remoteNotes.empty());
    EXPECT_EQ(remoteNotes, notesOf(run.err, "right", local));
    EXPECT_NE(::access((temp / "pwned").c_str(), F_OK), 0);
    EXPECT_NE(::access((temp / (root + "/pwned")).c_str(), F_OK), 0);
}

TEST_F(RemoteCompare, UnreadFoldersOfAnUnprivilegedWalkMatchTheLocalOnes) {
    SshServer unprivileged({"setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c "
                            "\"$SSH_ORIGINAL_COMMAND\""});
    ASSERT_EQ(unprivileged.error(), "");
    temp.directory("tree");
    temp.directory("tree/closed");
    temp.file("tree/closed/hidden", 1);
    temp.directory("tree/listable");
    temp.file("tree/listable/file", 1);
    temp.directory("tree/searchable");
    temp.file("tree/searchable/file", 1);
    temp.directory("tree/empty-listable");
    temp.directory("tree/open");
    temp.file("tree/open/file", 2);
    // A link whose target cannot be looked at is listed as a link, on either walk.
    temp.symlink("closed/hidden", "tree/into-closed");
    ::chmod((temp / "tree/closed").c_str(), 0);
    ::chmod((temp / "tree/listable").c_str(), 0444);
    ::chmod((temp / "tree/searchable").c_str(), 0111);
    ::chmod((temp / "tree/empty-listable").c_str(), 0444);
    const std::string tree = temp / "tree";

    const ProgramRun remote =
        runCompare({"--rsh", unprivileged.rsh(), unprivileged.side(tree), tree});
    EXPECT_EQ(remote.exitCode, 2) << remote.err;
    const ProgramRun local = runCompare({tree, tree}, true);
    EXPECT_EQ(local.exitCode, 2) << local.err;
    const std::vector<std::string> remoteNotes =
        notesOf(remote.err, "left", unprivileged.side(tree));
    EXPECT_EQ(remoteNotes.size(), 3u) << remote.err;
    EXPECT_EQ(remoteNotes, notesOf(local.err, "left", tree));
    EXPECT_THAT(remote.err, HasSubstr("Permission denied"));
}

TEST_F(RemoteCompare, FailuresAreClearAndNothingHalfLoaded) {
    temp.file("a-file", 1);
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"--rsh", server.rsh(), server.side(temp / "missing"), temp.root()},
         "the remote path does not exist: 127.0.0.1:" + temp.root() + "/missing"},
        {{"--rsh", server.rsh(), server.side(temp / "a-file"), temp.root()},
         "the remote path is not a folder"},
        {{"--rsh", server.rshWithRefusedKey(), server.side(temp.root()), temp.root()},
         "authentication refused by 127.0.0.1"},
        {{"--rsh", server.rsh() + " -p 1", server.side(temp.root()), temp.root()},
         "cannot reach 127.0.0.1 over ssh"},
        {{"--rsh", "ssh 'unclosed", server.side(temp.root()), temp.root()},
         "cannot read the ssh command"},
        {{"--rsh", "/nonexistent/ssh", server.side(temp.root()), temp.root()},
         "cannot start /nonexistent/ssh"},
        {{"--links=as-links", "--rsh", server.rsh(), server.side(temp.root()), temp.root()},
         "read from local folders only"},
        // A snapshot's files are not here to read.
        {{"--content", temp / "saved", temp.root()}, "is a snapshot"},
    };
    ASSERT_EQ(runCompare({"--save", temp / "saved", temp.root()}).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const ProgramRun run = runCompare(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(c.expected));
    }
}

// The entries a --json report lists as differing, as "state path" lines.
std::vector<std::string> differencesOf(const std::string& json) {
    std::vector<std::string> found;
    std::istringstream stream(json);
    for (std::string line; std::getline(stream, line);) {
        const std::size_t state = line.find("\"state\":\"");
        const std::size_t path = line.find("\"path\":\"");
        if (state == std::string::npos || path == std::string::npos ||
            line.find("\"state\":\"unchanged\"") != std::string::npos) {
            continue;
        }
        const std::size_t stateEnd = line.find('"', state + 9);
        const std::size_t pathEnd = line.find('"', path + 8);
        found.push_back(line.substr(state + 9, stateEnd - state - 9) + " " +
                        line.substr(path + 8, pathEnd - path - 8));
    }
    return found;
}

TEST_F(RemoteCompare, LinksAreFollowedAsTheLocalWalkFollowsThem) {
    // Links that reach out of the tree, on from there, and back in; links to links, to a file,
    // to a device and a FIFO; a link to itself; and more links than one command names.
    for (const char* folder :
         {"tree", "tree/a", "tree/a/sub", "tree/odd", "tree/many", "outside", "outside2"}) {
        temp.directory(folder);
    }
    temp.file("tree/a/file", 3);
    temp.file("tree/a/sub/x", 1);
    temp.file("outside/f", 2);
    temp.file("outside2/g", 5);
    ::mkfifo((temp / "outside2/fifo").c_str(), 0644);
    const std::pair<const char*, const char*> links[] = {
        {"a", "tree/to-a"},
        {"..", "tree/a/up"},
        {"../outside", "tree/out"},
        {"../outside2", "outside/deeper"},
        {"../tree", "outside/back"},
        {".", "outside/self"},
        {"../outside", "outside2/again"},
        {"../outside2/fifo", "tree/to-fifo"},
        {"a/file", "tree/to-file"},
        {"to-file", "tree/to-link"},
        {"/dev/null", "tree/to-device"},
        {"nowhere", "tree/broken"},
        {"itself", "tree/odd/itself"},
    };
    for (const auto& [target, link] : links) {
        temp.symlink(target, link);
    }
    for (int i = 0; i < 3000; ++i) {
        temp.symlink("../a/sub",
                     "tree/many/a-link-whose-name-takes-some-room-" + std::to_string(i));
    }
    const std::string tree = temp / "tree";
    const ProgramRun run =
        runCompare({"--time", "--json", "--stats", "--rsh", server.rsh(), server.side(tree), tree});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("left walk: find\n"));
    EXPECT_EQ(differencesOf(run.out), std::vector<std::string>{}) << run.out;
    for (const char* listed : {"out/deeper/g", "out/f", "to-fifo", "to-link", "odd/itself"}) {
        EXPECT_THAT(run.out, HasSubstr(listed));
    }
    // The same repeats and loops on both sides, noted alike.
    const std::vector<std::string> remoteNotes = notesOf(run.err, "left", server.side(tree));
    EXPECT_EQ(remoteNotes.size(), 3005u) << run.err;
    EXPECT_EQ(remoteNotes, notesOf(run.err, "right", tree));
}

// A server whose commands come from a folder that holds a shell and nothing else.
SshServer::Options withoutFind(const TempTree& temp) {
    temp.directory("bin");
    temp.symlink("/bin/sh", "bin/sh");
    return {"env PATH=" + temp / "bin" + " /bin/sh -c \"$SSH_ORIGINAL_COMMAND\""};
}

TEST_F(RemoteCompare, TheSftpWalkEqualsTheLocalWalkOfTheSameTree) {
    const std::string root = "-r$(touch pwned)'`x`\n\xff";
    makeHostileTree(temp, root);
    temp.directory(root + "/sub/loop", 6000);
    temp.symlink("../..", root + "/sub/loop/again");
    // More entries than the server sends in one reply.
    temp.directory(root + "/many", 7000);
    for (int i = 0; i < 700; ++i) {
        temp.file(root + "/many/" + std::to_string(i), i % 5, 8000 + i);
    }
    const std::string local = temp / root;
    SshServer noFind(withoutFind(temp));
    ASSERT_EQ(noFind.error(), "");
    struct Case {
        std::string rsh;
        std::string side;
    };
    // Named sftp://, and a server without GNU find, which falls back to the SFTP walk.
    for (const Case& c :
         {Case{server.rsh(), "sftp://127.0.0.1" + local}, Case{noFind.rsh(), noFind.side(local)}}) {
        SCOPED_TRACE(c.side);
        const ProgramRun run =
            runCompare({"--time", "--json", "--stats", "--rsh", c.rsh, c.side, local});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_THAT(run.err, HasSubstr("left walk: sftp\n"));
        // Names, kinds, sizes, link targets and times equal, but for the time before 1970
        // that the protocol cannot carry: unknown, which is no evidence of a difference.
        EXPECT_EQ(differencesOf(run.out), std::vector<std::string>{}) << run.out;
        EXPECT_THAT(
            run.out,
            HasSubstr(R"("state":"unchanged","sides":"LR","kind":"file","path":"sub/old")"));
        for (const char* listed : {"path_bytes", "fifo", "broken", "to-sub", "sub/loop/again"}) {
            EXPECT_THAT(run.out, HasSubstr(listed));
        }
        // The same repeats and loops on both sides, noted alike.
        const std::vector<std::string> remoteNotes = notesOf(run.err, "left", c.side);
        EXPECT_EQ(remoteNotes.size(), 3u) << run.err;
        EXPECT_EQ(remoteNotes, notesOf(run.err, "right", local));
    }
    EXPECT_NE(::access((temp / "pwned").c_str(), F_OK), 0);
}

TEST_F(RemoteCompare, TheSftpWalkMarksFoldersItCannotSearchUnread) {
    SshServer unprivileged({"setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c "
                            "\"$SSH_ORIGINAL_COMMAND\""});
    ASSERT_EQ(unprivileged.error(), "");
    temp.directory("tree");
    temp.directory("tree/closed");
    temp.file("tree/closed/hidden", 1);
    temp.directory("tree/listable");
    temp.file("tree/listable/file", 1);
    temp.directory("tree/empty-listable");
    temp.directory("tree/open");
    temp.file("tree/open/file", 2);
    ::chmod((temp / "tree/closed").c_str(), 0);
    ::chmod((temp / "tree/listable").c_str(), 0444);
    ::chmod((temp / "tree/empty-listable").c_str(), 0444);
    const std::string tree = temp / "tree";
    const std::string side = "sftp://127.0.0.1" + tree;

    const ProgramRun remote = runCompare({"--rsh", unprivileged.rsh(), side, tree});
    EXPECT_EQ(remote.exitCode, 2) << remote.err;
    const ProgramRun local = runCompare({tree, tree}, true);
    std::vector<std::string> localNotes = notesOf(local.err, "left", tree);
    // A folder that may be read but not searched is unread even when it is empty: without "."
    // the server's listing cannot tell.
    localNotes.push_back("unread directory ROOT/empty-listable: Error: Failed to read directory: "
                         "Permission denied (os error 13)");
    std::sort(localNotes.begin(), localNotes.end());
    std::vector<std::string> remoteNotes = notesOf(remote.err, "left", side);
    std::sort(remoteNotes.begin(), remoteNotes.end());
    EXPECT_EQ(remoteNotes, localNotes) << remote.err;
}

TEST_F(RemoteCompare, AnSftpServerThatHoldsFewFilesOpenStillGivesTheWholeTree) {
    SshServer fewFiles({"/bin/sh -c 'ulimit -n 40 && exec $SSH_ORIGINAL_COMMAND'"});
    ASSERT_EQ(fewFiles.error(), "");
    temp.directory("tree");
    for (int folder = 0; folder < 200; ++folder) {
        temp.directory("tree/" + std::to_string(folder));
        temp.directory("tree/" + std::to_string(folder) + "/inner");
        temp.file("tree/" + std::to_string(folder) + "/inner/file", folder);
    }
    const std::string tree = temp / "tree";
    const ProgramRun run =
        runCompare({"--json", "--rsh", fewFiles.rsh(), "sftp://127.0.0.1" + tree, tree});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(differencesOf(run.out), std::vector<std::string>()) << run.out;
    EXPECT_THAT(run.out, HasSubstr("199/inner/file"));
}

TEST_F(RemoteCompare, TheSftpWalkListsFoldersOfAboutOneReplyWhole) {
    // The server sends up to 100 names in a reply, "." and ".." among them: folders at either
    // side of one and two replies, deep enough that the walk has seen by then how this server
    // ends a listing, each listed whole.
    temp.directory("tree");
    for (int folder = 0; folder < 24; ++folder) {
        const std::string path = "tree/" + std::to_string(folder);
        temp.directory(path);
        temp.directory(path + "/inner");
        temp.file(path + "/inner/file", folder);
    }
    for (const int files : {97, 98, 99, 197, 198, 199}) {
        const std::string path = "tree/0/inner/" + std::to_string(files);
        temp.directory(path);
        for (int file = 0; file < files; ++file) {
            temp.file(path + "/" + std::to_string(file), 1);
        }
    }
    const std::string tree = temp / "tree";
    const ProgramRun run =
        runCompare({"--json", "--stats", "--rsh", server.rsh(), "sftp://127.0.0.1" + tree, tree});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(differencesOf(run.out), std::vector<std::string>()) << run.out;
    EXPECT_THAT(run.err, HasSubstr("left entries: 967\n"));
}

TEST_F(RemoteCompare, SftpFailuresAreClearAndNothingHalfLoaded) {
    temp.file("a-file", 1);
    SshServer withoutSftp(SshServer::Options{.forceCommand = {}, .sftp = false});
    ASSERT_EQ(withoutSftp.error(), "");
    const std::string url = "sftp://127.0.0.1";
    struct Case {
        std::string rsh;
        std::string side;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {server.rsh(), url + temp / "missing",
         "the remote path does not exist: " + url + temp.root() + "/missing"},
        {server.rsh(), url + temp / "a-file", "the remote path is not a folder: " + url},
        {withoutSftp.rsh(), url + temp.root(), "127.0.0.1 offers no SFTP subsystem"},
        {server.rshWithRefusedKey(), url + temp.root(), "authentication refused by 127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const ProgramRun run = runCompare({"--rsh", c.rsh, c.side, temp.root()});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(c.expected));
    }
}

TEST_F(RemoteCompare, CancelEndsTheWalkAndItsSshAtOnce) {
    // A server that never answers: only Cancel can end the load.
    SshServer silent({"/bin/sh -c 'exec sleep 60'"});
    ASSERT_EQ(silent.error(), "");
    // Both walks: find, and SFTP (whose subsystem runs the same silent command).
    for (const std::string& side : {silent.side(temp.root()), "sftp://127.0.0.1" + temp.root()}) {
        SCOPED_TRACE(side);
        std::atomic<bool> cancel{false};
        trees::SideLoadOptions options;
        options.ssh = {"ssh", "-F", silent.rsh().substr(7)};
        options.cancel = &cancel;
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            cancel = true;
        });
        const auto start = std::chrono::steady_clock::now();
        const trees::SideLoadResult result =
            trees::loadSide(*host::SideName::parse(side), {}, {}, {}, options);
        const auto took = std::chrono::steady_clock::now() - start;
        canceller.join();
        EXPECT_EQ(result.load.tree, nullptr);
        EXPECT_THAT(result.load.error, HasSubstr("cancelled"));
        EXPECT_LT(took, std::chrono::seconds(5));
    }
}

TEST_F(RemoteCompare, CancelEndsTheSftpWalkMidWay) {
    constexpr int folders = 100;
    constexpr int filesEach = 100;
    temp.directory("big");
    for (int folder = 0; folder < folders; ++folder) {
        const std::string path = "big/" + std::to_string(folder);
        temp.directory(path);
        for (int file = 0; file < filesEach; ++file) {
            temp.file(path + "/" + std::to_string(file), 1);
        }
    }
    std::atomic<bool> cancel{false};
    host::WalkCounters counters;
    trees::SideLoadOptions options;
    options.ssh = {"ssh", "-F", server.rsh().substr(7)};
    options.cancel = &cancel;
    options.counters = &counters;
    std::uint64_t entriesAtCancel = 0;
    std::chrono::steady_clock::time_point cancelled;
    std::thread canceller([&] {
        while (counters.entries.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        entriesAtCancel = counters.entries.load();
        cancelled = std::chrono::steady_clock::now();
        cancel = true;
    });
    const trees::SideLoadResult result = trees::loadSide(
        *host::SideName::parse("sftp://127.0.0.1" + temp / "big"), {}, {}, {}, options);
    const auto took = std::chrono::steady_clock::now() - cancelled;
    canceller.join();
    EXPECT_EQ(result.walk, trees::SideWalk::Sftp);
    EXPECT_EQ(result.load.tree, nullptr);
    EXPECT_THAT(result.load.error, HasSubstr("cancelled"));
    EXPECT_LT(entriesAtCancel, std::uint64_t(folders) * (filesEach + 1));
    EXPECT_LT(took, std::chrono::seconds(2));
}

// Files that only their bytes tell apart, and names no shell may read unquoted. `closed` is
// unreadable on the right to anyone but root.
void makeContentPair(const TempTree& temp) {
    struct File {
        std::string name;
        std::string left;
        std::string right;
    };
    const std::vector<File> files = {
        {"same", "abcd", "abcd"},
        {"other", "abcd", "abce"},
        {"sized", "ab", "abc"},
        {"empty", "", ""},
        {"it's $(touch pwned)", "x", "x"},
        {"-rf\n\xff", "x1", "x2"},
        {"`touch pwned` *", "y", "y"},
        {"closed", "zz", "zz"},
    };
    for (const char* side : {"l", "r"}) {
        temp.directory(side, 1000);
        temp.directory(std::string(side) + "/sub", 1000);
    }
    for (const File& file : files) {
        for (const std::string& folder : {std::string(), std::string("sub/")}) {
            temp.write("l/" + folder + file.name, file.left, 2000);
            temp.write("r/" + folder + file.name, file.right, 2000);
        }
    }
    ::chmod((temp / "r/closed").c_str(), 0);
}

TEST_F(RemoteCompare, ContentsOnAnotherMachineAreHashedThereWithTheStatesOfALocalCheck) {
    // Unprivileged on the server as the local run is here, so that "closed" cannot be read.
    SshServer unprivileged({"setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c "
                            "\"$SSH_ORIGINAL_COMMAND\""});
    ASSERT_EQ(unprivileged.error(), "");
    makeContentPair(temp);
    const std::string left = temp / "l";
    const std::string right = temp / "r";
    const ProgramRun local = runCompare({"--content", "--json", left, right}, true);
    ASSERT_EQ(local.exitCode, 2) << local.err;
    // A file that cannot be read is changed.
    const std::vector<std::string> expected = {"changed -rf\\n\xef\xbf\xbd",
                                               "changed closed",
                                               "changed other",
                                               "changed sized",
                                               "changed sub",
                                               "changed sub/-rf\\n\xef\xbf\xbd",
                                               "changed sub/other",
                                               "changed sub/sized"};
    std::vector<std::string> localDifferences = differencesOf(local.out);
    std::sort(localDifferences.begin(), localDifferences.end());
    ASSERT_EQ(localDifferences, expected) << local.out;

    // Local and remote, and remote on both sides.
    for (const std::vector<std::string>& sides :
         {std::vector<std::string>{left, unprivileged.side(right)},
          std::vector<std::string>{unprivileged.side(left), unprivileged.side(right)}}) {
        SCOPED_TRACE(sides[0]);
        const ProgramRun remote =
            runCompare({"--content", "--json", "--rsh", unprivileged.rsh(), sides[0], sides[1]});
        EXPECT_EQ(remote.exitCode, 2) << remote.err;
        std::vector<std::string> differences = differencesOf(remote.out);
        std::sort(differences.begin(), differences.end());
        EXPECT_EQ(differences, expected) << remote.out;
        EXPECT_THAT(remote.err,
                    HasSubstr("duoscope-compare: right: cannot read the contents of " +
                              unprivileged.side(right) + "/closed: Permission denied\n"));
    }
    EXPECT_NE(::access((temp / "pwned").c_str(), F_OK), 0);
    EXPECT_NE(::access((temp / "r/pwned").c_str(), F_OK), 0);
}

TEST_F(RemoteCompare, AServerWithoutSha256sumLeavesContentsNotChecked) {
    makeContentPair(temp);
    SshServer bare(withoutFind(temp));
    ASSERT_EQ(bare.error(), "");
    const ProgramRun run =
        runCompare({"--content", "--json", "--rsh", bare.rsh(), temp / "l", bare.side(temp / "r")});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("duoscope-compare: right: contents not checked of " +
                                   bare.side(temp / "r") +
                                   "/other: 127.0.0.1 has no GNU sha256sum to hash its files"));
    // Sizes and times decide, as without contents.
    EXPECT_EQ(differencesOf(run.out),
              (std::vector<std::string>{"changed sized", "changed sub", "changed sub/sized"}));
}

TEST_F(RemoteCompare, FilesOfThisMachineHashedBesideARemoteSideAreTheListedOnes) {
    // Each left file differs from its remote counterpart; the files put in their places since
    // the listing hold the remote bytes, so hashing them would call the pairs equal.
    for (const char* folder : {"l", "r", "outside"}) {
        temp.directory(folder);
    }
    for (const std::string name : {"moved", "linked", "fifo", "rewritten"}) {
        temp.write("l/" + name, "aaaa", 2000);
        temp.write("r/" + name, "bbbb", 2000);
    }
    temp.write("outside/a", "bbbb", 2000);
    temp.write("outside/b", "bbbb", 2000);
    const trees::SideLoadResult local =
        trees::loadSide(*host::SideName::parse(temp / "l"), {}, {}, {}, {});
    ASSERT_TRUE(local.load.tree) << local.load.error;
    trees::SideLoadOptions options;
    options.ssh = {"ssh", "-F", server.rsh().substr(7)};
    const trees::SideLoadResult remote =
        trees::loadSide(*host::SideName::parse(server.side(temp / "r")), {}, {}, {}, options);
    ASSERT_TRUE(remote.load.tree) << remote.load.error;

    ASSERT_EQ(::rename((temp / "outside/a").c_str(), (temp / "l/moved").c_str()), 0);
    ASSERT_EQ(::unlink((temp / "l/linked").c_str()), 0);
    temp.symlink(temp / "outside/b", "l/linked");
    ASSERT_EQ(::unlink((temp / "l/fifo").c_str()), 0);
    ASSERT_EQ(::mkfifo((temp / "l/fifo").c_str(), 0644), 0);
    // The same file with other bytes is still the file listed: it is hashed.
    temp.write("l/rewritten", "bbbb", 2000);

    const trees::TreeDiff diff(local.load.tree, remote.load.tree, true, false);
    const std::shared_ptr<trees::ContentResults> results = trees::ContentResults::create(diff);
    trees::ContentCheck check(results, {});
    ASSERT_TRUE(check.waitFor(std::chrono::seconds(60))) << "a FIFO was handed to sha256sum";
    const auto stateOf = [&](const char* name) {
        const std::size_t pair = *results->indexOf(*local.load.tree->entryMap().find(name));
        const std::optional<trees::ContentFailure> failure = results->failure(pair);
        return std::make_pair(results->state(pair), failure ? failure->error : std::string());
    };
    EXPECT_EQ(stateOf("moved"),
              std::make_pair(trees::ContentState::Unreadable, std::string(host::replacedFileText)));
    EXPECT_EQ(stateOf("linked"), std::make_pair(trees::ContentState::Unreadable,
                                                std::string(host::replacedByLinkText)));
    // Never opened for reading, so never waited on: another file, or (when the system gave it
    // the removed file's inode number) a file that is not a regular one.
    EXPECT_THAT(stateOf("fifo"),
                ::testing::AnyOf(std::make_pair(trees::ContentState::Unreadable,
                                                std::string(host::replacedFileText)),
                                 std::make_pair(trees::ContentState::NotRegular, std::string())));
    EXPECT_EQ(stateOf("rewritten"), std::make_pair(trees::ContentState::Equal, std::string()));
    // The remote sums of pairs refused here count no more: the figures end at their totals.
    const trees::ContentProgress progress = check.progress();
    EXPECT_EQ(progress.filesDone, progress.filesTotal);
    EXPECT_EQ(progress.bytesDone, progress.bytesTotal);
}

// The words of an ssh that reaches `server` and first writes its process id to `pidFile`.
std::vector<std::string> sshSayingItsPid(const SshServer& server, const std::string& pidFile) {
    return {"sh",
            "-c",
            "echo $$ > " + host::shellQuote(pidFile) + " && exec \"$@\"",
            "sh",
            "ssh",
            "-F",
            server.rsh().substr(7)};
}

std::shared_ptr<const trees::DirectoryTree> loadThrough(const std::string& side,
                                                        std::vector<std::string> ssh = {}) {
    trees::SideLoadOptions options;
    if (!ssh.empty()) {
        options.ssh = std::move(ssh);
    }
    trees::SideLoadResult loaded =
        trees::loadSide(*host::SideName::parse(side), {}, {}, {}, options);
    EXPECT_TRUE(loaded.load.tree) << loaded.load.error;
    return loaded.load.tree;
}

// The process id that `pidFile` holds once it is written, or 0.
pid_t pidIn(const std::string& pidFile) {
    pid_t pid = 0;
    for (int tries = 0; tries < 1000 && pid <= 0; ++tries) {
        std::ifstream(pidFile) >> pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

// Files equal on both sides, `a` the first that a side hashes.
void makeEqualPair(const TempTree& temp) {
    temp.directory("l");
    temp.directory("r");
    for (const char* name : {"a", "b", "c", "d"}) {
        const std::string bytes(std::string_view(name) == "a" ? 10 : 2, name[0]);
        temp.write(std::string("l/") + name, bytes, 2000);
        temp.write(std::string("r/") + name, bytes, 2000);
    }
}

// Listed as a file, a FIFO by the time it is hashed: sha256sum waits on it until it is opened
// for writing (see `release`).
void becomeFifo(const TempTree& temp, const std::string& path) {
    ASSERT_EQ(::unlink((temp / path).c_str()), 0);
    ASSERT_EQ(::mkfifo((temp / path).c_str(), 0644), 0);
}

// Lets a sha256sum still waiting on the FIFO `path` read its end, and end.
void release(const TempTree& temp, const std::string& path) {
    const int fifo = ::open((temp / path).c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo >= 0) {
        ::close(fifo);
    }
}

TEST_F(RemoteCompare, CancelEndsTheHashingSshAtOnce) {
    makeEqualPair(temp);
    const std::string pidFile = temp / "ssh.pid";
    const auto remote = loadThrough(server.side(temp / "r"), sshSayingItsPid(server, pidFile));
    const auto local = loadThrough(temp / "l");
    ASSERT_TRUE(remote && local);
    ASSERT_EQ(::unlink(pidFile.c_str()), 0);
    becomeFifo(temp, "r/a");

    const trees::TreeDiff diff(local, remote, true, false);
    const std::shared_ptr<trees::ContentResults> results = trees::ContentResults::create(diff);
    trees::ContentCheck check(results, {});
    const pid_t pid = pidIn(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(check.finished());
    check.cancel();
    EXPECT_TRUE(check.waitFor(std::chrono::seconds(30)));
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(results->state(0), trees::ContentState::Pending);
    release(temp, "r/a");
}

TEST_F(RemoteCompare, TheFiguresMoveAsEachSidesSumsArrive) {
    makeEqualPair(temp);
    const auto remote = loadThrough(server.side(temp / "r"), {"ssh", "-F", server.rsh().substr(7)});
    const auto local = loadThrough(temp / "l");
    ASSERT_TRUE(remote && local);
    // The remote side gives no sum at all: it waits on its first file.
    becomeFifo(temp, "r/a");

    const trees::TreeDiff diff(local, remote, true, false);
    const std::shared_ptr<trees::ContentResults> results = trees::ContentResults::create(diff);
    trees::ContentCheck check(results, {});
    // Every local sum in: each pair is half done, none decided.
    const trees::ContentProgress half{2, 4, 8, 16};
    trees::ContentProgress progress;
    for (int tries = 0; tries < 3000 && progress.filesDone < half.filesDone; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        progress = check.progress();
    }
    EXPECT_EQ(
        std::tie(progress.filesDone, progress.filesTotal, progress.bytesDone, progress.bytesTotal),
        std::tie(half.filesDone, half.filesTotal, half.bytesDone, half.bytesTotal));
    EXPECT_FALSE(check.finished());
    EXPECT_EQ(check.takeDone(), std::vector<std::uint32_t>{});
    check.cancel();
    EXPECT_TRUE(check.waitFor(std::chrono::seconds(30)));
    release(temp, "r/a");
}

TEST_F(RemoteCompare, ASideThatFailsAsAWholeEndsTheOtherSidesHashing) {
    makeEqualPair(temp);
    SshServer bare(withoutFind(temp));
    ASSERT_EQ(bare.error(), "");
    const std::string pidFile = temp / "ssh.pid";
    const auto left = loadThrough(bare.side(temp / "l"), {"ssh", "-F", bare.rsh().substr(7)});
    const auto right = loadThrough(server.side(temp / "r"), sshSayingItsPid(server, pidFile));
    ASSERT_TRUE(left && right);
    // The right side would wait for ever: only the left's failure can end its hashing.
    becomeFifo(temp, "r/a");
    const trees::TreeDiff diff(left, right, true, false);

    // Left alone, and with a Cancel racing the left's failure.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "not cancelled");
        ::unlink(pidFile.c_str());
        const std::shared_ptr<trees::ContentResults> results = trees::ContentResults::create(diff);
        trees::ContentCheck check(results, {});
        if (cancel) {
            check.cancel();
        }
        ASSERT_TRUE(check.waitFor(std::chrono::seconds(60)));
        for (std::size_t pair = 0; pair < results->size(); ++pair) {
            const std::optional<trees::ContentFailure> failure = results->failure(pair);
            if (cancel && results->state(pair) == trees::ContentState::Pending) {
                continue;
            }
            ASSERT_TRUE(failure);
            EXPECT_TRUE(failure->notChecked);
            EXPECT_EQ(failure->side, 0);
            EXPECT_THAT(failure->error, HasSubstr("has no GNU sha256sum"));
        }
        if (!cancel) {
            const trees::ContentProgress progress = check.progress();
            EXPECT_EQ(progress.filesDone, progress.filesTotal);
            EXPECT_EQ(progress.bytesDone, progress.bytesTotal);
        }
        // Had the right's ssh started, it has ended.
        if (pid_t pid = 0; std::ifstream(pidFile) >> pid) {
            EXPECT_EQ(::kill(pid, 0), -1);
        }
    }
    release(temp, "r/a");
}

} // namespace
} // namespace duoscope::testing
