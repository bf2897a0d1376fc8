/*
 * Holds the built-in table of ignore sets and finds its rows by enum value or by key. The table is
 * built on first use and shared by the lookups here, so references into it last until the program
 * ends.
 */
#include "trees/IgnoreSets.h"

namespace duoscope::trees {

const std::array<IgnoreSetInfo, ignoreSetCount>& ignoreSets() {
    static const std::array<IgnoreSetInfo, ignoreSetCount> sets{{
        {IgnoreSet::VersionControl,
         "version-control",
         "Version control",
         {".git", ".hg", ".svn", "CVS", ".bzr"}},
        {IgnoreSet::BuildOutput,
         "build-output",
         "Build output",
         {"build/", "*.o", "*.so", "*.pyc", "__pycache__", "node_modules", "target/"}},
        {IgnoreSet::Backups,
         "backups",
         "Backups and temporary files",
         {"*~", "*.bak", "*.swp", ".#*"}},
    }};
    return sets;
}

const IgnoreSetInfo& ignoreSetInfo(IgnoreSet set) {
    // The enum value serves as the array index, so the rows must stand in the enumerators' order:
    // BuildOutput is 1 and picks the second row.
    return ignoreSets()[static_cast<std::size_t>(set)];
}

std::optional<IgnoreSet> ignoreSetByKey(std::string_view key) {
    for (const IgnoreSetInfo& info : ignoreSets()) {
        if (info.key == key) {
            return info.set;
        }
    }
    return std::nullopt;
}

IgnoreList ignoreListOf(IgnoreSet set, std::vector<std::string> patterns) {
    return {std::string(ignoreSetInfo(set).title), std::move(patterns)};
}

} // namespace duoscope::trees
