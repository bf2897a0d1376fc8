// A platform for the panel tests: records the directory pickers it is asked to open and lets the
// test finish them; everything else completes at once as a plain success.
#pragma once

#include "ui/window/PlatformServices.h"

#include <QNetworkAccessManager>
#include <vector>

namespace duoscope::ui::test {

// Every completion runs inside the call that asked for it, before that call returns, so callers
// see the answer without an event loop. Only the directory picker waits for the test.
class FakePlatform final : public PlatformServices {
public:
    struct OpenDirectoryCall {
        QString title;
        QString startPath;
        std::function<void(std::optional<QString>)> done;
    };

    // Completes the oldest picker that is still open.
    void finishOpenDirectory(std::optional<QString> chosen) {
        // Finished calls stay in the list with an empty callback, so tests can still count them
        // and read their titles and start paths. With no picker open, nothing happens.
        for (OpenDirectoryCall& call : openDirectoryCalls) {
            if (call.done) {
                // The callback is moved out and cleared before it runs: it may open another
                // picker, whose push_back can move the list's elements and leave `call` dangling.
                auto done = std::move(call.done);
                call.done = nullptr;
                done(std::move(chosen));
                return;
            }
        }
    }

    void applicationVersion(Completion<QString> done) override {
        done(ServiceResult<QString>::success(QStringLiteral("0.7.0")));
    }
    void applicationName(Completion<QString> done) override {
        done(ServiceResult<QString>::success(QStringLiteral("Duoscope")));
    }
    void setWindowTitle(const QString&, Completion<Done> done) override {
        done(ServiceResult<Done>::success({}));
    }
    void windowTheme(Completion<std::optional<WindowTheme>> done) override {
        done(ServiceResult<std::optional<WindowTheme>>::success(std::nullopt));
    }
    // The change handler is dropped, so a test cannot bring about a theme change through this
    // platform.
    void subscribeThemeChanges(QObject*, std::function<void(WindowTheme)>,
                               Completion<Done> done) override {
        done(ServiceResult<Done>::success({}));
    }
    void commandLineMatches(Completion<host::CommandLineMatches> done) override {
        done(ServiceResult<host::CommandLineMatches>::success({}));
    }
    void showMessage(QWidget*, const QString&) override {}
    void openDirectory(QWidget*, const QString& title, const QString& startPath,
                       std::function<void(std::optional<QString>)> done) override {
        openDirectoryCalls.push_back({title, startPath, std::move(done)});
    }
    QNetworkAccessManager& network() override { return m_network; }

    std::vector<OpenDirectoryCall> openDirectoryCalls;

private:
    QNetworkAccessManager m_network;
};

} // namespace duoscope::ui::test
