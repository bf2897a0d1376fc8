// The file panel's status records: what the panel shows is derived from the current one.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/SideLoad.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <variant>

namespace duoscope::ui {

// No tree: the state at creation and after Close.
struct ClearStatus {};

// Paths are bytes, as the file system names them; what a person sees of them is text.

// A load of `requestedPath` is running. `cancel` is shared with that load, which reads it from its
// worker thread; it is the one field that is ever changed in place.
struct LoadingStatus {
    QByteArray requestedPath;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// A tree is shown. `currentDirectory` belongs to `tree`, which the record keeps alive; a present
// `message` takes the place of the current path in the status bar. `walk` says how the tree was
// read: from a local folder, over SSH (by find or SFTP), or from the snapshot file `path`.
struct LoadedStatus {
    QByteArray path;
    std::shared_ptr<const trees::DirectoryTree> tree;
    const trees::DirectoryEntry* currentDirectory = nullptr;
    std::optional<QString> message;
    trees::SideWalk walk = trees::SideWalk::Local;
};

// What the shown tree is read from again: its root (a local or a remote folder), or for a
// snapshot the file.
QByteArray loadedFrom(const LoadedStatus& loaded);
// Where the shown tree was read from, in words, beside its root ("" for a local folder).
QString walkText(const LoadedStatus& loaded);

// The last load failed or was cancelled.
struct ErrorStatus {
    QByteArray errorPath;
    QString errorMessage;
};

using PanelStatus = std::variant<ClearStatus, LoadingStatus, LoadedStatus, ErrorStatus>;

// Returns the state tag of `status`: "clear", "loading", "loaded" or "error".
QString stateName(const PanelStatus& status);

} // namespace duoscope::ui
