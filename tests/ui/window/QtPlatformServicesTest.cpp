// The real platform services offscreen: identity, command line, message box and directory picker.
#include "ui/window/QtPlatformServices.h"

#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

// Starts an asynchronous service call and runs the event loop until its completion stores a
// result, for about one second at most (200 × 5 ms). An empty return means that it never
// completed. T cannot be deduced from a lambda, so callers name it.
template <typename T>
std::optional<ServiceResult<T>> await(std::function<void(Completion<T>)> call) {
    std::optional<ServiceResult<T>> result;
    call([&](ServiceResult<T> value) { result = std::move(value); });
    EXPECT_FALSE(result.has_value()) << "completes later, never within the call";
    for (int i = 0; i < 200 && !result; ++i)
        QTest::qWait(5);
    return result;
}

// The socket path does not exist, so the result is an unconnected connection. Qt still keeps it
// under the name "no-bus", which is why the tests using it end by dropping that name.
QDBusConnection noBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                         QStringLiteral("no-bus"));
}

TEST(QtPlatformServicesTest, IdentityTitleAndThemeWithoutAPortal) {
    QtPlatformServices services({"duoscope"}, noBus());
    const auto version = services.applicationVersion();
    const auto name = services.applicationName();
    ASSERT_TRUE(version.ok());
    ASSERT_TRUE(name.ok());
    EXPECT_EQ(*version.value, QStringLiteral("0.7.0"));
    EXPECT_EQ(*name.value, QStringLiteral("Duoscope"));

    // Before setWindow there is nothing to put the title on, and the service reports that as a
    // failed result. The same call succeeds once a window is set.
    EXPECT_FALSE(services.setWindowTitle(QStringLiteral("x")).ok()) << "no window to title";

    QWidget window;
    services.setWindow(&window);
    EXPECT_TRUE(services.setWindowTitle(QStringLiteral("Duoscope v0.7.0")).ok());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Duoscope v0.7.0"));

    // Three layers are checked: the call completed, the service reports success, and the theme
    // inside is empty.
    auto theme = await<std::optional<WindowTheme>>([&](auto done) { services.windowTheme(done); });
    ASSERT_TRUE(theme && theme->ok()) << "no bus is no theme, not a failure";
    EXPECT_EQ(*theme->value, std::nullopt);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(QtPlatformServicesTest, CommandLineComesFromTheCopyTakenBeforeQt) {
    struct Case {
        std::vector<std::string> argv;
        bool ok;
        std::optional<std::string> left;
        std::optional<std::string> right;
    };
    // The first entry is the program name; the next two become left and right, and a missing right
    // stays empty. "-style fusion" is an option that QApplication would take out of its own
    // arguments, so refusing it here shows that the services see the list they were given.
    const Case cases[] = {
        {{"duoscope", "a", "b"}, true, "a", "b"},
        {{"duoscope", "a"}, true, "a", std::nullopt},
        {{"duoscope", "-style", "fusion"}, false, std::nullopt, std::nullopt},
        {{"duoscope", "a", "b", "c"}, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        QtPlatformServices services(c.argv, noBus());
        const auto result = services.commandLineMatches();
        ASSERT_EQ(result.ok(), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(result.error.startsWith(QStringLiteral("error: unexpected argument")))
                << result.error.toStdString();
            // A failed result has no paths to compare.
            continue;
        }
        EXPECT_EQ(result.value->left.value, c.left);
        EXPECT_EQ(result.value->right.value, c.right);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(QtPlatformServicesTest, MessageBoxDoesNotBlockAndGoesAwayOnOk) {
    QtPlatformServices services({"duoscope"}, noBus());
    QWidget window;
    window.show();
    // The tags, the empty line and the leading spaces would all look different if the text were
    // taken as rich text.
    const QString text = QStringLiteral("Hello <b>there</b>\n\n  two lines");
    services.showMessage(&window, text);
    // Reaching this line is the point: the call returned while the box is open.
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->textFormat(), Qt::PlainText) << "shown as typed, not as rich text";
    // The object name Qt gives to the label inside a message box. Checking it shows that the plain
    // format reached the widget that draws the text.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(box->isModal());
    // The pointer turns null when the box is destroyed, so the wait below proves that the box is
    // deleted after Ok and not merely hidden. From then on, box must not be used.
    QPointer<QMessageBox> guard(box);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return guard.isNull(); }));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(QtPlatformServicesTest, DirectoryPickerReportsTheChoiceOrNothingOnce) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("sub")));
    // A saved snapshot is chosen as a file.
    QFile snapshot(root.filePath(QStringLiteral("home.snapshot")));
    ASSERT_TRUE(snapshot.open(QIODevice::WriteOnly));
    snapshot.close();
    QtPlatformServices services({"duoscope"}, noBus());
    QWidget window;
    window.show();

    // The empty string stands for cancelling; the other two choose a directory and a file.
    for (const QString& choice :
         {QString(), QStringLiteral("sub"), QStringLiteral("home.snapshot")}) {
        const bool accept = !choice.isEmpty();
        // A list rather than a single value, so a second callback for the same dialog would show.
        // It is new in each round.
        std::vector<std::optional<QString>> answers;
        services.openDirectory(&window, QStringLiteral("Open directory"), root.path(),
                               [&](std::optional<QString> path) { answers.push_back(path); });
        // Finds this round's dialog, because the previous round waited until its own was
        // destroyed.
        auto* dialog = window.findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open directory"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_FALSE(dialog->testOption(QFileDialog::ShowDirsOnly)) << "snapshot files are shown";
        // Compared in canonical form, since a temporary directory may be reached through a
        // symbolic link and the same place can then have two spellings.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(root.path()).canonicalPath());
        EXPECT_TRUE(answers.empty()) << "nothing waits for the dialog";
        QPointer<QFileDialog> guard(dialog);
        if (accept) {
            dialog->selectFile(root.filePath(choice));
            QMetaObject::invokeMethod(dialog, "accept"); // a protected slot
        } else {
            dialog->reject();
        }
        // The answers are counted only after the dialog is gone, so a late second report, for
        // instance while it closes, is counted too.
        ASSERT_TRUE(testing::waitUntil([&] { return guard.isNull(); }));
        ASSERT_EQ(answers.size(), 1u);
        if (accept) {
            ASSERT_TRUE(answers.front().has_value());
            EXPECT_EQ(QFileInfo(*answers.front()).canonicalFilePath(),
                      QFileInfo(root.filePath(choice)).canonicalFilePath());
        } else {
            // Cancelling still calls back once, with an empty path, so the caller learns that the
            // dialog has ended.
            EXPECT_EQ(answers.front(), std::nullopt);
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

} // namespace
} // namespace duoscope::ui
