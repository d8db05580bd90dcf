// The account server's HTTP service against the scripted server on loopback: the route chosen per
// request, what reaches the wire, the time limits and TLS.

#include "http_service.h"

#include <app_harness.h>
#include <control.h>
#include <fake_api_server.h>
#include <log_capture.h>
#include <task_runner.h>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::FakeApiServer;
using testing::InstanceFixture;

class HttpServiceTest : public ::testing::Test
{
protected:
    // Runs once for each derived suite, so every suite starts its own server through the same
    // static pointer and deletes it at the end.
    static void SetUpTestSuite() { server = new FakeApiServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->running());
        // Clears the scenarios and recorded requests of the previous test; many tests rely on
        // requests being counted from zero.
        server->reset();
        f.init();
    }

    // The option is not enough when a proxy is reported, as the proxy sends requests through the
    // core again.
    void useDirectRoute() { f.core.setOption("local", "enable-ui-http-on-core", "N"); }
    // Drives the scheduler until the task ends. A task that does not end is recorded as a failure
    // and replaced by an error result, so callers can examine what they get without checking for
    // an empty optional first.
    HttpResult run(Task<HttpResult> task)
    {
        auto result = testing::runTask(*f.instance, *f.scheduler, std::move(task), std::chrono::seconds(20), m_step);
        if (!result) {
            ADD_FAILURE() << "the request did not end";
            return qel_common::make_error(qel_common::ErrorKind::Other, "did not end");
        }
        return std::move(*result);
    }
    std::string url(const std::string& path) const { return server->url() + path; }
    // The values of one header of a recorded request, in wire order.
    static std::vector<std::string> headerValues(const Json& request, const std::string& name)
    {
        std::vector<std::string> out;
        for (const auto& pair : request["headers"]) {
            // Header names are case-insensitive and the two routes may spell them differently, so
            // the comparison ignores case.
            if (QString::fromStdString(pair[0]).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) {
                out.push_back(pair[1]);
            }
        }
        return out;
    }

    static FakeApiServer* server;
    InstanceFixture f;
    // Virtual time per turn while waiting: the core route polls on the scheduler.
    std::int64_t m_step = 0;
};

FakeApiServer* HttpServiceTest::server = nullptr;

class HttpServiceRoute : public HttpServiceTest
{};

TEST_F(HttpServiceRoute, OptionAndProxyChooseTheRouteForEveryRequest)
{
    // The status 201 tells the routes apart: it can come only from this scripted core answer,
    // while the server on loopback gives 200.
    const std::string final = R"({"status_code":201,"headers":{},"body":"core"})";
    f.core.answer("mainGetHttpStatus", final);
    struct Case
    {
        const char* option;
        bool proxy;
        bool core;
    };
    // Of the four rows just "N" without a proxy goes direct. An empty option means the core, and a
    // proxy overrides "N".
    const Case cases[] = {
        {"", false, true},
        {"N", false, false},
        {"N", true, true},
        {"Y", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("option \"") + c.option + "\", proxy " + (c.proxy ? "on" : "off"));
        f.core.setOption("local", "enable-ui-http-on-core", c.option);
        f.core.answer("mainGetProxyStatus", c.proxy);
        // Calls and requests are cleared for each row, so the counts below are exact for a single
        // request: one on the chosen route and none on the other.
        f.core.clearCalls();
        server->reset();
        auto response = run(http::get(*f.instance, url("/api/login-options")));
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->statusCode, c.core ? 201 : 200);
        EXPECT_EQ(f.core.callCount("mainHttpRequest"), c.core ? 1u : 0u);
        EXPECT_EQ(server->requests().size(), c.core ? 0u : 1u);
        EXPECT_EQ(response->reasonPhrase.has_value(), !c.core) << "the core gives no reason phrase";
    }
}

TEST_F(HttpServiceRoute, WithoutTheCoresFunctionsTheCoreRouteFails)
{
    InstanceFixture bare; // never bound to the core
    testing::LogCapture log;
    auto result = testing::runTask(*bare.instance, *bare.scheduler, http::get(*bare.instance, url("/api/x")));
    // Two layers are checked: the optional says that the task ended, the result inside it that the
    // request failed.
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().text, "Exception: The HTTP request failed");
    EXPECT_TRUE(log.mentions("no core functions"));
    // Nothing reached the server, so a missing core does not lead to a quiet switch to the direct
    // route.
    EXPECT_TRUE(server->requests().empty());
}

class HttpServiceWire : public HttpServiceTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since it prepares the core that the option is then written
        // to.
        HttpServiceTest::SetUp();
        useDirectRoute();
    }
};

// The same wire through the App's own client and through the core's HTTP engine.
class HttpServiceWireRoutes : public HttpServiceTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        HttpServiceTest::SetUp();
        if (GetParam()) {
            f.core.setOption("local", "enable-ui-http-on-core", "Y");
            // With the engine on, the core performs real requests, so the same server can record
            // both routes.
            standin_core::setHttpEngine(true);
            // The core's reply is polled for on the scheduler's clock. At step 0 that clock would
            // stand still and the poll would never come due; 10 ms a turn keeps it moving.
            m_step = 10;
        } else {
            useDirectRoute();
        }
    }
};

// The generator names the runs, so a failure reads as ".../Direct" or ".../ThroughCore" instead of
// an index.
INSTANTIATE_TEST_SUITE_P(Both, HttpServiceWireRoutes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ThroughCore" : "Direct"; });

TEST_P(HttpServiceWireRoutes, MethodsBodiesAndContentTypes)
{
    ASSERT_TRUE(run(http::get(*f.instance, url("/a"))));
    ASSERT_TRUE(run(http::post(*f.instance, url("/b"))));
    {
        // An explicit empty string is a body of length 0, unlike the post before it, which passes
        // none at all.
        auto c = run(http::post(*f.instance, url("/c"), HttpHeaders{{"X-Kind", "1"}}, std::string()));
        ASSERT_TRUE(c) << c.error().text;
    }
    ASSERT_TRUE(run(http::put(*f.instance, url("/d"), {{"Content-Type", "text/plain"}}, "put body")));
    ASSERT_TRUE(run(http::delete_(*f.instance, url("/e"), std::nullopt, R"({"ids":["1"]})")));
    const Json requests = server->requests();
    // A fatal check, because the lines below index all five requests.
    ASSERT_EQ(requests.size(), 5u);
    std::vector<std::string> methods;
    for (const auto& r : requests) {
        methods.push_back(r["method"]);
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"GET", "POST", "POST", "PUT", "DELETE"}));

    EXPECT_EQ(headerValues(requests[0], "Content-Type"), std::vector<std::string>{"application/json"})
        << "the default headers without a map";
    EXPECT_EQ(headerValues(requests[1], "Content-Type"), std::vector<std::string>{"application/json"});
    // For a post without a body both forms are accepted: no Content-Length, or a single 0.
    EXPECT_TRUE(headerValues(requests[1], "Content-Length").empty() ||
                headerValues(requests[1], "Content-Length") == std::vector<std::string>{"0"});
    EXPECT_TRUE(headerValues(requests[2], "Content-Type").empty()) << "a map replaces the default";
    EXPECT_EQ(headerValues(requests[2], "X-Kind"), std::vector<std::string>{"1"});
    EXPECT_EQ(headerValues(requests[2], "Content-Length"), std::vector<std::string>{"0"}) << "an empty body";
    EXPECT_EQ(requests[3]["body"], "put body");
    EXPECT_EQ(headerValues(requests[3], "Content-Type"), std::vector<std::string>{"text/plain"});
    EXPECT_EQ(requests[4]["body"], R"({"ids":["1"]})") << "DELETE carries its body";
}

TEST_P(HttpServiceWireRoutes, OneContentLengthAndTheExactPath)
{
    // The caller claims a length of 17 for an empty body. The wire must carry exactly one
    // Content-Length, the real 0.
    ASSERT_TRUE(
        run(http::post(*f.instance, url("/api/permanent-access/a%2Fb%20c?x=%2F"),
                       HttpHeaders{{"Content-Length", "17"}, {"Content-Type", "application/json"}}, std::string())));
    const Json requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The escapes have to arrive untouched: decoding %2F would turn the one path segment
    // "a%2Fb%20c" into two.
    EXPECT_EQ(requests[0]["raw_path"], "/api/permanent-access/a%2Fb%20c?x=%2F");
    EXPECT_EQ(headerValues(requests[0], "Content-Length"), std::vector<std::string>{"0"});
}

TEST_P(HttpServiceWireRoutes, AnEncodingTheCallerAskedForIsUndone)
{
    server->scenario({{"path", "/api/ab"}, {"body", R"({"data":"plain"})"}, {"gzip", true}});
    auto response = run(http::get(*f.instance, url("/api/ab"), HttpHeaders{{"Accept-Encoding", "gzip"}}));
    ASSERT_TRUE(response) << response.error().text;
    // The body arrives compressed, yet the caller sees plain JSON, although it asked for gzip
    // itself and Qt therefore leaves the decoding to the service.
    EXPECT_EQ(response->body, R"({"data":"plain"})");
    EXPECT_EQ(headerValues(server->requests()[0], "Accept-Encoding"), std::vector<std::string>{"gzip"});
}

TEST_P(HttpServiceWireRoutes, NoRedirectToAnotherOrigin)
{
    // A second server running at the same time has a different port, which is enough to make it
    // another origin.
    FakeApiServer other;
    ASSERT_TRUE(other.running());
    server->scenario({{"path", "/api/away"}, {"status", 302}, {"headers", {{"Location", other.url() + "/api/x"}}}});
    auto away = run(http::get(*f.instance, url("/api/away"), HttpHeaders{{"Authorization", "Bearer t"}}));
    EXPECT_TRUE(other.requests().empty()) << "the token never reaches another host";
    // The refused redirect is not a failure: the 302 itself is handed to the caller as the answer.
    ASSERT_TRUE(away);
    EXPECT_EQ(away->statusCode, 302);
}

TEST_F(HttpServiceWire, ABadEncodingTheCallerAskedForFails)
{
    // The body lacks a gzip header, so decoding stops at once. The request must fail rather than
    // pass the raw bytes on as if they were plain text.
    server->scenario({{"path", "/api/bad"}, {"body", "not gzip"}, {"headers", {{"Content-Encoding", "gzip"}}}});
    auto bad = run(http::get(*f.instance, url("/api/bad"), HttpHeaders{{"Accept-Encoding", "gzip"}}));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "The HTTP response's gzip body does not decode");
}

TEST_F(HttpServiceWire, ErrorStatusesAreAnswersRedirectsStayOnTheirOrigin)
{
    server->scenario({{"path", "/api/fail"}, {"status", 500}, {"body", "boom"}});
    auto failed = run(http::get(*f.instance, url("/api/fail")));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->statusCode, 500);
    EXPECT_EQ(failed->body, "boom");

    // The relative Location resolves against the first URL and therefore stays on the same origin.
    server->scenario({{"path", "/api/same"}, {"status", 302}, {"headers", {{"Location", "/api/landed"}}}});
    server->scenario({{"path", "/api/landed"}, {"body", "here"}});
    auto same = run(http::get(*f.instance, url("/api/same"), HttpHeaders{{"Authorization", "Bearer t"}}));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->body, "here") << "a redirect on the same origin is followed";
}

class HttpServiceWireThroughCore : public HttpServiceTest
{
protected:
    void SetUp() override
    {
        HttpServiceTest::SetUp();
        f.core.setOption("local", "enable-ui-http-on-core", "Y");
        standin_core::setHttpEngine(true);
        m_step = 10;
    }
};

TEST_F(HttpServiceWireThroughCore, TwoPutsToOneUrlTakeTurnsEachWithItsOwnAnswer)
{
    // The first answer is held back by 0.3 seconds. If the two puts overlapped, the second could
    // overtake it, and the answers or the recorded order would come out swapped. Each scenario
    // serves a single request, so the answers show which put came first.
    server->scenario({{"method", "PUT"}, {"body", "first answer"}, {"delay", 0.3}, {"count", 1}});
    server->scenario({{"method", "PUT"}, {"body", "second answer"}, {"count", 1}});
    const std::string target = url("/api/ab/peer/update/guid");
    // startTask returns without waiting, so both puts are under way before either has an answer.
    // Each handle points to an optional result: one star gives the optional, two give the result.
    auto first = testing::startTask(*f.instance, http::put(*f.instance, target, {}, "sync"));
    auto second = testing::startTask(*f.instance, http::put(*f.instance, target, {}, "edit"));
    ASSERT_TRUE(testing::pumpUntil(
        *f.scheduler, [&] { return first->has_value() && second->has_value(); }, std::chrono::seconds(20), 10));
    ASSERT_TRUE(**first);
    ASSERT_TRUE(**second);
    EXPECT_EQ((**first)->body, "first answer");
    EXPECT_EQ((**second)->body, "second answer");
    const Json requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["body"], "sync");
    EXPECT_EQ(requests[1]["body"], "edit") << "recorded in turn";
}

TEST_F(HttpServiceWire, AnAnswerOverTheLimitFails)
{
    // One byte over the limit, 67108865 against 67108864, so the boundary itself is tested.
    server->scenario({{"path", "/api/huge"}, {"size", kMaxResponseBytes + 1}});
    auto huge = run(http::get(*f.instance, url("/api/huge")));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().text, "The HTTP response is too large");
}

class HttpServiceTimeout : public HttpServiceWire
{};

TEST_F(HttpServiceTimeout, AStalledDirectRequestEndsAfter30SecondsAndItsConnectionCloses)
{
    server->scenario({{"path", "/api/slow"}, {"stall", true}});
    auto result = testing::startTask(*f.instance, http::post(*f.instance, url("/api/slow")));
    // Waits until the server has the request. The limit's timer is set when the request is sent,
    // so it is running before the clock is moved.
    ASSERT_TRUE(testing::pumpUntil(*f.scheduler, [] { return server->requests().size() == 1; }));
    // Virtual time, 100 ms short of the limit of 30 000 ms.
    f.scheduler->advance(29'900);
    // The condition is never true, so this just lets events run for 100 ms, giving a request that
    // ended too early the chance to show it.
    testing::pumpUntil(
        *f.scheduler, [] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(result->has_value());
    // 29 900 + 100 reaches the limit exactly.
    f.scheduler->advance(100);
    ASSERT_TRUE(testing::pumpUntil(*f.scheduler, [&] { return result->has_value(); }));
    ASSERT_FALSE(**result);
    EXPECT_EQ((*result)->error().text, "The HTTP request timed out");
    // The abort has to close the socket too; otherwise a stalled server would keep the connection
    // open after the caller has given up.
    EXPECT_TRUE(testing::pumpUntil(*f.scheduler, [] { return server->requests()[0]["closed"] == true; }))
        << "the server sees the connection closed";
}

TEST_F(HttpServiceTimeout, ACoreThatNeverEndsFailsAfter30SecondsAndTheNextRequestOfTheUrlStarts)
{
    // Overrides the direct route that the fixture's set-up has chosen.
    f.core.setOption("local", "enable-ui-http-on-core", "Y");
    // A blank status is treated as not finished yet, so the first request is polled until its time
    // runs out.
    f.core.answer("mainGetHttpStatus", " ");
    const std::string target = url("/api/ab/peer/update/guid");
    auto first = testing::startTask(*f.instance, http::put(*f.instance, target, {}, "one"));
    auto second = testing::startTask(*f.instance, http::put(*f.instance, target, {}, "two"));
    f.scheduler->advance(1000);
    EXPECT_EQ(f.core.callCount("mainHttpRequest"), 1u) << "one request per URL at a time";
    // Together with the 1000 above this makes 30 000 ms for the first request.
    f.scheduler->advance(29'000);
    f.scheduler->runPending();
    ASSERT_TRUE(first->has_value());
    ASSERT_FALSE(**first);
    EXPECT_EQ((*first)->error().text, "Exception: The HTTP request failed");
    // The timeout belongs to the first request alone. The second was still waiting for its turn
    // and must not fail with it.
    EXPECT_FALSE(second->has_value());
    // Gives the waiting put time to notice that the URL is free and to call the core, which brings
    // the count to 2.
    f.scheduler->advance(200);
    EXPECT_EQ(f.core.callCount("mainHttpRequest"), 2u) << "the waiting one starts";
    // Replaces the blank status, so the second request's next poll finds a final answer.
    f.core.answer("mainGetHttpStatus", R"({"status_code":200,"headers":{},"body":"done"})");
    f.scheduler->advance(200);
    ASSERT_TRUE(second->has_value());
    ASSERT_TRUE(**second);
    EXPECT_EQ((**second)->body, "done");
}

class HttpServiceTls : public ::testing::Test
{};

// A CA and a certificate for 127.0.0.1 signed by it, by the openssl CLI.
bool makeCertificates(const QString& dir, const QString& name)
{
    auto run = [](const QStringList& args) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), args);
        // False as well when the program cannot be started or runs longer than 30 seconds, so a
        // missing openssl shows up as a failed assertion in the test.
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    };
    const QString ca = dir + "/" + name;
    // The order matters: the authority is made first, then the server's key and signing request,
    // and last the certificate that the authority signs. The last step reads san.cnf from the same
    // directory, so the caller must have written it before. The keys are left unencrypted so that
    // the server can load them without a passphrase.
    return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + name + " CA",
                "-keyout", ca + "-ca.key", "-out", ca + "-ca.pem"}) &&
           run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", ca + ".key", "-out",
                ca + ".csr"}) &&
           run({"x509", "-req", "-in", ca + ".csr", "-CA", ca + "-ca.pem", "-CAkey", ca + "-ca.key", "-CAcreateserial",
                "-days", "2", "-extfile", dir + "/san.cnf", "-out", ca + ".pem"});
}

TEST_F(HttpServiceTls, TheTestAuthorityIsTrustedAnUnknownOneRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile san(dir.path() + "/san.cnf");
        ASSERT_TRUE(san.open(QIODevice::WriteOnly));
        san.write("subjectAltName=IP:127.0.0.1\n");
    }
    ASSERT_TRUE(makeCertificates(dir.path(), "trusted")) << "openssl is missing: install the Debian package openssl";
    ASSERT_TRUE(makeCertificates(dir.path(), "other"));
    const std::string base = dir.path().toStdString();
    // The server shows the certificate signed by the "trusted" authority throughout. The other set
    // is needed just for its authority, which never signed this one.
    FakeApiServer server(FakeApiServer::Tls{base + "/trusted.pem", base + "/trusted.key"});
    ASSERT_TRUE(server.running());

    InstanceFixture f;
    f.init();
    f.core.setOption("local", "enable-ui-http-on-core", "N");
    for (const char* ca : {"trusted", "other"}) {
        SCOPED_TRACE(ca);
        auto trust = std::make_shared<DirectRouteTrust>();
        trust->caCertificates = QSslCertificate::fromPath(dir.path() + "/" + ca + "-ca.pem");
        // A file that could not be read would give an empty list, and the "other" round would then
        // be refused for the wrong reason.
        ASSERT_EQ(trust->caCertificates.size(), 1);
        // The trust is looked up anew for each direct request, so the second round takes effect on
        // the same instance without a restart.
        f.instance->registry().put<DirectRouteTrust>("", trust);
        auto result =
            testing::runTask(*f.instance, *f.scheduler, http::get(*f.instance, server.url() + "/api/login-options"));
        ASSERT_TRUE(result.has_value());
        // The same server and request succeed or fail solely by which authority is registered.
        EXPECT_EQ(bool(*result), std::string(ca) == "trusted");
        if (*result) {
            EXPECT_EQ((*result)->statusCode, 200);
        }
    }
}

} // namespace
} // namespace ui
