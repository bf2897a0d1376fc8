/*
 * Runs UpdateCheck against HTTPS servers on the local machine and checks the optional version it
 * reports. The suite makes one certificate, each test starts servers with it, and runCheck()
 * trusts it, starts a check and collects the completions. Tests then compare the result with what
 * the server was asked and sent. Callers assert that there is exactly one completion before they
 * read it, since a check that never completes leaves the list empty.
 */
#include "ui/update/UpdateCheck.h"

#include "support/LocalHttpsServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace duoscope::ui {
namespace {

using testing::HttpResponse;
using testing::LocalHttpsServer;
using testing::TestCertificate;

// Bounds the wait for a completion, so a check that never reports fails its test instead of
// hanging it.
constexpr int completionTimeoutMs = 20000;

class UpdateCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QString error;
        // Made once for the suite and shared; startServer() and trustingTestCertificate()
        // dereference it, so it must exist before either is called.
        s_certificate = TestCertificate::make(&error);
        ASSERT_TRUE(s_certificate) << error.toStdString();
    }
    static void TearDownTestSuite() { s_certificate.reset(); }

    static QSslConfiguration trustingTestCertificate() {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Replaces the list of authorities in a copy of the default configuration. The
        // process-wide default stays as it was, so a check that is not given this copy does not
        // trust the test server.
        configuration.setCaCertificates({s_certificate->certificate});
        return configuration;
    }

    std::unique_ptr<LocalHttpsServer> startServer(LocalHttpsServer::Handler handler) {
        auto server = std::make_unique<LocalHttpsServer>(*s_certificate, std::move(handler));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. The caller owns the server and keeps it alive while a check
        // runs.
        EXPECT_TRUE(server->listen());
        return server;
    }

    // Runs one check and returns every completion it made (the test expects exactly one).
    std::vector<std::optional<Version>>
    runCheck(const QString& site, const QString& name = QStringLiteral("Duoscope"),
             bool trust = true, std::chrono::milliseconds timeout = UpdateCheck::defaultTimeout) {
        // Declared before the check, so it is destroyed after it: the connected lambda writes to
        // it by reference.
        std::vector<std::optional<Version>> results;
        UpdateCheck check(site);
        check.setTimeout(timeout);
        if (trust)
            check.setTlsConfiguration(trustingTestCertificate());
        QObject::connect(&check, &UpdateCheck::completed, &check,
                         [&results](std::optional<Version> latest) { results.push_back(latest); });
        check.start(name);
        // Completion must come later through the event loop, even when the site is refused
        // outright, so that a caller may finish its own setup after start().
        EXPECT_TRUE(results.empty()) << "completed from within start()";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, completionTimeoutMs));
        // Give a second completion the chance to show itself.
        QTest::qWait(50);
        return results;
    }

    static inline std::optional<TestCertificate> s_certificate;
};

// Labels every body as JSON, the HTML error page included, so the tests show that the content and
// not the declared type decides.
HttpResponse answer(int status, QByteArray reason, QByteArray body) {
    HttpResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.headers = {{"Content-Type", "application/json"}};
    response.body = std::move(body);
    return response;
}

HttpResponse redirectTo(QByteArray location) {
    HttpResponse response;
    response.status = 302;
    response.reason = "Found";
    response.headers = {{"Location", std::move(location)}};
    return response;
}

// A JSON string that holds a version is taken under any status tried here: the 500 answer gives
// 0.9.1. Valid JSON of another kind, such as the number 0.8, gives none, and so does an empty
// body.
TEST_F(UpdateCheckTest, TheBodyDecidesTheAnswerWhateverTheStatus) {
    struct Case {
        const char* what;
        HttpResponse response;
        std::optional<QString> expected;
    };
    HttpResponse noContent;
    noContent.status = 204;
    noContent.reason = "No Content";
    noContent.withContentLength = false;
    HttpResponse untilClose = answer(200, "OK", "\"0.8.0\"");
    // Without a length, the closing of the connection is the only sign that the body is complete.
    untilClose.withContentLength = false;
    const Case cases[] = {
        {"a newer version", answer(200, "OK", "\"0.8.0\""), QStringLiteral("0.8.0")},
        {"the running version", answer(200, "OK", "\"0.7.0\""), QStringLiteral("0.7.0")},
        {"a JSON number", answer(200, "OK", "0.8"), std::nullopt},
        {"a body that is not JSON", answer(200, "OK", "version 0.8.0"), std::nullopt},
        {"status 204 without a body", noContent, std::nullopt},
        {"status 500 with a JSON string", answer(500, "Internal Server Error", "\"0.9.1\""),
         QStringLiteral("0.9.1")},
        {"status 404 with an error page", answer(404, "Not Found", "<h1>Not Found</h1>"),
         std::nullopt},
        {"a body read until the server closes", untilClose, QStringLiteral("0.8.0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray target;
        // The handler notes the path and query it was asked for, so the request can be checked
        // along with the answer.
        auto server = startServer([&](const QByteArray& requested) {
            target = requested;
            return c.response;
        });
        const auto results = runCheck(server->site());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(target, QByteArray("/api/ToolVersion?t=Duoscope"));
        EXPECT_EQ(results[0].has_value(), c.expected.has_value());
        // EXPECT does not stop the test, so both optionals are tested again before they are
        // dereferenced.
        if (results[0] && c.expected) {
            EXPECT_EQ(results[0]->asString(), *c.expected);
        }
    }
}

TEST_F(UpdateCheckTest, TheAnswerIsBoundedInSize) {
    const qint64 limit = UpdateCheck::maxAnswerBytes;
    auto padded = [](qint64 size) {
        QByteArray body = "\"0.8.0\"";
        // Spaces after a JSON value are legal, so the body stays a valid version at any size and
        // only its length can get it refused. The quoted string takes 7 bytes, so a body of the
        // limit's size gets limit - 7 spaces; size must not be below 7.
        body.append(QByteArray(size - body.size(), ' '));
        return body;
    };
    struct Case {
        const char* what;
        HttpResponse response;
        bool expected;
    };
    // One byte over the limit with no length announced, so the check can find the excess only by
    // counting what arrives.
    HttpResponse endless = answer(200, "OK", padded(limit + 1));
    endless.withContentLength = false;
    // The first two cases fix the boundary: the limit itself is still accepted, one byte more is
    // not.
    const Case cases[] = {
        {"exactly at the limit", answer(200, "OK", padded(limit)), true},
        {"one byte over", answer(200, "OK", padded(limit + 1)), false},
        {"far over, read until the server closes", answer(200, "OK", padded(4 * limit)), false},
        {"over, without a length", endless, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = startServer([&](const QByteArray&) { return c.response; });
        const auto results = runCheck(server->site());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].has_value(), c.expected);
    }
}

// A limit on the decoded body alone would miss these answers: two never finish their headers, and
// one sends compressed data.
TEST_F(UpdateCheckTest, EveryByteReceivedIsBoundedHeadersAndEncodedBodiesIncluded) {
    struct Case {
        const char* what;
        HttpResponse response;
    };
    HttpResponse headerLines = answer(200, "OK", {});
    headerLines.withContentLength = false;
    headerLines.floodsHead = true;
    headerLines.flood = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    // Same as the case before, but the filler has no line end, so a limit that counts finished
    // header lines would not catch it.
    HttpResponse oneLine = headerLines;
    oneLine.flood = QByteArray(64 * 1024, 'a');
    // A gzip stream that never ends, announced as the body's coding.
    HttpResponse gzipBomb = answer(200, "OK", QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
    gzipBomb.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
    gzipBomb.withContentLength = false;
    // The size is given for the gzip bytes above because they contain zeros, at which a plain C
    // string would end.
    gzipBomb.flood = QByteArray(64 * 1024, '\0');
    // Begins with a complete, valid version, so the check must give none although the first bytes
    // alone would parse.
    HttpResponse longBody = answer(200, "OK", "\"0.8.0\"");
    longBody.withContentLength = false;
    longBody.flood = QByteArray(64 * 1024, ' ');
    const Case cases[] = {
        {"endless header lines", headerLines},
        {"one endless header line", oneLine},
        {"an endless gzip body", gzipBomb},
        {"an endless body", longBody},
    };
    // Taken by value, since the cases are const and the flood's size is filled in here.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.response.floodBytes = 256 * 1024 * 1024;
        auto server = startServer([&](const QByteArray&) { return c.response; });
        QElapsedTimer clock;
        clock.start();
        const auto results = runCheck(server->site());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].has_value());
        // Ended at the cap, long before the deadline and the flood's end; what the system's
        // buffers held besides is all the server got rid of.
        EXPECT_LT(clock.elapsed(), 15000);
        EXPECT_LT(server->floodSent(), 32 * 1024 * 1024);
    }
}

TEST_F(UpdateCheckTest, ASilentServerEndsInNoneAtTheTimeOut) {
    HttpResponse silent;
    silent.silent = true;
    auto server = startServer([&](const QByteArray&) { return silent; });
    QElapsedTimer clock;
    clock.start();
    // The name and the trust flag repeat their defaults only to reach the timeout parameter.
    const auto results =
        runCheck(server->site(), QStringLiteral("Duoscope"), true, std::chrono::milliseconds(700));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
    // The request did arrive, so the time ran out while waiting for the answer and not while
    // connecting.
    EXPECT_EQ(server->requests().size(), 1);
    // Leaves room for a timer that fires a little early. The clock also counts the 50 ms that
    // runCheck() waits after the completion, so a check ending after about 550 ms would pass.
    EXPECT_GE(clock.elapsed(), 600);
}

TEST_F(UpdateCheckTest, SendsAPlainGetWithTheNamePercentEncoded) {
    auto server = startServer([](const QByteArray&) { return answer(200, "OK", "\"1.0.0\""); });
    // Each of these characters would change the query if sent raw: & starts another parameter, # a
    // fragment, and + is often read as a space. The last one, U+00E9, is encoded as its two UTF-8
    // bytes, C3 A9.
    const auto results = runCheck(server->site(), QStringLiteral("Duo scope+&=#/\u00e9"));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(server->requests().size(), 1);
    const QByteArray head = server->requests().first();
    EXPECT_TRUE(
        head.startsWith("GET /api/ToolVersion?t=Duo%20scope%2B%26%3D%23%2F%C3%A9 HTTP/1.1\r\n"))
        << head.toStdString();
    // No body and none of the headers that would announce one.
    EXPECT_FALSE(head.contains("Content-Length")) << head.toStdString();
    EXPECT_FALSE(head.contains("Content-Type")) << head.toStdString();
}

TEST_F(UpdateCheckTest, FollowsRedirectsOnlyWithinTheSite) {
    // Every hop outside the site would still reach a server that answers, so a followed hop shows.
    auto other = startServer([](const QByteArray&) { return answer(200, "OK", "\"9.9.9\""); });
    // Only listens and never answers; a connection attempt shows as a pending connection.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    struct Case {
        const char* what;
        const char* location; // %1: the site's port, %2: another https server, %3: plain http
        std::optional<QString> expected;
        // Counts the first request and any hop back to the same server: 2 when the redirect is
        // followed, 1 when it is refused.
        int siteRequests;
    };
    // A site is its scheme, host name and port together. The localhost case reaches the very same
    // server, yet is refused because the name differs from the one the check was given.
    const Case cases[] = {
        {"a path on the same site", "/moved/version", QStringLiteral("0.8.0"), 2},
        {"the same site spelled in full", "https://127.0.0.1:%1/moved", QStringLiteral("0.8.0"), 2},
        {"another host name for the same address", "https://localhost:%1/moved", std::nullopt, 1},
        {"another port", "https://127.0.0.1:%2/moved", std::nullopt, 1},
        {"plain http", "http://127.0.0.1:%3/moved", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler needs the server's own port, which is known only once it listens. It reads
        // this variable by reference when a request comes, by which time it has been set below.
        quint16 port = 0;
        auto server = startServer([&](const QByteArray& target) {
            // Requests under /api/ are redirected and all others get the version, so a followed
            // hop ends in an answer and not in a loop.
            if (!target.startsWith("/api/"))
                return answer(200, "OK", "\"0.8.0\"");
            return redirectTo(QByteArray(c.location)
                                  .replace("%1", QByteArray::number(port))
                                  .replace("%2", QByteArray::number(other->port()))
                                  .replace("%3", QByteArray::number(plain.serverPort())));
        });
        port = server->port();
        const auto results = runCheck(server->site());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].has_value(), c.expected.has_value());
        if (results[0] && c.expected) {
            EXPECT_EQ(results[0]->asString(), *c.expected);
        }
        EXPECT_EQ(server->requests().size(), c.siteRequests);
    }
    // Checked after all cases: no refused redirect reached the other server or the plain port.
    EXPECT_TRUE(other->requests().isEmpty());
    EXPECT_FALSE(plain.hasPendingConnections());
}

TEST_F(UpdateCheckTest, ASiteOutsideTheHttpsScopeIsRefusedBeforeAnyConnection) {
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    const auto results = runCheck(QStringLiteral("http://127.0.0.1:%1").arg(plain.serverPort()));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
    // Runs the event loop a little longer, so a connection made by mistake would have time to show
    // up as pending.
    QTest::qWait(100);
    EXPECT_FALSE(plain.hasPendingConnections());
}

TEST_F(UpdateCheckTest, NetworkAndTlsFailuresGiveNone) {
    auto server = startServer([](const QByteArray&) { return answer(200, "OK", "\"0.8.0\""); });
    // The certificate is trusted only through the request's own TLS settings.
    auto results = runCheck(server->site(), QStringLiteral("Duoscope"), /*trust=*/false);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = closed.serverPort();
    // Listening and closing again yields a port number on which nothing is expected to listen, so
    // the connection is refused.
    closed.close();
    results = runCheck(QStringLiteral("https://127.0.0.1:%1").arg(freePort));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
}

TEST_F(UpdateCheckTest, StartsOnceAndCanBeDestroyedWhileRunning) {
    auto server = startServer([](const QByteArray&) { return answer(200, "OK", "\"0.8.0\""); });
    int completions = 0;
    {
        UpdateCheck check(server->site());
        check.setTlsConfiguration(trustingTestCertificate());
        QObject::connect(&check, &UpdateCheck::completed, &check,
                         [&](std::optional<Version> latest) {
                             ++completions;
                             EXPECT_TRUE(latest.has_value());
                         });
        check.start(QStringLiteral("Duoscope"));
        // The second call must have no effect: one completion and one request are expected below,
        // after a short wait for a late duplicate.
        check.start(QStringLiteral("Duoscope"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, completionTimeoutMs));
        QTest::qWait(50);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(server->requests().size(), 1);
    }
    {
        UpdateCheck check(server->site());
        check.setTlsConfiguration(trustingTestCertificate());
        QObject::connect(&check, &UpdateCheck::completed, &check,
                         [&](std::optional<Version>) { ++completions; });
        check.start(QStringLiteral("Duoscope"));
    }
    // Gives events left over from the destroyed check time to run. The count must stay at the 1
    // from the first check, so destruction reports nothing.
    QTest::qWait(100);
    EXPECT_EQ(completions, 1);
}

} // namespace
} // namespace duoscope::ui
