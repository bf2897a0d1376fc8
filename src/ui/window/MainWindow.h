// The root of the user interface: the header bar with its switches above the two file panels.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/TimeTolerance.h"
#include "ui/panels/DisplayOptions.h"
#include "ui/settings/Preferences.h"
#include "ui/update/Version.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QTabWidget;

namespace duoscope::host {
class ListingSource;
struct CommandLineMatches;
} // namespace duoscope::host

namespace duoscope::trees {
class IgnorePatterns;
}

namespace duoscope::ui {

class Appearance;
class Comparison;
class ComparisonMark;
class ComparisonTab;
class ComparisonViews;
class FilePanel;
class HeaderBar;
class PanelAligner;
class PlatformServices;
class PreferencesDialog;
class Settings;
class TotalsLine;
class WindowCommands;
enum class WindowTheme;

// Owns what the comparisons share: the header bar, whose switches act on the current tab, the
// preferences, the theme, the mark for comparison, the command-line paths and help text, the
// application's identity and the update check's answer. Each comparison is a tab; the tab bar
// shows only while there are two or more. Right after its first drawing the window runs the
// start-up sequence through the platform services.
class MainWindow final : public QWidget {
    Q_OBJECT

public:
    // `site` is the maker's web site (scheme and host): the update check's service and the
    // download page named in the new-version message.
    MainWindow(host::ListingSource& source, PlatformServices& platform, QString site,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Sets the cancel flag of every running load; called when the application quits.
    void cancelAllLoads();
    // Whether a load or a comparison is still running on a worker thread.
    bool hasWorkInFlight() const;

    // How long start-up waits for the desktop's theme before it goes on without it.
    static constexpr int themeReadLimitMs = 500;

    // Remembers the switches and the preferences in `settings` from now on, starting from what it
    // holds. Without settings nothing is remembered. Call before start-up runs.
    void setSettings(Settings* settings);
    const Preferences& preferences() const { return m_preferences; }
    void setPreferences(const Preferences& preferences);
    // Shows the non-modal Preferences dialog, or raises it when it is open already.
    void showPreferences();
    PreferencesDialog* preferencesDialog() const;
    // Replaces the current tab's switches as a click on them would.
    void setOptions(const DisplayOptions& options);
    const DisplayOptions& options() const;
    // Exchanges the current tab's two sides, trees, folders and statuses, without loading, and
    // compares again; refused (false) while either side is loading.
    bool swapSides();

    // The tabs: a new one is clear, as at start; closing the last one leaves one clear tab.
    // `openComparison` opens a tab loading `left` and `right` and makes it the current one.
    ComparisonTab* newTab();
    ComparisonTab* openComparison(const QByteArray& left, const QByteArray& right);
    void closeTab(int index);
    // Moves to the next tab (or the previous one), round the end.
    void stepTab(bool forward);
    ComparisonTab* currentTab() const;
    ComparisonTab* tab(int index) const;
    int tabCount() const;
    QTabWidget* tabWidget() const { return m_tabs; }

    // State, for tests and tools.
    bool darkMode() const;
    const std::optional<QByteArray>& requestedCurrentDirectory() const;
    const std::optional<QString>& helpText() const { return m_helpText; }
    const std::optional<QString>& applicationName() const { return m_applicationName; }
    const std::optional<Version>& latestVersion() const { return m_latestVersion; }
    bool startUpFinished() const { return m_startUpFinished; }

    // The pieces.
    Appearance& appearance() const { return *m_appearance; }
    HeaderBar* headerBar() const { return m_header; }
    // The current tab's pieces.
    FilePanel* leftPanel() const;
    FilePanel* rightPanel() const;
    // The comparison of the two trees and the contents laid over it.
    Comparison& comparison() const;
    // What keeps the panels aligned while "Align" is on.
    PanelAligner& aligner() const;
    // The View choice, the Tree and Differences views and the quick filter.
    ComparisonViews& views() const;
    TotalsLine* totalsLine() const;
    // The keyboard and context-menu actions.
    WindowCommands& commands() const;

signals:
    // After each replacement of a comparison a tab shows (null included).
    void diffChanged();
    // When the start-up sequence has run to its end or stopped at a failed step.
    void startUpEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectHeader();
    void startUp();
    void stopStartUp(const char* step, const QString& error);
    // Applies the desktop's theme, then runs `next` once: after the answer, or without it when
    // none came within themeReadLimitMs. A failed read stops start-up instead.
    void readTheme(std::function<void()> next);
    void takeCommandLine(const host::CommandLineMatches& given);
    void startUpdateCheck();

    void applyTheme(WindowTheme theme);
    void flip(bool DisplayOptions::*field);
    // Hands `tab` what every tab shares and what a new one starts from.
    void setUpTab(ComparisonTab& tab);
    // The header's switches and the Options menu's entries follow the current tab.
    void showCurrentTab();
    void updateTabTitle(ComparisonTab& tab);
    // Takes the comparison rules from the options menu: the panels' listings, then the diff.
    void applyCompareRules();
    void applyCompareRules(ComparisonTab& tab) const;
    void showHelp();
    void showNewVersion();
    void updateIdentity();
    void applyIgnorePatterns();

    host::ListingSource& m_source;
    PlatformServices& m_platform;
    QString m_site;
    Appearance* m_appearance;

    // What a new tab starts from: the switches as a person set them last.
    DisplayOptions m_startOptions;
    bool m_startContent = false;
    Preferences m_preferences;
    Settings* m_settings = nullptr;
    QPointer<PreferencesDialog> m_preferencesDialog;
    trees::TimeTolerance m_tolerance;
    std::optional<QString> m_helpText;
    std::optional<QString> m_applicationName;
    std::optional<Version> m_currentVersion;
    std::optional<Version> m_latestVersion;
    std::unique_ptr<ComparisonMark> m_mark;
    std::unique_ptr<trees::IgnorePatterns> m_ignorePatterns;
    bool m_startUpScheduled = false;
    bool m_themeChangeReported = false;
    bool m_startUpFinished = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_viewport = nullptr;
    HeaderBar* m_header = nullptr;
    QTabWidget* m_tabs = nullptr;
    // How many entries of the Options menu are the header's own; the current tab's follow.
    int m_headerMenuEntries = 0;
};

} // namespace duoscope::ui
