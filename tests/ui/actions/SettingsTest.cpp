// Remembered settings: the specified start without a file, and a round trip through the XDG folder.
#include "ui/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

// Points $XDG_CONFIG_HOME at a fresh folder while it lives.
class ConfigHome {
public:
    ConfigHome() {
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        m_old = old;
        // m_dir is a member and so already exists when the constructor body runs, which gives a
        // real folder to point at.
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    // The destructor body runs before m_dir is destroyed, so the variable has its old value back
    // before the folder is deleted.
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

TEST(SettingsTest, NothingSavedGivesTheSpecifiedStart) {
    // This must come before any Settings in a test: the file's place follows from the variable,
    // and without it the user's own settings would be read and changed.
    ConfigHome home;
    Settings settings;
    EXPECT_EQ(settings.fileName(), home.path() + QStringLiteral("/duoscope/duoscope.conf"));
    EXPECT_EQ(settings.displayOptions(), DisplayOptions{});
    EXPECT_TRUE(settings.displayOptions().compareSize);
    EXPECT_FALSE(settings.displayOptions().compareTime);
    EXPECT_TRUE(settings.history(true).isEmpty());
    EXPECT_TRUE(settings.history(false).isEmpty());
    EXPECT_TRUE(settings.windowGeometry().isEmpty());
    EXPECT_EQ(settings.preferences(), Preferences{});
    EXPECT_TRUE(settings.preferences().checkForUpdates);
    EXPECT_EQ(settings.preferences().timeToleranceSeconds, 0);
    EXPECT_TRUE(settings.preferences().ignorePatterns.isEmpty());
    // A key that was never saved gives back the default passed in, here false.
    EXPECT_EQ(settings.value(QStringLiteral("options/align"), false), QVariant(false));
    // Reading writes nothing.
    EXPECT_FALSE(QDir(home.path()).exists(QStringLiteral("duoscope")));
}

TEST(SettingsTest, RoundTripsThroughTheConfigFolder) {
    ConfigHome home;
    // These flags differ from the defaults, so settings that were lost and fell back to
    // DisplayOptions{} would not pass the comparison below.
    const DisplayOptions options{false, true, false, false, true};
    Preferences preferences;
    preferences.diffProgram = QStringLiteral("/opt/my diff/bin/tool");
    preferences.diffArguments = QStringLiteral("--left \"{left}\" {right}");
    preferences.checkForUpdates = false;
    preferences.timeToleranceSeconds = 3600;
    // Texts that an INI list must quote or escape.
    preferences.ignorePatterns = {QStringLiteral("a,b"), QStringLiteral("\"quoted\" name"),
                                  QStringLiteral("caf\u00e9/*.o"), QStringLiteral(" spaced ")};
    {
        // The inner block destroys this object before the file is looked for and read, so the
        // values checked below come from a second Settings object.
        Settings settings;
        settings.setDisplayOptions(options);
        settings.setPreferences(preferences);
        // The length is given because this is binary data: two control bytes and eight letters
        // make 10.
        settings.setWindowGeometry(QByteArray("\x01\x02geometry", 10));
        settings.setValue(QStringLiteral("options/align"), true);
        // Three more than the limit are added. The check for /left/12 below implies a limit of 10:
        // paths 0 to 12 go in and 0 to 2 drop off the end, while /left/5 is still there to be
        // moved.
        for (int i = 0; i < Settings::historySize + 3; ++i)
            settings.addToHistory(true, QStringLiteral("/left/%1").arg(i).toUtf8());
        settings.addToHistory(true, "/left/5"); // moves to the front
        settings.addToHistory(false, QStringLiteral("/right/caf\u00e9, dir").toUtf8());
        settings.addToHistory(false, "/right/lat\xE9\n\"q\""); // not UTF-8: kept as bytes
        settings.addToHistory(false, QByteArray());            // ignored
    }
    EXPECT_TRUE(QDir(home.path()).exists(QStringLiteral("duoscope/duoscope.conf")));
    Settings again;
    EXPECT_EQ(again.displayOptions(), options);
    EXPECT_EQ(again.preferences(), preferences);
    EXPECT_EQ(again.windowGeometry(), QByteArray("\x01\x02geometry", 10));
    EXPECT_EQ(again.value(QStringLiteral("options/align"), false).toBool(), true);
    const QList<QByteArray> left = again.history(true);
    ASSERT_EQ(left.size(), Settings::historySize);
    EXPECT_EQ(left.first(), "/left/5");
    EXPECT_EQ(left.at(1), "/left/12");
    // Adding a path again moves its entry and does not leave a second one further down.
    EXPECT_EQ(left.count("/left/5"), 1);
    // The newest comes first, and the empty path added last has left no entry.
    EXPECT_EQ(again.history(false),
              QList<QByteArray>(
                  {"/right/lat\xE9\n\"q\"", QStringLiteral("/right/caf\u00e9, dir").toUtf8()}));
}

TEST(SettingsTest, AHistoryOfOneOrMorePathsReadsBackExactly) {
    ConfigHome home;
    // As earlier versions wrote it: text, and a single path as a plain string.
    {
        QSettings written(Settings::defaultFile(), QSettings::IniFormat);
        // The second path contains a comma, which also separates the items of an INI list, so it
        // must not come back as two paths.
        written.setValue(QStringLiteral("history/left"),
                         QStringList{QStringLiteral("/caf\u00e9"), QStringLiteral("/a, b")});
        written.setValue(QStringLiteral("history/right"), QStringList{QStringLiteral("/one")});
    }
    // The block above has ended, so the QSettings object is destroyed and its values are written
    // before they are read here. Text entries come back as UTF-8 bytes.
    EXPECT_EQ(Settings().history(true),
              QList<QByteArray>({QStringLiteral("/caf\u00e9").toUtf8(), "/a, b"}));
    EXPECT_EQ(Settings().history(false), QList<QByteArray>({"/one"}));

    // A single path, text or not, comes back as it went in.
    for (const QByteArray& path : {QByteArray("/only"), QByteArray("/only\xE9")}) {
        // History adds to what is already saved, so the entries of the previous round must go
        // before a list of exactly one path can be expected.
        QFile::remove(Settings::defaultFile());
        // The temporary is destroyed at the end of this statement, so the next line reads the path
        // through a new object.
        Settings().addToHistory(true, path);
        EXPECT_EQ(Settings().history(true), QList<QByteArray>({path})) << path.toStdString();
    }
}

} // namespace
} // namespace duoscope::ui
