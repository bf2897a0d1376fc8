// The root of the user interface: the header bar with its switches above the two file panels.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/StateView.h"
#include "trees/TimeTolerance.h"
#include "trees/TreeDiff.h"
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

class QAction;
class QLabel;
class QPushButton;
class QMenu;
class QScrollArea;

namespace duoscope::host {
class ListingSource;
struct CommandLineMatches;
} // namespace duoscope::host

namespace duoscope::ui {

class Appearance;
class ButtonGroup;
class ContentSession;
class FilePanel;
class PanelAligner;
class PlatformServices;
class PreferencesDialog;
class RoleButton;
class Settings;
class TotalsLine;
class WindowCommands;
class UpdateCheck;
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

    // Comparisons of trees with more entries than this together are built on a worker thread,
    // while the panels show no states; smaller ones on the UI thread before the panels redraw.
    void setWorkerDiffThreshold(std::size_t entries) { m_workerDiffThreshold = entries; }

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
    // Exchanges the two sides, trees, folders and statuses, without loading, and compares
    // again; refused (false) while either side is loading.
    bool swapSides();
    // The keyboard and context-menu actions.
    WindowCommands& commands() const { return *m_commands; }

    // State, for tests and tools.
    bool darkMode() const;
    const DisplayOptions& options() const { return m_options; }
    const std::shared_ptr<const trees::TreeDiff>& diff() const { return m_diff; }
    // What state each entry has now: the comparison with the contents read laid over it.
    trees::StateView states() const;
    const std::optional<QByteArray>& requestedCurrentDirectory() const { return m_requested; }
    const std::optional<QString>& helpText() const { return m_helpText; }
    const std::optional<QString>& applicationName() const { return m_applicationName; }
    const std::optional<Version>& latestVersion() const { return m_latestVersion; }
    bool startUpFinished() const { return m_startUpFinished; }

    // The pieces, for tests and tools.
    Appearance& appearance() const { return *m_appearance; }
    FilePanel* leftPanel() const { return m_left; }
    FilePanel* rightPanel() const { return m_right; }
    QLabel* heading() const { return m_heading; }
    RoleButton* themeButton() const { return m_themeButton; }
    RoleButton* sizeButton() const { return m_sizeButton; }
    RoleButton* timeButton() const { return m_timeButton; }
    RoleButton* unchangedButton() const { return m_unchangedButton; }
    RoleButton* changedButton() const { return m_changedButton; }
    RoleButton* extraButton() const { return m_extraButton; }
    RoleButton* helpButton() const { return m_helpButton; }
    RoleButton* newVersionButton() const { return m_newVersionButton; }
    RoleButton* optionsButton() const { return m_optionsButton; }

    // The "Options" drop-down at the end of the header bar: the place for switches and actions
    // beyond the specified groups, so the bar keeps one row. Others append their entries here.
    QMenu* optionsMenu() const { return m_optionsMenu; }
    // The checkable "Align" entry of the options menu, on by default.
    QAction* alignAction() const { return m_alignAction; }
    // What keeps the panels aligned while "Align" is on.
    PanelAligner& aligner() const { return *m_aligner; }
    // The checkable "Content" and "Ignore exact hour shifts" entries, off by default.
    QAction* contentAction() const { return m_contentAction; }
    QAction* hourShiftsAction() const { return m_hourShiftsAction; }
    // The checkable comparison rules of the options menu, off by default: "Compare links as
    // links", "Ignore case", "Ignore Unicode normalisation", "Permissions" and "Owner".
    QAction* linksAction() const { return m_linksAction; }
    QAction* ignoreCaseAction() const { return m_ignoreCaseAction; }
    QAction* ignoreNormalizationAction() const { return m_ignoreNormalizationAction; }
    QAction* permissionsAction() const { return m_permissionsAction; }
    QAction* ownerAction() const { return m_ownerAction; }
    ContentSession& contentSession() const { return *m_content; }
    // The content check's figures and its Cancel, in the totals line.
    QLabel* contentProgressLabel() const;
    QPushButton* contentCancelButton() const;
    TotalsLine* totalsLine() const { return m_totals; }

signals:
    // After each replacement of the comparison the panels show (null included).
    void diffChanged();
    // When the start-up sequence has run to its end or stopped at a failed step.
    void startUpEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeaderBar();
    void startUp();
    void stopStartUp(const char* step, const QString& error);
    // Applies the desktop's theme, then runs `next` once: after the answer, or without it when
    // none came within themeReadLimitMs. A failed read stops start-up instead.
    void readTheme(std::function<void()> next);
    void takeCommandLine(const host::CommandLineMatches& given);
    void startUpdateCheck();

    void applyTheme(WindowTheme theme);
    void setTree(bool left, std::shared_ptr<const trees::DirectoryTree> tree);
    void rebuildDiff();
    // Takes the comparison rules from the options menu: the panels' listings, then the diff.
    void applyCompareRules();
    void publishDiff(std::shared_ptr<const trees::TreeDiff> diff);
    void onCurrentDirectoryChanged(const QByteArray& relativePath);
    void showHelp();
    void showNewVersion();
    void updateHeader();
    void setAligned(bool aligned);
    void fitHeaderBar();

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
    std::shared_ptr<const trees::DirectoryTree> m_leftTree;
    std::shared_ptr<const trees::DirectoryTree> m_rightTree;
    std::shared_ptr<const trees::TreeDiff> m_diff;
    std::uint64_t m_diffGeneration = 0;
    std::size_t m_workerDiffThreshold = 400'000;
    std::optional<QByteArray> m_leftPath;
    std::optional<QByteArray> m_rightPath;
    std::optional<QString> m_helpText;
    std::optional<QString> m_applicationName;
    std::optional<Version> m_currentVersion;
    std::optional<Version> m_latestVersion;
    std::optional<QByteArray> m_requested;
    bool m_startUpScheduled = false;
    bool m_themeChangeReported = false;
    bool m_startUpFinished = false;
    UpdateCheck* m_updateCheck = nullptr;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_headerBar = nullptr;
    QLabel* m_heading = nullptr;
    RoleButton* m_themeButton = nullptr;
    RoleButton* m_sizeButton = nullptr;
    RoleButton* m_timeButton = nullptr;
    RoleButton* m_unchangedButton = nullptr;
    RoleButton* m_changedButton = nullptr;
    RoleButton* m_extraButton = nullptr;
    RoleButton* m_helpButton = nullptr;
    RoleButton* m_newVersionButton = nullptr;
    ButtonGroup* m_helpGroup = nullptr;
    ButtonGroup* m_newVersionGroup = nullptr;
    RoleButton* m_optionsButton = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QAction* m_alignAction = nullptr;
    QAction* m_contentAction = nullptr;
    QAction* m_hourShiftsAction = nullptr;
    QAction* m_linksAction = nullptr;
    QAction* m_ignoreCaseAction = nullptr;
    QAction* m_ignoreNormalizationAction = nullptr;
    QAction* m_permissionsAction = nullptr;
    QAction* m_ownerAction = nullptr;
    trees::CompareRules m_rules;
    ContentSession* m_content = nullptr;
    trees::TimeTolerance m_tolerance;
    FilePanel* m_left = nullptr;
    FilePanel* m_right = nullptr;
    PanelAligner* m_aligner = nullptr;
    TotalsLine* m_totals = nullptr;
    WindowCommands* m_commands = nullptr;
};

} // namespace duoscope::ui
