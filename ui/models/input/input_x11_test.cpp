// Real keys and clicks on Xvfb, typed by xdotool into a window whose events go through the Qt
// adapters into a session's input: the HID usages, the lock modes from the X server's
// indicators and the mouse messages the core receives.

#include "qt_input_events.h"

#include <x11_session_fixture.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::runCommand;
using testing::waitForReal;

// The remote view, reduced to what turns Qt's events into the model's.
class InputView final : public QWidget
{
public:
    explicit InputView(InputModel& input)
        : m_input(input)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(400, 300);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override { key(*event); }
    void keyReleaseEvent(QKeyEvent* event) override { key(*event); }
    void mousePressEvent(QMouseEvent* event) override { m_input.onPointDownImage(PointerEventFromQt(*event)); }
    void mouseReleaseEvent(QMouseEvent* event) override { m_input.onPointUpImage(PointerEventFromQt(*event)); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const PointerEvent pointer = PointerEventFromQt(*event);
        if (pointer.buttons == 0) {
            m_input.onPointHoverImage(pointer);
        } else {
            m_input.onPointMoveImage(pointer);
        }
    }

private:
    void key(const QKeyEvent& event)
    {
        if (auto converted = KeyEventFromQt(event)) {
            m_input.handleKeyEvent(*converted);
        }
    }

    InputModel& m_input;
};

class InputX11 : public testing::X11SessionFixture
{
protected:
    InputX11()
    {
        // Larger than the image, which therefore stays put under the pointer.
        root->canvasModel.size = QSizeF(1920, 1080);
        view.show();
        view.activateWindow();
        view.setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_TRUE(waitForReal([&] { return view.hasFocus() && view.isActiveWindow(); }));
        fixture.core.clearCalls();
    }

    // The screen point of a point of the view, for xdotool.
    std::string at(int x, int y) const { return screenPoint(view, x, y); }
    bool keySent(const std::string& arguments) const
    {
        const auto keys = callsOf("sessionHandleUiKeyEvent");
        return std::find(keys.begin(), keys.end(), arguments) != keys.end();
    }

    InputView view{root->inputModel};
};

TEST_F(InputX11, TypedKeysCarryTheirUsageCharacterAndTheRealLockModes)
{
    runCommand("xdotool key shift+a");
    ASSERT_TRUE(waitForReal([&] { return callsOf("sessionHandleUiKeyEvent").size() >= 4; }))
        << ::testing::PrintToString(callsOf("sessionHandleUiKeyEvent"));
    // xdotool lets Shift go before the letter.
    EXPECT_EQ(callsOf("sessionHandleUiKeyEvent"), (std::vector<std::string>{
                                                      ", 225, 0, true",
                                                      "A, 4, 0, true",
                                                      ", 225, 0, false",
                                                      "a, 4, 0, false",
                                                  }));
    EXPECT_FALSE(root->inputModel.shift);

    // Xvfb's keymap ties Scroll Lock to no modifier: give it one, so that its indicator follows.
    runCommand("xmodmap -e 'add mod3 = Scroll_Lock'");
    runCommand("xdotool key Caps_Lock key Scroll_Lock");
    fixture.core.clearCalls();
    runCommand("xdotool key a");
    EXPECT_TRUE(waitForReal([&] { return keySent("A, 4, 10, true"); }))
        << ::testing::PrintToString(callsOf("sessionHandleUiKeyEvent"));
    runCommand("xdotool key Caps_Lock key Scroll_Lock");
    fixture.core.clearCalls();
    runCommand("xdotool key a");
    EXPECT_TRUE(waitForReal([&] { return keySent("a, 4, 0, true"); }));
}

TEST_F(InputX11, ClicksAndDragsBecomeTheMouseMessages)
{
    runCommand("xdotool mousemove " + at(100, 50) + " click 1");
    ASSERT_TRUE(waitForReal([&] { return callsOf("sessionSendMouse").size() >= 3; }));
    EXPECT_EQ(callsOf("sessionSendMouse"), (std::vector<std::string>{
                                               R"({"buttons":"","type":"","x":"100","y":"50"})",
                                               R"({"buttons":"left","type":"down","x":"0","y":"0"})",
                                               R"({"buttons":"left","type":"up","x":"0","y":"0"})",
                                           }));

    fixture.core.clearCalls();
    runCommand("xdotool mousemove " + at(120, 60) + " mousedown 3 mousemove " + at(200, 80) + " mouseup 3");
    ASSERT_TRUE(waitForReal([&] {
        const auto sent = callsOf("sessionSendMouse");
        return !sent.empty() && sent.back() == R"({"buttons":"right","type":"up","x":"0","y":"0"})";
    })) << ::testing::PrintToString(callsOf("sessionSendMouse"));
    const auto sent = callsOf("sessionSendMouse");
    EXPECT_EQ(sent.front(), R"({"buttons":"","type":"","x":"120","y":"60"})");
    EXPECT_EQ(sent[1], R"({"buttons":"right","type":"down","x":"0","y":"0"})");
    EXPECT_EQ(sent[sent.size() - 2], R"({"buttons":"right","type":"","x":"200","y":"80"})") << "the drag's last move";
}

} // namespace
} // namespace ui
