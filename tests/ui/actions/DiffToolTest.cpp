// The diff tool: the program chosen or found on PATH, and the exact argument vector.
#include "ui/actions/DiffTool.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using Command = std::vector<std::string>;

TEST(DiffToolTest, TheTemplateIsSplitAndThePathsArriveAsBytes) {
    // Spaces, a leading dash in the file name and quotes must come through untouched: the template
    // is split into words before the paths go in, so each path stays inside a single argument.
    const std::string left = "/a dir/-x \"quoted\".txt";
    // The byte FF never occurs in UTF-8, so this path would be altered by a round trip through
    // QString. It therefore has to stay a std::string all the way to the argument vector.
    const std::string right = std::string("/b/caf\xC3\xA9\xFF.txt");
    struct Case {
        const char* arguments;
        Command expected;
    };
    // Both paths are appended, left first, only when the template names neither: "-a" gives tool,
    // -a, left, right, while "-x'{right}'" gets no extra left.
    const Case cases[] = {
        {"{left} {right}", {"tool", left, right}},
        {"--diff {right} {left}", {"tool", "--diff", right, left}},
        {"\"--label=one two\" --L={left}", {"tool", "--label=one two", "--L=" + left}},
        {"{left}{right}", {"tool", left + right}},
        {"", {"tool", left, right}},
        {"-a", {"tool", "-a", left, right}},
        // Words split as a POSIX shell splits them: quotes join, backslashes keep, nothing expands.
        {"-x'{right}'", {"tool", "-x" + right}},
        {"'' {left} \"\" {right}", {"tool", "", left, "", right}},
        {"'a \\ \"b' \"c \\\" \\x $HOME\" d\\ e",
         {"tool", "a \\ \"b", "c \" \\x $HOME", "d e", left, right}},
        {"a\\\nb *.txt ~ `x` #c", {"tool", "ab", "*.txt", "~", "`x`", "#c", left, right}},
        {"\t{left}\n {right}\t", {"tool", left, right}},
    };
    for (const Case& c : cases) {
        const DiffCommand command =
            diffCommand(QStringLiteral("tool"), QString::fromUtf8(c.arguments), left, right);
        EXPECT_TRUE(command.error.isEmpty()) << c.arguments;
        EXPECT_EQ(command.arguments, c.expected) << c.arguments;
    }
}

TEST(DiffToolTest, AnUnfinishedQuoteOrBackslashIsRefusedWithItsReason) {
    // The third text is still open at its end, because the backslash makes its last quote a
    // literal character. The fourth ends in a backslash with nothing left to escape.
    for (const char* arguments : {"'{left}", "\"{left} {right}", "{left} \"a\\\"", "{left}\\"}) {
        const DiffCommand command =
            diffCommand(QStringLiteral("tool"), QString::fromUtf8(arguments), "/l", "/r");
        EXPECT_TRUE(command.arguments.empty()) << arguments;
        EXPECT_TRUE(command.error.startsWith(
            QStringLiteral("The diff tool arguments cannot be split into words: a ")))
            << arguments << ": " << command.error.toStdString();
    }
}

TEST(DiffToolTest, TheChosenProgramWinsElseTheFirstKnownOnPath) {
    QTemporaryDir bin;
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds just the empty temporary folder, so a diff tool installed on the machine cannot
    // answer the first lookup.
    qputenv("PATH", bin.path().toUtf8());
    auto install = [&](const char* name) {
        QFile tool(bin.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n");
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    QString chosen;
    EXPECT_EQ(diffProgram(chosen), std::nullopt);
    // The tools are added from the least to the most preferred, so each new one has to displace
    // the one found before it.
    install("diffuse");
    EXPECT_EQ(diffProgram(chosen), QStringLiteral("diffuse"));
    install("kdiff3");
    EXPECT_EQ(diffProgram(chosen), QStringLiteral("kdiff3"));
    install("meld");
    EXPECT_EQ(diffProgram(chosen), QStringLiteral("meld"));
    // The surrounding spaces are trimmed, and the choice beats meld, which is still on PATH.
    chosen = QStringLiteral("  /usr/local/bin/mine ");
    EXPECT_EQ(diffProgram(chosen), QStringLiteral("/usr/local/bin/mine"));
    // The environment belongs to the whole process, so later tests would otherwise search the
    // temporary folder.
    qputenv("PATH", oldPath);
}

} // namespace
} // namespace duoscope::ui
