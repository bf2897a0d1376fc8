/*
 * Maps a rule switch to its label, tooltip, settings key and place in Preferences. Callers loop
 * over ruleSwitches and use these functions instead of naming the fields, so a new switch needs an
 * enumerator, an entry in that array and a case in the four switch statements here.
 */
#include "ui/settings/RuleSwitches.h"

namespace duoscope::ui {

QString ruleSwitchText(RuleSwitch which) {
    switch (which) {
    case RuleSwitch::LinksAsLinks:
        return QStringLiteral("Compare links as links");
    case RuleSwitch::IgnoreCase:
        return QStringLiteral("Ignore case");
    case RuleSwitch::IgnoreNormalization:
        return QStringLiteral("Ignore Unicode normalisation");
    case RuleSwitch::Permissions:
        return QStringLiteral("Permissions");
    case RuleSwitch::Owner:
        return QStringLiteral("Owner");
    }
    // Reached only by a value outside the enumeration. With no default label, compilers can warn
    // about an enumerator that has no case.
    return {};
}

QString ruleSwitchToolTip(RuleSwitch which) {
    switch (which) {
    case RuleSwitch::LinksAsLinks:
        return QStringLiteral("Follow no link: a link equals a link with the same target, and "
                              "differs from a file or a folder");
    case RuleSwitch::IgnoreCase:
        return QStringLiteral("Names equal under Unicode case folding are one entry");
    case RuleSwitch::IgnoreNormalization:
        return QStringLiteral("NFC and NFD spellings of a name are one entry");
    case RuleSwitch::Permissions:
        return QStringLiteral("Also compare permission bits");
    case RuleSwitch::Owner:
        return QStringLiteral("Also compare numeric owners and groups");
    }
    return {};
}

// These strings are the names in the saved file: after renaming one, the saved value is no longer
// found and the initial one applies.
QString ruleSwitchKey(RuleSwitch which) {
    switch (which) {
    case RuleSwitch::LinksAsLinks:
        return QStringLiteral("options/linksAsLinks");
    case RuleSwitch::IgnoreCase:
        return QStringLiteral("options/ignoreCase");
    case RuleSwitch::IgnoreNormalization:
        return QStringLiteral("options/ignoreNormalization");
    case RuleSwitch::Permissions:
        return QStringLiteral("options/permissions");
    case RuleSwitch::Owner:
        return QStringLiteral("options/owner");
    }
    return {};
}

// The reference points into `preferences`, so assigning to it changes that object, and it must not
// outlive it.
bool& ruleSwitchValue(Preferences& preferences, RuleSwitch which) {
    trees::CompareRules& rules = preferences.compareRules;
    switch (which) {
    case RuleSwitch::LinksAsLinks:
        return preferences.linksAsLinks;
    case RuleSwitch::IgnoreCase:
        return rules.names.ignoreCase;
    case RuleSwitch::IgnoreNormalization:
        return rules.names.ignoreNormalization;
    case RuleSwitch::Permissions:
        return rules.permissions;
    case RuleSwitch::Owner:
        return rules.owner;
    }
    // A reference has to refer to something, so a value outside the enumeration ends at
    // linksAsLinks.
    return preferences.linksAsLinks;
}

bool ruleSwitchValue(const Preferences& preferences, RuleSwitch which) {
    // The cast selects the other overload, where a plain call would recurse without end. The value
    // is only read and returned as a copy.
    return ruleSwitchValue(const_cast<Preferences&>(preferences), which);
}

} // namespace duoscope::ui
