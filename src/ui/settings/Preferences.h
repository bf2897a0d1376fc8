// The values of the Preferences dialog, remembered between runs.
#pragma once

#include <QString>
#include <QStringList>

namespace duoscope::ui {

struct Preferences {
    // The diff tool: a program (empty: the first known one found on PATH) and its arguments,
    // split as a shell would split them, with {left} and {right} standing for the two paths.
    QString diffProgram;
    QString diffArguments = QStringLiteral("{left} {right}");
    // Whether the window asks the maker's web service for a newer version at start-up.
    bool checkForUpdates = true;
    // Under Time, two times that differ by at most this many seconds count as equal.
    int timeToleranceSeconds = 0;
    // Paths left out of both trees: shell patterns, one per entry, checked before they are kept
    // (IgnorePatterns::create).
    QStringList ignorePatterns;

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

} // namespace duoscope::ui
