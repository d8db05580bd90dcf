#include "ffi.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>
#include <platform_ffi.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::InstanceFixture;
using testing::LogCapture;

constexpr const char* kPeer = "987654321";
constexpr int kGivingWindow = 4;

// The window that gives a session up (window 4) and the one that takes it over, sharing the
// host, the scheduler and the core.
class SessionHandover : public ::testing::Test
{
protected:
    // How the giving window answers the request for its cached state. The handler reads it at each
    // request, so a test can change it between rounds.
    enum class Answer
    {
        cachedData,
        // The handler returns without ever calling reply.
        nothing,
        failure,
        // A JSON text that is cut off after its first key.
        undecodable,
    };

    // The order matters: the giving session must be started before its stream port exists to post
    // to, and the peer info must be handled before the handover asks for the cached state.
    SessionHandover()
    {
        fixture.init("remote");
        taking->spawn(platformFFI(*taking).init("remote"));
        run();
        EXPECT_TRUE(giving->start(kPeer));
        // Two displays of 4 by 2 side by side, the second beginning at x = 4. They travel as a
        // dumped text inside the event.
        const Json displays = Json::array(
            {{{"x", 0}, {"y", 0}, {"width", 4}, {"height", 2}}, {{"x", 4}, {"y", 0}, {"width", 4}, {"height", 2}}});
        standin_core::postEvent(
            standin_core::streamPorts("wire_session_start").back(),
            Json{{"name", "peer_info"}, {"current_display", "0"}, {"displays", displays.dump()}, {"resolutions", "[]"}}
                .dump());
        run();
        // One permission off and one on, so a replay that lost the values or filled in a default
        // would show.
        giving->ffiModel.setPermissions({{"keyboard", false}, {"clipboard", true}});
        giving->ffiModel.setConnectionType(kPeer, true, false, "TCP");
        fixture.host.multi.windows[kGivingWindow].handler = [this](const std::string& method, const host::Json& arg,
                                                                   int, host::Reply reply) {
            asked.emplace_back(method, arg);
            switch (answer) {
            case Answer::cachedData:
                // Built when the request arrives, so it includes the permissions and connection
                // type set after the peer info.
                reply(std::optional<host::Json>(giving->ffiModel.cachedPeerData.toString()));
                break;
            case Answer::nothing:
                break;
            case Answer::failure:
                reply(qel_common::make_error(qel_common::ErrorKind::NotFound, "no tab for the peer"));
                break;
            case Answer::undecodable:
                reply(std::optional<host::Json>("{\"peerInfo\":"));
                break;
            }
        };
    }

    void run() { fixture.scheduler->runUntilIdle(); }
    // Starts the taking root and gives its stream a first item, which schedules the replay.
    void take(SessionStart options)
    {
        options.session.tabWindowId = kGivingWindow;
        // Read before the options are moved away; it selects which core call opened the stream
        // whose port is needed.
        const bool withDisplays = options.session.displays.has_value();
        ASSERT_TRUE(root->start(kPeer, std::move(options)));
        const auto ports =
            standin_core::streamPorts(withDisplays ? "wire_session_start_with_displays" : "wire_session_start");
        standin_core::postEvent(ports.back(), R"({"name":"connection_ready"})");
        // A second item on the same stream, which must not cause a second request to the giving
        // window.
        standin_core::postEvent(ports.back(), R"({"name":"update_quality_status"})");
        run();
    }
    // The recorded core calls of one method, in order. The opening bracket in the prefix keeps out
    // methods whose names merely begin with the same text.
    std::vector<std::string> requests(const std::string& method = "sessionRequestNewDisplayInitMsgs") const
    {
        std::vector<std::string> out;
        for (const auto& call : fixture.core.calls()) {
            if (call.starts_with(method + "(")) {
                out.push_back(call);
            }
        }
        return out;
    }

    InstanceFixture fixture;
    // Built on the fixture's host and scheduler, so it is declared after the fixture and destroyed
    // before it.
    std::unique_ptr<UiInstance> taking = std::make_unique<UiInstance>(fixture.host, fixture.scheduler);
    std::shared_ptr<FFI> giving = FFI::create(*fixture.instance);
    // Takes the giving root's session id: both windows show the same session.
    std::shared_ptr<FFI> root = FFI::create(*taking, giving->sessionId);
    Answer answer = Answer::cachedData;
    std::vector<std::pair<std::string, host::Json>> asked;
};

TEST_F(SessionHandover, TheTakingWindowAsksReplaysRefreshesAndRequestsItsDisplay)
{
    LogCapture logs;
    SessionStart options;
    // Display 1 differs from the "0" in the peer info, so the later checks can tell the tab's own
    // display from the replayed one.
    options.session.display = 1;
    options.session.displays = std::vector<std::int32_t>{0, 1};
    // The giving window keeps its session: two of the peer run.
    fixture.core.answer("peerGetSessionsCount", 2);
    take(std::move(options));
    ASSERT_EQ(asked.size(), 1u) << "asked once, on the first item";
    EXPECT_EQ(asked[0].first, "get_cached_session_data");
    // The argument is a JSON object dumped to text and passed as a string, hence the comparison
    // with a dump.
    EXPECT_EQ(asked[0].second, Json(Json{{"id", kPeer}, {"close", false}}.dump()));
    EXPECT_EQ(root->permissions, (std::map<std::string, bool>{{"clipboard", true}, {"keyboard", false}}));
    EXPECT_EQ(root->ffiModel.pi().displaysCount.get(), 2) << "the peer info replayed";
    EXPECT_EQ(root->ffiModel.pi().currentDisplay, 1) << "the moved tab keeps its display";
    EXPECT_EQ(root->ffiModel.cachedPeerData.streamType, "TCP");
    EXPECT_TRUE(root->ffiModel.secure.value_or(false));
    EXPECT_EQ(requests("sessionRefresh"),
              std::vector<std::string>{"sessionRefresh(" + root->sessionId.toString() + ", 1)"});
    EXPECT_EQ(requests(),
              std::vector<std::string>{"sessionRequestNewDisplayInitMsgs(" + root->sessionId.toString() + ", 1)"});
    EXPECT_EQ(fixture.core.callCount("sessionAddExistedSync"), 1u);
}

TEST_F(SessionHandover, WithoutADisplayTheGivingTabCloses)
{
    take({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, Json(Json{{"id", kPeer}, {"close", true}}.dump()));
    EXPECT_EQ(fixture.core.callCount("sessionAddSync"), 1u) << "only the giving window's";
    EXPECT_EQ(requests(),
              std::vector<std::string>{"sessionRequestNewDisplayInitMsgs(" + root->sessionId.toString() + ", 0)"});
}

TEST_F(SessionHandover, AnswersThatCarryNoStateAreLogged)
{
    const std::pair<Answer, const char*> cases[] = {
        {Answer::nothing, "Unreachable, the cached data is empty."},
        {Answer::failure, "Unreachable, the cached data is empty."},
        {Answer::undecodable, "Unreachable, the cached data cannot be decoded."},
    };
    for (const auto& [kind, line] : cases) {
        SCOPED_TRACE(line);
        answer = kind;
        // A fresh root per case, with a session id of its own, so neither permissions nor peer
        // info remain from the round before.
        root = FFI::create(*taking);
        // Calls are recorded across rounds; without clearing, the counts below would include
        // earlier ones.
        fixture.core.clearCalls();
        LogCapture logs;
        take({});
        EXPECT_EQ(logs.count(line), 1u);
        EXPECT_TRUE(root->permissions.empty()) << "the session runs without the cached state";
        EXPECT_FALSE(root->ffiModel.pi().isSet.get());
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(fixture.core.callCount("sessionRefresh"), 0u);
    }
}

} // namespace
} // namespace ui
