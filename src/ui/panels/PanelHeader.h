// The top strip of a file panel: the tree's title or a hint at the left, its buttons at the right.
#pragma once

#include "ui/panels/PanelStatus.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace duoscope::ui {

class Appearance;
class ButtonGroup;
class ElidedLabel;
class RoleButton;

class PanelHeader final : public QWidget {
    Q_OBJECT

public:
    explicit PanelHeader(Appearance& appearance, QWidget* parent = nullptr);

    // Shows what belongs to `status`; called on every change of status and of the cancel flag.
    void showStatus(const PanelStatus& status);
    // While set, Top and Up are enabled by this rather than by the current directory: aligned
    // panels stand in a place that their own tree may lack. Takes effect at the next showStatus.
    void setNavigationOverride(std::optional<bool> enabled) { m_navigable = enabled; }

    // The pieces, for the panel's tests.
    QLabel* hintLabel() const { return m_hint; }
    ElidedLabel* textLabel() const { return m_text; }
    RoleButton* openButton() const { return m_open; }
    RoleButton* cancelButton() const { return m_cancel; }
    RoleButton* topButton() const { return m_top; }
    RoleButton* upButton() const { return m_up; }
    RoleButton* refreshButton() const { return m_refresh; }
    RoleButton* closeButton() const { return m_close; }
    RoleButton* saveButton() const { return m_save; }

signals:
    void openRequested();
    void cancelRequested();
    void topRequested();
    void upRequested();
    void refreshRequested();
    void closeRequested();
    void saveSnapshotRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Appearance& m_appearance;
    PanelStatus m_status;
    std::optional<bool> m_navigable;
    QLabel* m_hint;
    ElidedLabel* m_text;
    ButtonGroup* m_openGroup;
    ButtonGroup* m_cancelGroup;
    ButtonGroup* m_treeGroup;
    RoleButton* m_open;
    RoleButton* m_cancel;
    RoleButton* m_top;
    RoleButton* m_up;
    RoleButton* m_refresh;
    RoleButton* m_close;
    RoleButton* m_save;
};

} // namespace duoscope::ui
