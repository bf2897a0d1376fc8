/*
 * Starts a dbus-daemon child, reads its address from its output and stops it on destruction. The
 * address stays empty if the daemon cannot start.
 */
#include "support/PrivateBus.h"

#include <QStandardPaths>

namespace duoscope::testing {

PrivateBus::PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000))
        return;
    // Output may come in pieces, so this waits for a whole line, giving up after five seconds of
    // silence.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

} // namespace duoscope::testing
