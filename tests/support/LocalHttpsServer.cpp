/*
 * Makes a throwaway certificate with the openssl command and serves scripted HTTPS responses with
 * it on the loopback address. The server works from signals, so the thread that owns it must run
 * an event loop. Encrypted bytes from a connection are gathered until the request head is
 * complete, then the handler picks the response, which is written, flooded or withheld. Call
 * listen() before port() or site(), because the port is chosen there.
 */
#include "support/LocalHttpsServer.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

namespace duoscope::testing {

std::optional<TestCertificate> TestCertificate::make(QString* error) {
    // The directory and the private key in it are deleted on return, so both files are read into
    // memory before that.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = QStringLiteral("cannot create a temporary directory");
        return std::nullopt;
    }
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // Merging the channels puts what openssl prints to stderr into the error text built below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // A missing openssl also ends here, since waiting for a process that did not start returns
    // false.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl failed: ") + openssl.errorString() + u' ' +
                 QString::fromLocal8Bit(openssl.readAll());
        return std::nullopt;
    }
    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read what openssl wrote");
        return std::nullopt;
    }
    // The key algorithm has to match the `-newkey ec` argument above, or the key comes out null.
    TestCertificate result{QSslCertificate(certFile.readAll(), QSsl::Pem),
                           QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
    if (result.certificate.isNull() || result.key.isNull()) {
        *error = QStringLiteral("openssl wrote an unreadable certificate or key");
        return std::nullopt;
    }
    return result;
}

LocalHttpsServer::LocalHttpsServer(const TestCertificate& certificate, Handler handler)
    : m_handler(std::move(handler)) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate.certificate);
    configuration.setPrivateKey(certificate.key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this,
            &LocalHttpsServer::onConnection);
}

bool LocalHttpsServer::listen() {
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpsServer::site() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

void LocalHttpsServer::onConnection() {
    // One signal may stand for several waiting connections, so the queue is drained.
    while (m_server.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
        if (!socket)
            continue;
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // A request head can arrive in several pieces; the shared buffer keeps them between
        // readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            // Whatever followed the head is dropped too, so a request body is not kept.
            buffer->clear();
            m_requests.append(head);
            const QByteArray requestLine = head.left(head.indexOf("\r\n"));
            const QList<QByteArray> words = requestLine.split(' ');
            // "GET /v HTTP/1.1" splits into three words and passes "/v"; a request line of another
            // shape passes an empty target.
            const HttpResponse response = m_handler(words.size() == 3 ? words[1] : QByteArray());
            if (response.silent)
                return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                             response.reason + "\r\nConnection: close\r\n";
            for (const auto& [name, value] : response.headers)
                out += name + ": " + value + "\r\n";
            // The length counts `body` alone, so flood bytes sent after it go beyond what was
            // announced.
            if (response.withContentLength)
                out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            // Without the blank line the client keeps reading headers, and the flood continues
            // them; `body` is not sent in that case.
            if (!response.floodsHead)
                out += "\r\n" + response.body;
            socket->write(out);
            if (response.flood.isEmpty()) {
                // Closing waits until the pending bytes are written, so the response is not cut
                // short.
                socket->disconnectFromHost();
                return;
            }
            // Refilled as the client takes it, so that what was sent shows what it took.
            auto sent = std::make_shared<qint64>(0);
            // The pump outlives this call, so it holds its own copy of the response and shares the
            // counter.
            auto pump = [this, socket, sent, response] {
                // Keeps about 256 KiB queued. The total is checked before a chunk is written and
                // chunks go out whole: a 1000-byte flood with floodBytes 2500 takes three writes.
                while (socket->bytesToWrite() < 256 * 1024 && *sent < response.floodBytes) {
                    socket->write(response.flood);
                    *sent += response.flood.size();
                    m_floodSent += response.flood.size();
                }
                if (*sent >= response.floodBytes)
                    socket->disconnectFromHost();
            };
            connect(socket, &QSslSocket::encryptedBytesWritten, this, pump);
            pump();
        });
    }
}

} // namespace duoscope::testing
