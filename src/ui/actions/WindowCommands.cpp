/*
 * Carries out what a person asks of the two panels: walking the differences, opening, revealing,
 * copying, marking and comparing entries. Requests arrive from shortcuts and menus, either with a
 * panel, whose selection is then used, or with a key, which entryAt() looks up on a side. Both
 * ways end in the same helpers: compare() and compareWithMarked() lead to startDiffTool(), and two
 * folders leave as a signal. Entries are reachable only while a panel's tree is loaded, so the
 * lookups give null otherwise. The last focused panel is shared state that decides where
 * window-wide commands act.
 */
#include "ui/actions/WindowCommands.h"

#include "host/DetachedLaunch.h"
#include "host/Paths.h"
#include "trees/AlignedPaths.h"
#include "ui/Log.h"
#include "ui/PlatformServices.h"
#include "ui/actions/ComparisonMark.h"
#include "ui/actions/DiffTool.h"
#include "ui/actions/DifferenceWalk.h"
#include "ui/actions/EntryPaths.h"
#include "ui/actions/ShortcutsDialog.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/Utf8.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>

namespace duoscope::ui {
namespace {

// Returns a pointer into the panel's own status, null unless a tree is loaded. It must not be kept
// across anything that changes the status; copy the shared pointer to hold on to the tree.
const std::shared_ptr<const trees::DirectoryTree>* treeOf(const FilePanel* panel) {
    const auto* loaded = std::get_if<LoadedStatus>(&panel->status());
    return loaded ? &loaded->tree : nullptr;
}

} // namespace

// Needs both trees loaded, and gives null otherwise just as it does for an entry without a
// partner. The entry must belong to the tree of `panel`, since the alignment is looked up from
// that side.
const trees::FileSystemEntry* WindowCommands::partnerOf(const FilePanel* panel,
                                                        const trees::FileSystemEntry& entry) const {
    const auto* tree = treeOf(panel);
    const auto* otherTree = treeOf(otherPanel(panel));
    if (!tree || !otherTree)
        return nullptr;
    return trees::alignedPartnerOf(m_states.diff().get(), **tree, otherTree->get(), entry);
}

// The keys written out here are text only and bind nothing, so they must be kept in step with the
// shortcuts by hand. The switch and mark keys are taken from the functions that define them and
// follow a change there.
std::vector<std::pair<QString, QString>> WindowCommands::shortcutList() {
    const auto key = [](Switch which) { return switchKey(which).toString(); };
    return {
        {QStringLiteral("F8"), QStringLiteral("Next difference")},
        {QStringLiteral("F7"), QStringLiteral("Previous difference")},
        {QStringLiteral("F5"), QStringLiteral("Refresh both sides")},
        {QStringLiteral("Ctrl+O"), QStringLiteral("Open a folder in the last used side")},
        {QStringLiteral("Ctrl+W"), QStringLiteral("Close the folder of the last used side")},
        {QStringLiteral("Ctrl+,"), QStringLiteral("Preferences")},
        {QStringLiteral("Ctrl+Q"), QStringLiteral("Quit")},
        {QStringLiteral("Tab, Shift+Tab"),
         QStringLiteral("Move between the header bar, the path fields and the tables")},
        {QStringLiteral("Enter"),
         QStringLiteral("Enter a folder; compare a file present on both sides, else open it")},
        {QStringLiteral("Backspace, Alt+Up"), QStringLiteral("Parent folder")},
        {QStringLiteral("Ctrl+C"), QStringLiteral("Copy path")},
        {QStringLiteral("Ctrl+Shift+C"), QStringLiteral("Copy relative path")},
        {QStringLiteral("Ctrl+D"), QStringLiteral("Compare files")},
        {markKey().toString(), QStringLiteral("Mark the current file or folder for comparison")},
        {compareWithMarkedKey().toString(),
         QStringLiteral("Compare the current entry with the marked one: two folders in a new "
                        "tab, two files in the diff tool")},
        {QStringLiteral("Ctrl+T"), QStringLiteral("New tab")},
        {QStringLiteral("Ctrl+Shift+W"), QStringLiteral("Close the tab")},
        {QStringLiteral("Ctrl+Tab, Ctrl+Page Down"), QStringLiteral("Next tab")},
        {QStringLiteral("Ctrl+Shift+Tab, Ctrl+Page Up"), QStringLiteral("Previous tab")},
        {QStringLiteral("Escape"), QStringLiteral("In a path field: restore the path")},
        {QStringLiteral("Ctrl+F"),
         QStringLiteral(
             "Filter the rows by name (text, or a pattern with * and ?); Escape clears")},
        {QStringLiteral("Ctrl+E"),
         QStringLiteral("Tree view: open exactly the folders that hold a difference")},
        {QStringLiteral("Right, Left, *"),
         QStringLiteral("Tree view: open, close, open everything below a folder")},
        {key(Switch::Size), QStringLiteral("Compare by size on or off")},
        {key(Switch::Time), QStringLiteral("Compare by time on or off")},
        {key(Switch::Content), QStringLiteral("Compare contents on or off")},
        {key(Switch::Unchanged), QStringLiteral("Show or hide unchanged files")},
        {key(Switch::Changed), QStringLiteral("Show or hide changed files")},
        {key(Switch::Extra), QStringLiteral("Show or hide extra files")},
    };
}

QKeySequence WindowCommands::switchKey(Switch which) {
    // In the order of the bar, Content after the comparison switches it stands in for.
    switch (which) {
    case Switch::Size:
        return QKeySequence(Qt::CTRL | Qt::Key_1);
    case Switch::Time:
        return QKeySequence(Qt::CTRL | Qt::Key_2);
    case Switch::Content:
        return QKeySequence(Qt::CTRL | Qt::Key_3);
    case Switch::Unchanged:
        return QKeySequence(Qt::CTRL | Qt::Key_4);
    case Switch::Changed:
        return QKeySequence(Qt::CTRL | Qt::Key_5);
    case Switch::Extra:
        return QKeySequence(Qt::CTRL | Qt::Key_6);
    }
    // Reached only with a value outside the cases above. An empty sequence binds no key.
    return {};
}

// One definition serves the table shortcut, both menus, the shortcut list and the hint shown when
// nothing is marked, so these cannot drift apart.
QKeySequence WindowCommands::markKey() {
    return QKeySequence(Qt::CTRL | Qt::Key_M);
}

QKeySequence WindowCommands::compareWithMarkedKey() {
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M);
}

// The window becomes the QObject parent and so deletes this object with itself. The panels and the
// platform services are kept by reference and must outlive it. The left panel counts as last
// focused until a table or field of either panel gets the focus.
WindowCommands::WindowCommands(QWidget& window, FilePanel& left, FilePanel& right,
                               PlatformServices& platform, QDBusConnection bus)
    : QObject(&window)
    , m_window(window)
    , m_left(left)
    , m_right(right)
    , m_platform(platform)
    , m_bus(std::move(bus))
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
    , m_lastFocused(&left) {
    addShortcut(QKeySequence(Qt::Key_F8), &WindowCommands::nextDifference);
    addShortcut(QKeySequence(Qt::Key_F7), &WindowCommands::previousDifference);
    addShortcut(QKeySequence(Qt::Key_F5), &WindowCommands::refreshBoth);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), &WindowCommands::openFolder);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &WindowCommands::closeFolder);
    auto* preferencesKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), &m_window);
    connect(preferencesKey, &QShortcut::activated, this, &WindowCommands::preferencesRequested);

    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &m_window);
    // Closes the top-level window, which need not be m_window itself when that is a widget inside
    // another.
    connect(quit, &QShortcut::activated, &m_window, [this] { m_window.window()->close(); });

    // Focus moving outside both panels, or nowhere at all when `now` is null, leaves the last
    // panel in place. A command started from a menu or the header bar therefore still acts on the
    // side used before.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (FilePanel* panel : {&m_left, &m_right}) {
            if (now && panel->isAncestorOf(now))
                m_lastFocused = panel;
        }
    });

    for (FilePanel* panel : {&m_left, &m_right}) {
        connect(panel, &FilePanel::fileActivated, this,
                [this, panel](const trees::FileSystemEntry* entry) { activate(panel, entry); });
        connect(panel, &FilePanel::contextMenuRequested, this, [this, panel](const QPoint& at) {
            QMenu* menu = contextMenu(panel);
            // popup() returns at once, so the menu cannot be deleted here; it deletes itself when
            // it closes. Without this, each right click would leave a menu behind as a child of
            // the panel.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        });
        // The table's own keys for the actions of its context menu.
        QWidget* table = panel->tableView();
        const std::pair<QKeySequence, std::function<void()>> keys[] = {
            {QKeySequence(Qt::CTRL | Qt::Key_C),
             [this, panel] { copySelectedPaths(panel, false); }},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
             [this, panel] { copySelectedPaths(panel, true); }},
            {QKeySequence(Qt::CTRL | Qt::Key_D), [this, panel] { compareSelected(panel); }},
            {markKey(), [this, panel] { markSelected(panel); }},
            {compareWithMarkedKey(), [this, panel] { compareSelectedWithMarked(panel); }},
        };
        for (const auto& [sequence, run] : keys) {
            auto* shortcut = new QShortcut(sequence, table);
            // These fire only while the table itself has the focus. That lets both tables hold the
            // same keys without a clash, and leaves Ctrl+C in a text field to the field.
            shortcut->setContext(Qt::WidgetShortcut);
            connect(shortcut, &QShortcut::activated, this, run);
        }
    }
}

void WindowCommands::addOptionsEntries(QMenu& menu) {
    menu.addSeparator();
    // Kept in a member because refreshOptionsEntries() switches it on and off later.
    m_swapAction = menu.addAction(QStringLiteral("Swap sides"));
    connect(m_swapAction, &QAction::triggered, this, &WindowCommands::swapSides);
    QAction* preferences = menu.addAction(QStringLiteral("Preferences…"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Ctrl+, itself is the window's shortcut; the entry only shows it.
    preferences->setShortcutContext(Qt::WidgetShortcut);
    connect(preferences, &QAction::triggered, this, &WindowCommands::preferencesRequested);
    QAction* shortcuts = menu.addAction(QStringLiteral("Keyboard shortcuts"));
    connect(shortcuts, &QAction::triggered, this, &WindowCommands::showShortcuts);
    // The state of the entries is worked out each time the menu is about to open, so nothing has
    // to track the panels in between.
    connect(&menu, &QMenu::aboutToShow, this, &WindowCommands::refreshOptionsEntries);
}

void WindowCommands::refreshOptionsEntries() {
    // Swapping is held back while either side is still loading; an empty or loaded panel does not
    // prevent it.
    auto loading = [](const FilePanel* panel) {
        return std::holds_alternative<LoadingStatus>(panel->status());
    };
    if (m_swapAction)
        m_swapAction->setEnabled(!loading(&m_left) && !loading(&m_right));
}

// Nothing is checked here. The program and the template are resolved when a comparison starts, so
// a wrong value shows up as a message then.
void WindowCommands::setDiffTool(const QString& program, const QString& argumentTemplate) {
    m_diffProgram = program;
    m_diffArguments = argumentTemplate;
}

FilePanel* WindowCommands::otherPanel(const FilePanel* panel) const {
    // Compares addresses: anything that is not the left panel counts as the right one, so callers
    // must pass one of the two.
    return panel == &m_left ? &m_right : &m_left;
}

QShortcut* WindowCommands::addShortcut(const QKeySequence& keys, void (WindowCommands::*slot)()) {
    auto* shortcut = new QShortcut(keys, &m_window);
    // Works wherever the focus is in the window, unlike the table keys, which need the table's own
    // focus.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, slot);
    return shortcut;
}

FilePanel* WindowCommands::lastFocusedPanel() const {
    // Falls back to the left panel when the remembered one is gone, so callers need no null check.
    return m_lastFocused ? m_lastFocused.data() : &m_left;
}

void WindowCommands::nextDifference() {
    step(true);
}

void WindowCommands::previousDifference() {
    step(false);
}

void WindowCommands::step(bool forward) {
    // An installed stepper gets the first say. When it returns true the step is done; when it
    // returns false the walk over the two panels below takes over.
    if (m_stepper && m_stepper(forward))
        return;
    if (!m_states.diff()) {
        emit noteRequested(QStringLiteral("No comparison to walk"));
        return;
    }
    // The list is built anew for each step, so it follows the current states and show switches
    // without any cache to refresh.
    const std::vector<DifferenceTarget> targets = differenceTargets(m_states, m_options.show());
    if (targets.empty()) {
        emit noteRequested(QStringLiteral("No differences to visit"));
        return;
    }
    // The start: the selected row of the last focused table, else its folder.
    FilePanel* focused = lastFocusedPanel();
    // With no tree loaded in the focused panel, the start stays at the empty key of a folder, the
    // root. It lies before every target, so forward gives the first one and backward wraps to the
    // last.
    std::string key;
    bool isDirectory = true;
    if (const auto* loaded = std::get_if<LoadedStatus>(&focused->status())) {
        const auto selected = focused->selectedEntries();
        // Targets are named as the aligned rows name them.
        const trees::TreeDiff* diff = m_states.diff().get();
        if (!selected.empty()) {
            key = trees::alignedPathOf(diff, *loaded->tree, *selected.front());
            isDirectory = selected.front()->isDirectory();
        } else {
            // Starting from the folder shown lets a forward step find the first difference inside
            // it, since a folder comes before its content.
            key = trees::alignedPathOf(diff, *loaded->tree, *loaded->currentDirectory);
        }
    }
    bool wrapped = false;
    const int index = stepDifference(targets, key, isDirectory, forward, &wrapped);
    // The index cannot be -1 here, because an empty list has already returned above.
    const DifferenceTarget& target = targets[static_cast<std::size_t>(index)];
    FilePanel* other = otherPanel(focused);
    // The focus stays on the side in use if the target exists there, and moves across only for a
    // target that is on the other side alone. For example, with the left table focused and a file
    // only on the right, the right panel becomes the shower.
    const bool focusedHasIt = focused == &m_left ? target.onLeft : target.onRight;
    FilePanel* shower = focusedHasIt ? focused : other;
    FilePanel* follower = focusedHasIt ? other : focused;
    const auto* leftTree = treeOf(&m_left);
    const auto* rightTree = treeOf(&m_right);
    // The target's key may be spelled differently in one of the trees, so both entries are looked
    // up through the alignment and not by the key in each tree.
    const trees::AlignedEntries entries =
        trees::alignedEntriesAt(m_states.diff().get(), leftTree ? leftTree->get() : nullptr,
                                rightTree ? rightTree->get() : nullptr, target.key);
    for (FilePanel* panel : {shower, follower}) {
        // A side without the entry is left where it is.
        if (const trees::FileSystemEntry* entry = panel == &m_left ? entries.left : entries.right)
            panel->revealEntry(entry);
    }
    // The focus change also makes this the last focused panel, so the next step starts from the
    // row just revealed.
    shower->tableView()->setFocus();
    if (wrapped) {
        emit noteRequested(forward ? QStringLiteral("Wrapped to the first difference")
                                   : QStringLiteral("Wrapped to the last difference"));
    }
}

void WindowCommands::refreshBoth() {
    for (FilePanel* panel : {&m_left, &m_right}) {
        // A panel that is empty or still loading is passed over.
        if (std::holds_alternative<LoadedStatus>(panel->status()))
            panel->refresh();
    }
}

void WindowCommands::openFolder() {
    // The answer may come after the panel has been deleted. The guarded pointer is null by then,
    // and the choice is dropped.
    QPointer<FilePanel> panel = lastFocusedPanel();
    m_platform.openDirectory(&m_window, QStringLiteral("Open directory"),
                             fromUtf8(panel->lastPath().value_or(QByteArray())),
                             [panel](std::optional<QString> chosen) {
                                 // An empty optional means that no folder was chosen, which leaves
                                 // the panel as it was.
                                 if (panel && chosen)
                                     panel->loadPath(chosen->toUtf8());
                             });
}

void WindowCommands::closeFolder() {
    lastFocusedPanel()->closeTree();
}

// Only passes the request on as a signal; the panels are not touched here.
void WindowCommands::swapSides() {
    emit swapRequested();
}

void WindowCommands::showShortcuts() {
    // One list at a time: asked again, the open one comes to the front.
    if (!m_shortcuts) {
        m_shortcuts = new ShortcutsDialog(shortcutList(), &m_window);
        // Closing deletes the dialog, so m_shortcuts must read as null afterwards for the next
        // request to build a new one.
        m_shortcuts->setAttribute(Qt::WA_DeleteOnClose);
        // The list can stay open beside the window while the keys are tried out.
        m_shortcuts->setWindowModality(Qt::NonModal);
    }
    m_shortcuts->show();
    m_shortcuts->raise();
    m_shortcuts->activateWindow();
}

// A file with a file as its partner goes to the diff tool; one without is opened, provided that
// its tree is local. Folders are ignored here.
void WindowCommands::activate(FilePanel* panel, const trees::FileSystemEntry* entry) {
    const auto* tree = treeOf(panel);
    if (!tree || !entry || !entry->isFile())
        return;
    const trees::FileSystemEntry* pair = partnerOf(panel, *entry);
    if (pair && pair->isFile())
        compare(panel, entry);
    else if (isHere(**tree))
        open(fullPathOf(**tree, *entry));
}

// This test has a side effect: a tree that is not local brings up a message. Callers put it last
// in their conditions, so that the message appears only when there is an entry to act on.
bool WindowCommands::isHere(const trees::DirectoryTree& tree) {
    if (tree.isLocal())
        return true;
    m_platform.showMessage(&m_window,
                           QStringLiteral("%1 is on another machine or in a snapshot: its files "
                                          "cannot be opened or compared here.")
                               .arg(fromUtf8(tree.rootPath())));
    return false;
}

void WindowCommands::openSelected(FilePanel* panel) {
    const auto* tree = treeOf(panel);
    // One check before the loop gives one message at most, however many entries are selected.
    if (!tree || panel->selectedEntries().empty() || !isHere(**tree))
        return;
    for (const trees::FileSystemEntry* entry : panel->selectedEntries())
        open(fullPathOf(**tree, *entry));
}

void WindowCommands::revealSelected(FilePanel* panel) {
    const auto* tree = treeOf(panel);
    if (!tree)
        return;
    const auto selected = panel->selectedEntries();
    // Only the first selected entry is shown in the file manager, whatever the size of the
    // selection.
    if (!selected.empty() && isHere(**tree))
        reveal(fullPathOf(**tree, *selected.front()));
}

// Needs no local tree, because copying a path does not touch the file. The two lists run in
// parallel: `shown` becomes the text, and `full` gives the URLs in both modes.
void WindowCommands::copySelectedPaths(FilePanel* panel, bool relative) {
    const auto* tree = treeOf(panel);
    if (!tree)
        return;
    std::vector<std::string> shown;
    std::vector<std::string> full;
    for (const trees::FileSystemEntry* entry : panel->selectedEntries()) {
        full.push_back(fullPathOf(**tree, *entry));
        // full.back() is the path pushed one line above, so the order of these two lines matters.
        shown.push_back(relative ? (*tree)->relativePathOf(*entry) : full.back());
    }
    // An empty selection leaves the clipboard's present content alone.
    if (full.empty())
        return;
    // The clipboard takes ownership of the data, hence release().
    QApplication::clipboard()->setMimeData(pathsMimeData(shown, full).release());
}

void WindowCommands::compareSelected(FilePanel* panel) {
    const auto selected = panel->selectedEntries();
    if (!selected.empty())
        compare(panel, selected.front());
}

// Takes an entry of `panel` and finds the other half itself, so either side can start a
// comparison. Both trees must be loaded, otherwise nothing happens and nothing is said.
void WindowCommands::compare(FilePanel* panel, const trees::FileSystemEntry* entry) {
    const auto* tree = treeOf(panel);
    const auto* leftTree = treeOf(&m_left);
    const auto* rightTree = treeOf(&m_right);
    if (!tree || !leftTree || !rightTree || !entry)
        return;
    const std::string key = (*tree)->relativePathOf(*entry);
    const trees::FileSystemEntry* pair = partnerOf(panel, *entry);
    // Sorts the two entries by side and not by where the request came from. Started from the right
    // panel, `entry` becomes the right file and its partner the left, so the tool gets the left
    // path first either way.
    const trees::FileSystemEntry* left = panel == &m_left ? entry : pair;
    const trees::FileSystemEntry* right = panel == &m_left ? pair : entry;
    // Covers an entry without a partner as well as a folder on either side.
    if (!left || !right || !left->isFile() || !right->isFile()) {
        m_platform.showMessage(&m_window,
                               QStringLiteral("'%1' is not a file on both sides, so there is "
                                              "nothing to compare.")
                                   .arg(fromUtf8(key)));
        return;
    }
    // The second test is not made when the first fails, so two trees that are both elsewhere give
    // a single message.
    if (!isHere(**leftTree) || !isHere(**rightTree))
        return;
    startDiffTool(fullPathOf(**leftTree, *left), fullPathOf(**rightTree, *right));
}

// The common end of comparing a pair and comparing with the mark. Each failure, from finding a
// program through splitting the template to launching, gives its own message and stops there.
void WindowCommands::startDiffTool(const std::string& leftPath, const std::string& rightPath) {
    const std::optional<QString> program = diffProgram(m_diffProgram);
    if (!program) {
        m_platform.showMessage(
            &m_window,
            QStringLiteral("No diff tool was found: none of %1 is on the PATH.\n\nChoose a "
                           "program in Preferences (Ctrl+,).")
                .arg(knownDiffTools().join(QStringLiteral(", "))));
        // Asks for the preferences straight after the message, since choosing a program there is
        // the remedy it names.
        emit preferencesRequested();
        return;
    }
    const DiffCommand command = diffCommand(*program, m_diffArguments, leftPath, rightPath);
    if (!command.error.isEmpty()) {
        m_platform.showMessage(&m_window, command.error);
        return;
    }
    // The returned text is present only when the launch failed.
    if (const std::optional<std::string> error = host::launchDetached(command.arguments))
        m_platform.showMessage(&m_window, QString::fromLocal8Bit(error->c_str()));
}

// The first side that has the key starts the comparison, left before right, and compare() finds
// the partner. A key found on one side only therefore ends in its message, and a key found on
// neither does nothing.
void WindowCommands::comparePath(const std::string& key) {
    for (FilePanel* panel : {&m_left, &m_right}) {
        if (const trees::FileSystemEntry* entry = entryAt(*panel, key))
            return compare(panel, entry);
    }
}

// The first selected entry stands for the selection in commands that take a single one; null when
// nothing is selected.
const trees::FileSystemEntry* WindowCommands::currentEntry(const FilePanel* panel) const {
    const auto selected = panel->selectedEntries();
    return selected.empty() ? nullptr : selected.front();
}

void WindowCommands::markSelected(FilePanel* panel) {
    const auto* tree = treeOf(panel);
    // The order of the tests matters: the tree and the entry must exist before isHere() looks at
    // the tree and perhaps shows its message.
    if (const trees::FileSystemEntry* entry = currentEntry(panel); tree && entry && isHere(**tree))
        mark(fullPathOf(**tree, *entry), *entry);
}

void WindowCommands::compareSelectedWithMarked(FilePanel* panel) {
    const auto* tree = treeOf(panel);
    if (const trees::FileSystemEntry* entry = currentEntry(panel); tree && entry && isHere(**tree))
        compareWithMarked(fullPathOf(**tree, *entry), *entry);
}

// A given side is taken as it is, even if the key is not there. Without one, the left panel is
// used if it has the key, else the right, also when neither has it, so callers still have to look
// the entry up.
FilePanel& WindowCommands::keyedPanel(const std::string& key, std::optional<bool> left) {
    if (left)
        return *left ? m_left : m_right;
    return entryAt(m_left, key) ? m_left : m_right;
}

void WindowCommands::markPath(const std::string& key, std::optional<bool> left) {
    FilePanel& panel = keyedPanel(key, left);
    // An entry can only have come from a loaded tree, so treeOf() is not null in the rest of this
    // statement.
    if (const trees::FileSystemEntry* entry = entryAt(panel, key);
        entry && isHere(**treeOf(&panel)))
        mark(fullPathOf(**treeOf(&panel), *entry), *entry);
}

void WindowCommands::comparePathWithMarked(const std::string& key, std::optional<bool> left) {
    FilePanel& panel = keyedPanel(key, left);
    if (const trees::FileSystemEntry* entry = entryAt(panel, key);
        entry && isHere(**treeOf(&panel)))
        compareWithMarked(fullPathOf(**treeOf(&panel), *entry), *entry);
}

// Stores the path and the kind as values, not the entry, so the mark does not depend on the tree
// it came from staying loaded. A new mark replaces the earlier one.
void WindowCommands::mark(const std::string& fullPath, const trees::FileSystemEntry& entry) {
    if (!m_mark)
        return;
    m_mark->set({fullPath,
                 entry.isDirectory() ? ComparisonMark::Kind::Folder : ComparisonMark::Kind::File});
    emit noteRequested(QStringLiteral("Marked \"%1\" for comparison")
                           .arg(printablePath(std::string_view(fullPath))));
}

// The marked entry takes the first place and the current one the second: with /a marked and /b
// current, the tool is started with /a as left and /b as right, whichever panel /b is in. Two
// folders are sent out in the same order.
void WindowCommands::compareWithMarked(const std::string& fullPath,
                                       const trees::FileSystemEntry& entry) {
    if (!m_mark || !m_mark->entry()) {
        emit noteRequested(QStringLiteral("Mark a file or folder for comparison first (%1)")
                               .arg(markKey().toString()));
        return;
    }
    const ComparisonMark::Entry& marked = *m_mark->entry();
    const bool folder = entry.isDirectory();
    // The kind of the marked entry is the one noted when it was marked; the disk is not asked
    // again.
    if (folder != (marked.kind == ComparisonMark::Kind::Folder)) {
        // Puts the two paths in the order of the message, which names the folder first whichever
        // of them was marked.
        const std::string& folderPath = folder ? fullPath : marked.fullPath;
        const std::string& filePath = folder ? marked.fullPath : fullPath;
        m_platform.showMessage(
            &m_window, QStringLiteral("\"%1\" is a folder and \"%2\" is a file, so they cannot "
                                      "be compared.\n\nMark two folders to compare them in a new "
                                      "tab, or two files to compare them in the diff tool.")
                           .arg(printablePath(std::string_view(folderPath)),
                                printablePath(std::string_view(filePath))));
        return;
    }
    if (folder)
        emit foldersCompareRequested(QByteArray::fromStdString(marked.fullPath),
                                     QByteArray::fromStdString(fullPath));
    else
        startDiffTool(marked.fullPath, fullPath);
}

// Finds the entry for a key on one side, even if the key is spelled as on the other. With "Readme"
// on the left paired with "README" on the right, asking the right side for "Readme" misses, finds
// the left entry and returns its partner "README".
const trees::FileSystemEntry* WindowCommands::entryAt(const FilePanel& panel,
                                                      const std::string& key) const {
    const auto* tree = treeOf(&panel);
    if (!tree)
        return nullptr;
    if (const trees::FileSystemEntry* entry = (*tree)->entryMap().find(key))
        return entry;
    // Under a name rule the other side may spell it otherwise: its partner on this side.
    const FilePanel* other = otherPanel(&panel);
    const auto* otherTree = treeOf(other);
    const trees::FileSystemEntry* there = otherTree ? (*otherTree)->entryMap().find(key) : nullptr;
    // Null here means that neither tree has the key, or that the other side's entry has no partner
    // on this one.
    return there ? partnerOf(other, *there) : nullptr;
}

// The path is built from the entry found and not from the key, so it has the spelling of this
// side.
std::optional<std::string> WindowCommands::fullPathAt(const FilePanel& panel,
                                                      const std::string& key) const {
    const trees::FileSystemEntry* entry = entryAt(panel, key);
    if (!entry)
        return std::nullopt;
    return fullPathOf(**treeOf(&panel), *entry);
}

void WindowCommands::openPaths(const std::vector<std::string>& keys, bool left) {
    for (const std::string& key : keys) {
        // Keys without an entry on this side are skipped, which lets a selection mix rows of one
        // side and of both.
        if (const std::optional<std::string> path = fullPathAt(left ? m_left : m_right, key))
            open(*path);
    }
}

void WindowCommands::revealPath(const std::string& key, bool left) {
    if (const std::optional<std::string> path = fullPathAt(left ? m_left : m_right, key))
        reveal(*path);
}

void WindowCommands::copyPaths(const std::vector<std::string>& keys, bool relative) {
    // A relative path names the entry on both sides at once; a full path is given for each side
    // that has it, left first.
    std::vector<std::string> shown;
    std::vector<std::string> full;
    // With "a" on both sides, a full copy gives two lines, one for each root, while a relative
    // copy gives the single line "a".
    for (const std::string& key : keys) {
        for (const FilePanel* panel : {&m_left, &m_right}) {
            const std::optional<std::string> path = fullPathAt(*panel, key);
            if (!path)
                continue;
            full.push_back(*path);
            shown.push_back(relative ? key : *path);
            // Stopping here also limits the URL list to the first side that has the entry.
            if (relative)
                break;
        }
    }
    if (!full.empty())
        QApplication::clipboard()->setMimeData(pathsMimeData(shown, full).release());
}

void WindowCommands::open(const std::string& fullPath) {
    openUrl(fileUrlOf(fullPath));
}

// Goes through m_opener, which the constructor sets to the desktop's own handler; a false result
// is what brings up the message.
void WindowCommands::openUrl(const QUrl& url) {
    if (m_opener(url))
        return;
    m_platform.showMessage(&m_window,
                           QStringLiteral("Could not open \"%1\": no program on this desktop opens "
                                          "it. Install or choose a file manager, then try again.")
                               .arg(url.toLocalFile()));
}

// Asks the file manager over D-Bus to show the item selected in its folder. Without a bus
// connection, or when the call fails, only the containing folder is opened.
void WindowCommands::reveal(const std::string& fullPath) {
    const QUrl item = fileUrlOf(fullPath);
    const QUrl folderUrl = fileUrlOf(std::string(host::parentPath(fullPath)));
    if (!m_bus.isConnected()) {
        openUrl(folderUrl);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The URL is already percent-encoded and so plain ASCII, which makes the Latin-1 conversion
    // lossless.
    call << QStringList{QString::fromLatin1(item.toEncoded())} << QString();
    // The call is asynchronous, so a slow file manager does not freeze the window; after 5000 ms
    // without a reply it counts as failed. As a child of this object, the watcher goes away with
    // it.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folderUrl](QDBusPendingCallWatcher* finished) {
                // The watcher is still emitting its signal, so it is deleted later from the event
                // loop and not at once.
                finished->deleteLater();
                // No file manager answers: open the folder itself instead.
                if (finished->isError())
                    openUrl(folderUrl);
            });
}

// Returns the action so that the caller can set its enabled state. An empty key sequence gives an
// entry that shows no keys.
QAction* WindowCommands::addMenuAction(QMenu* menu, const QString& text, const QKeySequence& keys,
                                       std::function<void()> run) {
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    // Some platforms hide shortcuts in context menus; this asks for them to be shown regardless.
    action->setShortcutVisibleInContextMenu(true);
    // The keys work through the view's own shortcuts; the menu only shows them.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, std::move(run));
    return action;
}

// Builds a new menu each time, with the entries enabled for the selection at that moment. The
// actions read the selection again when they run. The caller shows the menu and sees to its
// deletion.
QMenu* WindowCommands::contextMenu(FilePanel* panel) {
    auto* menu = new QMenu(panel);
    const auto selected = panel->selectedEntries();
    const bool any = !selected.empty();
    // Most entries need just a selection, so that is the starting state; the comparison entries
    // override it afterwards.
    auto add = [&](const QString& text, const QKeySequence& keys, std::function<void()> run) {
        QAction* action = addMenuAction(menu, text, keys, std::move(run));
        action->setEnabled(any);
        return action;
    };
    // The menu offers a comparison for exactly one file, although compareSelected() would take the
    // first of several.
    const bool oneFile = selected.size() == 1 && selected.front()->isFile();
    QAction* compareAction =
        add(QStringLiteral("Compare files"), QKeySequence(Qt::CTRL | Qt::Key_D),
            [this, panel] { compareSelected(panel); });
    if (oneFile) {
        const trees::FileSystemEntry* pair = partnerOf(panel, *selected.front());
        compareAction->setEnabled(pair && pair->isFile());
    } else {
        compareAction->setEnabled(false);
    }
    menu->addSeparator();
    add(QStringLiteral("Open"), QKeySequence(), [this, panel] { openSelected(panel); });
    add(QStringLiteral("Open containing folder"), QKeySequence(),
        [this, panel] { revealSelected(panel); });
    menu->addSeparator();
    add(QStringLiteral("Copy path"), QKeySequence(Qt::CTRL | Qt::Key_C),
        [this, panel] { copySelectedPaths(panel, false); });
    add(QStringLiteral("Copy relative path"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        [this, panel] { copySelectedPaths(panel, true); });
    menu->addSeparator();
    add(QStringLiteral("Mark for comparison"), markKey(), [this, panel] { markSelected(panel); });
    // Needs a mark as well as a selection, so this replaces the state that add() has set.
    add(QStringLiteral("Compare with marked"), compareWithMarkedKey(), [this, panel] {
        compareSelectedWithMarked(panel);
    })->setEnabled(any && m_mark && m_mark->entry());
    return menu;
}

// The same commands for rows given by key, which can exist on either side or both, so most actions
// come once for each side. With no keys the menu is still built, but everything in it is disabled.
QMenu* WindowCommands::pathsMenu(QWidget* parent, const std::vector<std::string>& keys) {
    auto* menu = new QMenu(parent);
    // The first key decides what is enabled and serves the actions that take one entry. The
    // actions capture it and the list by value, because they run after this function has returned.
    const std::string current = keys.empty() ? std::string() : keys.front();
    const auto has = [&](const FilePanel& panel) {
        return !keys.empty() && entryAt(panel, current) != nullptr;
    };
    const auto isFile = [&](const FilePanel& panel) {
        const trees::FileSystemEntry* entry = keys.empty() ? nullptr : entryAt(panel, current);
        return entry && entry->isFile();
    };
    addMenuAction(menu, QStringLiteral("Compare files"), QKeySequence(Qt::CTRL | Qt::Key_D),
                  [this, current] { comparePath(current); })
        ->setEnabled(keys.size() == 1 && isFile(m_left) && isFile(m_right));
    menu->addSeparator();
    for (const bool left : {true, false}) {
        const QString side = left ? QStringLiteral("left") : QStringLiteral("right");
        // Enabled by the first key alone, but it opens all the keys that are found on that side.
        addMenuAction(menu, QStringLiteral("Open on the %1").arg(side), QKeySequence(),
                      [this, keys, left] { openPaths(keys, left); })
            ->setEnabled(has(left ? m_left : m_right));
        addMenuAction(menu, QStringLiteral("Open containing folder on the %1").arg(side),
                      QKeySequence(), [this, current, left] { revealPath(current, left); })
            ->setEnabled(has(left ? m_left : m_right));
    }
    menu->addSeparator();
    addMenuAction(menu, QStringLiteral("Copy path"), QKeySequence(Qt::CTRL | Qt::Key_C),
                  [this, keys] { copyPaths(keys, false); })
        ->setEnabled(!keys.empty());
    addMenuAction(menu, QStringLiteral("Copy relative path"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                  [this, keys] { copyPaths(keys, true); })
        ->setEnabled(!keys.empty());
    menu->addSeparator();
    // A row names an entry on each side: the keys act on the left one where there is one.
    for (const bool left : {true, false}) {
        const QString side = left ? QStringLiteral("left") : QStringLiteral("right");
        // Only one side shows the keys, the one that keyedPanel() picks when no side is given. For
        // a row that is only on the right, the left entries show none and are disabled, and the
        // right ones show them.
        const bool keyed =
            !keys.empty() && &keyedPanel(current, std::nullopt) == (left ? &m_left : &m_right);
        addMenuAction(menu, QStringLiteral("Mark the %1 for comparison").arg(side),
                      keyed ? markKey() : QKeySequence(),
                      [this, current, left] { markPath(current, left); })
            ->setEnabled(has(left ? m_left : m_right));
        addMenuAction(menu, QStringLiteral("Compare the %1 with marked").arg(side),
                      keyed ? compareWithMarkedKey() : QKeySequence(),
                      [this, current, left] { comparePathWithMarked(current, left); })
            ->setEnabled(has(left ? m_left : m_right) && m_mark && m_mark->entry());
    }
    return menu;
}

} // namespace duoscope::ui
