/*
 * Converts tree entries to absolute byte paths, and paths to URLs and clipboard data. Paths stay
 * bytes until the last step, where only the plain text form has to be escaped.
 */
#include "ui/actions/EntryPaths.h"

#include "host/Paths.h"
#include "ui/panels/Utf8.h"

#include <QMimeData>
#include <QString>

namespace duoscope::ui {

std::string fullPathOf(const trees::DirectoryTree& tree, const trees::FileSystemEntry& entry) {
    // The tree is its own root entry, whose path is the root path itself with nothing to join.
    if (&entry == &tree)
        return tree.rootPath();
    return host::joinPath(tree.rootPath(), tree.relativePathOf(entry));
}

QUrl fileUrlOf(const std::string& path) {
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QUrl::fromEncoded(QByteArray("file://") + bytes.toPercentEncoding("/"),
                             QUrl::StrictMode);
}

std::unique_ptr<QMimeData> pathsMimeData(const std::vector<std::string>& paths,
                                         const std::vector<std::string>& fullPaths) {
    auto data = std::make_unique<QMimeData>();
    QStringList lines;
    for (const std::string& path : paths)
        lines << exactText(path);
    data->setText(lines.join(u'\n'));
    QByteArray uris;
    for (const std::string& path : fullPaths)
        uris += fileUrlOf(path).toEncoded() + "\r\n";
    data->setData(QStringLiteral("text/uri-list"), uris);
    return data;
}

} // namespace duoscope::ui
