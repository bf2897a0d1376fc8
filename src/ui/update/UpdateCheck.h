// Asks the maker's web service once for the latest version of the application.
#pragma once

#include "host/HttpResponseReader.h"
#include "ui/update/Version.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class QSslSocket;

namespace duoscope::ui {

// Sends GET <site>/api/ToolVersion?t=<name> and reads the answer, a JSON string holding the version
// text. It never fails towards its caller: a refused address (anything outside the https site,
// including a redirect hop), a network failure, or a body that is not a JSON string all complete
// with none. Nothing is logged or retried. Every byte received is bounded, as it arrives: more
// than maxHeadBytes of status line and headers, more than maxAnswerBytes of body, a body in a
// content coding (nothing is inflated), more than maxRedirects hops, or no completion within the
// time-out, also gives none, so a hostile or silent server can neither grow memory nor leave the
// check pending. The exchange is HTTP/1.1 on its own TLS socket, one connection per hop, so that
// the bytes are counted before anything else holds them.
class UpdateCheck final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxAnswerBytes = 64 * 1024;
    static constexpr qint64 maxHeadBytes = 16 * 1024;
    static constexpr int maxRedirects = 5;
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

    // The site is the scheme and host (and port, if any) of an https address, without a path.
    explicit UpdateCheck(QString site, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Replaces the TLS settings of the request; for tests that trust their own certificate.
    void setTlsConfiguration(const QSslConfiguration& configuration);
    // Replaces the time the whole exchange may take; for tests that cannot wait 30 seconds.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Starts the query; completed() follows exactly once, never from within this call.
    // Only the first call of an object starts a query.
    void start(const QString& applicationName);

signals:
    void completed(std::optional<duoscope::ui::Version> latest);

private:
    bool isInScope(const QUrl& url) const;
    // Connects to `url` and sends the request; the answer comes through onReadyRead().
    void request(const QUrl& url);
    void onReadyRead();
    void onDisconnected();
    // The response is in: follows a redirect within the site, or reads the body.
    void onResponse();
    void dropSocket();
    void complete(std::optional<Version> latest);

    QString m_site;
    std::optional<QSslConfiguration> m_tlsConfiguration;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    QTimer m_deadline;
    QUrl m_url;
    QPointer<QSslSocket> m_socket;
    std::unique_ptr<host::HttpResponseReader> m_response;
    int m_redirects = 0;
    bool m_started = false;
    bool m_completed = false;
};

// The address the check asks: <site>/api/ToolVersion?t=<name>, every byte of the name outside the
// unreserved set percent-encoded, so "&", "+", "=" and "#" reach the service as part of the value.
QByteArray versionQueryAddress(const QString& site, const QString& applicationName);

// Reads a response body as the version service's answer: UTF-8 text holding one JSON string.
// Returns none for anything else.
std::optional<Version> parseVersionAnswer(const QByteArray& body);

} // namespace duoscope::ui
