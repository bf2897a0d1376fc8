// The strip under a panel's header: an editable field with the panel's path, folder-name completion
// and a short history of the folders loaded in this side.
#pragma once

#include "ui/panels/PanelStatus.h"

#include <QComboBox>
#include <QWidget>

class QLineEdit;

namespace duoscope::ui {

class PathStrip final : public QWidget {
    Q_OBJECT

public:
    explicit PathStrip(QWidget* parent = nullptr);

    // Shows the loaded tree's root path, the requested path while loading, the failed path in
    // error and nothing when clear. A field being edited keeps what the user typed.
    void showStatus(const PanelStatus& status);
    // The folders offered in the drop-down list, most recent first.
    void setHistory(const QStringList& history);

    QLineEdit* field() const;
    QComboBox* comboBox() const { return m_combo; }
    // The path that the status gives, which Escape restores.
    const QString& statusPath() const { return m_statusPath; }

signals:
    // Enter in the field, or a folder chosen from the history: load `path` in this panel.
    void loadRequested(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void submit();

    QComboBox* m_combo;
    QString m_statusPath;
};

} // namespace duoscope::ui
