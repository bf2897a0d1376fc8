// The views of the whole comparison beside the folders: the View choice ("Folders", "Tree",
// "Differences"), the Tree view in the panels, the Differences table in their place, and the
// quick filter that applies to each.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/StateView.h"
#include "ui/panels/DisplayOptions.h"
#include "ui/views/ViewChoice.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QStackedWidget;
class QWidget;

namespace duoscope::ui {

class Appearance;
class DifferencesView;
class FilePanel;
class PanelAligner;
class QuickFilter;
class Settings;
class TreeViewPair;
class WindowCommands;

class ComparisonViews final : public QObject {
    Q_OBJECT

public:
    // `folders` is the area that holds both panels; area() shows it or the Differences table.
    ComparisonViews(FilePanel& left, FilePanel& right, PanelAligner& aligner,
                    Appearance& appearance, QWidget* folders, QObject* parent = nullptr);

    // What the window lays out: the quick filter (under the totals line), then the area.
    QuickFilter* quickFilter() const { return m_quickFilter; }
    QWidget* area() const;
    // Adds the "View" choice and "Expand differences" (Ctrl+E) to `menu`.
    void addMenuEntries(QMenu* menu);
    // Remembers the view in `settings` from now on, starting from the one it holds.
    void setSettings(Settings* settings);
    // Lets `commands` act in these views: next and previous difference walk the view shown, and
    // the tables' keys for copying paths and comparing files work in the tree.
    void connectCommands(WindowCommands& commands);

    // The trees, their states and the switches, as the window has them now.
    void update(std::shared_ptr<const trees::DirectoryTree> leftTree,
                std::shared_ptr<const trees::DirectoryTree> rightTree, trees::StateView states,
                const DisplayOptions& options);
    // Takes in states of the same comparison that changed (contents read).
    void refreshStates(const trees::StateView& states);

    // Shows `view`, keeping the selected entry where the new view has it.
    void setView(ViewChoice view);
    ViewChoice view() const { return m_view; }
    // Shows the entry at `path` in the folders or the tree (the one shown last), selected.
    void revealDifference(const std::string& path);

    // Builds the Differences table's context menu for its selected rows; the caller shows it.
    QMenu* differencesMenu();

    QAction* viewAction(ViewChoice view) const { return m_viewActions[static_cast<int>(view)]; }
    QAction* expandDifferencesAction() const { return m_expandDifferences; }
    TreeViewPair& treeViews() const { return *m_treeViews; }
    DifferencesView* differencesView() const { return m_differences; }

signals:
    // A short note for the totals line ("No differences to visit", a wrap of the walk).
    void noteRequested(const QString& note);
    // What the totals line says of the quick filter: how many rows it hides (empty: no filter).
    void filterNoteChanged(const QString& note);

private:
    // Next or previous difference in the view shown; false in the folders, which walk their own.
    bool step(bool forward);
    void stepDifferences(bool forward);
    void stepTree(bool forward);
    // The paths of the Differences table's current row and of its selected rows.
    std::vector<std::string> selectedDifferencePaths() const;
    void showDifferencesMenu(const QPoint& at);
    // Lists the differences again while the Differences view shows.
    void refreshDifferences();
    void applyNameFilter();
    void showFilterCount();
    std::string selectedPath() const;

    FilePanel& m_left;
    FilePanel& m_right;
    PanelAligner& m_aligner;
    QStackedWidget* m_area;
    QuickFilter* m_quickFilter;
    DifferencesView* m_differences;
    TreeViewPair* m_treeViews;
    QAction* m_viewActions[3] = {};
    QAction* m_expandDifferences = nullptr;
    Settings* m_settings = nullptr;
    WindowCommands* m_commands = nullptr;
    ViewChoice m_view = ViewChoice::Folders;
    ViewChoice m_panelView = ViewChoice::Folders; // where a difference is revealed
    QPointer<FilePanel> m_lastFocused;
    std::shared_ptr<const trees::DirectoryTree> m_leftTree;
    std::shared_ptr<const trees::DirectoryTree> m_rightTree;
    trees::StateView m_states;
    DisplayOptions m_options;
};

} // namespace duoscope::ui
