// The real platform services: Qt widgets and dialogs, the settings portal, the update check.
#pragma once

#include "ui/PlatformServices.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <string>
#include <vector>

namespace duoscope::ui {

class PortalTheme;

class QtPlatformServices final : public QObject, public PlatformServices {
    Q_OBJECT

public:
    // `arguments` is the process's command line as it was before Qt saw it (argv[0] first).
    // The theme is read from the settings portal on `bus` (the session bus by default).
    explicit QtPlatformServices(std::vector<std::string> arguments,
                                QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~QtPlatformServices() override;

    // The window whose title setWindowTitle() sets.
    void setWindow(QWidget* window);

    ServiceResult<QString> applicationVersion() override;
    ServiceResult<QString> applicationName() override;
    ServiceResult<Done> setWindowTitle(const QString& title) override;
    void windowTheme(Completion<std::optional<WindowTheme>> done) override;
    ServiceResult<Done> subscribeThemeChanges(QObject* context,
                                              std::function<void(WindowTheme)> onChange) override;
    ServiceResult<host::CommandLineMatches> commandLineMatches() override;
    void showMessage(QWidget* parent, const QString& text) override;
    void openDirectory(QWidget* parent, const QString& title, const QString& startPath,
                       std::function<void(std::optional<QString>)> done) override;
    void saveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                  std::function<void(std::optional<QString>)> done) override;
    void latestVersion(const QString& site, const QString& applicationName, QObject* context,
                       std::function<void(std::optional<QString>)> done) override;

private:
    std::vector<std::string> m_arguments;
    PortalTheme* m_portal;
    QPointer<QWidget> m_window;
};

} // namespace duoscope::ui
