// One comparison in the window: its two file panels, the comparison of their trees, the views and
// the totals line over it, and the switches it is seen through.
#pragma once

#include "host/NativeListing.h"
#include "trees/CompareRules.h"
#include "trees/DirectoryTree.h"
#include "trees/TimeTolerance.h"
#include "ui/panels/DisplayOptions.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QMenu;

namespace duoscope::host {
class ListingSource;
}

namespace duoscope::trees {
class IgnorePatterns;
}

namespace duoscope::ui {

class Appearance;
class Comparison;
class ComparisonMark;
class ComparisonViews;
class FilePanel;
class PanelAligner;
class PlatformServices;
class Settings;
class TotalsLine;
class WindowCommands;

// Everything a tab holds for itself; what all tabs share (preferences, ignore patterns, the
// theme) the window hands to each one.
class ComparisonTab final : public QWidget {
    Q_OBJECT

public:
    ComparisonTab(host::ListingSource& source, PlatformServices& platform, Appearance& appearance,
                  QWidget* parent = nullptr);
    ~ComparisonTab() override;

    // Offers the folder history of `settings` and remembers new folders and the view there.
    void setSettings(Settings* settings);
    // Starts loading `left` and `right` (nothing: the side stays as it is).
    void setPaths(const std::optional<QByteArray>& left, const std::optional<QByteArray>& right);

    // The switches this comparison is seen through.
    void setOptions(const DisplayOptions& options);
    const DisplayOptions& options() const { return m_options; }
    void setContentChecked(bool on);
    bool contentChecked() const;
    void setAligned(bool aligned);

    // What every tab shares.
    void setTolerance(trees::TimeTolerance tolerance);
    void setCompareRules(const trees::CompareRules& rules, host::ListingDetail detail);
    void setIgnorePatterns(const trees::IgnorePatterns& patterns);
    void setDiffTool(const QString& program, const QString& argumentTemplate);
    void setMark(ComparisonMark* mark);

    // Exchanges the two sides without loading; refused (false) while either side is loading.
    bool swapSides();
    // Sets the cancel flag of both sides' loads.
    void cancelLoads();
    bool isLoading() const;

    // The tab's title (the two folders' names, each elided) and tooltip (their full paths).
    QString title() const;
    QString toolTip() const;
    // The entries this tab adds to the window's Options menu (the view, swap sides, the shortcuts
    // list); the window shows them while the tab is the current one.
    QMenu* menuEntries() const { return m_menuEntries; }

    FilePanel* leftPanel() const { return m_left; }
    FilePanel* rightPanel() const { return m_right; }
    Comparison& comparison() const { return *m_comparison; }
    PanelAligner& aligner() const { return *m_aligner; }
    ComparisonViews& views() const { return *m_views; }
    TotalsLine* totalsLine() const { return m_totals; }
    WindowCommands& commands() const { return *m_commands; }
    const std::optional<QByteArray>& requestedCurrentDirectory() const { return m_requested; }

signals:
    // After each replacement of the comparison the panels show (null included).
    void diffChanged();
    // A side started loading another folder, or the sides changed places.
    void titleChanged();
    void preferencesRequested();
    // Two marked folders are to be compared in a tab of their own.
    void foldersCompareRequested(const QByteArray& left, const QByteArray& right);

private:
    void setTree(bool left, std::shared_ptr<const trees::DirectoryTree> tree);
    void showDiff();
    void updateTotals();
    void onCurrentDirectoryChanged(const QByteArray& relativePath);

    DisplayOptions m_options;
    Settings* m_settings = nullptr;
    std::optional<QByteArray> m_requested;
    QMenu* m_menuEntries;
    Comparison* m_comparison;
    TotalsLine* m_totals = nullptr;
    FilePanel* m_left = nullptr;
    FilePanel* m_right = nullptr;
    PanelAligner* m_aligner = nullptr;
    ComparisonViews* m_views = nullptr;
    WindowCommands* m_commands = nullptr;
};

} // namespace duoscope::ui
