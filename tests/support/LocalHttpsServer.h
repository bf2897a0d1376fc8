// A small HTTPS/1.1 server on 127.0.0.1 for tests, with a certificate made by the openssl command.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <functional>
#include <optional>

namespace duoscope::testing {

// A self-signed certificate for 127.0.0.1 and localhost, made in a temporary directory.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;

    // Returns none (with the reason in error) when openssl is missing or fails.
    static std::optional<TestCertificate> make(QString* error);
};

struct HttpResponse {
    int status = 200;
    QByteArray reason = "OK";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool withContentLength = true;
    // Reads the request and never answers, keeping the connection open.
    bool silent = false;
    // Sent after the head and body (or, with floodsHead, after the headers, before the blank line
    // that ends them), again and again as the client takes it, up to floodBytes in all; then the
    // connection closes.
    QByteArray flood;
    qint64 floodBytes = 0;
    bool floodsHead = false;
};

// Answers each request (one per connection) with what the handler returns for its target.
class LocalHttpsServer final : public QObject {
public:
    using Handler = std::function<HttpResponse(const QByteArray& target)>;

    LocalHttpsServer(const TestCertificate& certificate, Handler handler);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // The site as the update check takes it: "https://127.0.0.1:<port>".
    QString site() const;
    // The request heads received so far, in order (request line and headers).
    const QList<QByteArray>& requests() const { return m_requests; }
    // The flood bytes written so far, over all connections.
    qint64 floodSent() const { return m_floodSent; }

private:
    void onConnection();

    QSslServer m_server;
    Handler m_handler;
    QList<QByteArray> m_requests;
    qint64 m_floodSent = 0;
};

} // namespace duoscope::testing
