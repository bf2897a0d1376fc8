// Which attribute of a changed pair of files differs, so every view marks that cell on both sides.
#pragma once

#include "trees/FileSystemEntry.h"
#include "trees/TreeDiff.h"

#include <QFont>
#include <QString>

namespace duoscope::ui {

struct AttributeMarks {
    bool size = false;  // the sizes differ and the comparison looks at them
    bool time = false;  // the times differ beyond the tolerance and the comparison looks at them
    bool newer = false; // with `time`: this side is the newer one
    std::int64_t leftTime = 0;
    std::int64_t rightTime = 0;
};

// Returns the marks of `entry` (of the left tree when `onLeft`) against `counterpart` (the other
// side's entry, or null) under `diff`'s switches; none unless both are files and `changed`.
AttributeMarks attributeMarks(const trees::FileSystemEntry& entry,
                              const trees::FileSystemEntry* counterpart,
                              const trees::TreeDiff& diff, bool onLeft, bool changed);

// Returns the tooltip of a marked Size (`sizeColumn`) or Time cell: "The sizes differ", or which
// side is newer and by how much; empty for a cell without a mark.
QString markToolTip(const AttributeMarks& marks, bool sizeColumn);
// Returns the font a marked cell is drawn in: the view's own, made bold.
QFont markedFont();

// The mark that follows the newer side's time.
inline constexpr char16_t newerMark[] = u" \u25B2";

} // namespace duoscope::ui
