/*
 * Shows one directory tree through a single status (clear, loading, loaded or error) and passes
 * user actions on as loads, moves and signals. A load runs from startLoad through the progress and
 * result handlers, which accept a report only while its cancel flag belongs to the current status.
 * A status change goes through setStatus, and showStatus then brings header, path strip, table and
 * status bar into line; swapWith exchanges statuses directly. Rows come from the panel's own
 * folder or, once setAligned has supplied them, from rows shared with another side. In that mode
 * moves are requested by signal rather than carried out here.
 */
#include "ui/panels/FilePanel.h"

#include "host/Paths.h"
#include "trees/Snapshot.h"
#include "ui/Background.h"
#include "ui/Log.h"
#include "ui/PlatformServices.h"
#include "ui/look/Appearance.h"
#include "ui/look/Metrics.h"
#include "ui/look/Palette.h"
#include "ui/panels/AlignedRows.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/PanelHeader.h"
#include "ui/panels/PanelStatusBar.h"
#include "ui/panels/PathStrip.h"
#include "ui/panels/SkipNotes.h"
#include "ui/panels/Utf8.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace duoscope::ui {

namespace {

// The values are the page numbers in m_tableArea, so they have to keep the order in which the
// constructor adds the pages. An alternate view is appended behind them and is selected by widget,
// not by number.
enum TableAreaPage { EmptyPage, TablePage, ErrorPage };

} // namespace

// Builds the child widgets, connects them and ends in the clear status. The table is constructed
// from *m_model, so the class has to declare m_model before m_table. The source is wrapped in a
// shared gate, which is what loads receive and what the destructor closes.
FilePanel::FilePanel(QString name, host::ListingSource& source, PlatformServices& platform,
                     Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_source(std::make_shared<GatedListingSource>(source))
    , m_platform(platform)
    , m_appearance(appearance)
    , m_header(new PanelHeader(appearance, this))
    , m_pathStrip(new PathStrip(this))
    , m_tableArea(new QStackedWidget(this))
    , m_model(new DirectoryTableModel(this))
    , m_table(new DirectoryTableView(appearance, *m_model, this))
    , m_errorBox(new QLabel)
    , m_statusBar(new PanelStatusBar(appearance, this)) {
    m_tableArea->addWidget(new QWidget);
    m_tableArea->addWidget(m_table);
    auto* errorPage = new QWidget;
    auto* errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(m_errorBox);
    errorLayout->addStretch(1);
    m_tableArea->addWidget(errorPage);
    m_errorBox->setWordWrap(true);
    // Plain text keeps a path or message that contains markup, such as "<b>", readable as written.
    m_errorBox->setTextFormat(Qt::PlainText);
    m_errorBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignoring the width hint lets a long message wrap inside a narrow panel instead of widening
    // it.
    m_errorBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyErrorBoxColors();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(emPixels(0.5));
    layout->addWidget(m_header);
    layout->addWidget(m_pathStrip);
    layout->addWidget(m_tableArea, 1);
    layout->addWidget(m_statusBar);
    // Header and status bar never force the panel wider: their texts elide or clip.
    setMinimumWidth(0);

    // The header, the path strip and the table only report wishes; the connected methods check the
    // status themselves before they act.
    connect(m_header, &PanelHeader::openRequested, this, &FilePanel::openDirectoryPicker);
    connect(m_header, &PanelHeader::cancelRequested, this, &FilePanel::cancelLoad);
    connect(m_header, &PanelHeader::topRequested, this, &FilePanel::goToTop);
    connect(m_header, &PanelHeader::upRequested, this, &FilePanel::goUp);
    connect(m_header, &PanelHeader::refreshRequested, this, &FilePanel::refresh);
    connect(m_header, &PanelHeader::closeRequested, this, &FilePanel::closeTree);
    connect(m_header, &PanelHeader::saveSnapshotRequested, this, &FilePanel::saveSnapshot);
    connect(m_table, &DirectoryTableView::directoryActivated, this, &FilePanel::openRow);
    connect(m_pathStrip, &PathStrip::loadRequested, this, &FilePanel::loadPath);
    connect(m_table, &DirectoryTableView::fileActivated, this,
            [this](int row) { emit fileActivated(m_model->entryAt(row)); });
    // At the root, goUp would navigate to the root once more and announce it as a move, so a
    // request from the table is passed on only when the current folder has a parent.
    connect(m_table, &DirectoryTableView::upRequested, this, [this] {
        const auto* loaded = std::get_if<LoadedStatus>(&m_status);
        if (loaded && loaded->currentDirectory->parentDirectory())
            goUp();
    });
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in its viewport's coordinates, so the viewport, not the
    // table with its headers, has to do the mapping.
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        emit contextMenuRequested(m_table->viewport()->mapToGlobal(at));
    });
    // What an aligner hears of the table.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    emit currentRowChanged(current.row(), current.column());
            });
    // These signals also fire when the panel's own setters change the table, so a listener hears
    // its own calls come back. Scroll bars report only real changes, which ends such an echo once
    // the values agree.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FilePanel::rowSelectionChanged);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &FilePanel::rowsScrolled);
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &FilePanel::rowsScrolledSideways);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { emit columnResized(column, width); });
    m_table->horizontalHeader()->setSectionsClickable(true);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &FilePanel::columnClicked);
    setAcceptDrops(true);
    connect(&m_appearance, &Appearance::darkModeChanged, this, &FilePanel::applyErrorBoxColors);

    // Shows the first status only now, since showStatus uses the child widgets created above.
    setStatus(ClearStatus{});
    emit loaded(nullptr);
}

FilePanel::~FilePanel() {
    // Nobody wants the running load's tree any more, and the source may go soon after us.
    cancelLoad();
    // The gate may outlive the panel through shared ownership, so it is closed explicitly rather
    // than left to the last owner.
    m_source->close();
}

// The same path again does not reload; refresh does that. An empty optional only forgets the path
// and leaves a tree on show or a running load alone.
void FilePanel::setPath(std::optional<QByteArray> path) {
    if (path == m_path)
        return;
    m_path = std::move(path);
    if (m_path)
        startLoad(*m_path);
}

// New states for the same diff only update the model. A different diff goes through showStatus,
// which in the unaligned view sets the rows afresh with the new states and options.
void FilePanel::setStates(const trees::StateView& states) {
    const bool sameComparison = states.diff() == m_states.diff();
    m_states = states;
    if (sameComparison)
        m_model->setStates(m_states);
    else
        showStatus();
}

void FilePanel::setOptions(const DisplayOptions& options) {
    if (options == m_options)
        return;
    m_options = options;
    showStatus();
}

// Only a request that differs from the last one counts, so repeating a path after the user has
// moved elsewhere does not pull the panel back.
void FilePanel::setRequestedCurrentDirectory(std::optional<QByteArray> relativePath) {
    if (relativePath == m_requestedCurrentDirectory)
        return;
    m_requestedCurrentDirectory = std::move(relativePath);
    // Outside "loaded" the request is not kept: a tree that finishes loading starts at its root.
    if (m_requestedCurrentDirectory && std::holds_alternative<LoadedStatus>(m_status))
        follow(*m_requestedCurrentDirectory);
}

// Takes over the shared rows, or drops them when `rows` is null, and moves the status to the
// folder they stand for. The members are set first because showsAligned reads them.
void FilePanel::setAligned(std::shared_ptr<const AlignedRows> rows, bool leftSide) {
    m_aligned = std::move(rows);
    m_alignedLeft = leftSide;
    const auto* loaded = std::get_if<LoadedStatus>(&m_status);
    // Without rows, without a loaded tree, or with rows made for another tree there is no place to
    // follow, so the status stays as it is and only the display is renewed.
    if (!loaded || !showsAligned()) {
        showStatus();
        return;
    }
    // The rows found this side's folder, which a name rule may spell otherwise than the place.
    LoadedStatus next = *loaded;
    if (const trees::DirectoryEntry* directory = m_aligned->directory(leftSide)) {
        next.currentDirectory = directory;
        next.message.reset();
    } else {
        // This side has no folder at the place: followed() keeps the old folder and sets a message
        // instead.
        next = followed(*loaded, m_aligned->place);
    }
    // Renewed rows for an unchanged folder are no status change, so they skip setStatus and its
    // log line.
    if (next.currentDirectory == loaded->currentDirectory && next.message == loaded->message)
        showStatus();
    else
        setStatus(std::move(next));
}

// Compares the identity of the trees, not their paths. After a reload the old rows still name the
// old tree, so this is false until rows for the new one arrive.
bool FilePanel::showsAligned() const {
    const auto* loaded = std::get_if<LoadedStatus>(&m_status);
    return m_aligned && loaded && m_aligned->tree(m_alignedLeft) == loaded->tree;
}

// Stores, logs and shows a status. Pointers into the previous m_status, such as those from
// std::get_if, must not be used afterwards, so callers copy what they still need first.
void FilePanel::setStatus(PanelStatus status) {
    m_status = std::move(status);
    qCInfo(lcDuoscope).noquote() << QStringLiteral("FilePanel '%1': status changed to '%2'")
                                        .arg(m_name, stateName(m_status));
    showStatus();
}

// Derives everything on show from the members and changes none of them, so it can be called again
// whenever rows, options or states change. The child widgets get no status by another route except
// for load progress and cancelling.
void FilePanel::showStatus() {
    const bool aligned = showsAligned();
    // With aligned rows the shared place decides whether there is a way up: it may be "a/b" while
    // this tree has no such folder and its current folder is still the root. An empty place is the
    // root.
    m_header->setNavigationOverride(aligned ? std::optional<bool>(!m_aligned->place.empty())
                                            : std::nullopt);
    m_header->showStatus(m_status);
    m_pathStrip->showStatus(m_status);
    m_statusBar->showStatus(m_status, m_loadingPath);
    if (const auto* loaded = std::get_if<LoadedStatus>(&m_status)) {
        // Under the aligner the rows are the aligner's alone: rows of another tree mean its rows
        // for this one are on their way, and rows of its own made now would be thrown away.
        if (aligned)
            m_model->setAlignedContent(m_aligned, m_alignedLeft);
        else if (!m_aligned)
            showUnaligned(*loaded);
        // A folder left empty says why in place of its rows; other messages stay in the status bar.
        m_table->setPlaceholder(
            loaded->message
                ? QString()
                : skipMessage(*loaded->tree, *loaded->currentDirectory).value_or(QString()));
        // The table page is chosen first and the alternate view then takes its place. Both happen
        // only for a loaded tree, so an error or the empty page still shows while an alternate
        // view is set.
        m_tableArea->setCurrentIndex(TablePage);
        if (m_alternateView)
            m_tableArea->setCurrentWidget(m_alternateView);
    } else if (const auto* failed = std::get_if<ErrorStatus>(&m_status)) {
        m_model->clear();
        m_errorBox->setText(failed->errorMessage);
        m_tableArea->setCurrentIndex(ErrorPage);
    } else {
        m_model->clear();
        m_tableArea->setCurrentIndex(EmptyPage);
    }
}

// Fills the table from the panel's own folder and, when the folder is unchanged, restores
// selection, current row and scroll position around the new content.
void FilePanel::showUnaligned(const LoadedStatus& loaded) {
    // The same folder again (a switch changed): the selection, the current row and the row at the
    // top stay where they were, as they do in the aligned view.
    const bool sameFolder = !m_model->alignedRows() && m_model->directory() &&
                            m_model->directory() == loaded.currentDirectory;
    // Entries are remembered instead of row numbers, because new options may move an entry from
    // row 4 to row 9 or leave it out. The pointers stay valid since the same folder means the same
    // tree.
    std::vector<const trees::FileSystemEntry*> selected;
    const trees::FileSystemEntry* current = nullptr;
    const trees::FileSystemEntry* top = nullptr;
    const int scroll = m_table->verticalScrollBar()->value();
    if (sameFolder) {
        for (const QModelIndex& row : m_table->selectionModel()->selectedRows())
            selected.push_back(m_model->entryAt(row.row()));
        current = m_model->entryAt(m_table->currentIndex().row());
        // rowAt takes a height within the viewport, so 0 asks for the topmost visible row.
        top = m_model->entryAt(m_table->rowAt(0));
    }
    // Counted before the content is replaced: a folder that had no rows and nothing to remember
    // leaves nothing to restore.
    const int rowsBefore = m_model->rowCount();
    m_model->setContent(loaded.tree, loaded.currentDirectory, m_states, m_options);
    if (!sameFolder || (selected.empty() && !current && !top && rowsBefore == 0))
        return;
    QItemSelection kept;
    // An entry without a row in the new content drops out of the selection.
    for (const trees::FileSystemEntry* entry : selected) {
        if (const int row = m_model->rowOf(entry); row >= 0)
            kept.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    }
    // The current row is set first and without touching the selection. The remembered rows then
    // replace the whole selection in one step, even when none is left.
    QItemSelectionModel* selection = m_table->selectionModel();
    if (const int row = m_model->rowOf(current); current && row >= 0)
        selection->setCurrentIndex(
            m_model->index(row, std::max(0, m_table->currentIndex().column())),
            QItemSelectionModel::NoUpdate);
    selection->select(kept, QItemSelectionModel::ClearAndSelect);
    // When the entry at the top has lost its row, the old scroll value is the next best position;
    // the scroll bar limits it to its new range.
    if (const int row = m_model->rowOf(top); top && row >= 0)
        m_table->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtTop);
    else
        m_table->verticalScrollBar()->setValue(scroll);
}

// Puts `view` in the table's place, or brings the table back when it is null. `entryAt` translates
// the view's row numbers into entries for selectedEntries.
void FilePanel::setAlternateView(QAbstractItemView* view, EntryAt entryAt) {
    if (view == m_alternateView)
        return;
    // Read before the switch, because hiding the page takes the focus away from it.
    const bool hadFocus = m_tableArea->currentWidget() && m_tableArea->currentWidget()->hasFocus();
    // A view joins the stack, which then owns it, and gets its menu connection on first use only.
    // It stays there as a hidden page when the table returns, so showing it again does not connect
    // it twice.
    if (view && m_tableArea->indexOf(view) < 0) {
        m_tableArea->addWidget(view);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            emit contextMenuRequested(view->viewport()->mapToGlobal(at));
        });
    }
    m_alternateView = view;
    m_alternateEntryAt = view ? std::move(entryAt) : EntryAt();
    showStatus();
    if (hadFocus && m_tableArea->currentWidget())
        m_tableArea->currentWidget()->setFocus();
}

// Runs once at construction and again on each change of dark mode, since the style sheet holds
// fixed colour values.
void FilePanel::applyErrorBoxColors() {
    const RoleColors colors = roleColors(ColorRole::Danger, false, m_appearance.darkMode());
    const int padding = emPixels(1);
    m_errorBox->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: %3px; "
                       "padding: %4px; }")
            .arg(colors.background.name(), colors.foreground.name())
            .arg(emPixels(0.375))
            .arg(padding));
}

// Replaces whatever the panel shows with a new load of `path`. The status is set and loadStarted
// emitted before the load begins, so listeners already find the panel loading.
void FilePanel::startLoad(const QByteArray& path) {
    // A load that a new one replaces is no longer wanted.
    if (auto* running = std::get_if<LoadingStatus>(&m_status))
        running->cancel->store(true);

    // The flag is fetched before the status is moved away. Besides carrying the cancel request,
    // its address identifies this load: the callbacks hold it and compare it with the one in the
    // current status.
    LoadingStatus loading{path};
    const std::shared_ptr<std::atomic<bool>> cancel = loading.cancel;
    // A folder to return to belongs to one reload only; left over, it would open another tree at
    // that path. The old progress path is cleared too, before setStatus shows it.
    m_returnTo.reset();
    m_lastPath = path;
    m_loadingPath.reset();
    setStatus(std::move(loading));
    emit loadStarted(path);

    // Reports of a load that a later one replaced are dropped by their cancel flag.
    startTreeLoad(this, m_source, path, cancel, m_clock,
                  {[this, cancel](const QString& fullPath) { onLoadProgress(cancel, fullPath); },
                   [this, cancel](std::shared_ptr<const trees::DirectoryTree> tree,
                                  const QString& error, trees::SideWalk walk) {
                       onLoadFinished(cancel, std::move(tree), error, walk);
                   }},
                  m_ignore, m_detail);
}

// Progress updates the status bar alone. Going through setStatus would write a log line and clear
// the model for each folder reported.
void FilePanel::onLoadProgress(const std::shared_ptr<std::atomic<bool>>& cancel,
                               const QString& path) {
    const auto* loading = std::get_if<LoadingStatus>(&m_status);
    // Compares the pointers, not the flag's value: two loads of the same path still have different
    // flags.
    if (!loading || loading->cancel != cancel)
        return;
    m_loadingPath = path;
    m_statusBar->showStatus(m_status, m_loadingPath);
}

// Turns the result of the current load into a loaded or an error status. An earlier load that was
// replaced ends at the first check, even if it finishes after the newer one.
void FilePanel::onLoadFinished(const std::shared_ptr<std::atomic<bool>>& cancel,
                               std::shared_ptr<const trees::DirectoryTree> tree,
                               const QString& error, trees::SideWalk walk) {
    const auto* loading = std::get_if<LoadingStatus>(&m_status);
    // A result for a load that another one replaced is dropped.
    if (!loading || loading->cancel != cancel)
        return;
    // Copied because setStatus below replaces the record that `loading` points into.
    const QByteArray requestedPath = loading->requestedPath;
    // The flag is read after the load: Cancel during the last listing still counts, and a load
    // that failed because of it (a remote walk ended) was cancelled all the same.
    if (cancel->load()) {
        setStatus(ErrorStatus{requestedPath, QStringLiteral("Loading was cancelled")});
        return;
    }
    if (!tree) {
        setStatus(ErrorStatus{requestedPath, error});
        return;
    }
    // The root is the default. A remembered folder is used only if the new tree still has an entry
    // at that path and the entry is still a folder; if "a/b" has vanished or become a file, the
    // panel opens at the root.
    const trees::DirectoryEntry* current = tree.get();
    if (m_returnTo) {
        const trees::FileSystemEntry* found = tree->entryMap().find(*m_returnTo);
        if (found && found->asDirectory())
            current = found->asDirectory();
        m_returnTo.reset();
    }
    // The status takes its own share of the tree, which keeps `current` valid; the local share can
    // then be moved into the signal.
    setStatus(LoadedStatus{requestedPath, tree, current, std::nullopt, walk});
    emit loaded(std::move(tree));
}

// Offers the picker only in the clear and error statuses, starting at the last path a load was
// started for.
void FilePanel::openDirectoryPicker() {
    if (!std::holds_alternative<ClearStatus>(m_status) &&
        !std::holds_alternative<ErrorStatus>(m_status))
        return;
    // The answer may come after the panel has been destroyed; the guarded pointer is then null and
    // the callback does nothing.
    QPointer<FilePanel> self(this);
    // The picker speaks text: a path that is not UTF-8 can only be a starting point it lacks.
    m_platform.openDirectory(this, QStringLiteral("Open directory"),
                             fromUtf8(m_lastPath.value_or(QByteArray())),
                             [self](std::optional<QString> chosen) {
                                 if (!self || !chosen)
                                     return;
                                 // The dialog does not block: the panel may have moved on.
                                 if (std::holds_alternative<ClearStatus>(self->m_status) ||
                                     std::holds_alternative<ErrorStatus>(self->m_status))
                                     self->startLoad(chosen->toUtf8());
                             });
}

// Asks the running load to stop and returns at once. The panel stays in the loading status until
// onLoadFinished sees the flag and turns it into the "Loading was cancelled" error.
void FilePanel::cancelLoad() {
    auto* loading = std::get_if<LoadingStatus>(&m_status);
    if (!loading)
        return;
    // Not a change of status: the same record, its flag set.
    loading->cancel->store(true);
    // Only the header is refreshed, so that it can show that the cancel request was taken.
    m_header->showStatus(m_status);
}

// Moves to a folder of the loaded tree; null is ignored, so callers may pass on a failed lookup.
// While aligned rows are set the panel changes nothing itself but asks for the move, and
// setAligned later brings the result.
void FilePanel::navigateTo(const trees::DirectoryEntry* directory) {
    const auto* loaded = std::get_if<LoadedStatus>(&m_status);
    if (!loaded || !directory)
        return;
    // Worked out before setStatus, which replaces the record `loaded` points to.
    const QByteArray relativePath = toBytes(loaded->tree->relativePathOf(*directory));
    if (m_aligned) {
        emit alignedMoveRequested(relativePath);
        return;
    }
    LoadedStatus next = *loaded;
    next.currentDirectory = directory;
    setStatus(std::move(next));
    emit currentDirectoryChanged(relativePath);
}

void FilePanel::goToTop() {
    if (const auto* loaded = std::get_if<LoadedStatus>(&m_status))
        navigateTo(loaded->tree.get());
}

void FilePanel::goUp() {
    const auto* loaded = std::get_if<LoadedStatus>(&m_status);
    if (!loaded)
        return;
    if (showsAligned()) {
        // The place may lie where this tree has nothing: its parent is a matter of the path.
        const std::string_view parent = host::parentPath(m_aligned->place);
        // The parent is a view into m_aligned->place. Copying it into bytes lets the receiver
        // replace the aligned rows while the signal is still being handled.
        emit alignedMoveRequested(QByteArray(parent.data(), static_cast<qsizetype>(parent.size())));
        return;
    }
    const trees::DirectoryEntry* parent = loaded->currentDirectory->parentDirectory();
    // The root has no parent, so going up from it leads to the root again.
    navigateTo(parent ? parent : loaded->tree.get());
}

void FilePanel::refresh() {
    if (const auto* loaded = std::get_if<LoadedStatus>(&m_status))
        startLoad(loadedFrom(*loaded));
}

// Saves the tree that is on show when the dialog opens. The callbacks hold their own share of it,
// so a refresh or close in the meantime neither changes nor frees what is written.
void FilePanel::saveSnapshot() {
    const auto* loaded = std::get_if<LoadedStatus>(&m_status);
    if (!loaded)
        return;
    // A tree named "photos" is offered as "photos.snapshot" in the home folder.
    const QString suggested = QDir::homePath() + QLatin1Char('/') + fromUtf8(loaded->tree->name()) +
                              QStringLiteral(".snapshot");
    QPointer<FilePanel> self(this);
    m_platform.saveFile(
        this, QStringLiteral("Save snapshot"), suggested,
        [self, tree = loaded->tree, walk = loaded->walk](std::optional<QString> chosen) {
            if (!self || !chosen)
                return;
            FilePanel* panel = self.data();
            const std::string file = chosen->toUtf8().toStdString();
            // The first function does the writing from its captured values and leaves the panel
            // alone. The second receives its result, where an empty text means success, and
            // reports it through the panel.
            runThenCallback(
                panel,
                [tree, walk, file] {
                    return trees::saveSnapshot(*tree, file, trees::walkName(walk));
                },
                [panel, file, name = fromUtf8(tree->name())](const std::string& error) {
                    panel->m_platform.showMessage(
                        panel, error.empty() ? QStringLiteral("Saved a snapshot of %1 to %2.")
                                                   .arg(name, fromUtf8(file))
                                             : QStringLiteral("The snapshot could not be saved: %1")
                                                   .arg(QString::fromStdString(error)));
                });
        });
}

// Applies to a loaded tree only; a running load is ended by cancelLoad instead. The null tree in
// the signal tells listeners that the panel has none.
void FilePanel::closeTree() {
    if (!std::holds_alternative<LoadedStatus>(m_status))
        return;
    setStatus(ClearStatus{});
    emit loaded(nullptr);
}

// directoryAt decides what the row opens; a null folder ends in navigateTo without effect.
void FilePanel::openRow(int row) {
    if (std::holds_alternative<LoadedStatus>(m_status))
        navigateTo(m_model->directoryAt(row));
}

void FilePanel::loadPath(const QByteArray& path) {
    if (!path.isEmpty())
        startLoad(path);
}

// Patterns are given to the load itself, so rows on show cannot be adapted and the tree is read
// again. In the clear or error status they simply wait for the next load.
void FilePanel::setIgnorePatterns(const trees::IgnorePatterns& patterns) {
    if (patterns == m_ignore)
        return;
    m_ignore = patterns;
    reloadInPlace();
}

void FilePanel::setListingDetail(host::ListingDetail detail) {
    // Compares field by field, so a field added to ListingDetail has to be added here as well, or
    // a change to it alone would be ignored.
    if (detail.followLinks == m_detail.followLinks && detail.attributes == m_detail.attributes)
        return;
    m_detail = detail;
    reloadInPlace();
}

// Reads the tree again after a setting of the load has changed: a loaded tree returns to its
// current folder, and a running load starts over with the new setting.
void FilePanel::reloadInPlace() {
    if (const auto* loaded = std::get_if<LoadedStatus>(&m_status)) {
        // The place is kept as a path, because the new tree consists of new entries and pointers
        // into the old one would mean nothing in it.
        std::string place = loaded->tree->relativePathOf(*loaded->currentDirectory);
        refresh();
        // Has to follow refresh(), since startLoad clears m_returnTo.
        m_returnTo = std::move(place);
    } else if (const auto* loading = std::get_if<LoadingStatus>(&m_status)) {
        const QByteArray path = loading->requestedPath; // the status is replaced by the new load
        startLoad(path);
    }
}

void FilePanel::setHistory(const QList<QByteArray>& history) {
    m_pathStrip->setHistory(history);
}

// Returns the entries behind the selected rows from top to bottom, or the current row's entry when
// the selection yields none. The pointers belong to the loaded tree.
std::vector<const trees::FileSystemEntry*> FilePanel::selectedEntries() const {
    std::vector<const trees::FileSystemEntry*> entries;
    if (!std::holds_alternative<LoadedStatus>(m_status))
        return entries;
    if (m_alternateView && m_alternateEntryAt) {
        // Qt gives no promise about the order of selected rows, hence the sort. With rows 7, 2 and
        // 5 selected and no entry in row 5, the result is the entries of rows 2 and 7.
        QModelIndexList rows = m_alternateView->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        for (const QModelIndex& row : rows) {
            if (const trees::FileSystemEntry* entry = m_alternateEntryAt(row.row()))
                entries.push_back(entry);
        }
        if (entries.empty() && m_alternateView->currentIndex().isValid()) {
            if (const trees::FileSystemEntry* entry =
                    m_alternateEntryAt(m_alternateView->currentIndex().row()))
                entries.push_back(entry);
        }
        return entries;
    }
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows) {
        if (const trees::FileSystemEntry* entry = m_model->entryAt(row.row()))
            entries.push_back(entry);
    }
    if (entries.empty()) {
        if (const trees::FileSystemEntry* entry = m_model->entryAt(m_table->currentIndex().row()))
            entries.push_back(entry);
    }
    return entries;
}

// Opens the folder that holds `entry`, then selects and scrolls to its row. Returns false without
// a loaded tree, for an entry of another tree, for the root, which has no row of its own, and when
// the row is not on show.
bool FilePanel::revealEntry(const trees::FileSystemEntry* entry) {
    const auto* loaded = std::get_if<LoadedStatus>(&m_status);
    if (!loaded || !entry || !loaded->tree->owns(*entry))
        return false;
    const trees::DirectoryEntry* parent = nullptr;
    if (entry != loaded->tree.get()) {
        const std::string key = loaded->tree->relativePathOf(*entry);
        // The parent comes from the path: "a/b/c.txt" looks up "a/b", while "c.txt" has an empty
        // parent, which is the root and is taken from the tree directly.
        const std::string_view parentKey = host::parentPath(key);
        const trees::FileSystemEntry* found =
            parentKey.empty() ? loaded->tree.get() : loaded->tree->entryMap().find(parentKey);
        parent = found ? found->asDirectory() : nullptr;
    }
    if (!parent)
        return false;
    if (parent != loaded->currentDirectory || loaded->message)
        navigateTo(parent);
    // Looked up only after the move. With aligned rows navigateTo merely emits a request, so the
    // row is found here only if the receiver has already supplied the new rows.
    const int row = m_model->rowOf(entry);
    if (row < 0)
        return false;
    const QModelIndex index = m_model->index(row, 0);
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    // Scrolls as well as selects, since making a row current through the selection model is not
    // relied on to bring it into view.
    m_table->scrollTo(index);
    return true;
}

// Exchanges what the two panels show without loading anything. All members change hands before
// either panel is redrawn, and neither loaded nor currentDirectoryChanged is emitted.
void FilePanel::swapWith(FilePanel& other) {
    std::swap(m_status, other.m_status);
    std::swap(m_lastPath, other.m_lastPath);
    std::swap(m_loadingPath, other.m_loadingPath);
    for (FilePanel* panel : {this, &other}) {
        qCInfo(lcDuoscope).noquote() << QStringLiteral("FilePanel '%1': status changed to '%2'")
                                            .arg(panel->m_name, stateName(panel->m_status));
        panel->showStatus();
    }
}

namespace {

// The one local folder a drag carries, by its absolute path, or nothing. Whether it is a folder is
// left to the load, so the UI thread never touches the disk.
std::optional<QByteArray> droppedFolder(const QMimeData* data) {
    // A drag of several items is refused as a whole rather than loading its first one.
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return std::nullopt;
    const QUrl url = data->urls().first();
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == u"localhost"))
        return std::nullopt;
    // The encoded path keeps percent-encoded bytes that are not UTF-8 as the sender wrote them.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A relative path would be taken against this process's working folder, which the sender
    // cannot know; a NUL byte names nothing the system can open.
    if (!path.startsWith('/') || path.contains('\0'))
        return std::nullopt;
    // "/data/photos/" becomes "/data/photos", while "/" alone has to stay as it is.
    if (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

// Uses the same test as the drop, so the cursor promises only what dropEvent will take. Qt sends
// the drop only to a widget that accepted the drag.
void FilePanel::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedFolder(event->mimeData()))
        event->acceptProposedAction();
}

void FilePanel::dropEvent(QDropEvent* event) {
    if (const std::optional<QByteArray> folder = droppedFolder(event->mimeData())) {
        event->acceptProposedAction();
        // Works in any status: startLoad cancels a load in progress and replaces a tree on show.
        loadPath(*folder);
    }
}

void FilePanel::follow(const QByteArray& relativePath) {
    const auto* loaded = std::get_if<LoadedStatus>(&m_status);
    if (!loaded)
        return;
    setStatus(followed(*loaded, relativePath.toStdString()));
}

// Returns a copy of `loaded` moved to `relativePath`, leaving the choice to apply it to the
// caller. An empty path is the root. A path that is missing or names a file keeps the current
// folder and sets a message, while success clears an earlier one.
LoadedStatus FilePanel::followed(const LoadedStatus& loaded,
                                 const std::string& relativePath) const {
    LoadedStatus next = loaded;
    const QString shown = fromUtf8(relativePath);
    const trees::FileSystemEntry* entry =
        relativePath.empty() ? next.tree.get() : next.tree->entryMap().find(relativePath);
    if (!entry) {
        next.message = QStringLiteral("'%1' is not part of this tree").arg(shown);
    } else if (const trees::DirectoryEntry* directory = entry->asDirectory()) {
        next.currentDirectory = directory;
        next.message.reset();
    } else {
        next.message = QStringLiteral("FilePanel ''%1' is a file in this tree").arg(shown);
    }
    return next;
}

// What an aligner drives.

bool FilePanel::showsRows(const std::shared_ptr<const AlignedRows>& rows) const {
    // Compares identity, and null never matches: equal rows in another object do not count as the
    // ones on show.
    return rows && m_model->alignedRows() == rows;
}

int FilePanel::rowHeight() const {
    // The default height rather than that of a particular row, so there is an answer even for an
    // empty table.
    return m_table->verticalHeader()->defaultSectionSize();
}

void FilePanel::scrollRowsTo(int pixels) {
    m_table->verticalScrollBar()->setValue(pixels);
}

void FilePanel::scrollRowsSidewaysTo(int pixels) {
    m_table->horizontalScrollBar()->setValue(pixels);
}

// With `select` the row becomes the whole selection; without it only the current cell moves and
// the selection stays.
void FilePanel::setCurrentRow(int row, int column, bool select) {
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, column),
                                               select ? QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows
                                                      : QItemSelectionModel::NoUpdate);
}

void FilePanel::scrollToRow(int row) {
    m_table->scrollTo(m_model->index(row, 0));
}

bool FilePanel::isRowSelected(int row) const {
    // True only when the row is selected across its full width; the empty index stands for the
    // table's top level.
    return m_table->selectionModel()->isRowSelected(row, {});
}

bool FilePanel::isGapRow(int row) const {
    return m_model->isGap(row);
}

// Gives the numbers in the order the selection model reports them, unsorted and including gap
// rows, unlike selectedEntries.
std::vector<int> FilePanel::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    return rows;
}

int FilePanel::columnWidth(int column) const {
    return m_table->horizontalHeader()->sectionSize(column);
}

// The header gives a stretching column whatever room is left, so its width follows from the panel
// and not from a chosen value.
bool FilePanel::columnStretches(int column) const {
    return m_table->horizontalHeader()->sectionResizeMode(column) == QHeaderView::Stretch;
}

void FilePanel::setColumnWidth(int column, int width) {
    m_table->horizontalHeader()->resizeSection(column, width);
}

// Without an order the arrow is hidden, and the ascending order handed on is only a filler for the
// call.
void FilePanel::showSortOrder(int column, std::optional<Qt::SortOrder> order) {
    QHeaderView* header = m_table->horizontalHeader();
    header->setSortIndicatorShown(order.has_value());
    header->setSortIndicator(column, order.value_or(Qt::AscendingOrder));
}

void FilePanel::setRowOrder(const trees::RowSort& sort, const trees::NameFilter& filter) {
    m_model->setRowOrder(sort, filter);
}

void FilePanel::layOutRows() {
    // Lays the rows out at once instead of waiting for Qt's delayed layout, so that scroll ranges
    // fit the current rows before a caller scrolls.
    m_table->doItemsLayout();
}

} // namespace duoscope::ui
