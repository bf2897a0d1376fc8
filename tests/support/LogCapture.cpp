/*
 * Records Qt log messages in one list shared by the process, because a Qt message handler is a
 * plain function without an object. Nested captures share that list and must end in reverse order.
 */
#include "support/LogCapture.h"

#include <mutex>

namespace duoscope::testing {
namespace {

// Loads log from worker threads too.
std::mutex logMutex;
QStringList logLines;
QtMessageHandler passOn = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QtMessageHandler next = nullptr;
    {
        std::lock_guard lock(logMutex);
        logLines.append(message);
        // Copied under the lock but called outside it, so a next handler that takes long or logs
        // does not block on the mutex.
        next = passOn;
    }
    if (next)
        next(type, context, message);
}

} // namespace

LogCapture::LogCapture() {
    clear();
    m_previous = qInstallMessageHandler(captureMessage);
    std::lock_guard lock(logMutex);
    // For a nested capture the previous handler is captureMessage itself; passing on to it would
    // recurse without end.
    if (m_previous != captureMessage)
        passOn = m_previous;
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(m_previous);
    std::lock_guard lock(logMutex);
    if (m_previous != captureMessage)
        passOn = nullptr;
}

QStringList LogCapture::lines() const {
    std::lock_guard lock(logMutex);
    return logLines;
}

QStringList LogCapture::linesContaining(const QString& part) const {
    return lines().filter(part);
}

void LogCapture::clear() {
    std::lock_guard lock(logMutex);
    logLines.clear();
}

} // namespace duoscope::testing
