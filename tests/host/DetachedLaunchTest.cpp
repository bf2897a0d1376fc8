// Starting external programs: exact byte arguments found on PATH, and failures reported.
#include "host/DetachedLaunch.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace duoscope::host {
namespace {

namespace fs = std::filesystem;

// Runs launchDetached on real scripts in a directory of the test's own, which SetUp puts at the
// front of PATH and TearDown removes again. The recorder script saves the arguments it was started
// with, and recorded() waits for that file and splits it back into strings, so what was sent can
// be compared with what arrived. Failures to start are checked by their exact error text, while
// success is an empty optional.
class DetachedLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep apart the directories of tests that run at the
        // same time.
        m_dir = fs::temp_directory_path() /
                ("duoscope-launch-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        m_output = m_dir / "arguments";
        // Writes each argument followed by a NUL byte, then renames the file into place, so the
        // test never reads a half-written list.
        writeScript("recorder",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.tmp\"\n"
                    "mv \"$0.tmp\" '" +
                        m_output.string() + "'\n");
        // The value is copied into m_oldPath before setenv runs, since setenv may invalidate the
        // pointer getenv returned.
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_dir.string() + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_dir);
    }

    void writeScript(const std::string& name, const std::string& text, mode_t mode = 0755) {
        const fs::path file = m_dir / name;
        // The unnamed stream closes the file at the end of this statement. Linux refuses to
        // execute a file that is still open for writing.
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
    }

    // Polls up to 500 times, 10 ms apart, so about five seconds. If the file never appears, the
    // list comes back empty and the comparison fails instead of hanging.
    std::vector<std::string> recorded() {
        for (int i = 0; i < 500 && !fs::exists(m_output); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(m_output, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> arguments;
        std::string all = text.str();
        for (std::size_t start = 0; start < all.size();) {
            // Two NUL bytes in a row give an empty argument: "a", NUL, NUL, "b", NUL splits into
            // "a", "" and "b".
            const std::size_t end = all.find('\0', start);
            arguments.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return arguments;
    }

    fs::path m_dir;
    fs::path m_output;
    std::string m_oldPath;
};

TEST_F(DetachedLaunchTest, TheProgramOnPathGetsTheExactBytes) {
    // A shell in between would split the space, drop the empty string or expand the star.
    const std::vector<std::string> arguments = {"/tmp/a dir/with spaces.txt", "-rf", "--help",
                                                "caf\xC3\xA9 \xFF\xFE.bin",   "",    "*"};
    // The name has no slash, so it must be found through PATH. "$@" leaves the program name out,
    // so only the arguments are recorded.
    std::vector<std::string> argv = {"recorder"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(launchDetached(argv), std::nullopt);
    EXPECT_EQ(recorded(), arguments);
}

TEST_F(DetachedLaunchTest, AProgramThatCannotStartIsAnError) {
    // Without an execute bit the start fails with error 13, even for root.
    writeScript("not-executable", "#!/bin/sh\n", 0644);
    struct Case {
        std::vector<std::string> argv;
        std::string error;
    };
    const Case cases[] = {
        {{"duoscope-no-such-tool", "a"},
         "Could not start 'duoscope-no-such-tool': No such file or directory (os error 2)"},
        {{(m_dir / "not-executable").string()},
         "Could not start '" + (m_dir / "not-executable").string() +
             "': Permission denied (os error 13)"},
        {{}, "Could not start a program: no program was named"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launchDetached(c.argv), c.error);
}

} // namespace
} // namespace duoscope::host
