// The desktop theme through a fake settings portal on a private session bus.
#include "ui/window/PortalTheme.h"

#include "support/PrivateBus.h"
#include "support/Wait.h"
#include "ui/window/QtPlatformServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

// Answers Read like the real portal: the setting's variant wrapped in another variant.
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The raw setting that the next Read wraps. Tests replace it between reads, also with a value
    // of another type.
    QVariant colorScheme = QVariant::fromValue(1u);
    // Selects the shape of the reply: with true, 1u travels as a variant holding a variant holding
    // 1; with false, as one variant holding 1.
    bool wrapTwice = true;

public slots:
    // Exported as a D-Bus method under the slot's own name and argument types, so renaming it or
    // changing its signature breaks the calls that reach it.
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        // Any other setting is answered with 0 and not with an error, so a client asking for the
        // wrong key would get "no preference" instead of the configured scheme.
        if (nameSpace != QStringLiteral("org.freedesktop.appearance") ||
            key != QStringLiteral("color-scheme"))
            return QDBusVariant(QVariant::fromValue(0u));
        if (wrapTwice)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
        return QDBusVariant(colorScheme);
    }
};

// Two connections to one private bus: m_service plays the portal and m_client belongs to the code
// under test. The portal is not registered by SetUp, so a test can also run without one; the
// others call registerPortal first.
class PortalThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs. The two
        // connection pointers are null then, which reset accepts.
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available";
        // Qt keeps connections by name for the whole process, and connectToBus with a known name
        // returns the existing connection. The counter gives each test new names, such as
        // fake-portal-1 and client-1, so nothing carries over.
        static std::atomic<int> serial = 0;
        const QString suffix = QString::number(++serial);
        m_serviceName = QStringLiteral("fake-portal-") + suffix;
        m_clientName = QStringLiteral("client-") + suffix;
        m_service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), m_serviceName));
        m_client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), m_clientName));
        ASSERT_TRUE(m_service->isConnected());
        ASSERT_TRUE(m_client->isConnected());
    }

    void TearDown() override {
        // The handles go before the names: disconnectFromBus closes a connection only when no
        // QDBusConnection object refers to it any more.
        m_client.reset();
        m_service.reset();
        QDBusConnection::disconnectFromBus(m_clientName);
        QDBusConnection::disconnectFromBus(m_serviceName);
    }

    // The object is exported before the service name is taken, so a client that sees the name also
    // finds the object behind it.
    void registerPortal() {
        ASSERT_TRUE(m_service->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                              &m_portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_service->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // A blocking round trip on the client's connection: the match rule and the owner lookup that
    // it sent before are answered by then, so a signal sent now is not missed.
    void syncWithBus() {
        m_client->interface()->serviceOwner(QStringLiteral("org.freedesktop.portal.Desktop"));
        QCoreApplication::processEvents();
    }

    // Sends the portal's signal from the service's connection, as the real portal does.
    void sendSettingChanged(const QString& nameSpace, const QString& key,
                            const QDBusVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        // The value is added as a QDBusVariant inside the QVariant, so it travels as a D-Bus
        // variant. A bare QVariant holding 1u would be sent as a plain unsigned integer and change
        // the signal's signature.
        signal << nameSpace << key << QVariant::fromValue(value);
        ASSERT_TRUE(m_service->send(signal));
    }

    // The two optionals keep two outcomes apart. An empty outer one means that no answer came
    // within about 5 seconds (500 × 10 ms); an empty inner one means that the read completed and
    // found no theme. qWait runs the event loop meanwhile, so the reply can be delivered.
    std::optional<std::optional<WindowTheme>> readTheme(PortalTheme& theme) {
        std::optional<std::optional<WindowTheme>> answer;
        theme.read([&](std::optional<WindowTheme> value) { answer = value; });
        for (int i = 0; i < 500 && !answer; ++i)
            QTest::qWait(10);
        return answer;
    }

    // Declared first and so destroyed last: the bus outlives the portal object and both
    // connections.
    testing::PrivateBus m_bus;
    FakePortal m_portal;
    QString m_serviceName;
    QString m_clientName;
    std::unique_ptr<QDBusConnection> m_service;
    std::unique_ptr<QDBusConnection> m_client;
};

TEST_F(PortalThemeTest, ReadsTheSchemeWrappedOnceOrTwice) {
    registerPortal();
    PortalTheme theme(*m_client);
    struct Case {
        QVariant value;
        bool wrapTwice;
        std::optional<WindowTheme> expected;
    };
    // 1 is dark, while 2 and 0 are light. An unknown number such as 7, or a string where a number
    // belongs, gives no theme rather than the default look.
    const Case cases[] = {
        {QVariant::fromValue(1u), true, WindowTheme::Dark},
        {QVariant::fromValue(2u), true, WindowTheme::Light},
        {QVariant::fromValue(0u), true, WindowTheme::Light}, // "no preference": the default look
        {QVariant::fromValue(1u), false, WindowTheme::Dark},
        {QVariant::fromValue(2u), false, WindowTheme::Light},
        {QVariant::fromValue(7u), true, std::nullopt},
        {QVariant(QStringLiteral("dark")), true, std::nullopt},
    };
    for (const Case& c : cases) {
        m_portal.colorScheme = c.value;
        m_portal.wrapTwice = c.wrapTwice;
        // One PortalTheme serves all cases, so each read has to ask the portal again; a remembered
        // first answer would fail at the second case.
        const auto answer = readTheme(theme);
        ASSERT_TRUE(answer.has_value()) << "the read completes";
        EXPECT_EQ(*answer, c.expected) << c.value.toString().toStdString() << " " << c.wrapTwice;
    }
}

// Covers two ways to have no portal: a working bus on which nobody owns the portal's name, and a
// connection that was never made. In both, the read must still call back, with an empty theme, so
// that a caller does not wait for ever.
TEST_F(PortalThemeTest, NoPortalOrNoBusAnswersNone) {
    PortalTheme withoutPortal(*m_client);
    const auto answer = readTheme(withoutPortal);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);

    const QString name = QStringLiteral("nowhere");
    {
        // The inner scope ends the life of this object, and of the connection it was given, before
        // the name is dropped below.
        PortalTheme noBus(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), name));
        const auto none = readTheme(noBus);
        ASSERT_TRUE(none.has_value());
        EXPECT_EQ(*none, std::nullopt);
        noBus.watch(); // harmless without a bus
    }
    QDBusConnection::disconnectFromBus(name);
}

TEST_F(PortalThemeTest, FollowsSettingChangedForTheColorSchemeOnly) {
    registerPortal();
    PortalTheme theme(*m_client);
    theme.watch();
    QSignalSpy changed(&theme, &PortalTheme::themeChanged);
    // Without this round trip the first signals could reach the bus before the subscription does
    // and be lost.
    syncWithBus();

    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    // The first signal has the right key in another namespace, the second the right namespace with
    // another key. Signals from one connection arrive in order, so both have been delivered by the
    // time the third one is. A reaction to either would add an entry and upset the counts below.
    sendSettingChanged(QStringLiteral("org.gnome.desktop.interface"),
                       QStringLiteral("color-scheme"), QDBusVariant(1u));
    sendSettingChanged(appearance, QStringLiteral("accent-color"), QDBusVariant(1u));
    sendSettingChanged(appearance, QStringLiteral("color-scheme"), QDBusVariant(1u));
    ASSERT_TRUE(changed.wait(5000));
    sendSettingChanged(appearance, QStringLiteral("color-scheme"), QDBusVariant(2u));
    ASSERT_TRUE(testing::waitUntil([&] { return changed.size() == 2; }, 5000));
    // Dark back to the desktop's default look ("no preference") is light again.
    sendSettingChanged(appearance, QStringLiteral("color-scheme"), QDBusVariant(1u));
    // Sent without waiting in between: the values 1 and 0 must give two notifications, not one for
    // the last state.
    sendSettingChanged(appearance, QStringLiteral("color-scheme"), QDBusVariant(0u));
    ASSERT_TRUE(testing::waitUntil([&] { return changed.size() == 4; }, 5000));
    // The values 1, 2, 1, 0 were sent in that order, hence dark, light, dark, light.
    EXPECT_EQ(changed.at(0).at(0).value<WindowTheme>(), WindowTheme::Dark);
    EXPECT_EQ(changed.at(1).at(0).value<WindowTheme>(), WindowTheme::Light);
    EXPECT_EQ(changed.at(2).at(0).value<WindowTheme>(), WindowTheme::Dark);
    EXPECT_EQ(changed.at(3).at(0).value<WindowTheme>(), WindowTheme::Light);
}

TEST_F(PortalThemeTest, QtPlatformServicesQueriesAndSubscribesThroughThePortal) {
    registerPortal();
    m_portal.colorScheme = QVariant::fromValue(1u);
    QtPlatformServices services({"duoscope"}, *m_client);

    std::optional<ServiceResult<std::optional<WindowTheme>>> queried;
    services.windowTheme(
        [&](ServiceResult<std::optional<WindowTheme>> result) { queried = result; });
    EXPECT_FALSE(queried.has_value()) << "completes later, never within the call";
    ASSERT_TRUE(testing::waitUntil([&] { return queried.has_value(); }, 5000));
    ASSERT_TRUE(queried->ok());
    // The value is itself an optional theme: ok() says that the query worked, and the inner
    // optional whether a theme was found.
    EXPECT_EQ(*queried->value, WindowTheme::Dark);

    QObject context;
    std::vector<WindowTheme> notified;
    ASSERT_TRUE(
        services
            .subscribeThemeChanges(&context, [&](WindowTheme theme) { notified.push_back(theme); })
            .ok());
    syncWithBus();
    // This payload is wrapped twice, unlike the signals in the test above, and 2 must still come
    // out as light.
    sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                       QDBusVariant(QVariant::fromValue(QDBusVariant(2u))));
    ASSERT_TRUE(testing::waitUntil([&] { return notified.size() == std::size_t{1}; }, 5000));
    EXPECT_EQ(notified.front(), WindowTheme::Light);
}

} // namespace
} // namespace duoscope::ui

#include "PortalThemeTest.moc"
