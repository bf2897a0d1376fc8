// Which view of the comparison the window shows: a display option like Align.
#pragma once

#include "host/CommandLine.h"

#include <QString>
#include <optional>

namespace duoscope::ui {

// In the order of host::viewNames.
enum class ViewChoice { Folders, Tree, Differences };

// The name a setting or the command line gives a view ("folders", "tree", "differences").
inline QString nameOf(ViewChoice view) {
    const std::string_view name = host::viewNames[static_cast<std::size_t>(view)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

inline std::optional<ViewChoice> viewNamed(const QString& name) {
    for (const ViewChoice view : {ViewChoice::Folders, ViewChoice::Tree, ViewChoice::Differences}) {
        if (nameOf(view) == name)
            return view;
    }
    return std::nullopt;
}

} // namespace duoscope::ui
