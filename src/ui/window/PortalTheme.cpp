#include "ui/window/PortalTheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace duoscope::ui {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Calls that the portal does not answer promptly are taken as no answer.
constexpr int replyTimeoutMs = 3000;

} // namespace

std::optional<WindowTheme> themeFromPortalValue(const QVariant& value) {
    QVariant inner = value;
    // Read wraps the setting's variant in another one; a bound keeps a hostile reply finite.
    for (int depth = 0; depth < 8; ++depth) {
        if (inner.metaType() == QMetaType::fromType<QDBusVariant>()) {
            inner = qvariant_cast<QDBusVariant>(inner).variant();
        } else if (inner.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = qvariant_cast<QDBusArgument>(inner);
            if (argument.currentType() != QDBusArgument::VariantType)
                return std::nullopt;
            QDBusVariant nested;
            argument >> nested;
            inner = nested.variant();
        } else {
            break;
        }
    }
    const QMetaType type = inner.metaType();
    if (type != QMetaType::fromType<uint>() && type != QMetaType::fromType<int>())
        return std::nullopt;
    // 0 is "no preference": what a desktop reports for its default look, which is light.
    switch (inner.toUInt()) {
    case 1:
        return WindowTheme::Dark;
    case 0:
    case 2:
        return WindowTheme::Light;
    default:
        return std::nullopt;
    }
}

PortalTheme::PortalTheme(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {}

void PortalTheme::read(std::function<void(std::optional<WindowTheme>)> done) {
    if (!m_bus.isConnected()) {
        // Still from the event loop, as an answer over the bus would come.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, replyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (reply.isError()) {
                    done(std::nullopt);
                    return;
                }
                done(themeFromPortalValue(QVariant::fromValue(reply.value())));
            });
}

void PortalTheme::watch() {
    if (m_watching || !m_bus.isConnected())
        return;
    // QtDBus matches the slot's parameter types by their registered ids; QDBusVariant is only
    // registered once something has used it, which a watch made before any read would miss.
    qRegisterMetaType<QDBusVariant>();
    m_watching = m_bus.connect(portalService, portalPath, settingsInterface,
                               QStringLiteral("SettingChanged"), this,
                               SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalTheme::onSettingChanged(const QString& nameSpace, const QString& key,
                                   const QDBusVariant& value) {
    if (nameSpace != appearanceNamespace || key != colorSchemeKey)
        return;
    if (const auto theme = themeFromPortalValue(QVariant::fromValue(value)))
        emit themeChanged(*theme);
}

} // namespace duoscope::ui
