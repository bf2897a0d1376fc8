// The bottom strip of a file panel: the entry counts and where the panel stands, or what went
// wrong.
#pragma once

#include "ui/panels/PanelStatus.h"

#include <QWidget>

namespace duoscope::ui {

class Appearance;
class ElidedLabel;
class TagLabel;

class PanelStatusBar final : public QWidget {
    Q_OBJECT

public:
    explicit PanelStatusBar(Appearance& appearance, QWidget* parent = nullptr);

    // Shows what belongs to `status`; `loadingPath` is the running load's latest progress.
    void showStatus(const PanelStatus& status, const std::optional<QString>& loadingPath);

    // The pieces, for the panel's tests.
    TagLabel* directoriesTag() const { return m_directories; }
    TagLabel* filesTag() const { return m_files; }
    ElidedLabel* textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Appearance& m_appearance;
    PanelStatus m_status;
    std::optional<QString> m_loadingPath;
    QWidget* m_tags;
    TagLabel* m_directories;
    TagLabel* m_files;
    ElidedLabel* m_text;
};

} // namespace duoscope::ui
