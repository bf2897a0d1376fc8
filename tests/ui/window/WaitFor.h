// Waiting in tests: runs the event loop until a condition holds, and says whether it did.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace duoscope::ui::testing {

// Unlike QTRY_*, which return silently outside a QTest run, the caller asserts on the answer.
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

} // namespace duoscope::ui::testing
