// The monitor operations against a real window manager: Xvfb with openbox, two heads of
// 1280 × 1024 side by side (ui_x11_test_main); where the window lands is read back with wmctrl.

#include "monitors.h"

#include <ffi.h>
#include <real_window.h>
#include <state_global.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <sstream>

namespace ui {
namespace {

using testing::runCommand;
using testing::waitForReal;

// This window's frame as the window manager reports it ("wmctrl -lG": x, y, width, height).
std::optional<host::Rect> managerFrame(QWidget& window)
{
    // The listing has one window per line, with the id in hex first and the title last. The title
    // is never read, so spaces in it do no harm.
    std::istringstream lines(runCommand("wmctrl -lG"));
    const unsigned long id = window.winId();
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string hex;
        long desktop = 0;
        double x = 0, y = 0, w = 0, h = 0;
        // The id is converted only after all six fields were read, so a short or malformed line is
        // passed over instead of making stoul throw. Base 16 also accepts the "0x" prefix.
        if (fields >> hex >> desktop >> x >> y >> w >> h && std::stoul(hex, nullptr, 16) == id) {
            return host::Rect{x, y, w, h};
        }
    }
    return std::nullopt;
}

QRectF rectOf(const host::Rect& r)
{
    return QRectF(r.x, r.y, r.width, r.height);
}

// Its screens, and whether the window manager shows it full screen on a head.
struct RealWindow : testing::RealWindow
{
    bool fullScreenOn(const host::Screen& head)
    {
        // Each poll first runs the work that is due, then asks the window manager again. A window
        // not listed yet gives an empty optional, which equals no frame, so the polling simply
        // goes on.
        return waitForReal([&] {
            scheduler->runPending();
            return managerFrame(*instance.window()) == head.frame;
        });
    }

    // Read once at construction; the base class is built first, so its host is ready here.
    std::vector<host::Screen> screens = host.screens().screens();
};

TEST(MonitorsX11, AWindowSentToTheSecondHeadGoesFullScreenThere)
{
    RealWindow w;
    ASSERT_EQ(w.screens.size(), 2u) << "two heads side by side";
    const auto& second = w.screens[1];
    w.instance.spawn(tryMoveToScreenAndSetFullscreen(w.instance, rectOf(second.frame)));
    w.scheduler->runPending();
    // This must be checked before the scheduler advances, because the delayed step then takes the
    // window full screen. With heads 1280 wide, the second starts at x = 1280 and the expected x
    // is 1310.
    ASSERT_TRUE(waitForReal([&] { return w.instance.mainWindowControl().bounds().x == second.frame.x + 30; }))
        << "placed at the head's corner + 30 first";
    w.scheduler->advance(300);
    ASSERT_TRUE(w.fullScreenOn(second));
    EXPECT_TRUE(stateGlobal(w.instance).fullscreen.get());

    // Already full screen there: nothing moves.
    w.instance.spawn(tryMoveToScreenAndSetFullscreen(w.instance, rectOf(second.frame)));
    w.scheduler->advance(300);
    // Real time has to pass here: an unwanted move would reach the window manager late, and an
    // immediate read could miss it.
    QTest::qWait(200);
    EXPECT_EQ(managerFrame(*w.instance.window()), second.frame);
}

TEST(MonitorsX11, UsingAllLocalScreensPutsDisplay0HereAndAsksForDisplay1OnTheOtherHead)
{
    RealWindow w;
    ASSERT_EQ(w.screens.size(), 2u);
    std::vector<nlohmann::ordered_json> asked;
    // Stands in for window 0. Every method gets an empty reply, so a caller that awaits one can go
    // on, but only the monitor requests are recorded.
    w.host.multiWindow().setMethodHandler(
        0, "Main", [&](const std::string& method, host::Json argument, int, host::Reply reply) {
            if (method == "open_monitor_session") {
                asked.push_back(nlohmann::ordered_json::parse(argument.get<std::string>()));
            }
            reply(std::optional<host::Json>{});
        });
    nlohmann::ordered_json heads = nlohmann::ordered_json::array();
    for (const auto& s : w.screens) {
        heads.push_back({{"x", s.frame.x}, {"y", s.frame.y}, {"w", s.frame.width}, {"h", s.frame.height}});
    }
    // The core reports the real heads, so the rectangles worked out from its answer can be
    // compared with the frames wmctrl reads.
    w.core.answer("mainGetDisplays", heads.dump());
    auto root = FFI::create(w.instance);
    w.core.answer("sessionGetUseAllMyDisplaysForTheRemoteSession", "Y");
    PeerInfo& pi = root->ffiModel.pi();
    pi.isSupportMultiUiSession = true;
    pi.displays.set({Display{}, Display{}});

    w.instance.spawn(root->ffiModel.tryUseAllMyDisplaysForTheRemoteSession("987654321"));
    w.scheduler->runPending();
    w.scheduler->advance(300);
    ASSERT_TRUE(w.fullScreenOn(w.screens[0])) << "display 0 full screen on this window's head";
    EXPECT_EQ(pi.currentDisplay, 0);
    ASSERT_TRUE(waitForReal([&] {
        w.scheduler->runPending();
        return !asked.empty();
    }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["display"], 1);
    const auto& head = w.screens[1].frame;
    // The dumps are compared as text, so the order of the keys counts too. The edges are absolute:
    // a head at x = 1280 with width 1280 gives l 1280 and r 2560.
    EXPECT_EQ(
        asked[0]["screen_rect"].dump(),
        (nlohmann::ordered_json{{"l", head.x}, {"t", head.y}, {"r", head.x + head.width}, {"b", head.y + head.height}})
            .dump());
}

} // namespace
} // namespace ui
