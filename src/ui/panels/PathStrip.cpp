#include "ui/panels/PathStrip.h"

#include "ui/look/Metrics.h"
#include "ui/panels/Utf8.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCompleter>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace duoscope::ui {

PathStrip::PathStrip(QWidget* parent)
    : QWidget(parent)
    , m_combo(new QComboBox(this)) {
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(4);
    m_combo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_combo->setFont(smallFont());
    m_combo->setAccessibleName(QStringLiteral("Path"));
    m_combo->setToolTip(
        QStringLiteral("Type a folder and press Enter to load it; Escape restores"));
    QLineEdit* edit = m_combo->lineEdit();
    edit->setAccessibleName(QStringLiteral("Path"));
    edit->setPlaceholderText(QStringLiteral("Folder to load"));
    edit->installEventFilter(this);

    // The model gathers folder names on its own thread, so typing never waits on the disk.
    auto* folders = new QFileSystemModel(this);
    folders->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    folders->setRootPath(QString());
    auto* completer = new QCompleter(folders, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    m_combo->setCompleter(completer);
    // A real keyboard's keys reach the combo box (the field's focus proxy), and the completion
    // list while it is open; the field itself only sees them second-hand.
    m_combo->installEventFilter(this);
    completer->popup()->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_combo, 1);

    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        // The item's bytes: its text has U+FFFD for bytes that are not UTF-8.
        const QByteArray path = m_combo->itemData(index).toByteArray();
        if (!path.isEmpty())
            emit loadRequested(path);
    });
}

QLineEdit* PathStrip::field() const {
    return m_combo->lineEdit();
}

void PathStrip::showStatus(const PanelStatus& status) {
    QByteArray path;
    if (const auto* loaded = std::get_if<LoadedStatus>(&status))
        path = loadedFrom(*loaded);
    else if (const auto* loading = std::get_if<LoadingStatus>(&status))
        path = loading->requestedPath;
    else if (const auto* failed = std::get_if<ErrorStatus>(&status))
        path = failed->errorPath;
    const bool changed = path != m_statusPath;
    m_statusPath = path;
    QLineEdit* edit = field();
    if (changed && !(edit->hasFocus() && edit->isModified()))
        restore();
}

void PathStrip::setHistory(const QList<QByteArray>& history) {
    const QString text = field()->text();
    const bool modified = field()->isModified();
    m_combo->clear();
    for (const QByteArray& path : history)
        m_combo->addItem(fromUtf8(path), path);
    m_combo->setCurrentIndex(-1);
    field()->setText(text);
    field()->setModified(modified);
}

void PathStrip::restore() {
    field()->setText(fromUtf8(m_statusPath));
    field()->setModified(false);
}

void PathStrip::submit() {
    const QString text = field()->text();
    if (text.isEmpty())
        return;
    // Text with U+FFFD in place of bytes that are not UTF-8 names another path, or none.
    const bool shown = !field()->isModified() && text == fromUtf8(m_statusPath);
    field()->setModified(false);
    emit loadRequested(shown ? m_statusPath : text.toUtf8());
}

bool PathStrip::eventFilter(QObject* watched, QEvent* event) {
    QCompleter* completer = m_combo->completer();
    QAbstractItemView* list = completer ? completer->popup() : nullptr;
    const bool fromList = watched == list;
    if ((watched == field() || watched == m_combo || fromList) &&
        event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        // Taken here: the field passes Return on, and the combo box would hand it back to the
        // field, which then reports it twice.
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!escape && !enter)
            return QWidget::eventFilter(watched, event);
        if (fromList) {
            // The folder picked in the list is the one Enter loads.
            const QModelIndex picked = list->currentIndex();
            list->hide();
            const auto* shown = qobject_cast<QAbstractProxyModel*>(completer->completionModel());
            if (enter && picked.isValid() && shown) {
                field()->setText(completer->pathFromIndex(shown->mapToSource(picked)));
                field()->setModified(true);
            }
        }
        if (escape)
            restore();
        else
            submit();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace duoscope::ui
