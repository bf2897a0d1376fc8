#include "ui/actions/DiffTool.h"

#include <QProcess>
#include <QStandardPaths>

namespace duoscope::ui {
namespace {

const QString leftPlaceholder = QStringLiteral("{left}");
const QString rightPlaceholder = QStringLiteral("{right}");

// One argument of the template, its placeholders replaced by path bytes.
std::string expand(const QString& token, const std::string& left, const std::string& right) {
    std::string result;
    qsizetype from = 0;
    while (from <= token.size()) {
        const qsizetype atLeft = token.indexOf(leftPlaceholder, from);
        const qsizetype atRight = token.indexOf(rightPlaceholder, from);
        qsizetype at = -1;
        const std::string* path = nullptr;
        if (atLeft >= 0 && (atRight < 0 || atLeft < atRight)) {
            at = atLeft;
            path = &left;
        } else if (atRight >= 0) {
            at = atRight;
            path = &right;
        }
        if (at < 0) {
            result += token.mid(from).toStdString();
            break;
        }
        result += token.mid(from, at - from).toStdString();
        result += *path;
        from = at + (path == &left ? leftPlaceholder.size() : rightPlaceholder.size());
    }
    return result;
}

} // namespace

QStringList knownDiffTools() {
    return {QStringLiteral("meld"), QStringLiteral("kdiff3"), QStringLiteral("kompare"),
            QStringLiteral("diffuse")};
}

std::optional<QString> diffProgram(const Preferences& preferences) {
    const QString chosen = preferences.diffProgram.trimmed();
    if (!chosen.isEmpty())
        return chosen;
    for (const QString& tool : knownDiffTools()) {
        if (!QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return std::nullopt;
}

std::vector<std::string> diffCommand(const QString& program, const QString& argumentTemplate,
                                     const std::string& left, const std::string& right) {
    std::vector<std::string> command{program.toStdString()};
    const QStringList tokens = QProcess::splitCommand(argumentTemplate);
    bool named = false;
    for (const QString& token : tokens) {
        named = named || token.contains(leftPlaceholder) || token.contains(rightPlaceholder);
        command.push_back(expand(token, left, right));
    }
    if (!named) {
        command.push_back(left);
        command.push_back(right);
    }
    return command;
}

} // namespace duoscope::ui
