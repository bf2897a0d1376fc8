// The diff tool: the program chosen or found on PATH, and the exact argument vector.
#include "ui/actions/DiffTool.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using Command = std::vector<std::string>;

TEST(DiffToolTest, TheTemplateIsSplitAndThePathsArriveAsBytes) {
    const std::string left = "/a dir/-x \"quoted\".txt";
    const std::string right = std::string("/b/caf\xC3\xA9\xFF.txt");
    struct Case {
        const char* arguments;
        Command expected;
    };
    const Case cases[] = {
        {"{left} {right}", {"tool", left, right}},
        {"--diff {right} {left}", {"tool", "--diff", right, left}},
        {"\"--label=one two\" --L={left}", {"tool", "--label=one two", "--L=" + left}},
        {"{left}{right}", {"tool", left + right}},
        {"", {"tool", left, right}},
        {"-a", {"tool", "-a", left, right}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diffCommand(QStringLiteral("tool"), QString::fromUtf8(c.arguments), left, right),
                  c.expected)
            << c.arguments;
    }
}

TEST(DiffToolTest, TheChosenProgramWinsElseTheFirstKnownOnPath) {
    QTemporaryDir bin;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());
    auto install = [&](const char* name) {
        QFile tool(bin.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n");
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    Preferences preferences;
    EXPECT_EQ(diffProgram(preferences), std::nullopt);
    install("diffuse");
    EXPECT_EQ(diffProgram(preferences), QStringLiteral("diffuse"));
    install("kdiff3");
    EXPECT_EQ(diffProgram(preferences), QStringLiteral("kdiff3"));
    install("meld");
    EXPECT_EQ(diffProgram(preferences), QStringLiteral("meld"));
    preferences.diffProgram = QStringLiteral("  /usr/local/bin/mine ");
    EXPECT_EQ(diffProgram(preferences), QStringLiteral("/usr/local/bin/mine"));
    qputenv("PATH", oldPath);
}

} // namespace
} // namespace duoscope::ui
