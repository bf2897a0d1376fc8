#include "ui/views/DifferencesView.h"

#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/EntryDelegate.h"
#include "ui/panels/EntryFormat.h"
#include "ui/views/DifferencesModel.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace duoscope::ui {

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
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model->rowCount() > 0 && !currentIndex().isValid())
            setCurrentIndex(m_model->index(0, 0));
    });
}

const trees::DifferenceRow* DifferencesView::currentDifference() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.row() >= m_model->rowCount())
        return nullptr;
    return &m_model->rows()[static_cast<std::size_t>(current.row())];
}

void DifferencesView::onHeaderClicked(int section) {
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
