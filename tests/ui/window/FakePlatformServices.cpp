/*
 * Answers network requests and platform service calls from values that a test sets beforehand, and
 * records what was asked. Requests, calls, titles and messages are noted at once, while results
 * come through zero-delay timers, so callers must keep the event loop running to receive them.
 * Service answers share one path, which looks the call's name up in the failing set and reports
 * success or refusal; the command line and the directory choice bring their own results. Theme
 * changes reach the window through a listener kept from its subscription.
 */
#include "FakePlatformServices.h"

#include <QTimer>

namespace duoscope::ui::testing {

FakeReply::FakeReply(const QNetworkRequest& request, QByteArray body, int status,
                     QNetworkReply::NetworkError error, QObject* parent)
    : QNetworkReply(parent)
    , m_body(std::move(body)) {
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // A status of 0 stands for no HTTP answer, so the attribute stays unset, as in the refused
    // requests of createRequest.
    if (status > 0)
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    // Deferred so that the caller holds the reply and can connect to its signals before they fire.
    // With `this` as context, nothing runs if the reply is deleted first.
    QTimer::singleShot(0, this, [this, error] {
        if (error != QNetworkReply::NoError) {
            setError(error, QStringLiteral("fake network error"));
            emit errorOccurred(error);
        } else {
            emit metaDataChanged();
            emit readyRead();
        }
        setFinished(true);
        emit finished();
    });
}

qint64 FakeReply::bytesAvailable() const {
    return m_body.size() - m_offset + QNetworkReply::bytesAvailable();
}

qint64 FakeReply::readData(char* data, qint64 maxSize) {
    const qint64 count = std::min(maxSize, m_body.size() - m_offset);
    // At the end of the body the result is -1; a request for 0 bytes while some remain gives 0,
    // which does not mean the end.
    if (count <= 0)
        return m_offset >= m_body.size() ? -1 : 0;
    std::copy_n(m_body.constData() + m_offset, count, data);
    m_offset += count;
    return count;
}

QNetworkReply* FakeNetwork::createRequest(Operation operation, const QNetworkRequest& request,
                                          QIODevice*) {
    const QString url = request.url().toString(QUrl::FullyEncoded);
    requested.append(url);
    const auto found = bodies.find(url);
    // Anything but a GET of a known URL fails as an unknown host, yet it is already in
    // `requested`.
    if (operation != GetOperation || found == bodies.end())
        return new FakeReply(request, {}, 0, QNetworkReply::HostNotFoundError, this);
    return new FakeReply(request, found->second, 200, QNetworkReply::NoError, this);
}

template <typename T>
void FakePlatformServices::complete(const QString& call, Completion<T> done, T value) {
    calls.append(call);
    // Decided when the call is made: changing `failing` afterwards does not alter an answer
    // already on its way.
    const bool fails = failing.count(call) > 0;
    QTimer::singleShot(0, this, [done = std::move(done), value = std::move(value), fails, call] {
        if (fails)
            done(ServiceResult<T>::failure(QStringLiteral("refused: ") + call));
        else
            done(ServiceResult<T>::success(value));
    });
}

void FakePlatformServices::notifyTheme(WindowTheme changed) {
    if (m_themeContext && m_themeListener)
        m_themeListener(changed);
}

void FakePlatformServices::applicationVersion(Completion<QString> done) {
    complete(QStringLiteral("version"), std::move(done), version);
}

void FakePlatformServices::applicationName(Completion<QString> done) {
    complete(QStringLiteral("name"), std::move(done), name);
}

void FakePlatformServices::setWindowTitle(const QString& title, Completion<Done> done) {
    // A refused title is missing from `titles` but still appears in `calls`, so tests can tell an
    // attempt from an effect.
    if (!failing.count(QStringLiteral("title")))
        titles.append(title);
    complete(QStringLiteral("title"), std::move(done), Done{});
}

void FakePlatformServices::windowTheme(Completion<std::optional<WindowTheme>> done) {
    complete(QStringLiteral("theme"), std::move(done), theme);
}

void FakePlatformServices::subscribeThemeChanges(QObject* context,
                                                 std::function<void(WindowTheme)> onChange,
                                                 Completion<Done> done) {
    // A refused subscription stores no listener, so notifyTheme stays silent unless an earlier one
    // was accepted.
    if (!failing.count(QStringLiteral("subscribe"))) {
        m_themeContext = context;
        m_themeListener = std::move(onChange);
    }
    complete(QStringLiteral("subscribe"), std::move(done), Done{});
}

void FakePlatformServices::commandLineMatches(Completion<host::CommandLineMatches> done) {
    calls.append(QStringLiteral("commandLine"));
    // Takes a copy of `commandLine` now; a result without matches becomes a failure carrying its
    // error text.
    QTimer::singleShot(0, this, [done = std::move(done), result = commandLine] {
        if (result.matches)
            done(ServiceResult<host::CommandLineMatches>::success(*result.matches));
        else
            done(ServiceResult<host::CommandLineMatches>::failure(
                QString::fromStdString(result.error)));
    });
}

void FakePlatformServices::showMessage(QWidget*, const QString& text) {
    messages.append(text);
}

void FakePlatformServices::openDirectory(QWidget*, const QString&, const QString&,
                                         std::function<void(std::optional<QString>)> done) {
    calls.append(QStringLiteral("openDirectory"));
    QTimer::singleShot(0, this,
                       [done = std::move(done), chosen = chosenDirectory] { done(chosen); });
}

} // namespace duoscope::ui::testing
