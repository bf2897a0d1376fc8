/*
 * Compares the size and modification time of two paired files and turns the outcome into the font
 * and tooltip text of a table cell. The marks carry both times arranged by side, so the tooltip is
 * written without going back to the entries.
 */
#include "ui/panels/AttributeMarks.h"

#include "trees/TimeTolerance.h"

namespace duoscope::ui {

AttributeMarks attributeMarks(const trees::FileSystemEntry& entry,
                              const trees::FileSystemEntry* counterpart,
                              const trees::TreeDiff& diff, bool onLeft, bool changed) {
    AttributeMarks marks;
    const trees::FileEntry* file = entry.asFile();
    const trees::FileEntry* other = counterpart != nullptr ? counterpart->asFile() : nullptr;
    if (!changed || file == nullptr || other == nullptr)
        return marks;
    marks.size = diff.compareSize() && file->size() != other->size();
    const std::int64_t mine = file->modifiedTime();
    const std::int64_t theirs = other->modifiedTime();
    marks.time = diff.compareTime() && !diff.timeTolerance().matches(mine, theirs);
    // Being later is not enough: with times 101 and 100 and a tolerance that matches them, time is
    // false and so newer is false too.
    marks.newer = marks.time && mine > theirs;
    marks.leftTime = onLeft ? mine : theirs;
    marks.rightTime = onLeft ? theirs : mine;
    return marks;
}

QString markToolTip(const AttributeMarks& marks, bool sizeColumn) {
    if (sizeColumn)
        return marks.size ? QStringLiteral("The sizes differ") : QString();
    if (!marks.time)
        return {};
    return QString::fromStdString(trees::newerSideText(marks.leftTime, marks.rightTime));
}

QFont markedFont() {
    // Only boldness is set, so the view's own font supplies the rest.
    QFont font;
    font.setBold(true);
    return font;
}

} // namespace duoscope::ui
