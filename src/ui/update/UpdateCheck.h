// Asks the maker's web service once for the latest version of the application.
#pragma once

#include "ui/update/Version.h"

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace duoscope::ui {

// Sends GET <site>/api/ToolVersion?t=<name> and reads the answer, a JSON string holding the version
// text. It never fails towards its caller: a refused address (anything outside the https site,
// including a redirect hop), a network failure, or a body that is not a JSON string all complete
// with none. Nothing is logged or retried. The answer is bounded: more than maxAnswerBytes of body,
// or no completion within the time-out, also gives none, so a hostile or silent server can
// neither grow memory nor leave the check pending.
class UpdateCheck final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxAnswerBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

    // The site is the scheme and host (and port, if any) of an https address, without a path.
    UpdateCheck(QNetworkAccessManager& network, QString site, QObject* parent = nullptr);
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
    void onRedirected(const QUrl& url);
    void onReadyRead();
    void onFinished();
    void complete(std::optional<Version> latest);

    QNetworkAccessManager& m_network;
    QString m_site;
    std::optional<QSslConfiguration> m_tlsConfiguration;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    QTimer m_deadline;
    QByteArray m_body;
    QPointer<QNetworkReply> m_reply;
    bool m_started = false;
    bool m_completed = false;
};

// Reads a response body as the version service's answer: UTF-8 text holding one JSON string.
// Returns none for anything else.
std::optional<Version> parseVersionAnswer(const QByteArray& body);

} // namespace duoscope::ui
