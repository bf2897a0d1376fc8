#include "ui/update/UpdateCheck.h"

#include "host/HttpScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace duoscope::ui {
namespace {

// Errors that only say the server answered with a failure status: the body still decides.
bool isStatusError(QNetworkReply::NetworkError error) {
    const int code = error;
    return (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::ProtocolUnknownError &&
            code <= QNetworkReply::ProtocolFailure) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

} // namespace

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

UpdateCheck::UpdateCheck(QNetworkAccessManager& network, QString site, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_site(std::move(site)) {}

UpdateCheck::~UpdateCheck() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void UpdateCheck::setTlsConfiguration(const QSslConfiguration& configuration) {
    m_tlsConfiguration = configuration;
}

void UpdateCheck::start(const QString& applicationName) {
    if (m_started)
        return;
    m_started = true;

    // Percent-encode every byte of the name outside the unreserved set, so "&", "+", "=" and
    // "#" reach the service as part of the value.
    const QByteArray address = m_site.toUtf8() + QByteArray("/api/ToolVersion?t=") +
                               QUrl::toPercentEncoding(applicationName);
    const QUrl url = QUrl::fromEncoded(address, QUrl::StrictMode);
    if (!url.isValid() || !isInScope(url)) {
        // Completing later keeps the promise that completed() never comes from within start().
        QTimer::singleShot(0, this, [this] { complete(std::nullopt); });
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    if (m_tlsConfiguration)
        request.setSslConfiguration(*m_tlsConfiguration);
    m_reply = m_network.get(request);
    // The reply buffers no more than one byte past the limit before we read it.
    m_reply->setReadBufferSize(maxAnswerBytes + 1);
    connect(m_reply, &QNetworkReply::redirected, this, &UpdateCheck::onRedirected);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::onFinished);
    // One deadline for the whole exchange: a server that trickles bytes cannot stretch it.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { complete(std::nullopt); });
    m_deadline.start(m_timeout);
}

bool UpdateCheck::isInScope(const QUrl& url) const {
    return host::isUrlInScope(url.toString(QUrl::FullyEncoded).toStdString(), m_site.toStdString());
}

void UpdateCheck::onRedirected(const QUrl& url) {
    if (!m_reply)
        return;
    if (isInScope(url)) {
        emit m_reply->redirectAllowed();
        return;
    }
    complete(std::nullopt);
}

void UpdateCheck::onReadyRead() {
    if (!m_reply)
        return;
    m_body += m_reply->read(maxAnswerBytes + 1 - m_body.size());
    if (m_body.size() > maxAnswerBytes)
        complete(std::nullopt);
}

void UpdateCheck::onFinished() {
    if (!m_reply)
        return;
    onReadyRead();
    if (!m_reply)
        return;
    const bool answered =
        m_reply->error() == QNetworkReply::NoError || isStatusError(m_reply->error());
    complete(answered ? parseVersionAnswer(m_body) : std::nullopt);
}

void UpdateCheck::complete(std::optional<Version> latest) {
    if (m_completed)
        return;
    m_completed = true;
    m_deadline.stop();
    m_body.clear();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    emit completed(std::move(latest));
}

} // namespace duoscope::ui
