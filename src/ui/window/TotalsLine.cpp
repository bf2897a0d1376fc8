#include "ui/window/TotalsLine.h"

#include "ui/Background.h"
#include "ui/Log.h"
#include "ui/PlatformServices.h"
#include "ui/look/Metrics.h"
#include "ui/window/ContentSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

namespace duoscope::ui {
namespace {

QString count(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

QString switchesUsed(const trees::TreeDiff& diff, bool content) {
    QStringList used;
    if (content)
        used << QStringLiteral("content");
    if (diff.compareSize() && !content)
        used << QStringLiteral("size");
    if (diff.compareTime() && !content)
        used << QStringLiteral("time");
    // The rules beyond sizes and times, only when asked for, so the usual words stay as they are.
    const trees::CompareRules& rules = diff.rules();
    if (!diff.left()->listingDetail().followLinks)
        used << QStringLiteral("links as links");
    if (rules.permissions)
        used << QStringLiteral("permissions");
    if (rules.owner)
        used << QStringLiteral("owner");
    if (rules.names.ignoreCase)
        used << QStringLiteral("ignoring case");
    if (rules.names.ignoreNormalization)
        used << QStringLiteral("ignoring normalisation");
    return used.isEmpty() ? QStringLiteral("names only") : used.join(QStringLiteral(", "));
}

// "1.5 MiB": a byte count in the unit that suits it.
QString byteCount(std::uint64_t bytes) {
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    int unit = 0;
    double scale = 1.0;
    while (unit < 5 && static_cast<double>(bytes) >= scale * 1024.0) {
        scale *= 1024.0;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : 1;
    return QStringLiteral("%1 %2").arg(
        QLocale().toString(static_cast<double>(bytes) / scale, 'f', decimals),
        QString::fromLatin1(units[unit]));
}

// "12.5 MiB of 16.0 GiB": each figure in its own unit, so the first one moves visibly from the
// start of a long check.
QString bytesOf(std::uint64_t done, std::uint64_t total) {
    return QStringLiteral("%1 of %2").arg(byteCount(done), byteCount(total));
}

} // namespace

TotalsLine::TotalsLine(PlatformServices& platform, QWidget* parent)
    : QWidget(parent)
    , m_platform(platform)
    , m_label(new QLabel)
    , m_progress(new QLabel)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_readRest(new QPushButton(QStringLiteral("Read the rest"))) {
    auto* row = new QHBoxLayout(this);
    const int unit = emPixels(1);
    row->setContentsMargins(unit, 0, unit, emPixels(0.5));
    row->setSpacing(emPixels(0.5));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_label->setTextFormat(Qt::RichText);
    m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_label->setFont(smallFont());
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->setAccessibleName(QStringLiteral("Totals"));
    row->addWidget(m_label, 1);

    m_progress->setTextFormat(Qt::PlainText);
    m_progress->setFont(smallFont());
    m_progress->setAccessibleName(QStringLiteral("Content check"));
    m_progress->hide();
    row->addWidget(m_progress);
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
    setMinimumHeight(std::max(m_cancel->sizeHint().height(), m_readRest->sizeHint().height()) +
                     emPixels(0.5));

    m_noteTimer.setSingleShot(true);
    m_noteTimer.setInterval(5000);
    connect(&m_noteTimer, &QTimer::timeout, this, [this] {
        m_note.clear();
        render();
    });
    m_recountTimer.setSingleShot(true);
    connect(&m_recountTimer, &QTimer::timeout, this, &TotalsLine::recount);
    connect(m_label, &QLabel::linkActivated, this, &TotalsLine::linkActivated);
    connect(this, &TotalsLine::linkActivated, this, [this](const QString& link) {
        if (link == QStringLiteral("unread"))
            showUnread();
    });
    render();
}

QString TotalsLine::text() const {
    return m_label->text();
}

bool TotalsLine::counting() const {
    return m_counting || m_recountWanted || m_recountTimer.isActive() || (m_diff && !m_totals);
}

void TotalsLine::setContentSession(ContentSession* session) {
    m_session = session;
    connect(session, &ContentSession::statesChanged, this, &TotalsLine::onContentStates);
    connect(session, &ContentSession::progressChanged, this, &TotalsLine::onContentProgress);
    connect(m_cancel, &QPushButton::clicked, session, &ContentSession::cancel);
    connect(m_readRest, &QPushButton::clicked, session, &ContentSession::readRest);
    m_phase = contentPhase();
    renderProgress();
}

void TotalsLine::setDiff(std::shared_ptr<const trees::TreeDiff> diff, bool comparing) {
    if (diff == m_diff && comparing == m_comparing)
        return;
    const bool newDiff = diff != m_diff;
    m_diff = std::move(diff);
    m_comparing = comparing;
    if (newDiff) {
        // Counts of another comparison are not shown, not even for a moment.
        m_totals.reset();
        m_phase = contentPhase();
        m_recountWanted = false;
        m_recountTimer.stop();
        ++m_generation;
        m_counting = false;
        if (m_diff)
            recount();
        renderProgress();
    }
    render();
}

void TotalsLine::setOptions(const DisplayOptions& options) {
    if (options == m_options)
        return;
    m_options = options;
    render();
}

void TotalsLine::showNote(const QString& note) {
    m_note = note;
    m_noteTimer.start();
    render();
}

TotalsLine::ContentPhase TotalsLine::contentPhase() const {
    if (!m_session || !m_session->isEnabled())
        return ContentPhase::Off;
    const trees::ContentOverlay* overlay = m_session->overlay();
    if (m_session->isRunning() || !overlay || !m_diff || &overlay->diff() != m_diff.get())
        return ContentPhase::Checking;
    return m_session->isComplete() ? ContentPhase::Complete : ContentPhase::Cancelled;
}

void TotalsLine::onContentStates() {
    if (m_diff)
        scheduleRecount(false);
}

void TotalsLine::onContentProgress() {
    const ContentPhase phase = contentPhase();
    if (phase != m_phase) {
        m_phase = phase;
        // The check started, ended or was switched: the counts must say so without delay.
        if (m_diff)
            scheduleRecount(true);
        render();
    }
    renderProgress();
}

void TotalsLine::scheduleRecount(bool urgent) {
    if (m_counting) {
        m_recountWanted = true;
        m_recountUrgent = m_recountUrgent || urgent;
        return;
    }
    // Counting large trees takes a while: a count never takes more than a third of the time.
    const qint64 interval = std::max<qint64>(recountIntervalMs, 3 * m_lastCountMs);
    const qint64 elapsed = m_sinceCount.isValid() ? m_sinceCount.elapsed() : interval;
    if (urgent || elapsed >= interval) {
        recount();
    } else if (!m_recountTimer.isActive()) {
        m_recountTimer.start(static_cast<int>(interval - elapsed));
    }
}

void TotalsLine::recount() {
    m_recountTimer.stop();
    m_recountWanted = false;
    m_recountUrgent = false;
    if (!m_diff)
        return;
    const ContentPhase phase = contentPhase();
    // The overlay changes in place on this thread: the count reads a copy of it.
    std::shared_ptr<const trees::ContentOverlay> overlay;
    if (phase != ContentPhase::Off && m_session->overlay() &&
        &m_session->overlay()->diff() == m_diff.get())
        overlay = std::make_shared<const trees::ContentOverlay>(*m_session->overlay());
    if (phase != ContentPhase::Off && !overlay) {
        // Counts by size and time would be wrong under Content: they wait for its pairs.
        m_totals.reset();
        render();
        return;
    }
    const bool settled =
        phase == ContentPhase::Off ||
        (overlay && (phase == ContentPhase::Complete || phase == ContentPhase::Cancelled));
    const std::uint64_t generation = ++m_generation;
    m_counting = true;
    m_sinceCount.start();
    // On the background pool, which quitting never waits for.
    runThenCallback(
        this,
        [states = trees::StateView(m_diff, overlay, phase == ContentPhase::Checking)] {
            return countDiffTotals(states);
        },
        [this, generation, settled](DiffTotals totals) {
            if (generation != m_generation)
                return;
            m_counting = false;
            m_lastCountMs = m_sinceCount.elapsed();
            m_totals = std::move(totals);
            m_totalsSettled = settled;
            if (m_recountWanted)
                scheduleRecount(m_recountUrgent);
            render();
        });
}

void TotalsLine::render() {
    QString text;
    QStringList tip;
    const ContentPhase phase = m_phase;
    if (m_diff && m_totals) {
        const DiffTotals& totals = *m_totals;
        // The verdict waits until the counts stand for every content the switches ask for.
        const bool verdictReady =
            phase == ContentPhase::Off
                ? !totals.content
                : phase == ContentPhase::Complete && totals.content && m_totalsSettled;
        QStringList parts;
        if (verdictReady && totals.identical()) {
            parts << QStringLiteral("The trees are identical (%1)")
                         .arg(switchesUsed(*m_diff, totals.content));
        } else {
            if (totals.changedFiles > 0)
                parts << count(totals.changedFiles, "changed file", "changed files");
            if (totals.left.extraTops > 0)
                parts << QStringLiteral("%1 extra on the left").arg(totals.left.extraTops);
            if (totals.right.extraTops > 0)
                parts << QStringLiteral("%1 extra on the right").arg(totals.right.extraTops);
            if (totals.notCompared() > 0)
                parts << QStringLiteral("%1 not compared").arg(totals.notCompared());
            if (totals.collisions() > 0)
                parts << count(totals.collisions(), "name collision", "name collisions");
            // Per side, each a link to the list.
            for (const auto& [side, totalsOfSide] :
                 {std::pair{"left", &totals.left}, std::pair{"right", &totals.right}}) {
                for (const auto& [unread, one, many] :
                     {std::tuple{totalsOfSide->unreadFolders.size(), "unread folder",
                                 "unread folders"},
                      std::tuple{totalsOfSide->unreadFiles.size(), "unread file",
                                 "unread files"}}) {
                    if (unread > 0) {
                        parts << QStringLiteral("<a href=\"unread\">%1 on the %2</a>")
                                     .arg(count(unread, one, many), QLatin1String(side));
                    }
                }
            }
            if (parts.isEmpty() && !totals.hasDifferences) {
                parts << (phase == ContentPhase::Cancelled && m_totalsSettled
                              ? QStringLiteral("No differences in the contents checked")
                              : QStringLiteral("No differences found so far"));
            } else if (parts.isEmpty()) {
                parts << QStringLiteral("Only folders differ");
            }
            tip << QStringLiteral("Extra on the left: %1, with %2 below them")
                       .arg(totals.left.extraTops)
                       .arg(totals.left.extraBelow)
                << QStringLiteral("Extra on the right: %1, with %2 below them")
                       .arg(totals.right.extraTops)
                       .arg(totals.right.extraBelow);
            if (totals.notCompared() > 0) {
                tip << QStringLiteral("Not compared: %1 on the left, %2 on the right, below "
                                      "folders whose other side could not be read or repeats "
                                      "another folder")
                           .arg(totals.left.notCompared)
                           .arg(totals.right.notCompared);
            }
            if (totals.collisions() > 0) {
                tip << QStringLiteral("Name collisions: %1 on the left, %2 on the right, names "
                                      "that the name rule makes one, shown apart and extra")
                           .arg(totals.left.collisions)
                           .arg(totals.right.collisions);
            }
        }
        // Fixed words and numbers only, so the parts need no escaping.
        text = parts.join(QStringLiteral(", "));
        if (totals.ignored() > 0) {
            text += QStringLiteral(" · %1 by the ignore patterns")
                        .arg(count(totals.ignored(), "path left out", "paths left out"));
            tip << QStringLiteral("Left out by the ignore patterns: %1 on the left, %2 on the "
                                  "right (what lies below an ignored folder not counted)")
                       .arg(totals.left.ignored)
                       .arg(totals.right.ignored);
        }
        const std::size_t hidden = totals.hiddenRows(m_options.show());
        if (hidden > 0)
            text += QStringLiteral(" · %1 by the show switches")
                        .arg(count(hidden, "row hidden", "rows hidden"));
    } else if (m_diff || m_comparing) {
        text = QStringLiteral("Comparing…");
    }
    if (!m_note.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" — ")) + m_note.toHtmlEscaped();
    const QString toolTip = tip.join(u'\n');
    m_label->setText(text);
    setToolTip(toolTip);
    m_label->setAccessibleDescription(toolTip);
    emit updated();
}

void TotalsLine::renderProgress() {
    const bool running = m_session && m_session->isRunning();
    const bool checking = m_diff && m_phase == ContentPhase::Checking;
    const bool cancelled = m_diff && m_phase == ContentPhase::Cancelled;
    m_progress->setVisible(checking || cancelled);
    // Cancel also while the pairs are listed: on a large comparison that takes a while.
    m_cancel->setVisible(checking && (running || m_session->isPreparing()) &&
                         !m_session->wasCancelled());
    m_readRest->setVisible(cancelled);
    if (!checking && !cancelled)
        return;
    const QLocale locale;
    if (cancelled) {
        m_progress->setText(QStringLiteral("Contents not checked for %1 of %2 files")
                                .arg(locale.toString(qulonglong(m_session->pairsNotRead())),
                                     locale.toString(qulonglong(m_session->pairsToRead()))));
    } else if (!running) {
        m_progress->setText(m_session->wasCancelled() ? QStringLiteral("Cancelling…")
                                                      : QStringLiteral("Checking contents…"));
    } else {
        const trees::ContentProgress progress = m_session->progress();
        m_progress->setText(QStringLiteral("Checking contents: %1 of %2 files, %3")
                                .arg(locale.toString(qulonglong(progress.filesDone)),
                                     locale.toString(qulonglong(progress.filesTotal)),
                                     bytesOf(progress.bytesDone, progress.bytesTotal)));
    }
}

void TotalsLine::showUnread() {
    if (!m_totals)
        return;
    QStringList sections;
    QStringList folders;
    QStringList files;
    // Exact bytes, escaped: no name can pass for another or break the list into lines of its own.
    for (const auto& [side, totals] : {std::pair{QStringLiteral("left"), &m_totals->left},
                                       std::pair{QStringLiteral("right"), &m_totals->right}}) {
        for (const std::string& path : totals->unreadFolders)
            folders << QStringLiteral("%1: %2").arg(side, printablePath(path));
        for (const UnreadFile& file : totals->unreadFiles) {
            files << QStringLiteral("%1: %2 (%3)")
                         .arg(side, printablePath(file.path), QString::fromStdString(file.error));
        }
    }
    if (!folders.isEmpty())
        sections << QStringLiteral("Folders that could not be read:\n\n") + folders.join(u'\n');
    if (!files.isEmpty())
        sections << QStringLiteral("Files that could not be read:\n\n") + files.join(u'\n');
    if (!sections.isEmpty())
        m_platform.showMessage(window(), sections.join(QStringLiteral("\n\n")));
}

} // namespace duoscope::ui
