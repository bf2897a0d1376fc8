// Opens the real window on generated fixture trees and saves screenshots of it, grabbed from
// inside the program once each scene is drawn. Run under a real display (scripts/screenshots.sh
// uses Xvfb): duoscope-window-screenshots OUTPUT-DIRECTORY
#include "host/AppIdentity.h"
#include "support/SteppingSource.h"
#include "support/UnprivilegedSource.h"
#include "support/Wait.h"
#include "ui/look/Appearance.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/views/AlignedTreeView.h"
#include "ui/views/DifferencesView.h"
#include "ui/views/TreeViewPair.h"
#include "ui/views/ViewChoice.h"
#include "ui/window/Comparison.h"
#include "ui/window/ComparisonViews.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtPlatformServices.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace duoscope;
using testing::SteppingSource;

bool writeFile(const QString& path, qint64 size, qint64 modified) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray(size, 'x'));
    file.close();
    const utimbuf times{modified, modified};
    return utime(QFile::encodeName(path).constData(), &times) == 0;
}

// Two versions of a small project: in "docs" every row has a state of each kind.
bool makeFixture(const QString& root) {
    const qint64 base = QDateTime(QDate(2024, 3, 14), QTime(9, 26, 53)).toSecsSinceEpoch();
    struct File {
        const char* path;
        qint64 leftSize; // -1: absent on that side
        qint64 rightSize;
    };
    const File files[] = {
        {"README.md", 2417, 2417},
        {"LICENSE", 1071, 1071},
        {"CHANGES.md", 5120, 6390},
        {"docs/guide.md", 12840, 12840},
        {"docs/install.md", 3311, 3472},
        {"docs/faq.md", 980, -1},
        {"docs/roadmap.md", -1, 1544},
        {"docs/images/overview.png", 184233, 184233},
        {"docs/images/panels.png", 90210, 90210},
        {"docs/drafts/ideas.txt", 412, -1},
        {"docs/api/index.html", -1, 20480},
        {"docs/reference/commands.md", 7002, 7302},
        {"docs/private/notes.md", 300, 300},
        {"src/main.cpp", 1804, 1804},
        {"src/compare.cpp", 26880, 27112},
        {"src/compare.h", 3001, 3001},
        {"tests/compare_test.cpp", 14000, 14000},
        {"assets/archive.zip", 1048576, -1},
    };
    qint64 offset = 0;
    for (const File& file : files) {
        offset += 3607;
        for (const auto& [side, size] : {std::pair{QStringLiteral("/left/"), file.leftSize},
                                         std::pair{QStringLiteral("/right/"), file.rightSize}}) {
            if (size >= 0 &&
                !writeFile(root + side + QString::fromLatin1(file.path), size, base + offset))
                return false;
        }
    }
    // Enough pages that the table scrolls.
    for (int page = 1; page <= 16; ++page) {
        const QString name = QStringLiteral("docs/page-%1.md").arg(page, 2, 10, QLatin1Char('0'));
        const qint64 size = 1000 + 37 * page;
        const qint64 modified = base + 86400 * page;
        if (!writeFile(root + QStringLiteral("/left/") + name, size, modified) ||
            !writeFile(root + QStringLiteral("/right/") + name, page % 4 == 0 ? size + 1 : size,
                       modified))
            return false;
    }
    // A folder the left side may not read (the scenes list as an unprivileged user), so its
    // warning badge shows; the whole fixture is open to that user.
    return QDir().mkpath(root + QStringLiteral("/slow/a/b")) &&
           ::chmod(QFile::encodeName(root).constData(), 0755) == 0 &&
           ::chmod(QFile::encodeName(root + QStringLiteral("/left/docs/private")).constData(), 0) ==
               0;
}

void settle(int ms) {
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

// The scenes load real trees under a real display: wait longer than a test would.
bool waitLong(const std::function<bool()>& condition) {
    return testing::waitUntil(condition, 15000);
}

// `withPopups`: the screen where the window is, so that open menus show as well.
bool save(QWidget& window, const QString& path, bool withPopups = false) {
    settle(400);
    QScreen* screen = window.windowHandle() ? window.windowHandle()->screen() : nullptr;
    if (!screen)
        return false;
    const QRect frame = window.geometry();
    const QPixmap shot =
        withPopups ? screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                   : screen->grabWindow(window.winId());
    const bool saved = !shot.isNull() && shot.save(path);
    std::fprintf(stderr, "%s %s (%dx%d)\n", saved ? "wrote" : "FAILED to write",
                 qUtf8Printable(path), shot.width(), shot.height());
    return saved;
}

bool loaded(const ui::FilePanel* panel) {
    return std::holds_alternative<ui::LoadedStatus>(panel->status());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: duoscope-window-screenshots OUTPUT-DIRECTORY\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);
    QTemporaryDir fixture;
    if (!fixture.isValid() || !makeFixture(fixture.path())) {
        std::fprintf(stderr, "could not build the fixture trees\n");
        return 1;
    }
    const QString site = QString::fromUtf8(
        host::identity::makerSite.data(), static_cast<qsizetype>(host::identity::makerSite.size()));
    const QSize size(1100, 640);
    bool ok = true;

    // Light and dark: both trees loaded and aligned, "docs" entered on the left, the right
    // following, a file selected on both sides; the totals line and the path fields filled.
    {
        testing::UnprivilegedSource channel;
        ui::QtPlatformServices services(
            {"duoscope", (fixture.path() + QStringLiteral("/left")).toStdString(),
             (fixture.path() + QStringLiteral("/right")).toStdString()});
        ui::MainWindow window(channel, services, site);
        services.setWindow(&window);
        window.resize(size);
        window.show();
        ok = ok && waitLong([&] {
                 return window.startUpFinished() && loaded(window.leftPanel()) &&
                        loaded(window.rightPanel()) && window.comparison().diff();
             });
        window.leftPanel()->openRow(1); // docs: after assets
        // One row selected, which the aligned right side selects with it.
        ui::FilePanel& left = *window.leftPanel();
        for (int row = 0; row < left.tableModel()->rowCount(); ++row) {
            if (left.tableModel()->index(row, 0).data().toString() == QStringLiteral("install.md"))
                left.tableView()->selectRow(row);
        }
        ok = ok && save(window, output + QStringLiteral("/duoscope-light.png"));
        window.appearance().setDarkMode(true);
        ok = ok && save(window, output + QStringLiteral("/duoscope-dark.png"));

        // The Tree view with "Expand differences" (Ctrl+E), then the Differences view.
        window.appearance().setDarkMode(false);
        window.views().expandDifferencesAction()->trigger();
        // The views lay out their rows on a worker: shot once they show.
        ok = ok && waitLong([&] { return !window.views().treeViews().isBusy(); });
        ok = ok && save(window, output + QStringLiteral("/duoscope-tree-light.png"));
        window.appearance().setDarkMode(true);
        ok = ok && save(window, output + QStringLiteral("/duoscope-tree-dark.png"));
        window.views().setView(ui::ViewChoice::Differences);
        ok = ok && waitLong([&] { return !window.views().differencesView()->isListing(); });
        window.appearance().setDarkMode(false);
        ok = ok && save(window, output + QStringLiteral("/duoscope-differences-light.png"));
        window.appearance().setDarkMode(true);
        ok = ok && save(window, output + QStringLiteral("/duoscope-differences-dark.png"));
    }

    // Two tabs, the second comparing the two "docs" folders; in the first, the sets of ignore
    // patterns "Version control" and "Build output" are on (the totals line names what each
    // left out), and the Options menu is open at its Ignore submenu.
    {
        const qint64 modified = QDateTime(QDate(2024, 3, 14), QTime(9, 26, 53)).toSecsSinceEpoch();
        for (const char* side : {"/left/", "/right/"}) {
            const QString base = fixture.path() + QString::fromLatin1(side);
            for (const char* name : {".git/HEAD", ".git/config", "build/compare.o", "build/main.o",
                                     "src/__pycache__/tool.cpython-311.pyc"})
                ok = ok && writeFile(base + QString::fromLatin1(name), 300, modified);
        }
        testing::UnprivilegedSource channel;
        const QString left = fixture.path() + QStringLiteral("/left");
        const QString right = fixture.path() + QStringLiteral("/right");
        ui::QtPlatformServices services({"duoscope", left.toStdString(), right.toStdString()});
        ui::MainWindow window(channel, services, site);
        services.setWindow(&window);
        window.resize(size);
        window.show();
        ok = ok && waitLong([&] {
                 return window.startUpFinished() && loaded(window.leftPanel()) &&
                        loaded(window.rightPanel()) && window.comparison().diff();
             });
        ui::HeaderBar& header = *window.headerBar();
        for (const trees::IgnoreSet set :
             {trees::IgnoreSet::VersionControl, trees::IgnoreSet::BuildOutput})
            header.ignoreSetAction(set)->setChecked(true);
        window.openComparison((left + QStringLiteral("/docs")).toUtf8(),
                              (right + QStringLiteral("/docs")).toUtf8());
        ok = ok && waitLong([&] {
                 return loaded(window.leftPanel()) && loaded(window.rightPanel()) &&
                        window.comparison().diff();
             });
        window.stepTab(false);
        ok = ok && waitLong([&] {
                 return loaded(window.leftPanel()) && loaded(window.rightPanel()) &&
                        window.comparison().diff();
             });
        for (const bool dark : {false, true}) {
            window.appearance().setDarkMode(dark);
            QMenu* options = header.optionsMenu();
            QAction* ignore = nullptr;
            for (QAction* entry : options->actions()) {
                if (entry->menu() && entry->text() == QStringLiteral("Ignore"))
                    ignore = entry;
            }
            if (!ignore)
                return 1;
            // Under the Options button, moved left so that the submenu opens inside the window.
            const int room = options->sizeHint().width() + ignore->menu()->sizeHint().width() + 16;
            const QPoint below = header.optionsButton()->mapTo(
                &window, QPoint(header.optionsButton()->width(), header.optionsButton()->height()));
            options->popup(
                window.mapToGlobal(QPoint(std::min(below.x(), window.width()) - room, below.y())));
            settle(200);
            options->setActiveAction(ignore);
            settle(600);
            ok = ok && ignore && ignore->menu()->isVisible();
            ok = ok && save(window,
                            output + (dark ? QStringLiteral("/duoscope-tabs-ignore-dark.png")
                                           : QStringLiteral("/duoscope-tabs-ignore-light.png")),
                            true);
            options->close();
        }
    }

    // One panel loading, the other in error.
    {
        const QString slow = fixture.path() + QStringLiteral("/slow");
        SteppingSource channel(true, (slow + QStringLiteral("/a")).toStdString());
        ui::QtPlatformServices services(
            {"duoscope", slow.toStdString(),
             (fixture.path() + QStringLiteral("/missing")).toStdString()});
        ui::MainWindow window(channel, services, site);
        services.setWindow(&window);
        window.resize(size);
        window.show();
        ok = ok && waitLong([&] {
                 return window.startUpFinished() &&
                        std::holds_alternative<ui::ErrorStatus>(window.rightPanel()->status());
             });
        ok = ok && save(window, output + QStringLiteral("/duoscope-loading-error.png"));
        window.appearance().setDarkMode(true);
        ok = ok && save(window, output + QStringLiteral("/duoscope-loading-error-dark.png"));
        channel.releaseAll();
        waitLong([&] { return loaded(window.leftPanel()); });
    }
    return ok ? 0 : 1;
}
