// The external diff tool: which program, and the byte argument vector it is started with.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace duoscope::ui {

// The programs tried, in this order, when no diff tool is chosen.
QStringList knownDiffTools();

// Returns `chosen` (the program a person named, blanks trimmed), or when that is blank the first
// known diff tool found on PATH; none when neither gives one.
std::optional<QString> diffProgram(const QString& chosen);

// The argument vector to start, or why the template cannot give one.
struct DiffCommand {
    std::vector<std::string> arguments;
    QString error; // empty when `arguments` holds the command
};

// Returns the command for comparing the files at `left` and `right` (path bytes): `program`, then
// `argumentTemplate` split into words as a POSIX shell splits them (quotes and backslashes, no
// expansion, never run by a shell), each {left} and {right} replaced by the exact path bytes. A
// template that names neither gets the two paths appended.
DiffCommand diffCommand(const QString& program, const QString& argumentTemplate,
                        const std::string& left, const std::string& right);

} // namespace duoscope::ui
