// What a person does with the window from the keyboard and the tables' context menu: next and
// previous difference, opening, copying paths, the diff tool, refresh, swap and the shortcuts list.
#pragma once

#include "trees/StateView.h"
#include "ui/panels/DisplayOptions.h"

#include <QDBusConnection>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QShortcut;

namespace duoscope::trees {
class FileSystemEntry;
}

namespace duoscope::ui {

class ComparisonMark;
class FilePanel;
class PlatformServices;
class ShortcutsDialog;

// Works on the two panels it is given and on what it is told of the comparison; what only the
// window can do (a note in the totals line, the Preferences, swapping the sides) it asks for by
// signal.
class WindowCommands final : public QObject {
    Q_OBJECT

public:
    // Hands file: URLs to the desktop, false when nothing there opens them; QDesktopServices by
    // default.
    using Opener = std::function<bool(const QUrl& url)>;

    // `window` takes the window-wide shortcuts and is the parent of the messages.
    WindowCommands(QWidget& window, FilePanel& left, FilePanel& right, PlatformServices& platform,
                   QDBusConnection bus = QDBusConnection::sessionBus());

    // The states that next and previous difference walk (no comparison while there is none),
    // with the show switches they are seen through.
    void setStates(trees::StateView states) { m_states = std::move(states); }
    void setOptions(const DisplayOptions& options) { m_options = options; }
    // The diff tool a person chose (blank: the first known one found) and its argument template.
    void setDiffTool(const QString& program, const QString& argumentTemplate);
    // The entry marked for comparison, which every tab of the window shares (null: none can be
    // marked).
    void setMark(ComparisonMark* mark) { m_mark = mark; }
    // Appends the window's own entries to the Options menu: Swap sides, Preferences and the
    // shortcuts list.
    void addOptionsEntries(QMenu& menu);
    // Enables the entries of the Options menu for what can be done now; call before it shows.
    void refreshOptionsEntries();

    // Replaces the desktop's opener, for tests.
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // Next and previous difference in a view that walks its own rows: `stepper` takes the step
    // and returns true, or returns false to leave it to the folders.
    using Stepper = std::function<bool(bool forward)>;
    void setStepper(Stepper stepper) { m_stepper = std::move(stepper); }

    // The panel that last held the focus; the left one until another has had it.
    FilePanel* lastFocusedPanel() const;

    void nextDifference();
    void previousDifference();
    void refreshBoth();
    void openFolder();
    void closeFolder();
    // Swaps the two sides when neither is loading.
    void swapSides();
    void showShortcuts();

    // The actions on the selected rows of `panel`.
    void openSelected(FilePanel* panel);
    void revealSelected(FilePanel* panel);
    void copySelectedPaths(FilePanel* panel, bool relative);
    void compareSelected(FilePanel* panel);
    // Marks the current entry of `panel` for comparison, or compares it with the marked one: two
    // folders in a new tab, two files with the diff tool.
    void markSelected(FilePanel* panel);
    void compareSelectedWithMarked(FilePanel* panel);

    // The same actions on entries named by their relative paths, for views that list paths of
    // both trees: each acts on the side asked for, or on every side that has the entry.
    void openPaths(const std::vector<std::string>& keys, bool left);
    void revealPath(const std::string& key, bool left);
    void copyPaths(const std::vector<std::string>& keys, bool relative);
    void comparePath(const std::string& key);
    // On the side asked for, or without one on the left where it has the entry, else the right.
    void markPath(const std::string& key, std::optional<bool> left = std::nullopt);
    void comparePathWithMarked(const std::string& key, std::optional<bool> left = std::nullopt);

    // The "Swap sides" entry of the Options menu, once added.
    QAction* swapAction() const { return m_swapAction; }

    // Builds the context menu for the selection of `panel`; the caller shows it.
    QMenu* contextMenu(FilePanel* panel);
    // Builds the context menu for the entries at `keys` (the first one current) as `parent`'s
    // child: the panels' actions, with Open and Open containing folder once per side. The caller
    // may add its own entries, and shows it.
    QMenu* pathsMenu(QWidget* parent, const std::vector<std::string>& keys);

    // The shortcuts and what they do, in the order the list shows them.
    static std::vector<std::pair<QString, QString>> shortcutList();
    // The keys of the header bar's switches; the header bar takes them, the list names them.
    enum class Switch { Size, Time, Content, Unchanged, Changed, Extra };
    static QKeySequence switchKey(Switch which);
    // The keys that mark an entry for comparison and compare one with the marked entry.
    static QKeySequence markKey();
    static QKeySequence compareWithMarkedKey();

signals:
    // A short note for the totals line ("No differences to visit", a wrap of the walk).
    void noteRequested(const QString& note);
    // The Preferences dialog is wanted (no diff tool was found, or its menu entry).
    void preferencesRequested();
    // Swap sides was chosen.
    void swapRequested();
    // "Compare with marked" on two folders: they are to be compared side by side.
    void foldersCompareRequested(const QByteArray& left, const QByteArray& right);

private:
    void step(bool forward);
    void activate(FilePanel* panel, const trees::FileSystemEntry* entry);
    void compare(FilePanel* panel, const trees::FileSystemEntry* entry);
    // Starts the diff tool on two files, or says why it cannot.
    void startDiffTool(const std::string& leftPath, const std::string& rightPath);
    void mark(const std::string& fullPath, const trees::FileSystemEntry& entry);
    void compareWithMarked(const std::string& fullPath, const trees::FileSystemEntry& entry);
    // The current entry of `panel`: the first selected one.
    const trees::FileSystemEntry* currentEntry(const FilePanel* panel) const;
    // The entry at `key` in `panel`'s tree, or the partner there of the other side's entry at
    // `key` (a name rule may pair two spellings); null when there is none.
    const trees::FileSystemEntry* entryAt(const FilePanel& panel, const std::string& key) const;
    // The panel that `key` is taken from when no side is named: the left when it has the entry.
    FilePanel& keyedPanel(const std::string& key, std::optional<bool> left);
    // The full path of the entry at `key` in `panel`'s tree, when it has one there.
    std::optional<std::string> fullPathAt(const FilePanel& panel, const std::string& key) const;
    // Adds an action showing `keys` that the view's own shortcuts also reach.
    QAction* addMenuAction(QMenu* menu, const QString& text, const QKeySequence& keys,
                           std::function<void()> run);
    // Whether the files of `tree` are on this machine, to open or hand to the diff tool; says in
    // a message when they are not (a remote side, a snapshot).
    bool isHere(const trees::DirectoryTree& tree);
    void open(const std::string& fullPath);
    void reveal(const std::string& fullPath);
    // Hands `url` to the opener, and says so in the window when nothing opens it.
    void openUrl(const QUrl& url);
    QShortcut* addShortcut(const QKeySequence& keys, void (WindowCommands::*slot)());

    FilePanel* otherPanel(const FilePanel* panel) const;
    // The entry of the other panel's tree on `entry`'s row, as the comparison pairs names.
    const trees::FileSystemEntry* partnerOf(const FilePanel* panel,
                                            const trees::FileSystemEntry& entry) const;

    QWidget& m_window;
    FilePanel& m_left;
    FilePanel& m_right;
    PlatformServices& m_platform;
    QDBusConnection m_bus;
    Opener m_opener;
    Stepper m_stepper;
    QPointer<FilePanel> m_lastFocused;
    QPointer<ShortcutsDialog> m_shortcuts;
    trees::StateView m_states;
    DisplayOptions m_options;
    QString m_diffProgram;
    QString m_diffArguments;
    QAction* m_swapAction = nullptr;
    ComparisonMark* m_mark = nullptr;
};

} // namespace duoscope::ui
