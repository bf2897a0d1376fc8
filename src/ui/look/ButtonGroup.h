// A row of buttons joined together: no gap between them, square corners where they meet.
#pragma once

#include <QList>
#include <QWidget>

namespace duoscope::ui {

class RoleButton;

// Keeps the join positions right as buttons are shown or hidden.
class ButtonGroup final : public QWidget {
    Q_OBJECT

public:
    explicit ButtonGroup(QWidget* parent = nullptr);

    // Appends `button` (the group takes it as a child).
    void addButton(RoleButton* button);
    const QList<RoleButton*>& buttons() const { return m_buttons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updatePositions();

    QList<RoleButton*> m_buttons;
};

} // namespace duoscope::ui
