// A capture of the diagnostic log for tests that assert on its lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace duoscope::testing {

// Collects every logged message while it lives (and still passes it on to the handler before).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines logged since the capture began or was last cleared, in order.
    QStringList lines() const;
    // Returns the lines that contain `part`.
    QStringList linesContaining(const QString& part) const;
    void clear();

private:
    QtMessageHandler m_previous;
};

} // namespace duoscope::testing
