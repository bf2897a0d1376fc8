// The values of the Preferences dialog, remembered between runs.
#pragma once

#include "trees/CompareRules.h"
#include "trees/IgnoreSets.h"

#include <QString>
#include <QStringList>
#include <array>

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
    // The patterns of each named set, in the order of trees::IgnoreSet, as the user edited them;
    // a set leaves them out while it is switched on (Options menu).
    std::array<QStringList, trees::ignoreSetCount> ignoreSetPatterns = defaultIgnoreSetPatterns();

    QStringList& patternsOf(trees::IgnoreSet set) {
        return ignoreSetPatterns[static_cast<std::size_t>(set)];
    }
    const QStringList& patternsOf(trees::IgnoreSet set) const {
        return ignoreSetPatterns[static_cast<std::size_t>(set)];
    }
    // The sets' own patterns, as the trees layer defines them.
    static std::array<QStringList, trees::ignoreSetCount> defaultIgnoreSetPatterns() {
        std::array<QStringList, trees::ignoreSetCount> patterns;
        for (const trees::IgnoreSetInfo& info : trees::ignoreSets()) {
            for (const std::string& pattern : info.patterns)
                patterns[static_cast<std::size_t>(info.set)] << QString::fromStdString(pattern);
        }
        return patterns;
    }

    // What the comparison looks at beyond sizes and times, also switched in the Options menu;
    // all off, names pair by their bytes, links are followed and nothing else is compared.
    bool linksAsLinks = false;
    trees::CompareRules compareRules;

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

} // namespace duoscope::ui
