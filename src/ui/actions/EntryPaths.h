// Paths of tree entries as bytes, and the forms they leave the window in: file: URLs and the
// clipboard's text and uri-list.
#pragma once

#include "trees/DirectoryTree.h"

#include <QByteArray>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

namespace duoscope::ui {

// Returns the path of `entry` on the file system: the tree's root path joined with its key.
std::string fullPathOf(const trees::DirectoryTree& tree, const trees::FileSystemEntry& entry);

// Returns the file: URL of an absolute path, every byte outside the unreserved set and "/"
// percent-encoded, so bytes that are not UTF-8 survive.
QUrl fileUrlOf(const std::string& path);

// Returns clipboard data holding `paths` one per line as text and the file: URLs of `fullPaths`
// as text/uri-list, which keep the exact bytes. Text cannot hold bytes that are not UTF-8: a path
// with such bytes (or with a control character, which would break the lines) is written escaped as
// exactText() does, "\xHH", never with U+FFFD, which would name another file or none.
std::unique_ptr<QMimeData> pathsMimeData(const std::vector<std::string>& paths,
                                         const std::vector<std::string>& fullPaths);

} // namespace duoscope::ui
