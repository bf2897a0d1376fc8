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
    void setHistory(const QList<QByteArray>& history);

    QLineEdit* field() const;
    QComboBox* comboBox() const { return m_combo; }
    // The path (bytes) that the status gives, which Escape restores.
    const QByteArray& statusPath() const { return m_statusPath; }

signals:
    // Enter in the field, or a folder chosen from the history: load `path` (bytes) in this panel.
    // The field holds text, so a typed path is its UTF-8; the status's own path, shown and not
    // edited, is loaded as the exact bytes it stands for.
    void loadRequested(const QByteArray& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void submit();

    QComboBox* m_combo;
    QByteArray m_statusPath;
};

} // namespace duoscope::ui
