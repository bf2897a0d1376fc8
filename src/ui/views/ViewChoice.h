// Which view of the comparison the window shows: a display option like Align.
#pragma once

#include <QString>
#include <optional>

namespace duoscope::ui {

enum class ViewChoice { Folders, Tree, Differences };

// The name a setting or the command line gives a view ("folders", "tree", "differences").
inline QString nameOf(ViewChoice view) {
    switch (view) {
    case ViewChoice::Tree:
        return QStringLiteral("tree");
    case ViewChoice::Differences:
        return QStringLiteral("differences");
    case ViewChoice::Folders:
        break;
    }
    return QStringLiteral("folders");
}

inline std::optional<ViewChoice> viewNamed(const QString& name) {
    for (const ViewChoice view : {ViewChoice::Folders, ViewChoice::Tree, ViewChoice::Differences}) {
        if (nameOf(view) == name)
            return view;
    }
    return std::nullopt;
}

} // namespace duoscope::ui
