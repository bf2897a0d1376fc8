// Platform services that a test controls: answers, failures, theme notifications, directory
// pickers and the version service's answers.
#pragma once

#include "ui/PlatformServices.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <map>
#include <set>
#include <vector>

namespace duoscope::testing {

// Answers the version service from a table of bodies by URL, as the real check reads them;
// anything else has no answer.
struct FakeNetwork {
    std::map<QString, QByteArray> bodies;
    QStringList requested;
};

// The command line of a start with these paths; a missing one was not given.
host::CommandLineResult givenPaths(std::optional<std::string> left,
                                   std::optional<std::string> right = std::nullopt);

// Answers as the real services do: identity, title, subscription and command line at once, the
// theme read from the event loop (or when the test answers it), and the directory picker stays
// open until the test finishes it.
class FakePlatform final : public QObject, public ui::PlatformServices {
    Q_OBJECT

public:
    QString version = QStringLiteral("0.7.0");
    QString name = QStringLiteral("Duoscope");
    std::optional<ui::WindowTheme> theme;
    host::CommandLineResult commandLine{host::CommandLineMatches{}, {}};
    // Whether the theme read waits for answerTheme() instead of answering from the event loop.
    bool holdTheme = false;
    // Calls that fail: "version", "name", "title", "theme", "subscribe".
    std::set<QString> failing;
    struct OpenDirectoryCall {
        QString title;
        QString startPath;
        std::function<void(std::optional<QString>)> done;
    };
    // The directory pickers asked for, in order.
    std::vector<OpenDirectoryCall> openDirectoryCalls;
    // The file choosers for saving asked for (startPath: the path offered), in order.
    std::vector<OpenDirectoryCall> saveFileCalls;

    // What the window asked for, in order.
    QStringList calls;
    QStringList titles;
    QStringList messages;
    FakeNetwork fakeNetwork;

    // Sends a theme change to the subscriber, if it still lives.
    void notifyTheme(ui::WindowTheme changed);
    // Answers a held theme read with `theme`.
    void answerTheme();
    // Completes the oldest picker that is still open with `chosen` (nothing: cancelled).
    void finishOpenDirectory(std::optional<QString> chosen);
    // Completes the oldest save chooser that is still open with `chosen` (nothing: cancelled).
    void finishSaveFile(std::optional<QString> chosen);

    ui::ServiceResult<QString> applicationVersion() override;
    ui::ServiceResult<QString> applicationName() override;
    ui::ServiceResult<ui::Done> setWindowTitle(const QString& title) override;
    void windowTheme(ui::Completion<std::optional<ui::WindowTheme>> done) override;
    ui::ServiceResult<ui::Done>
    subscribeThemeChanges(QObject* context, std::function<void(ui::WindowTheme)> onChange) override;
    ui::ServiceResult<host::CommandLineMatches> commandLineMatches() override;
    void showMessage(QWidget* parent, const QString& text) override;
    void openDirectory(QWidget* parent, const QString& title, const QString& startPath,
                       std::function<void(std::optional<QString>)> done) override;
    void saveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                  std::function<void(std::optional<QString>)> done) override;
    void latestVersion(const QString& site, const QString& applicationName, QObject* context,
                       std::function<void(std::optional<QString>)> done) override;

private:
    // Notes the call and answers it with `value`, or fails it when the test says so.
    template <typename T>
    ui::ServiceResult<T> answer(const QString& call, T value);

    QPointer<QObject> m_themeContext;
    std::function<void(ui::WindowTheme)> m_themeListener;
    ui::Completion<std::optional<ui::WindowTheme>> m_heldTheme;
};

} // namespace duoscope::testing
