// What the window remembers between runs, kept with QSettings in the XDG configuration folder.
#pragma once

#include "ui/panels/DisplayOptions.h"
#include "ui/settings/Preferences.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace duoscope::ui {

// Every getter gives the specified initial value when nothing was saved. QSettings writes changes
// out soon after they are made and when it goes. Not the theme: the window follows the desktop's
// on every start.
class Settings final {
public:
    static constexpr int historySize = 10;

    // The file `duoscope/duoscope.conf` under $XDG_CONFIG_HOME (or ~/.config).
    static QString defaultFile();

    explicit Settings(const QString& file = defaultFile());
    ~Settings();

    QString fileName() const;

    // The folders loaded in one side (exact bytes), most recent first; a folder loaded again moves
    // to the front. Paths that are UTF-8 are kept as text, the others as bytes.
    QList<QByteArray> history(bool left) const;
    void addToHistory(bool left, const QByteArray& path);

    DisplayOptions displayOptions() const;
    void setDisplayOptions(const DisplayOptions& options);

    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry);

    Preferences preferences() const;
    void setPreferences(const Preferences& preferences);

    // The ignore sets switched on in the Options menu; none when nothing was saved.
    trees::IgnoreSetChoice ignoreSets() const;
    void setIgnoreSets(const trees::IgnoreSetChoice& choice);

    // Further options by key ("options/<name>"), for switches added beside the ones above.
    QVariant value(const QString& key, const QVariant& initial) const;
    void setValue(const QString& key, const QVariant& value);

    // Writes what is pending to the file.
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace duoscope::ui
