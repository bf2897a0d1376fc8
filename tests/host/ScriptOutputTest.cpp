/*
 * Checks that ScriptOutput drops what comes before the expected header, passes on everything after
 * it, and reports an overflow when the header stays away.
 */
#include "host/ScriptOutput.h"

#include <gtest/gtest.h>
#include <string>

namespace duoscope::host {
namespace {

TEST(ScriptOutput, TheScriptsBytesStartAfterItsHeaderWhateverCameBefore) {
    ScriptOutput output("script 1\n");
    EXPECT_EQ(output.take("Welcome to the server\nscr"), "");
    EXPECT_FALSE(output.started());
    EXPECT_EQ(output.take("ipt 1\nfirst"), "first");
    EXPECT_TRUE(output.started());
    // The header counts once; repeated later, it is the script's own output.
    EXPECT_EQ(output.take("script 1\nmore"), "script 1\nmore");
    EXPECT_FALSE(output.overflowed());

    ScriptOutput plain("");
    EXPECT_TRUE(plain.started());
    EXPECT_EQ(plain.take("sums"), "sums");
}

TEST(ScriptOutput, AnOutputWithoutItsHeaderIsNotTheScripts) {
    ScriptOutput output("script 1\n");
    const std::string chunk(16 * 1024, 'x');
    bool overflowed = false;
    // Allows at most 8 chunks of 16 KiB, so the overflow must come within 128 KiB.
    for (int i = 0; i < 8 && !overflowed; ++i) {
        EXPECT_EQ(output.take(chunk), "");
        overflowed = output.overflowed();
    }
    EXPECT_TRUE(overflowed);
    EXPECT_FALSE(output.started());
}

} // namespace
} // namespace duoscope::host
