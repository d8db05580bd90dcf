// The remote page's keyboard grab on the real Qt host, on Xvfb with openbox: the window manager
// activates another window, minimises the page's window and puts it in and out of full screen,
// as a user would, and the core hears each enter and leave.

#include "remote_page.h"

#include <control.h>
#include <real_window.h>
#include <state_global.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::runCommand;
using testing::xid;

constexpr const char* kDemoPeer = "987654321";

// The demo peer's page filling the main window, and a second window on the other head. The
// pointer rests on the second head, away from both: the page's enter and leave are played, the
// window manager's doings are real. The X server answers in real time, the page's timers run in
// virtual time, moved on while waiting.
struct PageOnRealWindow
{
    PageOnRealWindow()
    {
        QWidget* window = w.instance.window();
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        RemotePageArgsFull args;
        args.id = kDemoPeer;
        page = new RemotePage(w.instance, std::move(args), window);
        layout->addWidget(page);
        session = page->ffi().sessionId.toString();
        EXPECT_TRUE(standin_core::stepDemoPeer(session));
        other.setWindowTitle("other");
        other.setGeometry(1500, 100, 240, 160);
        other.show();
        EXPECT_TRUE(testing::waitForDecoration(&other)) << "the window manager framed the other window";
        runCommand("xdotool mousemove 2500 1000");
        // The window manager may focus the window it has just framed, in its own time: a blur and
        // focus after the enter would suspend the grab. The other window is activated first, so
        // that focus change is over before the main window's activation is seen.
        EXPECT_TRUE(activate(&other));
        EXPECT_TRUE(activate(window));
        EXPECT_TRUE(waitFor([&] { return windowFocused() && !page->grab().windowBlurred(); }));
        page->enterView();
        EXPECT_TRUE(waitFor([&] { return !calls().empty(); }))
            << "grab suspended " << page->grab().grabSuspended() << ", window blurred " << page->grab().windowBlurred();
        EXPECT_EQ(told(), enter) << "the pointer over the image of the active window";
    }

    bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        return testing::waitForReal(done, ms, [this] { w.scheduler->advance(10); });
    }
    bool activate(QWidget* target)
    {
        runCommand("xdotool windowactivate --sync " + xid(target));
        return waitFor([&] { return target->isActiveWindow() && !target->isMinimized(); });
    }
    bool windowFocused() { return stateGlobal(w.instance).isFocused.get(); }
    // The core's sessionEnterOrLeave calls, each its enter flag.
    std::vector<bool> calls() const
    {
        std::vector<bool> out;
        for (const auto& call : w.core.callsOf({"sessionEnterOrLeave"})) {
            out.push_back(call.ends_with("true)"));
        }
        return out;
    }
    // The grab's results since the last look.
    std::vector<bool> told()
    {
        auto out = calls();
        w.core.clearCalls();
        return out;
    }
    // The main window active again: nothing until the pointer comes back over the image.
    void comeBack()
    {
        ASSERT_TRUE(activate(w.instance.window()));
        ASSERT_TRUE(waitFor([&] { return windowFocused() && !page->grab().windowBlurred(); }));
        EXPECT_EQ(told(), none) << "the window's focus alone";
        page->enterView();
        ASSERT_TRUE(waitFor([&] { return !calls().empty(); }));
        EXPECT_EQ(told(), enter);
    }

    testing::RealWindow w;
    std::string session;
    RemotePage* page = nullptr;
    QWidget other;
    const std::vector<bool> enter = {true};
    const std::vector<bool> leave = {false};
    const std::vector<bool> none;
};

TEST(KeyboardGrabX11, AnotherWindowActivatedGivesTheGrabBack)
{
    PageOnRealWindow f;
    ASSERT_TRUE(f.activate(&f.other));
    ASSERT_TRUE(f.waitFor([&] { return !f.windowFocused() && !f.calls().empty(); }));
    EXPECT_EQ(f.told(), f.leave);
    f.comeBack();
}

TEST(KeyboardGrabX11, TheMinimisedWindowGivesTheGrabBack)
{
    PageOnRealWindow f;
    QWidget* window = f.w.instance.window();
    runCommand("xdotool windowminimize --sync " + xid(window));
    ASSERT_TRUE(f.waitFor([&] { return window->isMinimized() && !f.calls().empty(); }));
    EXPECT_EQ(f.told(), f.leave);
    EXPECT_FALSE(f.page->grab().pointerInImage()) << "a minimised window has no pointer over it";
    f.comeBack();
}

TEST(KeyboardGrabX11, FullScreenOnAndOffTakesTheGrabAgainAfterTheNextFrame)
{
    PageOnRealWindow f;
    QWidget* window = f.w.instance.window();
    auto& global = stateGlobal(f.w.instance);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "add,fullscreen" : "remove,fullscreen");
        runCommand("wmctrl -i -r " + xid(window) + (on ? " -b add,fullscreen" : " -b remove,fullscreen"));
        ASSERT_TRUE(f.waitFor([&] {
            return window->isFullScreen() == on && global.fullscreen.get() == on &&
                   !f.page->grab().recovery().pendingToken() && !f.calls().empty();
        })) << "full screen "
            << window->isFullScreen() << ", pending token " << f.page->grab().recovery().pendingToken().has_value();
        EXPECT_EQ(f.told(), f.enter) << "the grab asserted again once the new size was drawn";
        EXPECT_TRUE(f.page->grab().grabEntered());
    }
}

} // namespace
} // namespace ui
