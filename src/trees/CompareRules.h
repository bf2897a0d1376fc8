// What a comparison looks at beyond sizes and times: how names pair up, permissions and owners.
#pragma once

#include <string>
#include <string_view>

namespace duoscope::trees {

// When two names on the two sides are one entry. Exact by default: the same bytes.
struct NameRule {
    // Names equal under full Unicode case folding are one entry.
    bool ignoreCase = false;
    // Names equal once both are in one Unicode normal form (NFC against NFD) are one entry.
    bool ignoreNormalization = false;

    bool isExact() const { return !ignoreCase && !ignoreNormalization; }
    friend bool operator==(const NameRule&, const NameRule&) = default;
};

// Returns the key under which `name` pairs with names of the other side: the name itself for the
// exact rule; otherwise its canonical decomposition, case folded as the rule asks. A name that is
// not UTF-8 is its own key.
std::string nameKey(std::string_view name, NameRule rule);

// Attributes compared on top of sizes and times, for files and directories both trees have.
struct CompareRules {
    NameRule names;
    // The permission bits (not of a link taken as itself, whose bits mean nothing).
    bool permissions = false;
    // The numeric owner and group.
    bool owner = false;

    friend bool operator==(const CompareRules&, const CompareRules&) = default;
};

} // namespace duoscope::trees
