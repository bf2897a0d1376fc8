/*
 * Builds the window's top bar as one row and keeps its look in step with the appearance, the
 * display options and the width it is given. Buttons hold no state: a click or a switch key goes
 * out as a signal, and the look changes once the owner calls back with new options, which paint()
 * draws. The menu's checkable entries differ, since each keeps its own check mark and reports
 * toggles. Whatever can change the bar's width ends in fitTo(), which uses the last width it was
 * given.
 */
#include "ui/window/HeaderBar.h"

#include "ui/actions/WindowCommands.h"
#include "ui/look/Appearance.h"
#include "ui/look/ButtonGroup.h"
#include "ui/look/Metrics.h"
#include "ui/look/RoleButton.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <functional>
#include <utility>

namespace duoscope::ui {

HeaderBar::HeaderBar(Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
    , m_row(new QHBoxLayout(this))
    , m_heading(new QLabel) {
    const int unit = emPixels(1);
    m_row->setContentsMargins(unit, unit, unit, unit);
    m_row->setSpacing(emPixels(0.5));

    // Plain text keeps Qt from reading markup in the heading, so characters such as < appear as
    // they are.
    m_heading->setFont(scaledFont(2.0, QFont::ExtraBold));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_row->addWidget(m_heading);
    m_row->addStretch(1);

    auto* themeGroup = new ButtonGroup;
    m_themeButton = addButton(themeGroup, ColorRole::Light, QStringLiteral("Light"),
                              QStringLiteral("Switch dark/light mode"));
    connect(m_themeButton, &QToolButton::clicked, this, &HeaderBar::themeClicked);
    m_row->addWidget(themeGroup);

    auto* compareGroup = new ButtonGroup;
    m_sizeButton = addButton(compareGroup, ColorRole::Info, QStringLiteral("Size"),
                             QStringLiteral("Compare files by size"));
    m_timeButton = addButton(compareGroup, ColorRole::Info, QStringLiteral("Time"),
                             QStringLiteral("Compare files by time"));
    auto* displayGroup = new ButtonGroup;
    m_unchangedButton = addButton(displayGroup, ColorRole::Dark, QStringLiteral("Unchanged"),
                                  QStringLiteral("Show/Hide unchanged files"));
    m_changedButton = addButton(displayGroup, ColorRole::Warning, QStringLiteral("Changed"),
                                QStringLiteral("Show/Hide changed files"));
    m_extraButton = addButton(displayGroup, ColorRole::Success, QStringLiteral("Extra"),
                              QStringLiteral("Show/Hide extra files"));
    // Signal is chained to signal here: the button itself changes nothing, so its look stays as it
    // was until setOptions() or setContentDecides() brings a new state.
    connect(m_sizeButton, &QToolButton::clicked, this, &HeaderBar::sizeClicked);
    connect(m_timeButton, &QToolButton::clicked, this, &HeaderBar::timeClicked);
    connect(m_unchangedButton, &QToolButton::clicked, this, &HeaderBar::unchangedClicked);
    connect(m_changedButton, &QToolButton::clicked, this, &HeaderBar::changedClicked);
    connect(m_extraButton, &QToolButton::clicked, this, &HeaderBar::extraClicked);
    // The show/hide buttons take their eye icons from paint().
    m_sizeButton->setFaIcon(QStringLiteral("ruler"), IconStyle::Solid);
    m_timeButton->setFaIcon(QStringLiteral("clock"), IconStyle::Regular);
    m_row->addWidget(compareGroup);
    m_row->addWidget(displayGroup);

    m_helpGroup = new ButtonGroup;
    m_helpButton = addButton(m_helpGroup, ColorRole::Danger, QStringLiteral("?"), {});
    m_helpButton->setAccessibleName(QStringLiteral("Help"));
    connect(m_helpButton, &QToolButton::clicked, this, &HeaderBar::helpClicked);
    // Hiding the whole group, not just its button, takes it out of the row's width. The group
    // stays hidden when the bar is first shown, until setHelpShown(true).
    m_helpGroup->hide();
    m_row->addWidget(m_helpGroup);

    m_newVersionGroup = new ButtonGroup;
    m_newVersionButton = addButton(m_newVersionGroup, ColorRole::Info, {}, {});
    m_newVersionButton->setFaIcon(QStringLiteral("circle-up"), IconStyle::Regular);
    m_newVersionButton->setAccessibleName(QStringLiteral("New version available"));
    connect(m_newVersionButton, &QToolButton::clicked, this, &HeaderBar::newVersionClicked);
    m_newVersionGroup->hide();
    m_row->addWidget(m_newVersionGroup);

    auto* optionsGroup = new ButtonGroup;
    m_optionsButton = addButton(optionsGroup, ColorRole::Light, QStringLiteral("Options"),
                                QStringLiteral("Options"));
    m_optionsButton->setFaIcon(QStringLiteral("sliders"), IconStyle::Solid);
    m_optionsButton->setAccessibleName(QStringLiteral("Options"));
    m_optionsMenu = new QMenu(m_optionsButton);
    // The filter lets eventFilter() move the menu at the moment it is shown.
    m_optionsMenu->installEventFilter(this);
    m_optionsButton->setMenu(m_optionsMenu);
    m_optionsButton->setPopupMode(QToolButton::InstantPopup);
    m_alignAction = m_optionsMenu->addAction(QStringLiteral("Align"));
    m_alignAction->setCheckable(true);
    // Checked before the connections below are made, so the default of "Align" sends no
    // alignToggled.
    m_alignAction->setChecked(true);
    m_contentAction = m_optionsMenu->addAction(QStringLiteral("Content"));
    m_contentAction->setCheckable(true);
    m_contentAction->setToolTip(QStringLiteral("Compare the bytes of files both sides have"));
    m_hourShiftsAction = m_optionsMenu->addAction(QStringLiteral("Ignore exact hour shifts"));
    m_hourShiftsAction->setCheckable(true);
    m_hourShiftsAction->setToolTip(
        QStringLiteral("Under Time, times one or two hours apart count as equal"));
    connect(m_alignAction, &QAction::toggled, this, &HeaderBar::alignToggled);
    connect(m_contentAction, &QAction::toggled, this, &HeaderBar::contentToggled);
    connect(m_hourShiftsAction, &QAction::toggled, this, &HeaderBar::hourShiftsToggled);
    // What else the comparison may look at; all off by default.
    m_optionsMenu->addSeparator();
    for (const RuleSwitch which : ruleSwitches) {
        QAction* action = m_optionsMenu->addAction(ruleSwitchText(which));
        action->setCheckable(true);
        action->setToolTip(ruleSwitchToolTip(which));
        connect(action, &QAction::toggled, this, &HeaderBar::ruleToggled);
        // The enum value is the index, here and in m_ignoreSetActions below, so the values have to
        // run from 0 without gaps and stay below the array's size. ruleAction() and
        // ignoreSetAction() look entries up the same way and would give null for one not filled
        // in.
        m_ruleActions[static_cast<std::size_t>(which)] = action;
    }
    // The named sets of ignore patterns, each switched as a whole; their patterns are edited in
    // Preferences.
    QMenu* ignoreMenu = m_optionsMenu->addMenu(QStringLiteral("Ignore"));
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets()) {
        QAction* action = ignoreMenu->addAction(QString::fromUtf8(info.title));
        action->setCheckable(true);
        action->setToolTip(
            QStringLiteral("Leave out what this set's patterns match (Preferences)"));
        connect(action, &QAction::toggled, this, &HeaderBar::ignoreSetsToggled);
        m_ignoreSetActions[static_cast<std::size_t>(info.set)] = action;
    }
    m_row->addWidget(optionsGroup);

    // The switches' keys work anywhere in the window, as a click on the switch would.
    using Switch = WindowCommands::Switch;
    // Size, Time and the show switches only emit, because their state lives with the owner.
    // Content has its state in the menu entry, so its key toggles that entry: the check mark
    // changes and contentToggled follows from it, just as when the entry is chosen in the menu.
    const std::pair<Switch, std::function<void()>> keys[] = {
        {Switch::Size, [this] { emit sizeClicked(); }},
        {Switch::Time, [this] { emit timeClicked(); }},
        {Switch::Content, [this] { m_contentAction->toggle(); }},
        {Switch::Unchanged, [this] { emit unchangedClicked(); }},
        {Switch::Changed, [this] { emit changedClicked(); }},
        {Switch::Extra, [this] { emit extraClicked(); }},
    };
    for (const auto& [which, act] : keys) {
        auto* shortcut = new QShortcut(WindowCommands::switchKey(which), this);
        shortcut->setContext(Qt::WindowShortcut);
        // The connection keeps its own copy of the function, so it outlives the local table. The
        // shortcut belongs to the bar and goes with it.
        connect(shortcut, &QShortcut::activated, this, act);
    }

    connect(&m_appearance, &Appearance::darkModeChanged, this, &HeaderBar::paint);
    // Gives the buttons their first icons, roles and tool tips. No width is known yet, so the
    // fitTo() at its end returns at once.
    paint();
}

RoleButton* HeaderBar::addButton(ButtonGroup* group, ColorRole role, const QString& text,
                                 const QString& toolTip) {
    auto* button = new RoleButton(m_appearance, role);
    button->setText(text);
    button->setToolTip(toolTip);
    group->addButton(button);
    return button;
}

// Takes a copy and redraws without emitting a signal, so an owner can answer a click with this
// call and start no loop.
void HeaderBar::setOptions(const DisplayOptions& options) {
    m_options = options;
    paint();
}

void HeaderBar::setContentDecides(bool decides) {
    m_contentDecides = decides;
    paint();
}

// A longer heading may leave too little room and a shorter one may give some back, so the row is
// fitted again to the last known width.
void HeaderBar::setHeading(const QString& text, const QString& toolTip) {
    m_heading->setText(text);
    m_heading->setToolTip(toolTip);
    fitTo(m_fitWidth);
}

void HeaderBar::setHelpShown(bool shown) {
    m_helpGroup->setVisible(shown);
    fitTo(m_fitWidth);
}

void HeaderBar::setNewVersionShown(bool shown) {
    m_newVersionGroup->setVisible(shown);
    fitTo(m_fitWidth);
}

// Sets the look of the bar from three inputs: the dark mode, m_options and m_contentDecides. It
// can run at any time and any number of times, as it derives everything anew and keeps nothing
// from the run before but the dimming effect, which it checks for.
void HeaderBar::paint() {
    const bool dark = m_appearance.darkMode();
    QPalette headingPalette = m_heading->palette();
    headingPalette.setColor(QPalette::WindowText, schemeColors(dark).strongText);
    m_heading->setPalette(headingPalette);
    // A neutral button in either scheme, like the theme switch.
    m_optionsButton->setRole(dark ? ColorRole::Dark : ColorRole::Light);

    m_themeButton->setRole(dark ? ColorRole::Dark : ColorRole::Light);
    m_themeButton->setFaIcon(dark ? QStringLiteral("moon") : QStringLiteral("sun"),
                             IconStyle::Regular);
    m_themeButton->setText(dark ? QStringLiteral("Dark") : QStringLiteral("Light"));

    m_sizeButton->setPale(!m_options.compareSize);
    m_timeButton->setPale(!m_options.compareTime);
    // The effect on the button is itself the record of whether it is dimmed, so repeated calls
    // neither stack effects nor replace one that is there. The button owns its effect, and setting
    // null deletes it.
    for (RoleButton* button : {m_sizeButton, m_timeButton}) {
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        if (m_contentDecides && !dim) {
            dim = new QGraphicsOpacityEffect(button);
            dim->setOpacity(0.45);
            button->setGraphicsEffect(dim);
        } else if (!m_contentDecides && dim) {
            button->setGraphicsEffect(nullptr);
        }
    }
    // The tool tips set in the constructor are replaced on each call, so a change to the normal
    // wording has to be made here as well.
    const QString decided = QStringLiteral("Contents decide while Content is on");
    m_sizeButton->setToolTip(m_contentDecides ? decided : QStringLiteral("Compare files by size"));
    m_timeButton->setToolTip(m_contentDecides ? decided : QStringLiteral("Compare files by time"));

    auto eye = [](bool shown) {
        return shown ? QStringLiteral("eye") : QStringLiteral("eye-slash");
    };
    // Unchanged swaps between two roles while the other two switches turn pale; in all three the
    // eye is open when the rows are shown and struck out when they are hidden.
    m_unchangedButton->setRole(m_options.showUnchanged ? ColorRole::Dark : ColorRole::Light);
    m_unchangedButton->setFaIcon(eye(m_options.showUnchanged), IconStyle::Regular);
    m_changedButton->setPale(!m_options.showChanged);
    m_changedButton->setFaIcon(eye(m_options.showChanged), IconStyle::Regular);
    m_extraButton->setPale(!m_options.showExtra);
    m_extraButton->setFaIcon(eye(m_options.showExtra), IconStyle::Regular);
    fitTo(m_fitWidth);
}

void HeaderBar::fitTo(int width) {
    m_fitWidth = width;
    // The width is -1 until the owner first calls this, and a negative width changes nothing.
    if (width < 0)
        return;
    static constexpr struct {
        bool text;
        qreal gap;
        bool compact;
    } fits[] = {{true, 0.5, false},
                {false, 0.5, false},
                {false, 0.25, false},
                {false, 0.125, false},
                {false, 0.125, true}};
    // Each call starts at the roomiest step, so the bar opens up again when the window grows. The
    // first step whose size hint fits is kept: if the row needs 900 pixels with the text, 840
    // without it, and 850 are given, the second step stays. When none fits, the last and tightest
    // one remains in force.
    for (const auto& fit : fits) {
        m_optionsButton->setText(fit.text ? QStringLiteral("Options") : QString());
        m_optionsButton->setCompact(fit.compact);
        // The row caches its groups' sizes: the button's group measures again at once.
        m_optionsButton->parentWidget()->updateGeometry();
        m_row->setSpacing(emPixels(fit.gap));
        // Without this the size hint read next could still be the one for the step before.
        m_row->invalidate();
        if (sizeHint().width() <= width)
            return;
    }
}

// Reads the choice from the check marks, which are its only store in the bar. trees::ignoreSets()
// lists the sets there are, while this method tells which of them are on.
trees::IgnoreSetChoice HeaderBar::ignoreSets() const {
    trees::IgnoreSetChoice choice;
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets())
        choice.set(info.set, ignoreSetAction(info.set)->isChecked());
    return choice;
}

bool HeaderBar::eventFilter(QObject* watched, QEvent* event) {
    // The menu opens below its button, its right edge under the button's; at the right edge of a
    // maximized window Qt's own placement would run it off the screen.
    if (watched == m_optionsMenu && event->type() == QEvent::Show) {
        const QPoint below = m_optionsButton->mapToGlobal(
            QPoint(m_optionsButton->width(), m_optionsButton->height()));
        QPoint at(below.x() - m_optionsMenu->width(), below.y());
        if (const QScreen* screen = m_optionsButton->screen()) {
            const QRect room = screen->availableGeometry();
            // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919,
            // a menu 300 wide may start at 1620 at most, so one that would start at 1700 moves
            // back to 1620. The inner max keeps the upper bound from falling below the lower one
            // when the menu is wider than the screen, as std::clamp requires. A menu too tall for
            // the room below goes above the button, but not past the top of the screen.
            at.setX(std::clamp(at.x(), room.left(),
                               std::max(room.left(), room.right() + 1 - m_optionsMenu->width())));
            if (at.y() + m_optionsMenu->height() > room.bottom() + 1)
                at.setY(std::max(room.top(), m_optionsButton->mapToGlobal(QPoint(0, 0)).y() -
                                                 m_optionsMenu->height()));
        }
        m_optionsMenu->move(at);
    }
    // The event is passed on and not consumed, so the menu still handles its own Show.
    return QWidget::eventFilter(watched, event);
}

} // namespace duoscope::ui
