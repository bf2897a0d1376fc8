// One side of the main window: opens a directory tree, loads it with progress and cancellation,
// and lets the user browse it one directory at a time with each entry's state in the comparison.
#pragma once

#include "host/ListingSource.h"
#include "trees/DirectoryTree.h"
#include "trees/NameFilter.h"
#include "trees/RowSort.h"
#include "trees/StateView.h"
#include "ui/panels/DisplayOptions.h"
#include "ui/panels/PanelStatus.h"
#include "ui/panels/TreeLoad.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemView;
class QLabel;
class QStackedWidget;

namespace duoscope::ui {

class Appearance;
struct AlignedRows;
class DirectoryTableModel;
class DirectoryTableView;
class GatedListingSource;
class PanelHeader;
class PanelStatusBar;
class PathStrip;
class PlatformServices;

class FilePanel final : public QWidget {
    Q_OBJECT

public:
    // `name` is the panel's name in the diagnostic log ("Left", "Right"). `source` must outlive
    // the panel; loads started by the panel stop using it once the panel is gone.
    FilePanel(QString name, host::ListingSource& source, PlatformServices& platform,
              Appearance& appearance, QWidget* parent = nullptr);
    ~FilePanel() override;

    // Starts loading `path` (bytes) whenever it changes to a present value, whatever the state.
    void setPath(std::optional<QByteArray> path);
    // The comparison whose states the rows show; null while there is none.
    // The states of the comparison to show. States of the same comparison (contents read, the
    // check started or stopped) are looked up again in place, keeping rows and selection.
    void setStates(const trees::StateView& states);
    void setOptions(const DisplayOptions& options);
    // A relative path (bytes) to show; followed only when it changes and a tree is loaded.
    void setRequestedCurrentDirectory(std::optional<QByteArray> relativePath);

    // Aligned mode, while `rows` is set: the panel stands in `rows->place` whether or not its tree
    // has that directory (lacking it, it shows the message a follow would, over gap rows), its
    // table shows its side (`leftSide` or the right) of `rows`, and its navigations are only
    // reported through alignedMoveRequested, for the caller to move both panels. The panel builds
    // no rows of its own meanwhile: rows of a tree other than the panel's are not shown, and the
    // table keeps what it shows until rows of the panel's tree come. Null ends aligned mode.
    void setAligned(std::shared_ptr<const AlignedRows> rows, bool leftSide);
    const std::shared_ptr<const AlignedRows>& aligned() const { return m_aligned; }

    // Shows `view` in place of the folder table while a tree is loaded (the panel takes it as a
    // child), its rows' entries given by `entryAt` (null for a gap): the selection, the context
    // menu and the actions then act on it. Null shows the table again.
    using EntryAt = std::function<const trees::FileSystemEntry*(int row)>;
    void setAlternateView(QAbstractItemView* view, EntryAt entryAt = {});
    QAbstractItemView* alternateView() const { return m_alternateView; }

    // What an aligner drives in the folder table, and hears of it by the signals below.
    // Whether the table shows exactly `rows` (paired rows of this panel's tree).
    bool showsRows(const std::shared_ptr<const AlignedRows>& rows) const;
    int rowHeight() const;
    void scrollRowsTo(int pixels);
    void scrollRowsSidewaysTo(int pixels);
    // Makes `row` the current one in `column`, and the only selected one when `select`.
    void setCurrentRow(int row, int column, bool select);
    void scrollToRow(int row);
    bool isRowSelected(int row) const;
    bool isGapRow(int row) const;
    // The rows selected, in no particular order.
    std::vector<int> selectedRows() const;
    int columnWidth(int column) const;
    // Whether `column` takes the room the others leave, rather than a width of its own.
    bool columnStretches(int column) const;
    void setColumnWidth(int column, int width);
    // Shows the order of the rows in the headings: none for the name order.
    void showSortOrder(int column, std::optional<Qt::SortOrder> order);
    // The order and the quick filter of the folder's own rows, when it shows them.
    void setRowOrder(const trees::RowSort& sort, const trees::NameFilter& filter);
    // Lays the rows out now rather than at the next paint, so scrolling to one lands.
    void layOutRows();

    // The user's actions, as the header and the table trigger them.
    void openDirectoryPicker();
    // Sets the cancel flag of the running load, if any (Cancel, and the application quitting).
    void cancelLoad();
    void goToTop();
    void goUp();
    void refresh();
    void closeTree();
    // Asks where to save the shown tree as a snapshot, and saves it there in the background; says
    // in a message how that went.
    void saveSnapshot();
    // Opens the directory shown in `row` of the table.
    void openRow(int row);
    // Loads `path` (bytes) in any state: a running load is cancelled, a loaded tree replaced.
    void loadPath(const QByteArray& path);
    // Leaves what `patterns` match out of the trees loaded from now on. A change reloads the tree
    // that is loaded, back in the folder it showed where the new tree has it, or restarts the
    // running load.
    void setIgnorePatterns(const trees::IgnorePatterns& patterns);
    const trees::IgnorePatterns& ignorePatterns() const { return m_ignore; }
    // Whether links are followed and attributes kept; a change reloads what the panel holds.
    void setListingDetail(host::ListingDetail detail);
    const host::ListingDetail& listingDetail() const { return m_detail; }
    // The folders offered by the path field's history.
    void setHistory(const QList<QByteArray>& history);

    // The entries of the selected rows, in row order (the current row when none is selected).
    std::vector<const trees::FileSystemEntry*> selectedEntries() const;
    // Shows `entry` of the loaded tree: moves to its folder (a navigation, so the other panel
    // follows) and makes its row the current one. False when no row can show it.
    bool revealEntry(const trees::FileSystemEntry* entry);
    // Exchanges the whole status and current folder with `other`, without loading.
    void swapWith(FilePanel& other);

    const QString& name() const { return m_name; }
    const PanelStatus& status() const { return m_status; }
    const std::optional<QByteArray>& lastPath() const { return m_lastPath; }
    const std::optional<QString>& loadingPath() const { return m_loadingPath; }

    // Replaces the clock of the progress throttle for loads started afterwards.
    void setProgressClock(ProgressClock clock) { m_clock = std::move(clock); }

    // The pieces, for tests.
    PanelHeader* header() const { return m_header; }
    PathStrip* pathStrip() const { return m_pathStrip; }
    PanelStatusBar* statusBar() const { return m_statusBar; }
    DirectoryTableView* tableView() const { return m_table; }
    DirectoryTableModel* tableModel() const { return m_model; }
    QLabel* errorBox() const { return m_errorBox; }
    QStackedWidget* tableArea() const { return m_tableArea; }

signals:
    // After each successful load (Refresh included) with the tree; with null at creation and on
    // Close. Not emitted when a load starts, fails or is cancelled.
    void loaded(std::shared_ptr<const trees::DirectoryTree> treeOrNull);
    // After each navigation made in this panel, with the new directory's relative path (bytes).
    void currentDirectoryChanged(const QByteArray& relativePath);
    // Aligned mode: the user asked to move to the relative path (bytes) in both panels.
    void alignedMoveRequested(const QByteArray& relativePath);
    // Whenever a load starts, with the requested path.
    void loadStarted(const QByteArray& path);
    // Enter or a double click on a file row.
    void fileActivated(const trees::FileSystemEntry* entry);
    // The table's context menu, at `globalPosition`.
    void contextMenuRequested(const QPoint& globalPosition);
    // The folder table, for an aligner: scrolled, its current row or selection changed, a column
    // resized or its heading clicked.
    void rowsScrolled(int pixels);
    void rowsScrolledSideways(int pixels);
    void currentRowChanged(int row, int column);
    void rowSelectionChanged();
    void columnResized(int column, int width);
    void columnClicked(int column);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setStatus(PanelStatus status);
    void showStatus();
    // Shows the loaded folder's own rows, keeping the place when it is the folder shown already.
    void showUnaligned(const LoadedStatus& loaded);
    void startLoad(const QByteArray& path);
    // Loads again what the panel holds or is loading, keeping its place.
    void reloadInPlace();
    void onLoadProgress(const std::shared_ptr<std::atomic<bool>>& cancel, const QString& path);
    void onLoadFinished(const std::shared_ptr<std::atomic<bool>>& cancel,
                        std::shared_ptr<const trees::DirectoryTree> tree, const QString& error,
                        trees::SideWalk walk);
    void navigateTo(const trees::DirectoryEntry* directory);
    void follow(const QByteArray& relativePath);
    LoadedStatus followed(const LoadedStatus& loaded, const std::string& relativePath) const;
    // Whether the aligned rows belong to the loaded tree, and so are shown.
    bool showsAligned() const;
    void applyErrorBoxColors();

    QString m_name;
    std::shared_ptr<GatedListingSource> m_source;
    PlatformServices& m_platform;
    Appearance& m_appearance;
    ProgressClock m_clock;

    PanelStatus m_status;
    std::optional<QByteArray> m_lastPath;
    std::optional<QString> m_loadingPath;
    std::optional<QByteArray> m_path;
    std::optional<QByteArray> m_requestedCurrentDirectory;
    trees::IgnorePatterns m_ignore;
    host::ListingDetail m_detail;
    // The folder (relative path) to stand in again once the running reload has loaded.
    std::optional<std::string> m_returnTo;
    trees::StateView m_states;
    DisplayOptions m_options;
    std::shared_ptr<const AlignedRows> m_aligned;
    bool m_alignedLeft = true;

    PanelHeader* m_header;
    PathStrip* m_pathStrip;
    QStackedWidget* m_tableArea;
    DirectoryTableModel* m_model;
    DirectoryTableView* m_table;
    QLabel* m_errorBox;
    QAbstractItemView* m_alternateView = nullptr;
    EntryAt m_alternateEntryAt;
    PanelStatusBar* m_statusBar;
};

} // namespace duoscope::ui
