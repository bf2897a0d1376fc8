// Snapshots as a person uses them: saved by duoscope-compare --save, then named as a side.
#include "host/PrintableText.h"
#include "support/Program.h"
#include "support/TempTree.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

namespace duoscope::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

ProgramRun runCompare(const std::vector<std::string>& args, bool unprivileged = false) {
    return runProgram(DUOSCOPE_COMPARE, args, unprivileged);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the tool starts. Truncating drops the tail of a longer file written earlier to the
    // same path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The lines of standard error about one side, its root named "ROOT".
std::vector<std::string> notesOf(const std::string& err, const std::string& label,
                                 const std::string& root) {
    std::vector<std::string> notes;
    std::istringstream stream(err);
    const std::string prefix = "duoscope-compare: " + label + ": ";
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with(prefix)) {
            line.erase(0, prefix.size());
            // The root is searched for in the printable form that the messages use. Only its first
            // occurrence is replaced, and a line without it is kept as it stands.
            const std::string printed = host::printable(root);
            if (const std::size_t at = line.find(printed); at != std::string::npos) {
                line.replace(at, printed.size(), "ROOT");
            }
            notes.push_back(line);
        }
    }
    return notes;
}

class SnapshotTool : public ::testing::Test {
protected:
    // Fills the tree with entries that are hard to save or print: names with a quote, a newline,
    // bytes that are not UTF-8 and a leading dash, a time before 1970, a folder reached by two
    // ways, a link that would loop if followed, a dangling link and a fifo.
    void SetUp() override {
        temp.directory("tree", 1000);
        for (const char* name : {"it's", "a\nb", "\xff\xfe", "-rf"}) {
            temp.file(std::string("tree/") + name, 7, 2000);
        }
        temp.directory("tree/sub", 3000);
        temp.file("tree/sub/old", 3, -315619200);
        temp.directory("tree/sub/deeper", 4000);
        temp.file("tree/sub/deeper/f", 11, 5000);
        temp.symlink("sub", "tree/to-sub");
        temp.symlink("..", "tree/sub/up");
        temp.symlink("nowhere", "tree/broken");
        // The hidden file has to be made before the folder loses its permission bits, as an
        // ordinary user could not create it afterwards.
        temp.directory("tree/closed");
        temp.file("tree/closed/hidden", 1);
        ::chmod((temp / "tree/closed").c_str(), 0);
        ::mkfifo((temp / "tree/fifo").c_str(), 0644);
    }

    TempTree temp;
};

TEST_F(SnapshotTool, ASavedTreeComparesAsTheTreeItself) {
    const std::string tree = temp / "tree";
    // The snapshot goes beside the tree, since a new file inside would change what is compared.
    // The folder is opened to everyone because the unprivileged run writes there.
    temp.directory("out");
    ::chmod((temp / "out").c_str(), 0777);
    const std::string snapshot = temp / "out/saved.snapshot";
    // Saved as the unprivileged user sees it, so that one folder is unread.
    const ProgramRun saved = runCompare({"--save", snapshot, tree}, true);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;

    // Against the tree, the snapshot reads as the tree read against itself: the unread folder
    // "changed", everything else unchanged.
    const ProgramRun run = runCompare({"--time", snapshot, tree}, true);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const ProgramRun itself = runCompare({"--time", tree, tree}, true);
    EXPECT_EQ(run.out, itself.out);
    EXPECT_THAT(run.out, HasSubstr("changed\tLR\tdir\tclosed"));
    EXPECT_THAT(run.out, Not(HasSubstr("extra"))) << run.out;
    // The same unread folder and the same repeats, with the same notes.
    const std::vector<std::string> notes = notesOf(run.err, "left", tree);
    // The count keeps the next check from passing on two empty lists.
    EXPECT_EQ(notes.size(), 3u) << run.err;
    EXPECT_EQ(notes, notesOf(run.err, "right", tree));

    // A snapshot is at most a few bytes per entry.
    struct stat status;
    ASSERT_EQ(::stat(snapshot.c_str(), &status), 0);
    EXPECT_LT(status.st_size, 1024);
}

TEST_F(SnapshotTool, DamagedTruncatedAndNewerSnapshotsAreRefusedWhole) {
    const std::string snapshot = temp / "saved";
    ASSERT_EQ(runCompare({"--save", snapshot, temp / "tree"}).exitCode, 0);
    const std::string bytes = readAll(snapshot);

    std::string damaged = bytes;
    // XOR with a non-zero value is sure to change the byte, and the length stays the same, so the
    // size alone cannot give this case away.
    damaged[damaged.size() / 2] ^= 0x5a;
    std::string newer(ZSTD_compressBound(64), '\0');
    // The length is given because the text ends in two NUL bytes that a plain C string would lose:
    // 21 bytes up to the newline, 9 for the setting and 2 NULs make 32.
    const std::string newerText = std::string("duoscope-snapshot 99\nwhat=ever\0\0", 32);
    // Shrinking to the returned size removes the unused bytes after the compressed frame.
    newer.resize(ZSTD_compress(newer.data(), newer.size(), newerText.data(), newerText.size(), 1));
    struct Case {
        std::string bytes;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {damaged, "is damaged"},
        {bytes.substr(0, bytes.size() - 9), "truncated"},
        {bytes.substr(0, bytes.size() / 2), "truncated"},
        {newer, "is of a newer format (99)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        writeAll(temp / "bad", c.bytes);
        const ProgramRun run = runCompare({temp / "bad", temp / "tree"});
        EXPECT_EQ(run.exitCode, 2);
        // Exit code 2 also comes with a finished comparison in the test above, so the empty output
        // is what shows that nothing was compared.
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(c.expected));
    }
}

} // namespace
} // namespace duoscope::testing
