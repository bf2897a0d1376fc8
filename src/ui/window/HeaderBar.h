// The bar at the top of the window: the heading, the theme switch, the comparison and show
// switches, help, the new-version notice and the Options drop-down. It only shows what it is given
// and reports each click by a signal of its own; the window decides what a click changes.
#pragma once

#include "trees/IgnoreSets.h"
#include "ui/look/Palette.h"
#include "ui/panels/DisplayOptions.h"
#include "ui/settings/RuleSwitches.h"

#include <QWidget>
#include <array>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;

namespace duoscope::ui {

class Appearance;
class ButtonGroup;
class RoleButton;

class HeaderBar final : public QWidget {
    Q_OBJECT

public:
    explicit HeaderBar(Appearance& appearance, QWidget* parent = nullptr);

    // What the switches show.
    void setOptions(const DisplayOptions& options);
    // While contents decide, Size and Time matter only for special files and unread pairs: they
    // show dimmed.
    void setContentDecides(bool decides);
    void setHeading(const QString& text, const QString& toolTip);
    void setHelpShown(bool shown);
    void setNewVersionShown(bool shown);
    // Fits the bar into `width` pixels in one row: the Options button drops its text first, then
    // the gaps between the groups narrow, and last the Options button narrows; the specified
    // padding at the two ends stays, and so does every specified button.
    void fitTo(int width);

    QLabel* heading() const { return m_heading; }
    RoleButton* themeButton() const { return m_themeButton; }
    RoleButton* sizeButton() const { return m_sizeButton; }
    RoleButton* timeButton() const { return m_timeButton; }
    RoleButton* unchangedButton() const { return m_unchangedButton; }
    RoleButton* changedButton() const { return m_changedButton; }
    RoleButton* extraButton() const { return m_extraButton; }
    RoleButton* helpButton() const { return m_helpButton; }
    RoleButton* newVersionButton() const { return m_newVersionButton; }
    RoleButton* optionsButton() const { return m_optionsButton; }

    // The "Options" drop-down at the end of the bar: the place for switches and actions beyond
    // the specified groups, so the bar keeps one row. Others append their entries here.
    QMenu* optionsMenu() const { return m_optionsMenu; }
    // Its checkable entries: "Align" (on by default), "Content" and "Ignore exact hour shifts".
    QAction* alignAction() const { return m_alignAction; }
    QAction* contentAction() const { return m_contentAction; }
    QAction* hourShiftsAction() const { return m_hourShiftsAction; }
    // The checkable comparison rules, off by default (see RuleSwitches.h).
    QAction* ruleAction(RuleSwitch which) const {
        return m_ruleActions[static_cast<std::size_t>(which)];
    }
    // The checkable sets of ignore patterns under "Ignore", off by default.
    QAction* ignoreSetAction(trees::IgnoreSet set) const {
        return m_ignoreSetActions[static_cast<std::size_t>(set)];
    }
    // The sets switched on.
    trees::IgnoreSetChoice ignoreSets() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void themeClicked();
    void sizeClicked();
    void timeClicked();
    void unchangedClicked();
    void changedClicked();
    void extraClicked();
    void helpClicked();
    void newVersionClicked();
    void alignToggled(bool on);
    void contentToggled(bool on);
    void hourShiftsToggled(bool on);
    // A rule switch was toggled; ruleAction() tells which are on.
    void ruleToggled();
    // A set of ignore patterns was switched; ignoreSets() tells which are on.
    void ignoreSetsToggled();

private:
    RoleButton* addButton(ButtonGroup* group, ColorRole role, const QString& text,
                          const QString& toolTip);
    void paint();

    Appearance& m_appearance;
    DisplayOptions m_options;
    bool m_contentDecides = false;
    int m_fitWidth = -1;
    QHBoxLayout* m_row;
    QLabel* m_heading;
    RoleButton* m_themeButton;
    RoleButton* m_sizeButton;
    RoleButton* m_timeButton;
    RoleButton* m_unchangedButton;
    RoleButton* m_changedButton;
    RoleButton* m_extraButton;
    ButtonGroup* m_helpGroup;
    RoleButton* m_helpButton;
    ButtonGroup* m_newVersionGroup;
    RoleButton* m_newVersionButton;
    RoleButton* m_optionsButton;
    QMenu* m_optionsMenu;
    QAction* m_alignAction;
    QAction* m_contentAction;
    QAction* m_hourShiftsAction;
    std::array<QAction*, ruleSwitches.size()> m_ruleActions{};
    std::array<QAction*, trees::ignoreSetCount> m_ignoreSetActions{};
};

} // namespace duoscope::ui
