/*
 * Pins the rules of the window state and of the per-peer shared states on a fake core and host.
 * The window tests change StateGlobal and compare its derived sizes, the host's log of native
 * calls and the calls the core recorded. The shared-state tests need only a Registry: they create
 * states under a peer id, look them up by the same id, and check what a second init resets, which
 * tags are used and that removal leaves nothing behind.
 */
#include "shared_states.h"
#include "state_global.h"

#include <app_harness.h>
#include <log_capture.h>
#include <peer_bool_option.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace ui {
namespace {

using testing::InstanceFixture;

TEST(StateGlobal, FullscreenChangesOnlyOnRealChange)
{
    InstanceFixture f;
    f.init();
    auto& state = stateGlobal(*f.instance);
    testing::LogCapture logs;
    // The flag starts as false, so this call must return before it logs or reaches the host.
    state.setFullscreen(false);
    EXPECT_EQ(logs.countPrefix("fullscreen: "), 0u) << "unchanged: not even the native step";
    EXPECT_TRUE(f.host.logOf("main: setFullScreen").empty());

    state.setFullscreen(true);
    EXPECT_TRUE(state.fullscreen.get());
    EXPECT_FALSE(state.showTabBar.get());
    EXPECT_EQ(state.resizeEdgeSize.get(), 0);
    EXPECT_EQ(state.windowBorderWidth.get(), 0);
    EXPECT_EQ(state.tabBarHeight(), 0);
    EXPECT_EQ(logs.count("fullscreen: true, resizeEdgeSize: 0"), 1u);

    state.setFullscreen(false, false);
    EXPECT_EQ(state.tabBarHeight(), 28);
    EXPECT_EQ(state.resizeEdgeSize.get(), 5);
    EXPECT_EQ(f.host.logOf("main: setFullScreen"), std::vector<std::string>{"main: setFullScreen true"})
        << "procWnd false leaves the window alone";
}

TEST(StateGlobal, FullscreenReachesTheRightWindow)
{
    struct Case
    {
        const char* name;
        int windowId;
        const char* want;
    };
    const Case cases[] = {
        {"main window (-1) through its control", -1, "main: setFullScreen true"},
        {"window 0 through its control", 0, "main: setFullScreen true"},
        {"a sub-window through the facility", 4, "mw 4: setFullScreen true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceFixture f;
        f.init();
        // Indexing creates the fake sub-window 4, so that the last case has a window to reach; the
        // other two have it as well and must not use it.
        f.host.multi.windows[4];
        auto& state = stateGlobal(*f.instance);
        state.windowId = c.windowId;
        state.setFullscreen(true);
        EXPECT_EQ(f.host.log.back(), c.want);
    }
}

TEST(StateGlobal, MaximizedIsIgnoredWhileFullscreen)
{
    InstanceFixture f;
    f.init();
    auto& state = stateGlobal(*f.instance);
    state.setFullscreen(true, false);
    // Ignored rather than remembered: the return from full screen finds isMaximized false and
    // restores the edge to 5, and only the repeated call makes it 0.
    state.setMaximized(true);
    EXPECT_FALSE(state.isMaximized.get());
    state.setFullscreen(false, false);
    EXPECT_FALSE(state.isMaximized.get()) << "leaving full screen keeps the old flag";
    EXPECT_EQ(state.resizeEdgeSize.get(), 5);
    state.setMaximized(true);
    EXPECT_EQ(state.resizeEdgeSize.get(), 0);
}

TEST(StateGlobal, InputSourceIsCachedUnlessForcedOrEmpty)
{
    InstanceFixture f;
    f.init();
    auto& state = stateGlobal(*f.instance);
    f.core.answer("mainGetInputSource", "");
    EXPECT_EQ(state.getInputSource(), "");
    EXPECT_EQ(state.getInputSource(), "");
    EXPECT_EQ(f.core.callCount("mainGetInputSource"), 2u) << "an empty cache always asks";
    f.core.answer("mainGetInputSource", "Input source 1");
    // The third core call, which fills the cache. The next read returns the cached source 1
    // although the core has moved to source 2, and the forced read makes the fourth call.
    EXPECT_EQ(state.getInputSource(), "Input source 1");
    f.core.answer("mainGetInputSource", "Input source 2");
    EXPECT_EQ(state.getInputSource(), "Input source 1");
    EXPECT_EQ(state.getInputSource(true), "Input source 2");
    EXPECT_EQ(f.core.callCount("mainGetInputSource"), 4u);
}

TEST(StateGlobal, InputSourceUi)
{
    InstanceFixture f;
    f.init();
    f.core.answer("mainGetInputSource", "Input source 2");
    EXPECT_TRUE(isInputSourceUi(*f.instance));
}

TEST(StateGlobal, SetInputSourceReadsItBack)
{
    InstanceFixture f;
    f.init();
    auto& state = stateGlobal(*f.instance);
    // The id must parse as a session id, or the task would end before its first core call.
    f.instance->spawn(state.setInputSource("00112233-4455-6677-8899-aabbccddeeff", "Input source 2"));
    f.scheduler->runUntilIdle();
    EXPECT_EQ(state.inputSource, "Input source 2");
    const auto calls = f.core.calls();
    // The getter comes last, so the cached value is the core's answer after the change and not a
    // copy of the argument.
    EXPECT_EQ(calls.back(), "mainGetInputSource()");
}

TEST(StateGlobal, LastResolutionGroupValues)
{
    InstanceFixture f;
    // No init() here: the resolution methods work on the map alone and do not call the core.
    auto& state = stateGlobal(*f.instance);
    EXPECT_EQ(state.getLastResolutionGroupValue("p", 0), std::nullopt) << "peer never set";
    state.setLastResolutionGroupValue("p", 1, "1920x1080");
    EXPECT_EQ(state.getLastResolutionGroupValue("p", 1), "1920x1080");
    EXPECT_EQ(state.getLastResolutionGroupValue("p", 0), std::nullopt);
    // Leaves the peer with an empty map, so the lookup now fails at the display instead of at the
    // peer.
    state.resetLastResolutionGroupValues("p");
    EXPECT_EQ(state.getLastResolutionGroupValue("p", 1), std::nullopt);
}

TEST(SharedStates, InitTwiceResetsAllButThePrivacyText)
{
    Registry registry;
    // The values below are set away from their defaults, and the second init must bring them back:
    // display 2 to 0, keyboard false to true, unread count 3 to 0. The privacy text alone
    // survives.
    initSharedStates(registry, "42");
    PrivacyModeState::find(registry, "42")->set("privacy_mode_impl_mag");
    BlockInputState::find(registry, "42")->set(true);
    CurrentDisplayState::find(registry, "42")->set(2);
    KeyboardEnabledState::find(registry, "42")->set(false);
    FingerprintState::find(registry, "42")->set("ab:cd");
    UnreadChatCountState::find(registry, "42")->set(3);
    PeerBoolOption::find(registry, "42")->set(true);

    initSharedStates(registry, "42");
    EXPECT_EQ(PrivacyModeState::find(registry, "42")->get(), "privacy_mode_impl_mag");
    EXPECT_FALSE(BlockInputState::find(registry, "42")->get());
    EXPECT_EQ(CurrentDisplayState::find(registry, "42")->get(), 0);
    EXPECT_TRUE(KeyboardEnabledState::find(registry, "42")->get());
    EXPECT_EQ(FingerprintState::find(registry, "42")->get(), "");
    EXPECT_EQ(UnreadChatCountState::find(registry, "42")->get(), 0);
    EXPECT_FALSE(PeerBoolOption::find(registry, "42")->get());
}

TEST(SharedStates, TagsAndRemoval)
{
    struct Case
    {
        const char* name;
        std::string tag;
        const char* want;
    };
    // A tag is a fixed prefix plus the peer id. The remote count belongs to no peer, so its tag
    // ends after the underscore.
    const Case cases[] = {
        {"privacy mode", PrivacyModeState::tag("7"), "privacy_mode_7"},
        {"cursor lock", ShowRemoteCursorLockState::tag("7"), "show_remote_cursor_lock_7"},
        {"connection type", ConnectionTypeState::tag("7"), "connection_type_7"},
        {"zoom cursor", PeerBoolOption::tag("7"), "peer_{zoom-cursor}_7"},
        {"remote count", RemoteCountState::tag(), "remote_count_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tag, c.want);
    }

    Registry registry;
    // Deleting free tags does nothing, for every registry.
    removeSharedStates(registry, "free");
    ConnectionTypeState::remove(registry, "free");
    EXPECT_EQ(registry.size(), 0u);

    initSharedStates(registry, "9");
    // Counting entries ties the two functions together: a state added to initSharedStates but not
    // to removeSharedStates would leave the size above 0 below.
    EXPECT_EQ(registry.size(), 10u);
    removeSharedStates(registry, "9");
    EXPECT_EQ(registry.size(), 0u);
    // Looking up a removed state gives null, so code that may run after removal has to check
    // before use.
    EXPECT_EQ(BlockInputState::find(registry, "9"), nullptr);
}

TEST(SharedStates, ConnectionTypeAndRemoteCount)
{
    Registry registry;
    ConnectionTypeState::init(registry, "5");
    auto type = ConnectionTypeState::find(registry, "5");
    type->setSecure(true);
    // Unlike initSharedStates, this second init keeps the record with its secure value. Secure
    // alone does not make it valid; that takes direct and the stream type too.
    ConnectionTypeState::init(registry, "5");
    EXPECT_EQ(ConnectionTypeState::find(registry, "5")->secure.get(), "secure") << "an existing record stays";
    EXPECT_FALSE(type->isValid());
    type->setDirect(false);
    type->setStreamType("tcp");
    EXPECT_TRUE(type->isValid());
    EXPECT_EQ(type->direct.get(), "_relay");

    RemoteCountState::init(registry);
    RemoteCountState::find(registry)->set(3);
    // Here a second init does overwrite: 3 goes back to 1.
    RemoteCountState::init(registry);
    EXPECT_EQ(RemoteCountState::find(registry)->get(), 1);
}

} // namespace
} // namespace ui
