/*
 * Turns a panel's status into one line of text with its font, colour and elision, and shows two
 * count tags beside it while a tree is loaded. Each change goes through showStatus, which keeps a
 * copy of its arguments so that a switch of dark mode can run it again. The wording for folders
 * that were not listed comes from placeMessage.
 */
#include "ui/panels/PanelStatusBar.h"

#include "host/Paths.h"
#include "ui/look/Appearance.h"
#include "ui/look/Metrics.h"
#include "ui/look/Palette.h"
#include "ui/look/Tag.h"
#include "ui/panels/ElidedLabel.h"
#include "ui/panels/SkipNotes.h"
#include "ui/panels/Utf8.h"

#include <QHBoxLayout>
#include <QPainter>

namespace duoscope::ui {

PanelStatusBar::PanelStatusBar(Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
    , m_tags(new QWidget(this))
    , m_directories(new TagLabel(appearance, ColorRole::Warning))
    , m_files(new TagLabel(appearance, ColorRole::Info))
    , m_text(new ElidedLabel(this)) {
    setFont(smallFont());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The two counts are joined: no gap, square corners where they meet.
    m_directories->setJoinPosition(JoinPosition::First);
    m_files->setJoinPosition(JoinPosition::Last);
    auto* tagsLayout = new QHBoxLayout(m_tags);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    tagsLayout->setSpacing(0);
    tagsLayout->addWidget(m_directories);
    tagsLayout->addWidget(m_files);
    m_tags->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Gives the text the height of a tag, so that hiding the tags does not make the strip shrink.
    m_text->setMinimumHeight(tagSize(font(), QStringLiteral("0")).height());

    const int gap = emPixels(0.5);
    auto* layout = new QHBoxLayout(this);
    // The line's pixel at the top, then half a unit above and below the content.
    layout->setContentsMargins(0, gap + 1, 0, gap);
    layout->setSpacing(gap);
    layout->addWidget(m_tags, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);

    // The danger colour is picked inside showStatus, so a change of mode has to run it again with
    // the kept arguments.
    connect(&m_appearance, &Appearance::darkModeChanged, this,
            [this] { showStatus(m_status, m_loadingPath); });
    showStatus(ClearStatus{}, std::nullopt);
}

void PanelStatusBar::showStatus(const PanelStatus& status,
                                const std::optional<QString>& loadingPath) {
    // On a change of mode the arguments are these very members, so both lines assign a value to
    // itself and `status` stays valid below. The copy also shares ownership of a loaded tree.
    m_status = status;
    m_loadingPath = loadingPath;
    const QColor danger = roleTextColor(ColorRole::Danger, m_appearance.darkMode());

    QFont textFont = smallFont();
    // Stays an invalid QColor unless there is a message or an error to show.
    QColor color;
    QString text;
    Qt::TextElideMode elide = Qt::ElideRight;
    m_tags->setVisible(std::holds_alternative<LoadedStatus>(status));

    if (std::holds_alternative<ClearStatus>(status)) {
        text = QStringLiteral("No directory selected");
    } else if (const auto* loading = std::get_if<LoadingStatus>(&status)) {
        textFont.setItalic(true);
        // Until progress is reported, the requested path stands in for it.
        text = QStringLiteral("Loading %1...")
                   .arg(loadingPath.value_or(fromUtf8(loading->requestedPath)));
        elide = Qt::ElideMiddle;
    } else if (const auto* loaded = std::get_if<LoadedStatus>(&status)) {
        // A loaded status must come with a current directory and a tree: both are dereferenced
        // here without a check.
        const trees::DirectoryEntry& directory = *loaded->currentDirectory;
        m_directories->setText(QStringLiteral("Dirs: %1").arg(directory.directories().size()));
        m_files->setText(QStringLiteral("Files: %1").arg(directory.files().size()));
        if (const std::optional<QString> message = placeMessage(*loaded)) {
            text = *message;
            color = danger;
        } else {
            // With "/" as separator, a relative path "src/ui" gives ".../src/ui", and the root,
            // whose relative path is empty, gives ".../".
            text = QStringLiteral("...") + QChar(QLatin1Char(host::pathSeparator)) +
                   fromUtf8(loaded->tree->relativePath(directory.fullPath()));
            // The deepest part of a long path says the most.
            elide = Qt::ElideLeft;
        }
    } else if (const auto* failed = std::get_if<ErrorStatus>(&status)) {
        text = QStringLiteral("Error: %1").arg(failed->errorMessage);
        color = danger;
    }
    // All four are set on every call, so the italics of loading or the colour of an error do not
    // linger in the next status.
    m_text->setFont(textFont);
    m_text->setColor(color);
    m_text->setElideMode(elide);
    m_text->setText(text);
}

void PanelStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(lineColor());
    // Drawn in the pixel row that the layout's top margin adds to the gap, so the content does not
    // cover it.
    painter.drawLine(0, 0, width() - 1, 0);
}

} // namespace duoscope::ui
