// What a person does with the window from the keyboard and the tables' context menu: next and
// previous difference, opening, copying paths, the diff tool, refresh, swap and the shortcuts list.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QShortcut;

namespace duoscope::trees {
class FileSystemEntry;
}

namespace duoscope::ui {

class FilePanel;
class MainWindow;
class PlatformServices;

class WindowCommands final : public QObject {
    Q_OBJECT

public:
    // Hands file: URLs to the desktop; QDesktopServices by default.
    using Opener = std::function<void(const QUrl& url)>;

    WindowCommands(MainWindow& window, PlatformServices& platform,
                   QDBusConnection bus = QDBusConnection::sessionBus());

    // Replaces the desktop's opener, for tests.
    void setOpener(Opener opener) { m_opener = std::move(opener); }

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

    // The "Swap sides" entry of the Options menu.
    QAction* swapAction() const { return m_swapAction; }

    // Builds the context menu for the selection of `panel`; the caller shows it.
    QMenu* contextMenu(FilePanel* panel);

    // The shortcuts and what they do, in the order the list shows them.
    static std::vector<std::pair<QString, QString>> shortcutList();

private:
    void step(bool forward);
    void activate(FilePanel* panel, const trees::FileSystemEntry* entry);
    void compare(FilePanel* panel, const trees::FileSystemEntry* entry);
    void open(const std::string& fullPath);
    void reveal(const std::string& fullPath);
    QShortcut* addShortcut(const QKeySequence& keys, void (WindowCommands::*slot)());

    MainWindow& m_window;
    PlatformServices& m_platform;
    QDBusConnection m_bus;
    Opener m_opener;
    QPointer<FilePanel> m_lastFocused;
    QAction* m_swapAction = nullptr;
};

} // namespace duoscope::ui
