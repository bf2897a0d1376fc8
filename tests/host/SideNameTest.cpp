// Side names as a person types them, and the shell words built from them.
#include "host/SideName.h"

#include "host/ShellQuote.h"
#include "host/WalkRecords.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::host {
namespace {

TEST(SideName, FollowsTheRsyncRulesAndTheUrlForms) {
    struct Case {
        std::string text;
        SideName::Kind kind;
        std::string user, host, path;
        std::optional<int> port;
        SideName::Walk walk;
        std::string display;
    };
    using K = SideName::Kind;
    using W = SideName::Walk;
    // A colon makes a name remote only if no slash comes before it: "a:b/c:d" is path "b/c:d" on
    // host "a", while "dir/a:b" is local. A leading "-" or an empty user also keeps a name local.
    // An empty remote path becomes ".", and "/~/x" in a URL becomes the relative "x". The display
    // is host:path where that says everything; a port, or the walk that sftp asks for, keeps the
    // URL form.
    const std::vector<Case> cases = {
        {"/srv/data", K::Local, "", "", "/srv/data", {}, W::Any, "/srv/data"},
        {"./a:b", K::Local, "", "", "./a:b", {}, W::Any, "./a:b"},
        {"dir/a:b", K::Local, "", "", "dir/a:b", {}, W::Any, "dir/a:b"},
        {"relative", K::Local, "", "", "relative", {}, W::Any, "relative"},
        {"host:/srv", K::Remote, "", "host", "/srv", {}, W::Any, "host:/srv"},
        {"me@host:backup", K::Remote, "me", "host", "backup", {}, W::Any, "me@host:backup"},
        {"host:", K::Remote, "", "host", ".", {}, W::Any, "host:."},
        {"a:b/c:d", K::Remote, "", "a", "b/c:d", {}, W::Any, "a:b/c:d"},
        {"-oProxyCommand=x:y",
         K::Local,
         "",
         "",
         "-oProxyCommand=x:y",
         {},
         W::Any,
         "-oProxyCommand=x:y"},
        {"@host:x", K::Local, "", "", "@host:x", {}, W::Any, "@host:x"},
        {"ssh://me@host:2222/srv/x", K::Remote, "me", "host", "/srv/x", 2222, W::Any,
         "ssh://me@host:2222/srv/x"},
        {"ssh://host/~/x", K::Remote, "", "host", "x", {}, W::Any, "host:x"},
        {"ssh://host", K::Remote, "", "host", ".", {}, W::Any, "host:."},
        {"sftp://[::1]:22/d", K::Remote, "", "::1", "/d", 22, W::Sftp, "sftp://[::1]:22/d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<SideName> name = SideName::parse(c.text);
        // Fatal, since the checks below dereference the name.
        ASSERT_TRUE(name);
        EXPECT_EQ(name->kind, c.kind);
        EXPECT_EQ(name->user, c.user);
        EXPECT_EQ(name->host, c.host);
        EXPECT_EQ(name->path, c.path);
        EXPECT_EQ(name->port, c.port);
        EXPECT_EQ(name->walk, c.walk);
        EXPECT_EQ(name->display(), c.display);
        // What is shown reads back as the same side.
        EXPECT_EQ(SideName::parse(name->display()), name);
    }
    // In order: a port below the range, one above it, one that is no number, a host that starts
    // with "-" and could be read as an option, an unclosed bracket, and an empty host.
    for (const char* bad : {"ssh://host:0/x", "ssh://host:99999/x", "ssh://host:port/x",
                            "ssh://-oX/x", "ssh://[::1/x", "ssh:///x"}) {
        std::string error;
        EXPECT_FALSE(SideName::parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// What `sh` makes of the quoted word, byte for byte.
std::string throughShell(const std::string& bytes) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    // The child sends its standard output into the pipe and becomes the shell. If exec fails it
    // leaves through _exit, so it does not go on to run the remaining tests as a second process.
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        // With %s the word is printed as it is, without escapes being read or a newline added, and
        // a name such as "-rf" is an argument, not an option.
        const std::string script = "printf %s " + shellQuote(bytes);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string result;
    char buffer[256];
    // The loop ends at end of file, which can come only because the parent has closed its own
    // write end. Reading comes before waitpid so that a child with more output than the pipe holds
    // is not left blocked.
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

TEST(ShellQuote, EveryHostileNameReachesTheShellAsOneUnchangedWord) {
    for (const std::string& name :
         {std::string("plain"), std::string("it's"), std::string("''"), std::string("$(touch x)"),
          std::string("`id`"), std::string("a\nb"), std::string("-rf"), std::string("\xff\xfe"),
          std::string("*?[a]"), std::string("\\'\"\\"), std::string(" lead and trail "),
          std::string("")}) {
        EXPECT_EQ(throughShell(name), name);
    }
}

TEST(ShellQuote, SplitsACommandIntoWordsAsAShellWould) {
    EXPECT_EQ(splitCommandWords("ssh -F 'my cfg' -o \"A=b c\" x\\ y"),
              (std::vector<std::string>{"ssh", "-F", "my cfg", "-o", "A=b c", "x y"}));
    // Within double quotes a backslash goes away only before a character it can escape: \" and \$
    // lose theirs, while \d keeps it.
    EXPECT_EQ(splitCommandWords("  ssh\t \"a\\\"b\\$c\\d\"  "),
              (std::vector<std::string>{"ssh", "a\"b$c\\d"}));
    // Words are split but nothing is run or expanded, so substitutions and ";" stay plain text.
    EXPECT_EQ(splitCommandWords("ssh $(id) `x` ;"),
              (std::vector<std::string>{"ssh", "$(id)", "`x`", ";"}));
    // No words at all, a quote left open and a backslash with nothing after it are all errors.
    for (const char* bad : {"", "   ", "ssh 'open", "ssh \"open", "ssh \\"}) {
        std::string error;
        EXPECT_FALSE(splitCommandWords(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(WalkRecords, DecodesFindsQuotingOfAnyBytes) {
    std::size_t length = 0;
    EXPECT_EQ(decodeFindQuoted("'./e/a\\'b\\nc\\377?? \\\\x': Permission denied", length),
              std::string("./e/a'b\nc\xff?? \\x"));
    // Counts the bytes of the quoted form with both quotes, not the decoded ones, so it is the
    // offset of the text after the closing quote.
    EXPECT_EQ(length, 23u);
    EXPECT_FALSE(decodeFindQuoted("'unterminated", length));
    EXPECT_FALSE(decodeFindQuoted("no quote", length));
    EXPECT_EQ(errnoOfDescription("Permission denied"), EACCES);
    // A description that is not known still has to give an error number, and EIO is that fallback.
    EXPECT_EQ(errnoOfDescription("something else"), EIO);
}

TEST(WalkRecords, AStreamThatIsNotWholeIsAnErrorNeverAPartialTree) {
    // The length is given because the record holds NUL bytes: one ends the fields and one ends the
    // name. The digit after the type letter is the depth, 0 for the root.
    const std::string root("d0 5 1 2\0.\0", 11);
    const std::string file("f1 3 7\0a\0", 9);
    struct Case {
        std::string stream;
        const char* error;
    };
    // After the root alone only depth 1 can follow, so "f3" has no directory to belong to. The cut
    // record is "f1 3 ", without its first NUL.
    const std::vector<Case> cases = {
        {"", "holds no root"},
        {root + file.substr(0, 5), "ends inside a record"},
        {root + std::string("f3 3 7\0a\0", 9), "deeper than the directory"},
        {root + std::string("x1 3 7\0a\0", 9), "unexpected record"},
        {root + std::string("f1 three 7\0a\0", 13), "unexpected record"},
        {root + std::string("f1 3 7\0a/b\0", 11), "not one path component"},
        {root + root, "second root"},
        {root + "find: something odd\n", "reported: something odd"},
        {std::string(300, 'x'), "does not end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::size_t directories = 0;
        WalkRecordReader reader([&](WalkedDirectory&&) { ++directories; });
        const bool fed = reader.feed(c.stream);
        // Some faults show while feeding, others only at the end of the stream, so either step may
        // fail; finish is not called once feed has failed.
        EXPECT_FALSE(fed && reader.finish());
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << reader.error();
    }
}

TEST(WalkRecords, ReadsRecordsSplitAnywhereAndAttributesMessages) {
    // A leading "@" marks an entry reached through a link. "@d1 6.5 1 3" is a linked directory at
    // depth 1 with time 6.5 and identity {1, 3}; the broken link has a third part, its target.
    const std::string stream =
        std::string("d0 5 1 2\0.\0", 11) + std::string("@d1 6.5 1 3\0s\0", 14) +
        std::string("f2 10 -2.5\0x\0", 13) + "find: './s/y': Permission denied\n" +
        std::string("@l1 4 7\0broken\0nowhere\0", 23);
    std::vector<WalkedDirectory> directories;
    WalkRecordReader reader([&](WalkedDirectory&& d) { directories.push_back(std::move(d)); });
    // One byte at a time: records are read as they arrive, wherever the stream is cut.
    for (const char byte : stream) {
        ASSERT_TRUE(reader.feed(std::string_view(&byte, 1))) << reader.error();
    }
    ASSERT_TRUE(reader.finish()) << reader.error();
    ASSERT_EQ(directories.size(), 2u);
    // A directory is handed over after those below it, so "s" comes first and the root last.
    const WalkedDirectory& sub = directories[0];
    EXPECT_EQ(sub.path, "s");
    // The message names "./s/y", and its error is put on "s", the directory that holds "y"; the
    // root's error stays 0.
    EXPECT_EQ(sub.error, EACCES);
    ASSERT_EQ(sub.listing.entries().size(), 1u);
    // The fraction is dropped toward zero: -2.5 gives -2, and 6.5 below gives 6.
    EXPECT_EQ(sub.listing.entries()[0].time, -2);
    EXPECT_EQ(sub.listing.entries()[0].size, 10);
    const WalkedDirectory& root = directories[1];
    EXPECT_EQ(root.path, "");
    EXPECT_EQ(root.error, 0);
    ASSERT_EQ(root.listing.entries().size(), 2u);
    const ListedEntry& link = root.listing.entries()[0];
    EXPECT_TRUE(link.isLink);
    EXPECT_EQ(link.kind, EntryKind::Directory);
    EXPECT_EQ(link.time, 6);
    EXPECT_EQ(root.listing.identityOf(link), (EntryIdentity{1, 3}));
    const ListedEntry& broken = root.listing.entries()[1];
    EXPECT_EQ(broken.kind, EntryKind::BrokenLink);
    EXPECT_EQ(root.listing.targetOf(broken), "nowhere");
}

} // namespace
} // namespace duoscope::host
