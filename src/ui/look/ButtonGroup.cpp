/*
 * Lays buttons in a gapless row and tells the ones not hidden where they stand in it. Positions
 * are worked out afresh after each addition and whenever the event filter sees a button shown or
 * hidden.
 */
#include "ui/look/ButtonGroup.h"

#include "ui/look/RoleButton.h"

#include <QEvent>
#include <QHBoxLayout>

namespace duoscope::ui {

ButtonGroup::ButtonGroup(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ButtonGroup::addButton(RoleButton* button) {
    layout()->addWidget(button);
    m_buttons.append(button);
    button->installEventFilter(this);
    updatePositions();
}

bool ButtonGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        updatePositions();
    return QWidget::eventFilter(watched, event);
}

void ButtonGroup::updatePositions() {
    QList<RoleButton*> shown;
    for (RoleButton* button : m_buttons) {
        // isHidden reflects the button's own state; isVisible would also be false while the window
        // is not yet shown, leaving the buttons without positions.
        if (!button->isHidden())
            shown.append(button);
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        JoinPosition position = JoinPosition::Middle;
        if (shown.size() == 1)
            position = JoinPosition::Alone;
        else if (i == 0)
            position = JoinPosition::First;
        else if (i == shown.size() - 1)
            position = JoinPosition::Last;
        shown[i]->setJoinPosition(position);
    }
}

} // namespace duoscope::ui
