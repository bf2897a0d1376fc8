/*
 * Polls a condition between short turns of the event loop; the condition is tested before the
 * deadline, so even a zero timeout checks it once.
 */
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace duoscope::testing {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

} // namespace duoscope::testing
