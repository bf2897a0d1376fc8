// What the window asks of its platform: title, theme, identity, command line, dialogs and HTTP.
#pragma once

#include "host/CommandLine.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QObject;
class QWidget;

namespace duoscope::ui {

// The window's colour theme as the desktop reports it.
enum class WindowTheme { Light, Dark };

// The outcome of one platform call: a value, or the error text of a failed call.
template <typename T>
struct ServiceResult {
    std::optional<T> value;
    QString error;

    bool ok() const { return value.has_value(); }
    static ServiceResult success(T result) { return {std::move(result), {}}; }
    static ServiceResult failure(QString message) { return {std::nullopt, std::move(message)}; }
};

// A call that completes with no value.
struct Done {};

template <typename T>
using Completion = std::function<void(ServiceResult<T>)>;

// The window reaches its platform only through this interface, so the start-up sequence and its
// failure rules can be driven by a fake in tests. What the platform knows at once (identity, title,
// command line, the subscription) is answered at once; the theme read, the dialogs and HTTP
// complete later on the UI thread, never from within the call itself, and exactly once.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    // The application's version text ("0.7.0") and its name ("Duoscope").
    virtual ServiceResult<QString> applicationVersion() = 0;
    virtual ServiceResult<QString> applicationName() = 0;

    // Sets the title of the application's window.
    virtual ServiceResult<Done> setWindowTitle(const QString& title) = 0;

    // The window's current theme; a success without a theme when the desktop gives none.
    virtual void windowTheme(Completion<std::optional<WindowTheme>> done) = 0;

    // Calls `onChange` with each later theme change, for as long as `context` lives.
    virtual ServiceResult<Done>
    subscribeThemeChanges(QObject* context, std::function<void(WindowTheme)> onChange) = 0;

    // The parsed command line, or the parser's message (help layout, error text) as the error.
    virtual ServiceResult<host::CommandLineMatches> commandLineMatches() = 0;

    // Shows `text` in a box with an OK button over `parent` and returns at once.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;

    // Lets the user choose one existing directory, or a file (a saved snapshot, which the load
    // recognises by its contents), starting at `startPath` when it is not empty. Returns at once;
    // `done` is called once with the chosen path, or with nothing on cancel.
    virtual void openDirectory(QWidget* parent, const QString& title, const QString& startPath,
                               std::function<void(std::optional<QString>)> done) = 0;

    // Lets the user choose a file to write, offering `suggestedPath`; the dialog asks before a file
    // is replaced. Returns at once; `done` is called once with the chosen path, or with nothing on
    // cancel.
    virtual void saveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                          std::function<void(std::optional<QString>)> done) = 0;

    // Asks the maker's web service at `site` for the latest version of `applicationName`. Returns
    // at once; `done` is called once, from the event loop and only while `context` lives, with the
    // version text, or with nothing when no usable answer came.
    virtual void latestVersion(const QString& site, const QString& applicationName,
                               QObject* context,
                               std::function<void(std::optional<QString>)> done) = 0;
};

} // namespace duoscope::ui
