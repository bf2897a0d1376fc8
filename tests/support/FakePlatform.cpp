/*
 * Plays the window's platform services for tests, answering from public fields that the test sets
 * beforehand. Version, name, title, theme and subscription calls share one helper that logs the
 * call and consults the set of failing names. Theme and version-check answers arrive later through
 * the event loop, while held theme reads and file pickers wait for the test to finish them. Those
 * held callbacks are emptied before they run, so none runs twice.
 */
#include "support/FakePlatform.h"

#include "ui/update/UpdateCheck.h"

#include <QTimer>

namespace duoscope::testing {

host::CommandLineResult givenPaths(std::optional<std::string> left,
                                   std::optional<std::string> right) {
    host::CommandLineMatches matches;
    if (left)
        matches.left = {std::move(left), 1};
    if (right)
        matches.right = {std::move(right), 1};
    return {std::move(matches), {}};
}

template <typename T>
ui::ServiceResult<T> FakePlatform::answer(const QString& call, T value) {
    // Logged before the failure check, so a refused call still shows up in `calls`.
    calls.append(call);
    if (failing.count(call) > 0)
        return ui::ServiceResult<T>::failure(QStringLiteral("refused: ") + call);
    return ui::ServiceResult<T>::success(std::move(value));
}

void FakePlatform::notifyTheme(ui::WindowTheme changed) {
    // The guarded pointer turns null when the subscriber is destroyed, which keeps a listener that
    // may refer to it from running.
    if (m_themeContext && m_themeListener)
        m_themeListener(changed);
}

ui::ServiceResult<QString> FakePlatform::applicationVersion() {
    return answer(QStringLiteral("version"), version);
}

ui::ServiceResult<QString> FakePlatform::applicationName() {
    return answer(QStringLiteral("name"), name);
}

ui::ServiceResult<ui::Done> FakePlatform::setWindowTitle(const QString& title) {
    // A refused title appears in `calls` but not in `titles`.
    if (!failing.count(QStringLiteral("title")))
        titles.append(title);
    return answer(QStringLiteral("title"), ui::Done{});
}

void FakePlatform::windowTheme(ui::Completion<std::optional<ui::WindowTheme>> done) {
    // A held read skips the `failing` check and succeeds with the value `theme` has when
    // answerTheme() runs.
    if (holdTheme) {
        calls.append(QStringLiteral("theme"));
        m_heldTheme = std::move(done);
        return;
    }
    // The result is fixed at the time of the call, so changing `theme` before the event loop runs
    // does not alter it. Just the delivery is deferred.
    QTimer::singleShot(0, this,
                       [done = std::move(done), result = answer(QStringLiteral("theme"), theme)] {
                           done(result);
                       });
}

void FakePlatform::answerTheme() {
    // Emptying the member first lets the completion start another held read without losing it, and
    // makes a second answerTheme() do nothing.
    if (auto done = std::exchange(m_heldTheme, nullptr))
        done(ui::ServiceResult<std::optional<ui::WindowTheme>>::success(theme));
}

ui::ServiceResult<ui::Done>
FakePlatform::subscribeThemeChanges(QObject* context,
                                    std::function<void(ui::WindowTheme)> onChange) {
    if (!failing.count(QStringLiteral("subscribe"))) {
        m_themeContext = context;
        m_themeListener = std::move(onChange);
    }
    return answer(QStringLiteral("subscribe"), ui::Done{});
}

ui::ServiceResult<host::CommandLineMatches> FakePlatform::commandLineMatches() {
    calls.append(QStringLiteral("commandLine"));
    // Success or failure follows from `commandLine` itself, not from `failing`.
    if (!commandLine.matches)
        return ui::ServiceResult<host::CommandLineMatches>::failure(
            QString::fromStdString(commandLine.error));
    return ui::ServiceResult<host::CommandLineMatches>::success(*commandLine.matches);
}

void FakePlatform::showMessage(QWidget*, const QString& text) {
    messages.append(text);
}

void FakePlatform::openDirectory(QWidget*, const QString& title, const QString& startPath,
                                 std::function<void(std::optional<QString>)> done) {
    calls.append(QStringLiteral("openDirectory"));
    openDirectoryCalls.push_back({title, startPath, std::move(done)});
}

void FakePlatform::saveFile(QWidget*, const QString& title, const QString& suggestedPath,
                            std::function<void(std::optional<QString>)> done) {
    calls.append(QStringLiteral("saveFile"));
    saveFileCalls.push_back({title, suggestedPath, std::move(done)});
}

void FakePlatform::finishSaveFile(std::optional<QString> chosen) {
    for (OpenDirectoryCall& call : saveFileCalls) {
        if (call.done) {
            // The callback may ask for another chooser, which can grow the vector and leave `call`
            // dangling. It is therefore moved out and cleared first, and the loop ends right after
            // the call. The finished entry stays in the list with its title and path.
            auto done = std::move(call.done);
            call.done = nullptr;
            done(std::move(chosen));
            return;
        }
    }
}

void FakePlatform::finishOpenDirectory(std::optional<QString> chosen) {
    for (OpenDirectoryCall& call : openDirectoryCalls) {
        if (call.done) {
            auto done = std::move(call.done);
            call.done = nullptr;
            done(std::move(chosen));
            return;
        }
    }
}

void FakePlatform::latestVersion(const QString& site, const QString& applicationName,
                                 QObject* context,
                                 std::function<void(std::optional<QString>)> done) {
    const QString url = QString::fromLatin1(ui::versionQueryAddress(site, applicationName));
    fakeNetwork.requested.append(url);
    std::optional<QString> answer;
    // A URL without a body and a body that does not parse both end as an empty answer.
    if (const auto found = fakeNetwork.bodies.find(url); found != fakeNetwork.bodies.end()) {
        if (const std::optional<ui::Version> version = ui::parseVersionAnswer(found->second))
            answer = version->asString();
    }
    QTimer::singleShot(0, context, [done = std::move(done), answer] { done(answer); });
}

} // namespace duoscope::testing
