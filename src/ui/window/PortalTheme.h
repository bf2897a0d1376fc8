// Reads and follows the desktop's colour scheme through the freedesktop settings portal.
#pragma once

#include "ui/PlatformServices.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <optional>

class QDBusVariant;
class QVariant;

namespace duoscope::ui {

// Returns the theme for a portal "color-scheme" value (1 dark; 2 light, and 0, "no preference",
// the default look, light too; anything else none).
// The value may come wrapped in one or more D-Bus variants, as the portal's Read answers it.
std::optional<WindowTheme> themeFromPortalValue(const QVariant& value);

// Talks to org.freedesktop.portal.Desktop on one bus. Without a bus or a portal, the query
// answers none and no change is ever reported; nothing here fails towards the window.
class PortalTheme final : public QObject {
    Q_OBJECT

public:
    explicit PortalTheme(QDBusConnection bus, QObject* parent = nullptr);

    // Reads the current scheme; `done` gets none when there is no answer. Completes from the
    // event loop, never within the call.
    void read(std::function<void(std::optional<WindowTheme>)> done);

    // Starts listening to the portal's SettingChanged signal (once; later calls do nothing).
    void watch();

signals:
    void themeChanged(duoscope::ui::WindowTheme theme);

private slots:
    // Connected by name, as QtDBus requires for bus signals.
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection m_bus;
    bool m_watching = false;
};

} // namespace duoscope::ui
