// The switches of what a comparison looks at beyond sizes and times: one list for the Options
// menu, the Preferences dialog and the settings file, so that all three name and keep them alike.
#pragma once

#include "ui/settings/Preferences.h"

#include <QString>
#include <array>
#include <cstddef>

namespace duoscope::ui {

enum class RuleSwitch : std::size_t {
    LinksAsLinks,
    IgnoreCase,
    IgnoreNormalization,
    Permissions,
    Owner
};

inline constexpr std::array ruleSwitches = {RuleSwitch::LinksAsLinks, RuleSwitch::IgnoreCase,
                                            RuleSwitch::IgnoreNormalization,
                                            RuleSwitch::Permissions, RuleSwitch::Owner};

// Its entry's text ("Compare links as links") and tooltip.
QString ruleSwitchText(RuleSwitch which);
QString ruleSwitchToolTip(RuleSwitch which);
// The settings key it is remembered under ("options/linksAsLinks").
QString ruleSwitchKey(RuleSwitch which);
// Its value among `preferences`.
bool& ruleSwitchValue(Preferences& preferences, RuleSwitch which);
bool ruleSwitchValue(const Preferences& preferences, RuleSwitch which);

} // namespace duoscope::ui
