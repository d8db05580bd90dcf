/*
 * Drives the adjustor through a scripted toolbar host and a faked window, and judges it by the
 * setFrame calls the window facility records. Each case builds a fresh fixture, changes the frame,
 * view, session or host answer, then asks whether a fit is possible and performs it. Time moves
 * only when a test advances it, which is how the wait after full screen is measured. The last test
 * reads a real widget's screen through the Qt channel, so main has to describe the screens before
 * the application starts.
 */
#include "display_menu.h"
#include "screen_adjustor.h"

#include <ffi.h>
#include <fit_window.h>
#include <log_capture.h>
#include <qt_host_channel.h>
#include <shared_states.h>
#include <state_global.h>
#include <toolbar_host.h>
#include <translate_options.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ui {
namespace {

using testing::ToolbarHost;
using Strings = std::vector<std::string>;

// The first of the screens file's two screens, where the window sits.
constexpr QRect kScreen(0, 0, 2560, 1440);

// A remote-desktop session showing one 1920 x 1080 display unscaled, in window 0 of the facility
// whose frame is 1282 x 758 around a 1280 x 730 view.
struct Adjust : ToolbarHost
{
    // Sets up the one situation in which a fit is allowed, and tests then spoil or vary one part
    // of it. The exit callback captures this, counts its calls and runs onExit if a test has set
    // one.
    Adjust()
    {
        fitWindow.showDisplay(1920, 1080);
        core.setOption("session," + session(), "view_style", "original");
        adjustor = ScreenAdjustor::create(root, [this] {
            ++exits;
            if (onExit) {
                onExit();
            }
        });
    }

    void showDisplay(int width, int height) { fitWindow.showDisplay(width, height); }
    // Handed out by reference, so a test moves the window by assigning to it, without a setFrame
    // being recorded.
    host::Rect& frame() { return fitWindow.window().frame; }
    bool canAdjust() { return build(adjustor->isWindowCanBeAdjusted()); }
    // Runs the fit as far as it gets without time passing. From full screen it is then still
    // waiting, and the test has to advance the clock itself.
    void fit()
    {
        instance->spawn(adjustor->doAdjustWindow());
        settle();
    }
    Strings frames() const { return fitWindow.frames(); }

    testing::FitWindow fitWindow{*this, {800, 400, 1282, 758}, {1280, 730}};
    // A reference into fitWindow, so it has to be declared after it.
    QSizeF& view = fitWindow.viewport.size;
    std::shared_ptr<ScreenAdjustor> adjustor;
    int exits = 0;
    std::function<void()> onExit;
};

TEST(ScreenAdjustor, TheFittedFrameCentredAndKeptInsideTheArea)
{
    struct Case
    {
        const char* name;
        host::Rect frame;
        QSizeF view;
        QSize remote;
        std::optional<std::string> fitted;
    };
    // The required size is 1924 x 1138, as 1920 + 2 + 2 and 1080 + 30 + 28. Centred on the first
    // frame, that puts the corner at 800 - 321 = 479 and 400 - 190 = 210. The refusals are 2600 +
    // 4 = 2604 against a width of 2560, 100 + 2 = 102 against the minimum of 300, and a frame 30
    // lower than its view.
    const Case cases[] = {
        {"centred on the old frame", {800, 400, 1282, 758}, {1280, 730}, {1920, 1080}, "479,210 1924x1138"},
        {"left and top overflow shifted right and down", {0, 0, 1282, 758}, {1280, 730}, {1920, 1080}, "0,0 1924x1138"},
        {"right and bottom overflow shifted left and up",
         {2000, 1000, 1282, 758},
         {1280, 730},
         {1920, 1080},
         "636,302 1924x1138"},
        {"larger than the area", {800, 400, 1282, 758}, {1280, 730}, {2600, 1080}, std::nullopt},
        {"under 300", {800, 400, 400, 400}, {400, 400}, {100, 100}, std::nullopt},
        {"a frame smaller than its view", {800, 400, 1280, 700}, {1280, 730}, {1920, 1080}, std::nullopt},
    };
    // The answer for the menu and the fit itself must agree: where the first is false, the second
    // records no setFrame at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Adjust a;
        a.frame() = c.frame;
        a.view = c.view;
        a.showDisplay(c.remote.width(), c.remote.height());
        EXPECT_EQ(a.canAdjust(), c.fitted.has_value());
        a.fit();
        EXPECT_EQ(a.frames(), c.fitted ? Strings{"mw 0: setFrame " + *c.fitted} : Strings{});
    }
}

TEST(ScreenAdjustor, OnlyOriginalWithOneSessionGivesTheEntry)
{
    struct Case
    {
        const char* name;
        const char* style;
        int sessions;
        bool entry;
    };
    const Case cases[] = {
        {"original", "original", 1, true},
        {"adaptive", "adaptive", 1, false},
        {"custom", "custom", 1, false},
        {"two sessions in the window", "original", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Adjust a;
        // Replaces the "original" that the fixture's constructor stored.
        a.core.setOption("session," + a.session(), "view_style", c.style);
        RemoteCountState::find(a.instance->registry())->set(c.sessions);
        auto* menu = a.add(new DisplayMenu(testing::SessionEventsFixture::kPeer, a.root, {}, a.toolbar));
        QMenu* m = a.open(menu->submenuButton());
        // The menu's entries arrive from a task after it opens, so the loop settles until there
        // are some, with a bound so that a menu that stays empty fails the test and does not hang
        // it.
        for (int i = 0; i < 100 && m->actions().isEmpty(); ++i) {
            a.settle();
        }
        const Strings entries = ToolbarHost::entries(m);
        ASSERT_FALSE(entries.empty());
        const std::string adjust = translate(*a.instance, "Adjust Window");
        // The entry is expected at the very top, followed by its divider, so looking at the front
        // covers both presence and place.
        EXPECT_EQ(entries.front() == adjust, c.entry);
        if (c.entry) {
            EXPECT_EQ(entries[1], "--");
            ToolbarHost::action(m, adjust)->trigger();
            a.settle();
            EXPECT_EQ(a.frames(), Strings{"mw 0: setFrame 479,210 1924x1138"});
        }
    }
}

TEST(ScreenAdjustor, FromFullScreen)
{
    using Json = nlohmann::ordered_json;
    struct Case
    {
        const char* name;
        Json workArea;
        bool entry;
    };
    // In full screen the frame equals the view and adds nothing, so the required size is 1920 + 2
    // = 1922 by 1080 + 30 = 1110. 2000 x 1300 holds that and a width of 1900 does not. An unusable
    // answer also refuses, although the 2560 x 1440 screen would have had room.
    const Case cases[] = {
        {"the host's work area holds it", Json::array({2000, 1300}), true},
        {"too narrow a work area", Json::array({1900, 1300}), false},
        {"no answer", nullptr, false},
        {"a list of three", Json::array({2000, 1300, 1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Adjust a;
        a.host.channelAnswers["getMacOSWorkAreaSize"] = c.workArea;
        stateGlobal(*a.instance).setFullscreen(true, false);
        a.frame() = {0, 0, 2560, 1440};
        a.view = {2560, 1440};
        EXPECT_EQ(a.canAdjust(), c.entry) << "the windowed margins 2 and 30 and the work area";
    }

    Adjust a;
    auto& state = stateGlobal(*a.instance);
    state.setFullscreen(true, false);
    a.frame() = {0, 0, 2560, 1440};
    a.view = {2560, 1440};
    // Stands in for the window manager: the exit request is what turns the frame and view back to
    // their windowed values.
    a.onExit = [&] {
        // The window leaves full screen over the next frames.
        state.setFullscreen(false, false);
        a.frame() = {800, 400, 1282, 758};
        a.view = {1280, 730};
    };
    a.fit();
    EXPECT_EQ(a.exits, 1);
    // One millisecond short of the wait nothing may be set yet, and the next millisecond releases
    // the fit. Values measured before the exit would have had no frame overhead to add.
    a.advance(ScreenAdjustor::kLeaveFullscreenWaitMs - 1);
    EXPECT_EQ(a.frames(), Strings{});
    a.advance(1);
    a.settle();
    EXPECT_EQ(a.frames(), Strings{"mw 0: setFrame 479,210 1924x1138"}) << "fitted with the windowed values";
}

TEST(ScreenAdjustor, NotMaximisedAfterAFitAndFacilityErrorsEndQuietly)
{
    {
        Adjust a;
        auto& state = stateGlobal(*a.instance);
        // The window is maximised and not in full screen, so the fit runs without the wait and has
        // to clear the maximised state by itself.
        state.setMaximized(true);
        a.fit();
        EXPECT_EQ(a.exits, 1) << "leaving full screen is always asked";
        EXPECT_FALSE(state.isMaximized.get());
        EXPECT_EQ(a.adjustor->isWindowMaximized(), std::optional<bool>(false));
    }
    // Two ways for the facility to give no frame. In both the maximised state must survive, since
    // nothing was fitted.
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "unreadable frame");
        Adjust a;
        testing::LogCapture logs;
        (hidden ? a.host.multi.windows[0].hidden : a.host.multi.windows[0].unreadableFrame) = true;
        auto& state = stateGlobal(*a.instance);
        state.setMaximized(true);
        EXPECT_FALSE(a.canAdjust());
        a.fit();
        EXPECT_EQ(a.frames(), Strings{});
        EXPECT_TRUE(state.isMaximized.get());
        // The check and the fit each try to read the frame, hence two messages.
        EXPECT_EQ(logs.countPrefix("Failed to get frame of window 0, it may be hidden"), 2u)
            << ::testing::PrintToString(logs.texts());
    }
    Adjust a;
    // With the window gone from the facility the result is none, which is kept apart from a plain
    // false.
    a.host.multi.detach(0);
    EXPECT_EQ(a.adjustor->isWindowMaximized(), std::nullopt) << "no answer";
}

TEST(ScreenAdjustor, QtHostChannelAnswersTheWindowScreensAvailableSize)
{
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    host::QtHostChannel channel(&window, {});
    // The outer optional tells that the callback has run, the inner one that it brought a value.
    std::optional<host::Answer> answer;
    channel.invoke("getMacOSWorkAreaSize", nullptr, [&](host::Answer a) { answer = std::move(a); });
    // The answer may need the event loop, so a few rounds are pumped before giving up.
    for (int i = 0; i < 10 && !answer; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    const QRect available = window.screen()->availableGeometry();
    // The window at 100, 100 lies on the first screen, and that screen has no panels, so its
    // available size is the full 2560 x 1440.
    EXPECT_EQ(available.size(), kScreen.size());
    EXPECT_EQ(**answer, host::Json::array({double(available.width()), double(available.height())}));
}

} // namespace
} // namespace ui

int main(int argc, char** argv)
{
    // The process id keeps test processes running side by side from sharing one screens file.
    const auto file =
        std::filesystem::temp_directory_path() / ("screen_adjustor_screens_" + std::to_string(getpid()) + ".json");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the application reads it.
    std::ofstream(file) << R"({"screens": [)"
                        << R"({"name": "Wide", "x": 0, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96},)"
                        << R"({"name": "Side", "x": 2560, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96})"
                        << "]}";
    const std::string platform = "offscreen:configfile=" + file.string();
    // Has to be set before QApplication is constructed, which is when the platform plugin is
    // chosen. It overrides a value from the environment, while the logging rules below give way to
    // one.
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    setenv("QT_LOGGING_RULES", "qt.qpa.fonts=false", 0);
    QApplication app(argc, argv);
    // Removed only now, because the plugin reads the file while the application is constructed.
    std::filesystem::remove(file);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
