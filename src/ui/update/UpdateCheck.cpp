#include "ui/update/UpdateCheck.h"

#include "host/HttpScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace duoscope::ui {

std::optional<Version> parseVersionAnswer(const QByteArray& body) {
    // Invalid UTF-8 sequences become U+FFFD, as a lenient text decoder would make them.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    // QJsonDocument reads only arrays and objects at the top level: wrap the value in an array
    // and require that it holds exactly one string and nothing else.
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (array.size() != 1 || !array.first().isString())
        return std::nullopt;
    return Version(array.first().toString());
}

UpdateCheck::UpdateCheck(QString site, QObject* parent)
    : QObject(parent)
    , m_site(std::move(site)) {}

UpdateCheck::~UpdateCheck() {
    dropSocket();
}

void UpdateCheck::setTlsConfiguration(const QSslConfiguration& configuration) {
    m_tlsConfiguration = configuration;
}

QByteArray versionQueryAddress(const QString& site, const QString& applicationName) {
    return site.toUtf8() + QByteArray("/api/ToolVersion?t=") +
           QUrl::toPercentEncoding(applicationName);
}

void UpdateCheck::start(const QString& applicationName) {
    if (m_started)
        return;
    m_started = true;

    const QUrl url =
        QUrl::fromEncoded(versionQueryAddress(m_site, applicationName), QUrl::StrictMode);
    if (!url.isValid() || !isInScope(url)) {
        // Completing later keeps the promise that completed() never comes from within start().
        QTimer::singleShot(0, this, [this] { complete(std::nullopt); });
        return;
    }
    // One deadline for the whole exchange: a server that trickles bytes cannot stretch it.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { complete(std::nullopt); });
    m_deadline.start(m_timeout);
    request(url);
}

bool UpdateCheck::isInScope(const QUrl& url) const {
    return host::isUrlInScope(url.toString(QUrl::FullyEncoded).toStdString(), m_site.toStdString());
}

void UpdateCheck::request(const QUrl& url) {
    dropSocket();
    m_url = url;
    m_response = std::make_unique<host::HttpResponseReader>(maxHeadBytes, maxAnswerBytes);
    m_socket = new QSslSocket(this);
    // Qt keeps no more than this unread; the reader counts every byte it is given.
    m_socket->setReadBufferSize(16 * 1024);
    if (m_tlsConfiguration)
        m_socket->setSslConfiguration(*m_tlsConfiguration);
    connect(m_socket, &QSslSocket::encrypted, this, [this] {
        const int port = m_url.port(443);
        QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (port != 443)
            host += ':' + QByteArray::number(port);
        QByteArray target =
            m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/'))
            target.prepend('/');
        // Identity only: a compressed answer is refused rather than inflated.
        m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                        "\r\nAccept: application/json\r\nAccept-Encoding: identity\r\n"
                        "Connection: close\r\n\r\n");
    });
    connect(m_socket, &QSslSocket::readyRead, this, &UpdateCheck::onReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &UpdateCheck::onDisconnected);
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The server closing after its answer is how a body without a length ends.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return onDisconnected();
        complete(std::nullopt);
    });
    connect(m_socket, &QSslSocket::sslErrors, this, [this] { complete(std::nullopt); });
    m_socket->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
}

void UpdateCheck::onReadyRead() {
    while (m_socket && m_response && m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->read(16 * 1024);
        const host::HttpResponseReader::State state =
            m_response->feed(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (state == host::HttpResponseReader::State::Failed)
            return complete(std::nullopt);
        if (state == host::HttpResponseReader::State::Complete)
            return onResponse();
    }
}

void UpdateCheck::onDisconnected() {
    if (!m_socket || !m_response)
        return;
    onReadyRead();
    if (!m_response || m_response->state() == host::HttpResponseReader::State::Complete)
        return;
    if (m_response->close() != host::HttpResponseReader::State::Complete)
        return complete(std::nullopt);
    onResponse();
}

void UpdateCheck::onResponse() {
    const int status = m_response->status();
    const std::optional<std::string> location = m_response->header("Location");
    if (status >= 300 && status < 400 && location) {
        const QUrl next = m_url.resolved(QUrl::fromEncoded(QByteArray::fromStdString(*location)));
        if (++m_redirects > maxRedirects || !next.isValid() || !isInScope(next))
            return complete(std::nullopt);
        // Started from the event loop, not from within this socket's own signal.
        dropSocket();
        QTimer::singleShot(0, this, [this, next] {
            if (!m_completed)
                request(next);
        });
        return;
    }
    // Whatever the status, the body decides.
    const std::string& body = m_response->body();
    complete(parseVersionAnswer(QByteArray(body.data(), qsizetype(body.size()))));
}

void UpdateCheck::dropSocket() {
    m_response.reset();
    if (m_socket) {
        QSslSocket* socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void UpdateCheck::complete(std::optional<Version> latest) {
    if (m_completed)
        return;
    m_completed = true;
    m_deadline.stop();
    dropSocket();
    emit completed(std::move(latest));
}

} // namespace duoscope::ui
