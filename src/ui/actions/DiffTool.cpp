/*
 * Turns the diff tool setting and two byte paths into an argument vector. diffProgram() settles
 * which program to run; diffCommand() splits the template into words first and puts the paths in
 * afterwards, so a path with blanks or quotes stays within one argument. Failures come back as
 * values, an empty optional or an error text, for the caller to show.
 */
#include "ui/actions/DiffTool.h"

#include "host/ShellWords.h"

#include <QStandardPaths>
#include <algorithm>

namespace duoscope::ui {
namespace {

constexpr std::string_view leftPlaceholder = "{left}";
constexpr std::string_view rightPlaceholder = "{right}";

// One word of the template, its placeholders replaced by path bytes.
std::string expand(std::string_view word, const std::string& left, const std::string& right) {
    // The search goes on in the template, not in the result, so a path that itself contains
    // "{right}" is left as it is. With left "/x", the word "--a={left}" becomes "--a=/x".
    std::string result;
    std::size_t from = 0;
    for (;;) {
        const std::size_t atLeft = word.find(leftPlaceholder, from);
        const std::size_t atRight = word.find(rightPlaceholder, from);
        // npos is the largest size_t, so the minimum is the nearer placeholder, and npos only when
        // neither is left.
        const std::size_t at = std::min(atLeft, atRight);
        if (at == std::string_view::npos) {
            result += word.substr(from);
            return result;
        }
        result += word.substr(from, at - from);
        result += at == atLeft ? left : right;
        from = at + (at == atLeft ? leftPlaceholder.size() : rightPlaceholder.size());
    }
}

} // namespace

QStringList knownDiffTools() {
    return {QStringLiteral("meld"), QStringLiteral("kdiff3"), QStringLiteral("kompare"),
            QStringLiteral("diffuse")};
}

std::optional<QString> diffProgram(const QString& chosen) {
    const QString trimmed = chosen.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    for (const QString& tool : knownDiffTools()) {
        if (!QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return std::nullopt;
}

DiffCommand diffCommand(const QString& program, const QString& argumentTemplate,
                        const std::string& left, const std::string& right) {
    const host::ShellWords words = host::splitShellWords(argumentTemplate.toStdString());
    if (!words.error.empty()) {
        return {{},
                QStringLiteral("The diff tool arguments cannot be split into words: %1.")
                    .arg(QString::fromStdString(words.error))};
    }
    DiffCommand command;
    command.arguments.push_back(program.toStdString());
    // One placeholder anywhere is enough to stop the appending below: "-u" gives program, "-u",
    // left, right, while "{left}" alone gives program and left.
    bool named = false;
    for (const std::string& word : words.words) {
        named = named || word.find(leftPlaceholder) != std::string::npos ||
                word.find(rightPlaceholder) != std::string::npos;
        command.arguments.push_back(expand(word, left, right));
    }
    if (!named) {
        command.arguments.push_back(left);
        command.arguments.push_back(right);
    }
    return command;
}

} // namespace duoscope::ui
