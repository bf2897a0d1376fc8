#include "ui/window/TotalsLine.h"

#include "ui/Background.h"
#include "ui/PlatformServices.h"
#include "ui/look/Metrics.h"
#include "ui/panels/Utf8.h"

namespace duoscope::ui {
namespace {

QString count(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

QString switchesUsed(const trees::TreeDiff& diff) {
    QStringList used;
    if (diff.compareSize())
        used << QStringLiteral("size");
    if (diff.compareTime())
        used << QStringLiteral("time");
    return used.isEmpty() ? QStringLiteral("names only") : used.join(QStringLiteral(", "));
}

} // namespace

TotalsLine::TotalsLine(PlatformServices& platform, QWidget* parent)
    : QLabel(parent)
    , m_platform(platform) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFont(smallFont());
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAccessibleName(QStringLiteral("Totals"));
    const int unit = emPixels(1);
    setContentsMargins(unit, 0, unit, emPixels(0.5));
    m_noteTimer.setSingleShot(true);
    m_noteTimer.setInterval(5000);
    connect(&m_noteTimer, &QTimer::timeout, this, [this] {
        m_note.clear();
        render();
    });
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == QStringLiteral("unread"))
            showUnread();
    });
    render();
}

void TotalsLine::setDiff(std::shared_ptr<const trees::TreeDiff> diff, bool comparing) {
    if (diff == m_diff && comparing == m_comparing)
        return;
    const bool newDiff = diff != m_diff;
    m_diff = std::move(diff);
    m_comparing = comparing;
    if (newDiff) {
        m_totals.reset();
        const std::uint64_t generation = ++m_generation;
        m_counting = m_diff != nullptr;
        if (m_diff) {
            // On the background pool, which quitting never waits for.
            runThenCallback(
                this, [diff = m_diff] { return countDiffTotals(*diff); },
                [this, generation](DiffTotals totals) {
                    if (generation != m_generation)
                        return;
                    m_counting = false;
                    m_totals = std::move(totals);
                    render();
                });
        }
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

void TotalsLine::render() {
    QString text;
    QString tip;
    if (m_diff && m_totals) {
        const DiffTotals& totals = *m_totals;
        QStringList parts;
        if (totals.identical()) {
            parts << QStringLiteral("The trees are identical (%1)").arg(switchesUsed(*m_diff));
        } else {
            if (totals.changedFiles > 0)
                parts << count(totals.changedFiles, "changed file", "changed files");
            if (totals.left.extraTops > 0)
                parts << QStringLiteral("%1 extra on the left").arg(totals.left.extraTops);
            if (totals.right.extraTops > 0)
                parts << QStringLiteral("%1 extra on the right").arg(totals.right.extraTops);
            // Per side, each a link to the list.
            for (const auto& [side, unread] :
                 {std::pair{"left", totals.left.unreadFolders.size()},
                  std::pair{"right", totals.right.unreadFolders.size()}}) {
                if (unread > 0) {
                    parts << QStringLiteral("<a href=\"unread\">%1 on the %2</a>")
                                 .arg(count(unread, "unread folder", "unread folders"),
                                      QLatin1String(side));
                }
            }
            if (parts.isEmpty())
                parts << QStringLiteral("Only folders differ");
            tip = QStringLiteral("Extra on the left: %1, with %2 below them\n"
                                 "Extra on the right: %3, with %4 below them")
                      .arg(totals.left.extraTops)
                      .arg(totals.left.extraBelow)
                      .arg(totals.right.extraTops)
                      .arg(totals.right.extraBelow);
        }
        // Fixed words and numbers only, so the parts need no escaping.
        text = parts.join(QStringLiteral(", "));
        const std::size_t hidden = totals.hiddenRows(m_options);
        if (hidden > 0)
            text += QStringLiteral(" · %1 by the show switches")
                        .arg(count(hidden, "row hidden", "rows hidden"));
    } else if (m_diff || m_comparing) {
        text = QStringLiteral("Comparing…");
    }
    if (!m_note.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" — ")) + m_note.toHtmlEscaped();
    setText(text);
    setToolTip(tip);
    setAccessibleDescription(tip);
    emit updated();
}

void TotalsLine::showUnread() {
    if (!m_totals)
        return;
    QStringList lines;
    for (const auto& [side, paths] :
         {std::pair{QStringLiteral("left"), &m_totals->left.unreadFolders},
          std::pair{QStringLiteral("right"), &m_totals->right.unreadFolders}}) {
        for (const std::string& path : *paths)
            lines << QStringLiteral("%1: %2").arg(side, fromUtf8(path));
    }
    m_platform.showMessage(window(), QStringLiteral("Folders that could not be read:\n\n") +
                                         lines.join(u'\n'));
}

} // namespace duoscope::ui
