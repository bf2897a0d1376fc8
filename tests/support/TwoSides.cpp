/*
 * Fills test files with a repeated 'x', so equal sizes give equal contents; a failed open ends
 * only this helper, not the calling test.
 */
#include "support/TwoSides.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace duoscope::testing {

void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(size, 'x'));
}

} // namespace duoscope::testing
