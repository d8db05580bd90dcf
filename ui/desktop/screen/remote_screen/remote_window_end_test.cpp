// A remote-desktop window whose instance ends while another window of the process runs on: the
// core, which outlives the window, hears that the ending window's sessions close, and only theirs.

#include "testing/remote_window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using testing::RemoteWindowFixture;
using Json = RemoteWindowFixture::Json;

constexpr const char* kPeer = RemoteWindowFixture::kDemoPeer;
constexpr int kSecond = 5;

TEST(RemoteWindowEnd, AWindowEndedByTheHostClosesItsSessionAndNoOther)
{
    RemoteWindowFixture first;
    const std::string kept = first.sessionOf(kPeer);
    UiInstance& second =
        first.app.start({"multi_window", std::to_string(kSecond), Json{{"type", 1}, {"id", kPeer}}.dump()});
    first.settle();
    auto* secondPage = second.window()->findChild<ConnectionTabPage*>();
    ASSERT_NE(secondPage, nullptr);
    ASSERT_NE(secondPage->remotePage(kPeer), nullptr);
    const std::string ended = secondPage->remotePage(kPeer)->ffi().sessionId.toString();
    ASSERT_FALSE(kept.empty());
    ASSERT_NE(ended, kept) << "a session per window";
    first.app.core.clearCalls();

    second.end();
    first.settle();
    ASSERT_EQ(first.app.process.instanceCount(), 1u) << "the first window runs on";
    EXPECT_EQ(first.app.core.callsOf({"sessionClose"}), std::vector<std::string>{"sessionClose(" + ended + ")"});
    EXPECT_EQ(first.sessionOf(kPeer), kept);
}

} // namespace
} // namespace ui
