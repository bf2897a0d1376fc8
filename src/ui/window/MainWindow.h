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

namespace duoscope::host {
class ListingSource;
struct CommandLineMatches;
} // namespace duoscope::host

namespace duoscope::ui {

class Appearance;
class Comparison;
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

// Owns what the two sides share: the switches, the comparison of the two trees, the theme, the
// command-line paths and help text, the application's identity and the update check's answer.
// Right after its first drawing it runs the start-up sequence through the platform services.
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
    // Replaces the switches as a click on them would.
    void setOptions(const DisplayOptions& options);
    const DisplayOptions& options() const { return m_options; }
    // Exchanges the two sides, trees, folders and statuses, without loading, and compares
    // again; refused (false) while either side is loading.
    bool swapSides();

    // State, for tests and tools.
    bool darkMode() const;
    const std::optional<QByteArray>& requestedCurrentDirectory() const { return m_requested; }
    const std::optional<QString>& helpText() const { return m_helpText; }
    const std::optional<QString>& applicationName() const { return m_applicationName; }
    const std::optional<Version>& latestVersion() const { return m_latestVersion; }
    bool startUpFinished() const { return m_startUpFinished; }

    // The pieces.
    Appearance& appearance() const { return *m_appearance; }
    HeaderBar* headerBar() const { return m_header; }
    FilePanel* leftPanel() const { return m_left; }
    FilePanel* rightPanel() const { return m_right; }
    // The comparison of the two trees and the contents laid over it.
    Comparison& comparison() const { return *m_comparison; }
    // What keeps the panels aligned while "Align" is on.
    PanelAligner& aligner() const { return *m_aligner; }
    // The View choice, the Tree and Differences views and the quick filter.
    ComparisonViews& views() const { return *m_views; }
    TotalsLine* totalsLine() const { return m_totals; }
    // The keyboard and context-menu actions.
    WindowCommands& commands() const { return *m_commands; }

signals:
    // After each replacement of the comparison the panels show (null included).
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
    void setTree(bool left, std::shared_ptr<const trees::DirectoryTree> tree);
    // Takes the comparison rules from the options menu: the panels' listings, then the diff.
    void applyCompareRules();
    void showDiff();
    void onCurrentDirectoryChanged(const QByteArray& relativePath);
    void showHelp();
    void showNewVersion();
    void updateIdentity();
    void setAligned(bool aligned);
    void updateTotals();
    void applyIgnorePatterns();

    host::ListingSource& m_source;
    PlatformServices& m_platform;
    QString m_site;
    Appearance* m_appearance;

    DisplayOptions m_options;
    Preferences m_preferences;
    Settings* m_settings = nullptr;
    QPointer<PreferencesDialog> m_preferencesDialog;
    trees::TimeTolerance m_tolerance;
    std::optional<QString> m_helpText;
    std::optional<QString> m_applicationName;
    std::optional<Version> m_currentVersion;
    std::optional<Version> m_latestVersion;
    std::optional<QByteArray> m_requested;
    bool m_startUpScheduled = false;
    bool m_themeChangeReported = false;
    bool m_startUpFinished = false;

    Comparison* m_comparison;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_viewport = nullptr;
    HeaderBar* m_header = nullptr;
    FilePanel* m_left = nullptr;
    FilePanel* m_right = nullptr;
    PanelAligner* m_aligner = nullptr;
    ComparisonViews* m_views = nullptr;
    TotalsLine* m_totals = nullptr;
    WindowCommands* m_commands = nullptr;
};

} // namespace duoscope::ui
