/*
 * Words the reason why a folder of a loaded tree was left empty, in a short form for tooltips and
 * a full sentence for the status bar. Both start from the tree's skipOf, where null means there is
 * nothing to say.
 */
#include "ui/panels/SkipNotes.h"

#include "ui/panels/Utf8.h"

#include <string_view>

namespace duoscope::ui {
namespace {

// The loader's failure text less its generic lead-in: what is left is what a person acts on.
QString readError(std::string_view error) {
    // The order matters, as each lead-in is tried once: "Error: Failed to read directory: X" is
    // cut down to "X".
    for (const std::string_view lead :
         {std::string_view("Error: "), std::string_view("Failed to read directory: ")}) {
        if (error.starts_with(lead))
            error.remove_prefix(lead.size());
    }
    return fromUtf8(error);
}

// Where a repeat's contents are listed; the root, whose relative path is empty, is ".".
QString listedAt(const trees::SkippedDirectory& skipped) {
    // For a repeat, `error` holds the path of the other place instead of a failure text.
    return skipped.error.empty() ? QStringLiteral(".") : fromUtf8(skipped.error);
}

} // namespace

QString skipNote(const trees::DirectoryTree& tree, const trees::DirectoryEntry& directory) {
    const trees::SkippedDirectory* skipped = tree.skipOf(directory);
    if (!skipped)
        return {};
    if (skipped->reason == trees::SkippedDirectory::Reason::Repeat)
        return QStringLiteral("already listed at %1").arg(listedAt(*skipped));
    return readError(skipped->error);
}

std::optional<QString> skipMessage(const trees::DirectoryTree& tree,
                                   const trees::DirectoryEntry& directory) {
    const trees::SkippedDirectory* skipped = tree.skipOf(directory);
    if (!skipped)
        return std::nullopt;
    const QString path = fromUtf8(skipped->relativePath);
    // Both values go into one arg call: chained calls would also replace a "%2" that is part of
    // the folder's name.
    if (skipped->reason == trees::SkippedDirectory::Reason::Repeat)
        return QStringLiteral("'%1' is already listed at '%2'").arg(path, listedAt(*skipped));
    return QStringLiteral("'%1' could not be read: %2").arg(path, readError(skipped->error));
}

std::optional<QString> placeMessage(const LoadedStatus& loaded) {
    // The record's own message wins; without a tree or a folder the result is empty unless it has
    // one.
    if (loaded.message || !loaded.tree || !loaded.currentDirectory)
        return loaded.message;
    return skipMessage(*loaded.tree, *loaded.currentDirectory);
}

} // namespace duoscope::ui
