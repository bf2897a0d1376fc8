// A private D-Bus session bus for one test: a dbus-daemon child process and its address.
#pragma once

#include <QProcess>
#include <QString>

namespace duoscope::testing {

class PrivateBus {
public:
    // Starts the daemon; address() is empty when dbus-daemon is not available.
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace duoscope::testing
