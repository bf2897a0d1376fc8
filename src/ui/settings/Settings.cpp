/*
 * Reads and writes the remembered values through one QSettings object on an INI file. Getters pass
 * the initial value as fallback, taken from default-constructed structs where there is one, so a
 * missing key behaves like a first run. Setters hand values to QSettings under the same keys. The
 * folder history alone has a format of its own, because paths may not be valid UTF-8.
 */
#include "ui/settings/Settings.h"

#include "host/PrintableText.h"
#include "ui/settings/RuleSwitches.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

namespace duoscope::ui {
namespace {

const QString leftHistory = QStringLiteral("history/left");
const QString rightHistory = QStringLiteral("history/right");

// A set has two entries, its patterns here and its on/off switch under "options/ignoreSets/", so
// editing the patterns does not switch the set. Both names end in the set's own key, which ties
// saved values to that key.
QString ignoreSetPatternsKey(trees::IgnoreSet set) {
    return QStringLiteral("preferences/ignoreSets/") +
           QString::fromUtf8(trees::ignoreSetInfo(set).key);
}

QString ignoreSetSwitchKey(trees::IgnoreSet set) {
    return QStringLiteral("options/ignoreSets/") + QString::fromUtf8(trees::ignoreSetInfo(set).key);
}

} // namespace

// The generic location does not depend on the application's name, so the folder and file name are
// given here in full.
QString Settings::defaultFile() {
    // Read on every call, unlike QSettings' own user scope, which fixes its folder at first use.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/duoscope/duoscope.conf");
}

Settings::Settings(const QString& file)
    : m_settings(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

Settings::~Settings() = default;

QString Settings::fileName() const {
    return m_settings->fileName();
}

QList<QByteArray> Settings::history(bool left) const {
    // Text while every path is UTF-8 (a single one reads back as a plain string), else a list of
    // texts and byte arrays.
    const QVariant saved = m_settings->value(left ? leftHistory : rightHistory);
    // With nothing saved the variant is invalid, toList() gives an empty list and the history is
    // empty.
    QVariantList items;
    if (saved.typeId() == QMetaType::QString || saved.typeId() == QMetaType::QStringList) {
        for (const QString& text : saved.toStringList())
            items.append(text);
    } else {
        items = saved.toList();
    }
    QList<QByteArray> paths;
    for (const QVariant& item : items) {
        // The item's type tells how it was saved: byte arrays are taken as they are, and text is
        // encoded back to UTF-8, which restores the original bytes.
        QByteArray path =
            item.typeId() == QMetaType::QByteArray ? item.toByteArray() : item.toString().toUtf8();
        // The limit is applied on reading too, so a file with more entries, perhaps edited by
        // hand, yields only the first historySize usable ones.
        if (!path.isEmpty() && paths.size() < historySize)
            paths.append(std::move(path));
    }
    return paths;
}

// Reads the list, changes it and writes it back whole. With ten folders saved, adding the third
// again removes it and puts it in front, leaving ten; adding a new one makes eleven, and the
// oldest is cut off.
void Settings::addToHistory(bool left, const QByteArray& path) {
    if (path.isEmpty())
        return;
    QList<QByteArray> paths = history(left);
    // Must come before the prepend, or the new entry would be removed as well. Paths are compared
    // byte by byte, so "/a" and "/a/" are two entries.
    paths.removeAll(path);
    paths.prepend(path);
    paths = paths.mid(0, historySize);
    const auto isText = [](const QByteArray& each) {
        return host::isValidUtf8(std::string_view(each.constData(), each.size()));
    };
    // Plain text while it can be, so that the file stays readable.
    if (std::all_of(paths.begin(), paths.end(), isText)) {
        QStringList texts;
        for (const QByteArray& each : paths)
            texts.append(QString::fromUtf8(each));
        m_settings->setValue(left ? leftHistory : rightHistory, texts);
        return;
    }
    // At least one path is not UTF-8. A list of variants keeps the type of its items, by which
    // history() tells text from raw bytes; decoding such a path to a QString would lose the
    // invalid bytes.
    QVariantList saved;
    for (const QByteArray& each : paths) {
        if (isText(each))
            saved.append(QString::fromUtf8(each));
        else
            saved.append(each);
    }
    m_settings->setValue(left ? leftHistory : rightHistory, saved);
}

DisplayOptions Settings::displayOptions() const {
    // Its members supply the fallbacks, so the defaults are defined in DisplayOptions alone.
    const DisplayOptions initial;
    // Takes the key without its "options/" prefix; the full names must match those written by
    // setDisplayOptions().
    auto read = [this](const char* key, bool fallback) {
        return m_settings->value(QStringLiteral("options/") + QLatin1String(key), fallback)
            .toBool();
    };
    DisplayOptions options;
    options.showUnchanged = read("showUnchanged", initial.showUnchanged);
    options.showChanged = read("showChanged", initial.showChanged);
    options.showExtra = read("showExtra", initial.showExtra);
    options.compareSize = read("compareSize", initial.compareSize);
    options.compareTime = read("compareTime", initial.compareTime);
    return options;
}

void Settings::setDisplayOptions(const DisplayOptions& options) {
    m_settings->setValue(QStringLiteral("options/showUnchanged"), options.showUnchanged);
    m_settings->setValue(QStringLiteral("options/showChanged"), options.showChanged);
    m_settings->setValue(QStringLiteral("options/showExtra"), options.showExtra);
    m_settings->setValue(QStringLiteral("options/compareSize"), options.compareSize);
    m_settings->setValue(QStringLiteral("options/compareTime"), options.compareTime);
}

// Empty when no geometry was saved.
QByteArray Settings::windowGeometry() const {
    return m_settings->value(QStringLiteral("window/geometry")).toByteArray();
}

void Settings::setWindowGeometry(const QByteArray& geometry) {
    m_settings->setValue(QStringLiteral("window/geometry"), geometry);
}

Preferences Settings::preferences() const {
    const Preferences initial;
    Preferences preferences;
    preferences.diffProgram =
        m_settings->value(QStringLiteral("preferences/diffProgram"), initial.diffProgram)
            .toString();
    preferences.diffArguments =
        m_settings->value(QStringLiteral("preferences/diffArguments"), initial.diffArguments)
            .toString();
    preferences.checkForUpdates =
        m_settings->value(QStringLiteral("preferences/checkForUpdates"), initial.checkForUpdates)
            .toBool();
    // A negative number in the file becomes 0, as does text that is not a number, matching the
    // lower bound of the dialog's field.
    preferences.timeToleranceSeconds =
        std::max(0, m_settings
                        ->value(QStringLiteral("preferences/timeToleranceSeconds"),
                                initial.timeToleranceSeconds)
                        .toInt());
    preferences.ignorePatterns =
        m_settings->value(QStringLiteral("preferences/ignorePatterns"), initial.ignorePatterns)
            .toStringList();
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets()) {
        // The new object already holds the set's default patterns, so the current value serves as
        // the fallback and is then overwritten through the reference.
        QStringList& patterns = preferences.patternsOf(info.set);
        patterns = m_settings->value(ignoreSetPatternsKey(info.set), patterns).toStringList();
    }
    for (const RuleSwitch which : ruleSwitches) {
        // Same pattern as above: the reference supplies the default and receives the saved value.
        bool& on = ruleSwitchValue(preferences, which);
        on = m_settings->value(ruleSwitchKey(which), on).toBool();
    }
    return preferences;
}

// Writes all values, changed or not, under the keys preferences() reads; a field added to one must
// be added to the other. Which ignore sets are switched on is not part of Preferences and is saved
// by setIgnoreSets().
void Settings::setPreferences(const Preferences& preferences) {
    m_settings->setValue(QStringLiteral("preferences/diffProgram"), preferences.diffProgram);
    m_settings->setValue(QStringLiteral("preferences/diffArguments"), preferences.diffArguments);
    m_settings->setValue(QStringLiteral("preferences/checkForUpdates"),
                         preferences.checkForUpdates);
    m_settings->setValue(QStringLiteral("preferences/timeToleranceSeconds"),
                         preferences.timeToleranceSeconds);
    m_settings->setValue(QStringLiteral("preferences/ignorePatterns"), preferences.ignorePatterns);
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets())
        m_settings->setValue(ignoreSetPatternsKey(info.set), preferences.patternsOf(info.set));
    for (const RuleSwitch which : ruleSwitches)
        m_settings->setValue(ruleSwitchKey(which), ruleSwitchValue(preferences, which));
}

trees::IgnoreSetChoice Settings::ignoreSets() const {
    trees::IgnoreSetChoice choice;
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets())
        choice.set(info.set, m_settings->value(ignoreSetSwitchKey(info.set), false).toBool());
    return choice;
}

// Sets that are off are written as well, so that false replaces an earlier true.
void Settings::setIgnoreSets(const trees::IgnoreSetChoice& choice) {
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets())
        m_settings->setValue(ignoreSetSwitchKey(info.set), choice.has(info.set));
}

// The key is used as given, without a prefix, so one that matches a key above reaches the same
// entry.
QVariant Settings::value(const QString& key, const QVariant& initial) const {
    return m_settings->value(key, initial);
}

void Settings::setValue(const QString& key, const QVariant& value) {
    m_settings->setValue(key, value);
}

// QSettings also takes in changes that another program has made to the file in the meantime.
void Settings::sync() {
    m_settings->sync();
}

} // namespace duoscope::ui
