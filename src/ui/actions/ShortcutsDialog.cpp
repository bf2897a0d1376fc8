/*
 * Builds the whole dialog in its constructor: one grid row for each pair, inside a scroll area
 * above a Close button. The rows are fixed from then on, so a changed list needs a new dialog.
 */
#include "ui/actions/ShortcutsDialog.h"

#include "ui/look/Metrics.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace duoscope::ui {

ShortcutsDialog::ShortcutsDialog(const Shortcuts& shortcuts, QWidget* parent)
    : QDialog(parent)
    , m_grid(new QGridLayout) {
    setWindowTitle(QStringLiteral("Keyboard shortcuts"));
    // A grid rather than tab stops in a message: a long key list ("Backspace, Alt+Up") or a long
    // description must not push its row out of the columns.
    m_grid->setHorizontalSpacing(emPixels(1.5));
    m_grid->setVerticalSpacing(emPixels(0.25));
    m_grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto& [keys, what] : shortcuts) {
        auto* keysLabel = new QLabel(keys);
        // Plain text keeps a character such as "<" in a label from being taken for markup.
        keysLabel->setTextFormat(Qt::PlainText);
        QFont bold = keysLabel->font();
        bold.setBold(true);
        keysLabel->setFont(bold);
        auto* whatLabel = new QLabel(what);
        whatLabel->setTextFormat(Qt::PlainText);
        whatLabel->setWordWrap(true);
        // A wrapping label can shrink to a very narrow column; the minimum keeps the descriptions
        // readable.
        whatLabel->setMinimumWidth(emPixels(16));
        m_grid->addWidget(keysLabel, row, 0, Qt::AlignLeft | Qt::AlignTop);
        m_grid->addWidget(whatLabel, row, 1, Qt::AlignTop);
        ++row;
    }

    auto* rows = new QWidget;
    // The grid has no parent until now; setting it here hands it and its labels to the widget.
    rows->setLayout(m_grid);
    auto* scroll = new QScrollArea;
    scroll->setWidget(rows);
    // The content follows the width of the viewport, so descriptions wrap and the horizontal bar
    // can stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so a click on it arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    resize(emPixels(34), emPixels(30));
}

} // namespace duoscope::ui
