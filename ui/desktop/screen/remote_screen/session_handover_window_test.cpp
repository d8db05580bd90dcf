// Two remote-desktop windows of one process hand a session over: the taking window's page asks
// the giving window for the session's cached data, and the giving window lets the tab go while
// the core session stays open for the taking one.

#include "connection_tab_page.h"
#include "testing/remote_window_fixture.h"

#include <control.h>
#include <log_capture.h>
#include <remote_page.h>

#include <gtest/gtest.h>

#include <QPointer>

namespace ui {
namespace {

using testing::LogCapture;
using testing::RemoteWindowFixture;
using Json = nlohmann::ordered_json;

constexpr const char* kPeer = RemoteWindowFixture::kDemoPeer;
constexpr int kGiving = RemoteWindowFixture::kWindowId;
constexpr int kTaking = 5;

class SessionHandoverBetweenWindows : public ::testing::Test
{
protected:
    SessionHandoverBetweenWindows()
    {
        // The demo peer's peer information, so the giving tab has data to hand over.
        for (int i = 0; i < 3; ++i) {
            standin_core::stepDemoPeer(session);
            giving.settle();
        }
    }

    // The taking window, started as window 0 starts a moved tab's window.
    UiInstance& startTaking()
    {
        const Json launch{{"type", 1}, {"id", kPeer}, {"session_id", session}, {"tab_window_id", kGiving}};
        return giving.app.start({"multi_window", std::to_string(kTaking), launch.dump()});
    }
    static ConnectionTabPage* pageOf(UiInstance& instance)
    {
        return instance.window()->findChild<ConnectionTabPage*>();
    }

    RemoteWindowFixture giving;
    const std::string session = giving.sessionOf(kPeer);
};

TEST_F(SessionHandoverBetweenWindows, TheTakingPageContinuesTheSessionTheGivingTabGoes)
{
    QPointer<RemotePage> givingPage = giving.page()->remotePage(kPeer);
    ASSERT_TRUE(givingPage);
    giving.app.core.clearCalls();
    giving.app.host.log.clear();
    UiInstance& taking = startTaking();
    // The taking session's first item schedules the replay of the cached data.
    for (int i = 0; i < 4; ++i) {
        standin_core::drain();
        giving.app.scheduler->runPending();
    }
    const auto port = standin_core::streamPorts("wire_session_start").back();
    standin_core::postEvent(port, R"({"name":"connection_ready"})");
    // Without the pages' deferred deletion, so the giving page can still be looked at.
    for (int i = 0; i < 8 && giving.page()->controller().length() > 0; ++i) {
        standin_core::drain();
        giving.app.scheduler->runPending();
    }
    const std::string asked = "mw " + std::to_string(kGiving) + ": invoke get_cached_session_data " +
                              Json(Json{{"id", kPeer}, {"close", true}}.dump()).dump() + " from " +
                              std::to_string(kTaking);
    EXPECT_EQ(std::count(giving.app.host.log.begin(), giving.app.host.log.end(), asked), 1)
        << ::testing::PrintToString(giving.app.host.log);
    ASSERT_TRUE(givingPage);
    EXPECT_TRUE(givingPage->grab().inputReleased()) << "the grab is released before the tab goes";
    EXPECT_EQ(CloseSessionOnDispose::of(giving.instance).entries.at(kPeer), false);
    EXPECT_FALSE(CloseSessionOnDispose::of(taking).entries.contains(kPeer)) << "per window";
    EXPECT_EQ(giving.page()->controller().length(), 0);
    giving.settle();
    EXPECT_FALSE(givingPage) << "the giving page is gone";
    EXPECT_EQ(giving.app.core.callCount("sessionClose"), 0u) << "the core session stays open";

    auto* taken = pageOf(taking)->remotePage(kPeer);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->ffi().sessionId.toString(), session);
    EXPECT_EQ(giving.app.core.callCount("sessionAddSync"), 0u) << "no new session";
    EXPECT_TRUE(taken->ffi().ffiModel.pi().isSet.get()) << "the cached peer information replayed";

    // Later events of the session reach the taking window's page.
    const Json displays = Json::array({{{"x", 0}, {"y", 0}, {"width", 640}, {"height", 360}},
                                       {{"x", 640}, {"y", 0}, {"width", 640}, {"height", 360}},
                                       {{"x", 1280}, {"y", 0}, {"width", 640}, {"height", 360}}});
    standin_core::postEvent(
        port,
        Json{{"name", "peer_info"}, {"current_display", "0"}, {"displays", displays.dump()}, {"resolutions", "[]"}}
            .dump());
    giving.settle();
    EXPECT_EQ(taken->ffi().ffiModel.pi().displays.size(), 3u);
}

TEST_F(SessionHandoverBetweenWindows, CloseFalseKeepsTheTabAMissingTabAnswersNothing)
{
    const auto kept = giving.call("get_cached_session_data", Json{{"id", kPeer}, {"close", false}}.dump(), kTaking);
    ASSERT_TRUE(kept && kept->is_string());
    EXPECT_NE(Json::parse(kept->get<std::string>(), nullptr, false), Json()) << "the cached data as JSON";
    EXPECT_EQ(giving.tabKeys(), std::vector<std::string>{kPeer});
    EXPECT_FALSE(CloseSessionOnDispose::of(giving.instance).entries.contains(kPeer));
    EXPECT_FALSE(giving.page()->remotePage(kPeer)->grab().inputReleased());

    LogCapture logs;
    const Json refused[] = {Json(Json{{"id", "404"}, {"close", true}}.dump()), Json(Json{{"id", kPeer}}.dump()),
                            Json(Json{{"id", kPeer}, {"close", "true"}}.dump()), Json("{\"id\":")};
    for (const Json& argument : refused) {
        EXPECT_EQ(giving.call("get_cached_session_data", argument, kTaking), std::nullopt) << argument.dump();
    }
    EXPECT_EQ(logs.countPrefix("Failed to get cached session data: "), 4u);
    EXPECT_EQ(giving.tabKeys(), std::vector<std::string>{kPeer});
    EXPECT_FALSE(CloseSessionOnDispose::of(giving.instance).entries.contains(kPeer));
    EXPECT_EQ(giving.app.core.callCount("sessionClose"), 0u);
}

} // namespace
} // namespace ui
