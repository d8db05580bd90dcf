// Relative mouse mode and the wheel against a real X server: the Linux host channel locks the
// pointer to the window, xdotool moves and scrolls, and the core receives the deltas and steps.

#include "qt_input_events.h"

#include <app_harness.h>
#include <ffi.h>
#include <qt_host_channel.h>
#include <state_global.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace ui {
namespace {

using testing::runCommand;
using testing::waitForReal;

// The remote view's wheel, reduced to the adapter and the model.
class WheelView final : public QWidget
{
public:
    WheelView(QWidget* parent, InputModel& input)
        : QWidget(parent)
        , m_input(input)
    {}

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // The adapter may return nothing or another kind of event; only a scroll signal goes on to
        // the model. The adapter is a member, so whatever it keeps between events lasts as long as
        // the view.
        if (auto converted = m_adapter.fromWheel(*event);
            converted && std::holds_alternative<ScrollSignal>(*converted)) {
            m_input.onPointerSignalImage(std::get<ScrollSignal>(*converted));
        }
    }

private:
    InputModel& m_input;
    WheelGestureFromQt m_adapter;
};

class RelativeMouseX11 : public ::testing::Test
{
protected:
    RelativeMouseX11()
    {
        // The maker is set before init so that the instance gets the real channel in place of a
        // fake. Ownership goes to the caller with the returned pointer; `channel` is only a
        // borrowed view of it for the checks.
        fixture.host.hostChannelMaker = [this](QWidget* window) {
            auto made = std::make_unique<host::QtHostChannel>(window, [] {});
            channel = made.get();
            return made;
        };
        fixture.init("main");
        stateGlobal(*fixture.instance).setFullscreen(true, false);
        root->ffiModel.rect = QRectF(0, 0, 1920, 1080);
        root->ffiModel.pi().platform = "Mac OS";
        root->ffiModel.pi().version = "1.4.6";
        root->canvasModel.size = QSizeF(1920, 1080);
        root->canvasModel.scale = 1;
        window = fixture.instance->window();
        window->resize(400, 300);
        // The window is the parent and deletes the view, so the fixture keeps a plain pointer.
        view = new WheelView(window, root->inputModel);
        view->setGeometry(0, 0, 400, 300);
        root->inputModel.updateImageWidgetSize(QSizeF(400, 300));
        window->show();
        window->activateWindow();
        // xdotool acts on what the X server shows, so the window has to be on the screen before a
        // case moves the pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        fixture.core.clearCalls();
    }

    std::vector<std::string> mouse() const
    {
        std::vector<std::string> out;
        const std::string prefix = "sessionSendMouse(" + root->sessionId.toString() + ", ";
        for (const auto& call : fixture.core.calls()) {
            if (call.starts_with(prefix)) {
                out.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
            }
        }
        return out;
    }
    bool sent(const std::string& message) const
    {
        const auto all = mouse();
        return std::find(all.begin(), all.end(), message) != all.end();
    }
    // Runs the Qt events and the instance's scheduler until `done`.
    bool waitFor(const std::function<bool()>& done)
    {
        // Waits in real time, up to 5000 ms. The scheduler must be run in between, as work the
        // model has queued there would otherwise never happen.
        return waitForReal(done, 5000, [this] { fixture.scheduler->runPending(); });
    }
    // Keeps the X and Y lines and turns both line ends into spaces, which gives "X=199 Y=149 ".
    // screenPoint builds the same text, including the space at the end.
    std::string pointer() const { return runCommand("xdotool getmouselocation --shell | head -2 | tr '\\n' ' '"); }
    std::string screenPoint(QPoint p) const
    {
        return "X=" + std::to_string(p.x()) + " Y=" + std::to_string(p.y()) + " ";
    }

    // The fixture must be declared before root, which is created from its instance. Members are
    // destroyed in reverse, so the session goes before the instance it uses.
    testing::InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
    host::QtHostChannel* channel = nullptr;
    QWidget* window = nullptr;
    WheelView* view = nullptr;
};

TEST_F(RelativeMouseX11, TheHostLocksThePointerAndReportsItsMotion)
{
    InputModel& input = root->inputModel;
    ASSERT_TRUE(input.setRelativeMouseMode(true));
    ASSERT_TRUE(waitFor([&] { return input.relativeMouseModeEnabled.get(); }));
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->pointerLocked());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    const QPoint centre = window->mapToGlobal(window->rect().center());
    // The jump to the centre has to be over before the calls are cleared, or its motion could mix
    // with the deltas expected below. For 400 × 300, Qt's integer centre is (199, 149) within the
    // window.
    ASSERT_TRUE(waitFor([&] { return pointer() == screenPoint(centre); })) << pointer();
    fixture.core.clearCalls();

    runCommand("xdotool mousemove_relative -- 5 3");
    EXPECT_TRUE(waitFor([&] { return sent(R"({"type":"move_relative","x":"5","y":"3"})"); }))
        << ::testing::PrintToString(mouse());
    // Returning to the centre after a motion keeps the pointer from running into a screen border,
    // where further motion would no longer be reported.
    EXPECT_TRUE(waitFor([&] { return pointer() == screenPoint(centre); })) << "back at the centre: " << pointer();

    ASSERT_TRUE(input.setRelativeMouseMode(false));
    ASSERT_TRUE(waitFor([&] { return !channel->pointerLocked(); }));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is back";
    EXPECT_TRUE(channel->neutralCalls().empty()) << "both calls are real on X11";
    fixture.core.clearCalls();
    runCommand("xdotool mousemove_relative -- 5 3");
    // The absence of a message cannot be waited for, so the case gives the motion 100 ms to arrive
    // and then runs the scheduler once before it looks.
    QTest::qWait(100);
    fixture.scheduler->runPending();
    EXPECT_FALSE(sent(R"({"type":"move_relative","x":"5","y":"3"})")) << "unlocked: no deltas";
}

TEST_F(RelativeMouseX11, WheelClicksBecomeWheelSteps)
{
    const QPoint at = window->mapToGlobal(QPoint(100, 50));
    runCommand("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    ASSERT_TRUE(waitFor([&] { return pointer() == screenPoint(at); }));
    // In X11, buttons 4 and 5 are the wheel's up and down clicks. One click up becomes a y of 1,
    // one click down a y of -1.
    runCommand("xdotool click 4");
    EXPECT_TRUE(waitFor([&] { return sent(R"({"type":"wheel","x":"0","y":"1"})"); }))
        << ::testing::PrintToString(mouse());
    runCommand("xdotool click 5");
    EXPECT_TRUE(waitFor([&] { return sent(R"({"type":"wheel","x":"0","y":"-1"})"); }))
        << ::testing::PrintToString(mouse());
}

} // namespace
} // namespace ui
