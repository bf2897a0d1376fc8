// Two fresh folders side by side, "left" and "right", for window tests that build their trees
// with Qt paths.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace duoscope::testing {

struct TwoSides {
    QTemporaryDir root;
    QString left = root.filePath(QStringLiteral("left"));
    QString right = root.filePath(QStringLiteral("right"));
};

// Writes `size` bytes at `path`, creating the folders above it.
void writeFile(const QString& path, qint64 size);

} // namespace duoscope::testing
