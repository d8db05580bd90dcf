// The audit query as the App runs it: start-up registers the HTTP getter over the instance's HTTP
// service, and a peer information asks the loopback audit server through either of its routes.

#include "startup.h"

#include <app_harness.h>
#include <control.h>
#include <fake_api_server.h>
#include <ffi.h>
#include <http_getter.h>
#include <log_capture.h>
#include <task_runner.h>
#include <ui_log.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::FakeApiServer;

constexpr char kToken[] = "tok-loopback-5f3a";

Json peerInfo()
{
    const Json display = {{"x", 0}, {"y", 0}, {"width", 1280}, {"height", 720}};
    return {{"name", "peer_info"},
            {"version", "1.4.6"},
            {"platform", "Mac OS"},
            {"current_display", "0"},
            {"displays", Json::array({display}).dump()},
            {"features", "{}"},
            {"resolutions", "[]"}};
}

TEST(AuditQueryWiring, TheAppsGetterAsksTheLoopbackServerOnEitherRoute)
{
    FakeApiServer server;
    ASSERT_TRUE(server.running());
    struct Route
    {
        const char* name;
        const char* uiHttp; // the local option "enable-ui-http-on-core"
    };
    for (const Route route : {Route{"core", "Y"}, Route{"own client", "N"}}) {
        SCOPED_TRACE(route.name);
        server.reset();
        server.scenario({{"method", "GET"}, {"path", "/audit"}, {"status", 200}, {"body", R"("guid-loop")"}});
        testing::InstanceFixture f;
        f.init("main");
        // The core route's requests are real ones only with the core's HTTP engine on.
        standin_core::setHttpEngine(true);
        f.core.setOption("local", "enable-ui-http-on-core", route.uiHttp);
        f.core.setOption("local", "access_token", kToken);
        f.core.setOption("local", "allow-ask-for-note", "Y");
        f.core.answer("sessionGetAuditServerSync", server.url() + "/audit");
        f.core.answer("sessionGetConnSessionId", "c 1");
        testing::LogCapture logs;
        // Every line, the debug ones too, is searched for the token.
        const auto level = log::level();
        log::setLevel(log::Level::Trace);
        initGlobalFFI(*f.instance);
        ASSERT_TRUE(dynamic_cast<ServiceHttpGetter*>(f.instance->registry().find<helpers::HttpGetter>().get()));

        auto root = FFI::create(*f.instance);
        f.instance->spawn(root->ffiModel.dispatch(peerInfo(), root->sessionId, "987654321"), "peer_info");
        const std::string stored = "sessionSetAuditGuid(" + root->sessionId.toString() + ", guid-loop)";
        EXPECT_TRUE(testing::pumpUntil(
            *f.scheduler, [&] { return f.core.callsOf({"sessionSetAuditGuid"}) == std::vector<std::string>{stored}; },
            std::chrono::seconds(20), 5));

        const auto requests = server.requestsTo("/audit");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["method"], "GET");
        EXPECT_EQ(requests[0]["query"], "id=987654321&session_id=c%201&conn_type=0");
        std::map<std::string, std::string> headers;
        for (const auto& pair : requests[0]["headers"]) {
            headers[pair[0].get<std::string>()] = pair[1].get<std::string>();
        }
        EXPECT_EQ(headers["Authorization"], std::string("Bearer ") + kToken);
        EXPECT_EQ(headers["Content-Type"], "application/json");
        EXPECT_FALSE(logs.mentions(kToken)) << "the bearer token never reaches a log line";
        log::setLevel(level);
        standin_core::setHttpEngine(false);
    }
}

} // namespace
} // namespace ui
