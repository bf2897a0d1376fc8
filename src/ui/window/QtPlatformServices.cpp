/*
 * Answers the window's platform calls with Qt widgets, the settings portal and the update check.
 * Names, title and command line come back directly as a ServiceResult, while the theme query, the
 * file dialogs and the version check take a callback. Each dialog and version check is created on
 * the heap for one call and arranges its own deletion, so no member keeps track of them. For the
 * theme the portal is asked first, and Qt's own scheme fills in when the portal gives none.
 */
#include "ui/window/QtPlatformServices.h"

#include "host/AppIdentity.h"
#include "ui/panels/Utf8.h"
#include "ui/update/UpdateCheck.h"
#include "ui/window/PortalTheme.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStyleHints>
#include <QWidget>
#include <memory>

namespace duoscope::ui {
namespace {

// Chooses a folder as Qt's folder picker does, and also takes a file: a side may be a saved
// snapshot. Qt's own Directory mode ignores a chosen file, so the choice is made here.
class FolderOrFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The signal goes out before the dialog closes because openDirectory() stores the path on
    // fileSelected and reads it on finished, which QDialog::accept() emits. Calling
    // QDialog::accept() directly steps past QFileDialog's own handling, which would not take a
    // file in Directory mode. Anything but exactly one existing file, such as a folder or a
    // mistyped path, goes on to Qt's checks.
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen.front()).isFile()) {
            emit fileSelected(chosen.front());
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

// Qt's own idea of the scheme, where the Qt version has one.
std::optional<WindowTheme> qtColorScheme() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return WindowTheme::Dark;
    case Qt::ColorScheme::Light:
        return WindowTheme::Light;
    // An unknown scheme gives none rather than Light, so callers can tell "no idea" from a real
    // light scheme.
    default:
        return std::nullopt;
    }
#else
    return std::nullopt;
#endif
}

} // namespace

QtPlatformServices::QtPlatformServices(std::vector<std::string> arguments, QDBusConnection bus,
                                       QObject* parent)
    : QObject(parent)
    , m_arguments(std::move(arguments))
    , m_portal(new PortalTheme(std::move(bus), this)) {}

QtPlatformServices::~QtPlatformServices() = default;

void QtPlatformServices::setWindow(QWidget* window) {
    m_window = window;
}

ServiceResult<QString> QtPlatformServices::applicationVersion() {
    return ServiceResult<QString>::success(fromUtf8(host::identity::version));
}

ServiceResult<QString> QtPlatformServices::applicationName() {
    return ServiceResult<QString>::success(fromUtf8(host::identity::productName));
}

ServiceResult<Done> QtPlatformServices::setWindowTitle(const QString& title) {
    // The QPointer is null before setWindow() and again once the window is destroyed, so a late
    // title change reports a failure instead of using a dead pointer.
    if (!m_window)
        return ServiceResult<Done>::failure(QStringLiteral("The window is gone"));
    m_window->setWindowTitle(title);
    return ServiceResult<Done>::success({});
}

void QtPlatformServices::windowTheme(Completion<std::optional<WindowTheme>> done) {
    // The portal object is a child of this one: if the services are destroyed while the read is
    // pending, `done` is never called.
    m_portal->read([done = std::move(done)](std::optional<WindowTheme> theme) {
        // Having no theme still counts as a success holding an empty optional. If the portal gives
        // none and Qt reports Dark, the caller gets Dark; if neither knows, it gets none.
        done(ServiceResult<std::optional<WindowTheme>>::success(theme ? theme : qtColorScheme()));
    });
}

ServiceResult<Done>
QtPlatformServices::subscribeThemeChanges(QObject* context,
                                          std::function<void(WindowTheme)> onChange) {
    // The portal and Qt are both followed, so one change on the desktop can call `onChange` twice,
    // and the callback must bear a repeated theme. Both connections end when `context` is
    // destroyed.
    m_portal->watch();
    connect(m_portal, &PortalTheme::themeChanged, context, onChange);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, context, [onChange] {
        if (const auto theme = qtColorScheme())
            onChange(*theme);
    });
#endif
    return ServiceResult<Done>::success({});
}

ServiceResult<host::CommandLineMatches> QtPlatformServices::commandLineMatches() {
    host::CommandLineResult parsed = host::parseCommandLine(m_arguments);
    // The arguments are parsed afresh on each call, so the matches can be moved out of the local
    // result below.
    if (!parsed.matches)
        return ServiceResult<host::CommandLineMatches>::failure(
            QString::fromStdString(parsed.error));
    return ServiceResult<host::CommandLineMatches>::success(std::move(*parsed.matches));
}

void QtPlatformServices::showMessage(QWidget* parent, const QString& text) {
    // show() returns at once, so the box must outlive this call; it is on the heap and deletes
    // itself when closed.
    auto* box = new QMessageBox(QMessageBox::Information, fromUtf8(host::identity::productName),
                                text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Help and messages are plain text: "<b>" stays as typed and line breaks stay.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->show();
}

void QtPlatformServices::openDirectory(QWidget* parent, const QString& title,
                                       const QString& startPath,
                                       std::function<void(std::optional<QString>)> done) {
    auto* dialog = new FolderOrFileDialog(parent, title, startPath);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    // Files are listed too, and only Qt's own dialog lets a file be chosen in this mode.
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // finished() comes once whichever way the dialog closes; the choice is read then.
    auto chosen = std::make_shared<std::optional<QString>>();
    // The two handlers share `chosen` because this function has returned by the time they run; the
    // shared pointer lives as long as they do.
    connect(dialog, &QFileDialog::fileSelected, dialog,
            [chosen](const QString& path) { *chosen = path; });
    connect(dialog, &QFileDialog::finished, dialog, [chosen, done = std::move(done)](int result) {
        // A cancelled dialog gives none, even if a path had been stored.
        done(result == QDialog::Accepted ? *chosen : std::nullopt);
    });
    dialog->open();
}

void QtPlatformServices::saveFile(QWidget* parent, const QString& title,
                                  const QString& suggestedPath,
                                  std::function<void(std::optional<QString>)> done) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Given a full path, selectFile() both opens its folder and fills in the name, so no start
    // folder is passed to the constructor.
    dialog->selectFile(suggestedPath);
    auto chosen = std::make_shared<std::optional<QString>>();
    connect(dialog, &QFileDialog::fileSelected, dialog,
            [chosen](const QString& path) { *chosen = path; });
    connect(dialog, &QFileDialog::finished, dialog, [chosen, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? *chosen : std::nullopt);
    });
    dialog->open();
}

void QtPlatformServices::latestVersion(const QString& site, const QString& applicationName,
                                       QObject* context,
                                       std::function<void(std::optional<QString>)> done) {
    auto* check = new UpdateCheck(site, context);
    // Connected before start(), so that no completion can be missed. `context` owns the check and
    // receives the signal: if it is destroyed first, the check goes with it and `done` is never
    // called.
    QObject::connect(check, &UpdateCheck::completed, context,
                     [check, done = std::move(done)](std::optional<Version> latest) {
                         check->deleteLater();
                         done(latest ? std::optional(latest->asString()) : std::nullopt);
                     });
    check->start(applicationName);
}

} // namespace duoscope::ui
