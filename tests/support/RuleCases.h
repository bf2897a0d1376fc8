// One fixture pair and one table of cases for the comparison rules (links as links, name rules,
// permissions, owners, with and without contents), read alike by duoscope-compare's tests and by
// the window's state readers.
#pragma once

#include "support/TempTree.h"
#include "trees/CompareRules.h"

#include <string>
#include <vector>

namespace duoscope::testing {

inline const std::string cafeComposed = "caf\xc3\xa9";         // café, NFC
inline const std::string cafeDecomposed = "cafe\xcc\x81";      // café, NFD
inline const std::string naiveComposed = "na\xc3\xafve";       // naïve, NFC
inline const std::string naiveDecomposed = "nai\xcc\x88ve";    // naïve, NFD
inline const std::string upperCafeDecomposed = "CAFE\xcc\x81"; // CAFÉ, NFD

// The sides "left" and "right" of a temporary tree: links re-pointed and put in place of files and
// folders, permission and owner changes, renames only a name rule sees through, collisions on
// both sides, and pairs only a name rule makes whose bytes differ.
struct RuleFixture {
    RuleFixture();

    TempTree temp;
    // Whether "owned" has another owner on the right (only root may give it one).
    bool owners = false;
};

// What a case asks the comparison to look at.
struct RuleChoice {
    bool linksAsLinks = false;
    trees::NameRule names;
    bool permissions = false;
    bool owner = false;
    bool content = false;

    trees::CompareRules rules() const { return {names, permissions, owner}; }
};

// duoscope-compare's options for `choice`, in the order its usage lists them.
std::vector<std::string> argumentsOf(const RuleChoice& choice);

// A case: what it asks for, and report lines ("state<TAB>sides<TAB>kind<TAB>path", the path
// named as the aligned rows name it) that its comparison has, and has not.
struct RuleCase {
    RuleChoice choice;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};
const std::vector<RuleCase>& ruleCases();

} // namespace duoscope::testing
