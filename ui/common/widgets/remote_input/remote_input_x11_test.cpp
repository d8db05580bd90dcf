// Real keys and clicks on Xvfb, typed and clicked by xdotool into the regions as the remote page
// stacks them: the key focus scope around the touch region around the pointer region around the
// picture, bound to a session's input on the stand-in core.

#include "raw_key_focus_scope.h"
#include "raw_pointer_mouse_region.h"
#include "raw_touch_gesture_detector_region.h"

#include <testing/canvas_fakes.h>
#include <x11_session_fixture.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace ui::remote_input {
namespace {

using ui::testing::runCommand;
using ui::testing::waitForReal;

// Each test starts with the window active, the keys on the scope and an empty call log, so that
// what is logged later comes from its own xdotool commands.
class RemoteInputX11 : public ui::testing::X11SessionFixture
{
protected:
    RemoteInputX11()
    {
        // At scale 1 a point of the picture is the same point of the remote display, so a click at
        // (100, 50) is expected as x 100, y 50.
        root->canvasModel.attachViewport(&viewport);
        root->canvasModel.scale = 1;

        scope =
            new RawKeyFocusScope([this](const KeyEvent& key) { root->inputModel.handleKeyEvent(key); }, [](bool) {});
        picture = new QWidget;
        picture->setFixedSize(400, 300);
        PointerRegionFrame::Handlers handlers;
        // Notes how many mouse messages were out when the callback ran, which turns an order of
        // calls into a number that can be compared.
        handlers.onPointerDown = [this](const PointerEvent&) {
            pointerDowns.push_back(callsOf("sessionSendMouse").size());
        };
        auto* pointer = new RawPointerMouseRegion(sessionPointerInput(*root), picture, std::nullopt, handlers);
        auto* layout = new QVBoxLayout(scope);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new RawTouchGestureDetectorRegion(root, pointer));
        auto* windowLayout = new QVBoxLayout(&window);
        windowLayout->setContentsMargins(0, 0, 0, 0);
        windowLayout->addWidget(scope);
        // A rival for the same keys: if the scope let Ctrl+Q through to the window, this counter
        // would rise.
        auto* quit = new QShortcut(QKeySequence("Ctrl+Q"), &window);
        QObject::connect(quit, &QShortcut::activated, [this] { ++shortcuts; });

        window.show();
        window.activateWindow();
        scope->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // xdotool types into whatever has the focus on the X server, so no test may start before
        // the window is active and the scope has the keys.
        EXPECT_TRUE(waitForReal([&] { return scope->hasFocus() && window.isActiveWindow(); }));
        fixture.core.clearCalls();
    }
    // The viewport dies with this class and root belongs to the base, so the model has to let go
    // of the viewport first.
    ~RemoteInputX11() override { root->canvasModel.attachViewport(nullptr); }

    // The screen point of a point of the picture, for xdotool.
    std::string at(int x, int y) const { return screenPoint(*picture, x, y); }
    // A key of this HID usage went down.
    bool keyDown(int usage) const
    {
        // The leading comma and space keep a longer number from matching: ", 20, 0, true" is not
        // the end of "120, 0, true".
        const auto keys = callsOf("sessionHandleUiKeyEvent");
        const std::string needle = ", " + std::to_string(usage) + ", 0, true";
        return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return k.ends_with(needle); });
    }

    ui::testing::FakeViewport viewport{QSizeF(1920, 1080)};
    int shortcuts = 0;
    // The number of mouse messages sent when each pointer-down callback ran.
    std::vector<std::size_t> pointerDowns;
    // Last, so that its teardown still finds what its callbacks fill.
    QWidget window;
    RawKeyFocusScope* scope = nullptr;
    QWidget* picture = nullptr;
};

TEST_F(RemoteInputX11, ControlQAndTabReachTheInputAndNoShortcut)
{
    constexpr int kQ = 20;
    constexpr int kTab = 43;
    constexpr int kLeftControl = 224;
    runCommand("xdotool key ctrl+q key Tab");
    EXPECT_TRUE(waitForReal([&] { return keyDown(kLeftControl) && keyDown(kQ) && keyDown(kTab); }))
        << ::testing::PrintToString(callsOf("sessionHandleUiKeyEvent"));
    // Looked at only after Tab, typed last, has arrived; Ctrl+Q was dispatched before it, so a
    // shortcut would have run by now.
    EXPECT_EQ(shortcuts, 0);
    EXPECT_TRUE(scope->hasFocus()) << "Tab stays with the peer";
}

TEST_F(RemoteInputX11, ClicksAndDragsReachThePointerRouting)
{
    runCommand("xdotool mousemove " + at(100, 50) + " click 1");
    ASSERT_TRUE(waitForReal([&] { return callsOf("sessionSendMouse").size() >= 3; }))
        << ::testing::PrintToString(callsOf("sessionSendMouse"));
    // The whole list is compared, so a fourth message fails too.
    EXPECT_EQ(callsOf("sessionSendMouse"), (std::vector<std::string>{
                                               R"({"buttons":"","type":"","x":"100","y":"50"})",
                                               R"({"buttons":"left","type":"down","x":"0","y":"0"})",
                                               R"({"buttons":"left","type":"up","x":"0","y":"0"})",
                                           }));
    // A count of 0 means that the position message also goes out with the press, after the
    // callback, and not with the hover before it.
    EXPECT_EQ(pointerDowns, std::vector<std::size_t>{0}) << "the page's callback runs before the press is sent";

    fixture.core.clearCalls();
    runCommand("xdotool mousemove " + at(120, 60) + " mousedown 1 mousemove " + at(200, 80) + " mouseup 1");
    // Waits for the release and not for a number of messages, because the moves between press and
    // release are not counted here. The log was cleared, so the release cannot be that of the
    // click above.
    ASSERT_TRUE(waitForReal([&] {
        const auto sent = callsOf("sessionSendMouse");
        return !sent.empty() && sent.back() == R"({"buttons":"left","type":"up","x":"0","y":"0"})";
    })) << ::testing::PrintToString(callsOf("sessionSendMouse"));
    const auto sent = callsOf("sessionSendMouse");
    EXPECT_EQ(sent.front(), R"({"buttons":"","type":"","x":"120","y":"60"})");
    EXPECT_EQ(sent[sent.size() - 2], R"({"buttons":"left","type":"","x":"200","y":"80"})") << "the drag's last move";
    EXPECT_TRUE(scope->hasFocus()) << "a click leaves the keys with the peer";
}

} // namespace
} // namespace ui::remote_input
