// The named sets of ignore patterns that are switched on and off as a whole: version control,
// build output, backups and temporary files.
#pragma once

#include "trees/IgnorePatterns.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::trees {

enum class IgnoreSet { VersionControl, BuildOutput, Backups };

struct IgnoreSetInfo {
    IgnoreSet set;
    // The name a command line and the settings use ("version-control").
    std::string_view key;
    // The name a person reads ("Version control"), also the name its counts go under.
    std::string_view title;
    // What the set leaves out until the user edits it.
    std::vector<std::string> patterns;
};

inline constexpr std::size_t ignoreSetCount = 3;

// Every set, in the order of IgnoreSet.
const std::array<IgnoreSetInfo, ignoreSetCount>& ignoreSets();
const IgnoreSetInfo& ignoreSetInfo(IgnoreSet set);
// The set of a command-line or settings key, or none.
std::optional<IgnoreSet> ignoreSetByKey(std::string_view key);
// The set's patterns as a list named by its title.
IgnoreList ignoreListOf(IgnoreSet set, std::vector<std::string> patterns);

// Which sets are on; all off unless switched.
class IgnoreSetChoice {
public:
    bool has(IgnoreSet set) const { return m_on[index(set)]; }
    void set(IgnoreSet set, bool on) { m_on[index(set)] = on; }
    bool any() const { return m_on[0] || m_on[1] || m_on[2]; }

    friend bool operator==(const IgnoreSetChoice&, const IgnoreSetChoice&) = default;

private:
    static std::size_t index(IgnoreSet set) { return static_cast<std::size_t>(set); }
    std::array<bool, ignoreSetCount> m_on{};
};

} // namespace duoscope::trees
