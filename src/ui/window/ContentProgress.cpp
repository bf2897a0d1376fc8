/*
 * Shows how the content check stands as one row of a label and two buttons. It keeps no figures:
 * each render() asks the session afresh and sets visibility and text from the answers. The buttons
 * call the session directly, and nothing here listens to its signals, so a click shows only at the
 * next render().
 */
#include "ui/window/ContentProgress.h"

#include "ui/look/Metrics.h"
#include "ui/window/ContentSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace duoscope::ui {

ContentProgress::ContentProgress(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_readRest(new QPushButton(QStringLiteral("Read the rest"))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(emPixels(0.5));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(smallFont());
    m_label->setAccessibleName(QStringLiteral("Content check"));
    m_label->hide();
    row->addWidget(m_label);
    m_cancel->setFont(smallFont());
    m_cancel->setToolTip(QStringLiteral(
        "Stop reading contents; the pairs not read keep the states of size and time"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel the content check"));
    m_cancel->hide();
    row->addWidget(m_cancel);
    m_readRest->setFont(smallFont());
    m_readRest->setToolTip(QStringLiteral("Read the contents of the files not checked yet"));
    m_readRest->hide();
    row->addWidget(m_readRest);
    // Room for the buttons at all times, so the panels do not move when a check starts.
    setMinimumHeight(std::max(m_cancel->sizeHint().height(), m_readRest->sizeHint().height()));
}

void ContentProgress::setContentSession(ContentSession* session) {
    m_session = session;
    connect(m_cancel, &QPushButton::clicked, session, &ContentSession::cancel);
    connect(m_readRest, &QPushButton::clicked, session, &ContentSession::readRest);
}

void ContentProgress::render(ContentPhase phase, bool hasDiff) {
    const bool running = m_session && m_session->isRunning();
    const bool checking = hasDiff && phase == ContentPhase::Checking;
    const bool cancelled = hasDiff && phase == ContentPhase::Cancelled;
    m_label->setVisible(checking || cancelled);
    // Cancel also while the pairs are listed: on a large comparison that takes a while.
    m_cancel->setVisible(checking && (running || m_session->isPreparing()) &&
                         !m_session->wasCancelled());
    m_readRest->setVisible(cancelled);
    // The hidden label keeps its old text. Without a comparison both flags are false, so the
    // session's figures are not asked for.
    if (!checking && !cancelled)
        return;
    ContentCheckState state;
    state.cancelled = cancelled;
    state.running = running;
    state.cancelRequested = m_session->wasCancelled();
    // While the pairs are still being listed neither branch applies, and the text is made from the
    // default figures.
    if (cancelled) {
        state.pairsNotRead = m_session->pairsNotRead();
        state.pairsToRead = m_session->pairsToRead();
    } else if (running) {
        state.progress = m_session->progress();
    }
    m_label->setText(contentCheckText(state));
}

} // namespace duoscope::ui
