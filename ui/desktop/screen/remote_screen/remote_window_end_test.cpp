// A remote-desktop window whose instance ends while another window of the process runs on: the
// core, which outlives the window, hears that the ending window's sessions close, and only theirs.

#include "testing/remote_window_fixture.h"

#include <remote_page.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using testing::RemoteWindowFixture;
using Json = RemoteWindowFixture::Json;

constexpr const char* kPeer = RemoteWindowFixture::kDemoPeer;
constexpr int kSecond = 5;

// The first window and a second of the same peer, each with its own session.
struct TwoWindows
{
    TwoWindows()
        : second(first.app.start({"multi_window", std::to_string(kSecond), Json{{"type", 1}, {"id", kPeer}}.dump()}))
    {
        first.settle();
        auto* secondPage = second.window()->findChild<ConnectionTabPage*>();
        EXPECT_NE(secondPage, nullptr);
        page = secondPage ? secondPage->remotePage(kPeer) : nullptr;
        EXPECT_NE(page, nullptr);
        kept = first.sessionOf(kPeer);
        ended = page ? page->ffi().sessionId.toString() : "";
    }
    // The host ends the second window.
    void endSecond()
    {
        first.app.core.clearCalls();
        second.end();
        first.settle();
        EXPECT_EQ(first.app.process.instanceCount(), 1u) << "the first window runs on";
    }

    RemoteWindowFixture first;
    UiInstance& second;
    RemotePage* page = nullptr;
    std::string kept;
    std::string ended;
};

TEST(RemoteWindowEnd, AWindowEndedByTheHostClosesItsSessionAndNoOther)
{
    TwoWindows w;
    ASSERT_FALSE(w.kept.empty());
    ASSERT_NE(w.ended, w.kept) << "a session per window";
    w.endSecond();
    EXPECT_EQ(w.first.app.core.callsOf({"sessionClose"}), std::vector<std::string>{"sessionClose(" + w.ended + ")"});
    EXPECT_EQ(w.first.sessionOf(kPeer), w.kept);
}

// The host's handling of system keys is the process's: ended with the pointer over its picture, the
// window gives it back as its page goes.
TEST(RemoteWindowEnd, AWindowEndedWithThePointerOverThePictureLetsTheSystemKeysGo)
{
    TwoWindows w;
    ASSERT_NE(w.page, nullptr);
    w.page->enterView();
    w.first.settle();
    ASSERT_EQ(w.first.app.core.callsOf({"hostStopSystemKeyPropagate"}).back(), "hostStopSystemKeyPropagate(false)");
    w.endSecond();
    EXPECT_EQ(w.first.app.core.callsOf({"hostStopSystemKeyPropagate"}),
              std::vector<std::string>{"hostStopSystemKeyPropagate(true)"});
}

} // namespace
} // namespace ui
