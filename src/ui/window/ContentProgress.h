// Where the content check stands, beside the totals: its figures, its Cancel while it runs, and
// "Read the rest" after a Cancel left pairs unread.
#pragma once

#include "ui/window/TotalsText.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace duoscope::ui {

class ContentSession;

class ContentProgress final : public QWidget {
    Q_OBJECT

public:
    explicit ContentProgress(QWidget* parent = nullptr);

    // The check whose figures are shown and whose Cancel and "Read the rest" the buttons press.
    void setContentSession(ContentSession* session);
    // Shows the check as it stands in `phase` of the comparison there is (`hasDiff`).
    void render(ContentPhase phase, bool hasDiff);

    QLabel* label() const { return m_label; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* readRestButton() const { return m_readRest; }

private:
    ContentSession* m_session = nullptr;
    QLabel* m_label;
    QPushButton* m_cancel;
    QPushButton* m_readRest;
};

} // namespace duoscope::ui
