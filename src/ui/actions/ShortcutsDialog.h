// The window's keyboard shortcuts as a two-column list: the keys, and what they do.
#pragma once

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

class QGridLayout;

namespace duoscope::ui {

class ShortcutsDialog final : public QDialog {
    Q_OBJECT

public:
    using Shortcuts = std::vector<std::pair<QString, QString>>;

    explicit ShortcutsDialog(const Shortcuts& shortcuts, QWidget* parent = nullptr);

    // The grid of rows, for tests: column 0 holds the keys, column 1 what they do.
    QGridLayout* grid() const { return m_grid; }

private:
    QGridLayout* m_grid;
};

} // namespace duoscope::ui
