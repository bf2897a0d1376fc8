/*
 * Turns the text of a line edit into a NameFilter and announces its changes. Each edit builds a
 * new filter, and filterChanged() is emitted only if it differs from the last one. Escape in the
 * field goes through eventFilter() to clear().
 */
#include "ui/views/QuickFilter.h"

#include "ui/look/Metrics.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace duoscope::ui {

QuickFilter::QuickFilter(QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this)) {
    auto* row = new QHBoxLayout(this);
    const int unit = emPixels(1);
    row->setContentsMargins(unit, 0, unit, emPixels(0.5));
    m_field->setPlaceholderText(QStringLiteral("Filter by name: text, or a pattern with * and ?"));
    m_field->setAccessibleName(QStringLiteral("Filter"));
    m_field->setClearButtonEnabled(true);
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        trees::NameFilter filter(text.toStdString());
        if (filter == m_filter)
            return;
        m_filter = std::move(filter);
        emit filterChanged();
    });
    hide();
}

void QuickFilter::open() {
    show();
    m_field->setFocus();
    m_field->selectAll();
}

void QuickFilter::clear() {
    // Emptying the field fires textChanged, so filterChanged() comes before closed(); with the
    // field empty already, closed() comes alone.
    m_field->clear();
    hide();
    emit closed();
}

QString QuickFilter::hiddenNote(std::size_t rows) const {
    if (m_filter.isEmpty())
        return {};
    return rows == 1 ? QStringLiteral("1 row hidden by the filter")
                     : QStringLiteral("%1 rows hidden by the filter").arg(rows);
}

bool QuickFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        clear();
        // Swallowed here, so that Escape does not also reach the field or the widgets around it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace duoscope::ui
