/*
 * Draws the strip at the top of a panel, whose text and buttons depend on the panel's status. The
 * constructor builds the widgets for all states once, and showStatus then picks which are visible
 * and fills them from the status it is given. Clicks change nothing here: they go out as signals,
 * and the header looks different only when showStatus runs again. The last status is kept so that
 * a dark mode change can redraw it.
 */
#include "ui/panels/PanelHeader.h"

#include "ui/look/Appearance.h"
#include "ui/look/ButtonGroup.h"
#include "ui/look/Metrics.h"
#include "ui/look/Palette.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/ElidedLabel.h"
#include "ui/panels/ToolTipText.h"
#include "ui/panels/Utf8.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace duoscope::ui {

namespace {

// The button is created without a parent, so the caller has to hand it to a group. As it shows
// only an icon, the accessible name is what assistive tools can read.
RoleButton* makeIconButton(Appearance& appearance, ColorRole role, const QString& icon,
                           IconStyle style, const QString& name, const QString& toolTip) {
    auto* button = new RoleButton(appearance, role);
    button->setFaIcon(icon, style);
    button->setAccessibleName(name);
    button->setToolTip(toolTip);
    return button;
}

} // namespace

PanelHeader::PanelHeader(Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
    , m_hint(new QLabel(this))
    , m_text(new ElidedLabel(this))
    , m_openGroup(new ButtonGroup(this))
    , m_cancelGroup(new ButtonGroup(this))
    , m_treeGroup(new ButtonGroup(this)) {
    setFont(baseFont());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Every state keeps the height of the loaded tree's title.
    m_text->setMinimumHeight(QFontMetrics(scaledFont(1.25, QFont::ExtraBold)).height());
    m_hint->setTextFormat(Qt::RichText);
    m_hint->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With the Ignored policy the layout disregards the width of the hint's text, so the hint
    // cannot stop the panel from being made narrower.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_hint->setMinimumWidth(0);
    m_hint->setWordWrap(false);
    // The no-break space keeps "to get started" on the link's line.
    m_hint->setText(QStringLiteral("<a href=\"open\">Open a directory</a>") + QChar(0x00A0) +
                    QStringLiteral("to get started"));
    // The link's target is not used: activating it asks for the same thing as the folder button.
    connect(m_hint, &QLabel::linkActivated, this, [this] { emit openRequested(); });

    // The picker's button has no tooltip; its accessible name says what it does.
    m_open = makeIconButton(appearance, ColorRole::Primary, QStringLiteral("folder-open"),
                            IconStyle::Regular, QStringLiteral("Open a directory"), {});
    m_openGroup->addButton(m_open);
    connect(m_open, &QToolButton::clicked, this, [this] { emit openRequested(); });

    m_cancel = new RoleButton(appearance, ColorRole::Warning);
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancelGroup->addButton(m_cancel);
    connect(m_cancel, &QToolButton::clicked, this, [this] { emit cancelRequested(); });

    m_top = makeIconButton(appearance, ColorRole::Info, QStringLiteral("house"), IconStyle::Solid,
                           QStringLiteral("Top"),
                           QStringLiteral("Go to the top of the directory tree"));
    m_up =
        makeIconButton(appearance, ColorRole::Info, QStringLiteral("arrow-up"), IconStyle::Solid,
                       QStringLiteral("Up"), QStringLiteral("Go one level up in directory tree"));
    m_refresh = makeIconButton(appearance, ColorRole::Primary, QStringLiteral("arrows-rotate"),
                               IconStyle::Solid, QStringLiteral("Refresh"),
                               QStringLiteral("Refresh the current directory tree"));
    m_close =
        makeIconButton(appearance, ColorRole::Danger, QStringLiteral("xmark"), IconStyle::Solid,
                       QStringLiteral("Close"), QStringLiteral("Close the current directory tree"));
    m_save = makeIconButton(appearance, ColorRole::Primary, QStringLiteral("floppy-disk"),
                            IconStyle::Regular, QStringLiteral("Save snapshot"),
                            QStringLiteral("Save snapshot... of this tree, to compare with later"));
    // Both navigation buttons come first and Close last; the groups are shown or hidden as a
    // whole.
    for (RoleButton* button : {m_top, m_up, m_refresh, m_save, m_close})
        m_treeGroup->addButton(button);
    connect(m_save, &QToolButton::clicked, this, [this] { emit saveSnapshotRequested(); });
    connect(m_top, &QToolButton::clicked, this, [this] { emit topRequested(); });
    connect(m_up, &QToolButton::clicked, this, [this] { emit upRequested(); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { emit refreshRequested(); });
    connect(m_close, &QToolButton::clicked, this, [this] { emit closeRequested(); });

    const int gap = emPixels(0.5);
    auto* layout = new QHBoxLayout(this);
    // Half a unit above and below the content, plus the line's pixel at the bottom.
    layout->setContentsMargins(0, gap, 0, gap + 1);
    layout->setSpacing(gap);
    // The hint and the text both stretch, but only one is visible at a time, so it takes all the
    // room the buttons leave.
    layout->addWidget(m_hint, 1, Qt::AlignVCenter);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    layout->addWidget(m_openGroup, 0, Qt::AlignVCenter);
    layout->addWidget(m_cancelGroup, 0, Qt::AlignVCenter);
    layout->addWidget(m_treeGroup, 0, Qt::AlignVCenter);

    // The error colour is worked out for one mode when the status is shown, so a mode change has
    // to show the status again.
    connect(&m_appearance, &Appearance::darkModeChanged, this, [this] { showStatus(m_status); });
    // Sets the first visibility and texts, so it must come after all the widgets exist.
    showStatus(ClearStatus{});
}

// `status` may be m_status itself, as on a dark mode change, so the pointers into it are taken
// only after the assignment.
void PanelHeader::showStatus(const PanelStatus& status) {
    m_status = status;
    const bool dark = m_appearance.darkMode();
    const bool clear = std::holds_alternative<ClearStatus>(status);
    const bool error = std::holds_alternative<ErrorStatus>(status);
    const auto* loading = std::get_if<LoadingStatus>(&status);
    const auto* loaded = std::get_if<LoadedStatus>(&status);

    m_hint->setVisible(clear);
    m_text->setVisible(!clear);
    // An error keeps the open button, so another directory can be picked from there.
    m_openGroup->setVisible(clear || error);
    m_cancelGroup->setVisible(loading != nullptr);
    m_treeGroup->setVisible(loaded != nullptr);

    // Clears what the previous status left behind; otherwise a load started after an error would
    // keep the error's colour.
    m_text->setColor({});
    m_text->setToolTip({});
    m_text->setFont(baseFont());
    if (loading) {
        QFont italic = baseFont();
        italic.setItalic(true);
        m_text->setFont(italic);
        m_text->setText(QStringLiteral("Loading. Press Cancel to interrupt."));
        // The flag is read only here, so the button turns to "Cancelled" at the next showStatus
        // after the flag is set. Both text and enabled state are set each time, which restores the
        // button for the next load.
        const bool cancelled = loading->cancel->load();
        m_cancel->setText(cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Cancel"));
        m_cancel->setEnabled(!cancelled);
    } else if (loaded) {
        m_text->setFont(scaledFont(1.25, QFont::ExtraBold));
        // A folder on another machine is named with its host, as it was named.
        const bool remote =
            loaded->walk == trees::SideWalk::Find || loaded->walk == trees::SideWalk::Sftp;
        m_text->setText(fromUtf8(remote ? loaded->tree->rootPath() : loaded->tree->name()));
        // The tooltip gives the root path, with the walk's text on a second line unless it is
        // empty.
        const QString walk = walkText(*loaded);
        m_text->setToolTip(
            plainToolTip(exactText(loaded->tree->rootPath()) +
                         (walk.isEmpty() ? QString() : QStringLiteral("\n") + walk)));
        const bool atRoot = loaded->currentDirectory->fullPath() == loaded->tree->rootPath();
        // A value in m_navigable decides for both buttons, overriding the tree position. Without
        // one, Top is enabled away from the root and Up where the directory has a parent.
        m_top->setEnabled(m_navigable.value_or(!atRoot));
        m_up->setEnabled(
            m_navigable.value_or(loaded->currentDirectory->parentDirectory() != nullptr));
    } else if (const auto* failed = std::get_if<ErrorStatus>(&status)) {
        m_text->setText(fromUtf8(failed->errorPath));
        m_text->setColor(roleTextColor(ColorRole::Danger, dark));
    }
}

// Draws along the last pixel row, which the extra pixel of the bottom margin keeps free: at a
// height of 40 the line is at y = 39.
void PanelHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(lineColor());
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

} // namespace duoscope::ui
