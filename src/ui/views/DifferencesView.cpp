/*
 * Shows the differences in a table whose rows come from a worker. list() records what is asked for
 * and raises a shared generation number; the worker lists, filters and sorts copies without
 * touching the view, and its result reaches showListing() only if no newer request came meanwhile.
 * Until then the old rows stay and a path given to selectPath() waits in m_wanted. Header clicks
 * sort the model at once, and each listing carries the order it was sorted by, so that setRows()
 * can sort again if another was chosen.
 */
#include "ui/views/DifferencesView.h"

#include "trees/NameOrder.h"
#include "ui/Background.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/EntryDelegate.h"
#include "ui/panels/EntryFormat.h"
#include "ui/views/DifferencesModel.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace duoscope::ui {

namespace {

// Gives "c.txt" for "a/b/c.txt", and the whole path when it holds no slash. The result points into
// the caller's text and must not outlive it.
std::string_view baseNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

DifferencesView::DifferencesView(Appearance& appearance, QWidget* parent)
    : QTableView(parent)
    , m_model(new DifferencesModel(this)) {
    setModel(m_model);
    // The Status cells as the folders draw them: a coloured tag. The folder table's delegate
    // draws a tag in its own Status column, the same column here.
    static_assert(static_cast<int>(DifferencesModel::StateColumn) ==
                  static_cast<int>(DirectoryTableModel::StatusColumn));
    setItemDelegateForColumn(DifferencesModel::StateColumn, new EntryDelegate(appearance, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->hide();
    // Uniform rows, so that many thousands of them lay out at once.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(EntryDelegate::rowHeight(font()));
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->resizeSection(DifferencesModel::PathColumn,
                                      fontMetrics().averageCharWidth() * 40);
    // A whole time and its newer mark fit their cells.
    const int timeWidth =
        fontMetrics().horizontalAdvance(EntryFormat::shared().time(1'700'000'000) +
                                        QStringLiteral(" \u25B2")) +
        fontMetrics().averageCharWidth() * 3;
    for (const int column : {DifferencesModel::LeftTimeColumn, DifferencesModel::RightTimeColumn})
        horizontalHeader()->resizeSection(column, timeWidth);
    for (const int column : {DifferencesModel::SidesColumn, DifferencesModel::KindColumn})
        horizontalHeader()->resizeSection(column, fontMetrics().averageCharWidth() * 9);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &DifferencesView::onHeaderClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit revealRequested(m_model->rows()[static_cast<std::size_t>(index.row())]);
    });
    // A reset leaves the view without a current row, so the first one is taken to give the
    // keyboard a place to start. showListing() then moves to the kept row if it is still listed.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model->rowCount() > 0 && !currentIndex().isValid())
            setCurrentIndex(m_model->index(0, 0));
    });
}

// The pointer goes into the model's rows, so it holds only until they are replaced or sorted.
const trees::DifferenceRow* DifferencesView::currentDifference() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.row() >= m_model->rowCount())
        return nullptr;
    return &m_model->rows()[static_cast<std::size_t>(current.row())];
}

void DifferencesView::list(trees::StateView states, trees::ShowSwitches show,
                           trees::NameFilter filter) {
    Source source{std::move(states), show, std::move(filter)};
    if (source == m_source)
        return;
    m_source = source;
    m_listing = true;
    // Raising the number makes earlier listings stale in both places that compare it, the worker's
    // start and the callback. The worker holds its own share of the counter, so it can read it
    // without the view.
    const std::uint64_t generation = ++*m_generation;
    const int column = m_model->sortColumn();
    const Qt::SortOrder order = m_model->sortOrder();
    runThenCallback(
        this,
        [source, column, order, newest = m_generation, generation] {
            Listing listing{{}, 0, column, order};
            // A superseded worker returns an empty listing, which the callback drops by the same
            // test; an empty one for lack of a comparison is still shown and so clears the table.
            if (!source.states.diff() || newest->load() != generation)
                return listing; // nothing compared, or superseded
            trees::NameOrder names;
            std::vector<trees::DifferenceRow> rows = trees::listDifferences(source.states, names);
            // The show switches act as in the folders.
            std::erase_if(rows, [&source](const trees::DifferenceRow& row) {
                return !source.show.shows(row.state);
            });
            // Counted after the show switches, so that only rows the name filter took are
            // reported: of 10 differences with 4 switched off and 1 matching, hidden is 6 - 1 = 5.
            const std::size_t before = rows.size();
            if (!source.filter.isEmpty()) {
                std::erase_if(rows, [&source](const trees::DifferenceRow& row) {
                    return !source.filter.matches(baseNameOf(row.path));
                });
            }
            listing.hidden = before - rows.size();
            // Numbered before the sort below, while the rows are still in the order
            // listDifferences() gave them.
            for (std::size_t at = 0; at < rows.size(); ++at)
                rows[at].treeOrder = static_cast<std::uint32_t>(at);
            // Path ascending is the order the rows are in already. For the others the column
            // number is cast as it is, so DifferenceColumn must number its columns like
            // DifferencesModel::Column.
            if (column != DifferencesModel::PathColumn || order != Qt::AscendingOrder)
                trees::sortDifferences(rows, static_cast<trees::DifferenceColumn>(column),
                                       order == Qt::DescendingOrder);
            listing.rows = std::move(rows);
            return listing;
        },
        [this, generation, states = source.states](Listing listing) {
            if (generation == m_generation->load())
                showListing(states, std::move(listing));
        },
        Urgency::Awaited);
}

void DifferencesView::showListing(trees::StateView states, Listing listing) {
    m_listing = false;
    const trees::DifferenceRow* current = currentDifference();
    // Copied before setRows(), because `current` points into the rows it replaces. A path asked
    // for during the listing goes before the row that was current.
    const std::string keep = m_wanted ? *m_wanted : current ? current->path : std::string();
    m_wanted.reset();
    m_hiddenByFilter = listing.hidden;
    m_model->setRows(std::move(states), std::move(listing.rows), listing.column, listing.order);
    const int row = keep.empty() ? -1 : m_model->rowOf(keep);
    if (row >= 0)
        setCurrentIndex(m_model->index(row, 0));
    emit listed();
}

void DifferencesView::selectPath(const std::string& path) {
    // The rows on screen are about to be replaced, so the path waits for showListing(); a later
    // call before then overwrites it.
    if (m_listing) {
        m_wanted = path;
        return;
    }
    const int row = m_model->rowOf(path);
    if (row >= 0)
        setCurrentIndex(m_model->index(row, 0));
}

void DifferencesView::onHeaderClicked(int section) {
    // Clicks on one header count 1, 2, 3, and the third sets the count back to 0, so that the next
    // gives 0 % 3 + 1 = 1. Another header starts at 1.
    m_clicks = section == m_sortColumn ? m_clicks % 3 + 1 : 1;
    m_sortColumn = section;
    if (m_clicks == 3) {
        m_clicks = 0;
        m_sortColumn = DifferencesModel::PathColumn;
        horizontalHeader()->setSortIndicatorShown(false);
        m_model->sort(DifferencesModel::PathColumn, Qt::AscendingOrder);
    } else {
        const Qt::SortOrder order = m_clicks == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(section, order);
        m_model->sort(section, order);
    }
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

void DifferencesView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (const trees::DifferenceRow* row = currentDifference()) {
            emit revealRequested(*row);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

} // namespace duoscope::ui
