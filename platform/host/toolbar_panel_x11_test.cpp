// The toolbar-panel channel on a real X server with openbox: where the panel stands is read back
// with xwininfo, and the main window is moved with xdotool, as the window manager reports it.

#include "qt_host_channel.h"

#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace host {
namespace {

using ui::testing::runCommand;
using ui::testing::waitForReal;

// The window's frame as the X server has it: "-geometry WxH+X+Y" of `xwininfo -frame`.
QRect frameOf(QWidget& window)
{
    const auto info = runCommand("xwininfo -frame -id " + std::to_string(window.winId()));
    std::smatch m;
    static const std::regex kGeometry(R"(-geometry (\d+)x(\d+)([+-]\d+)([+-]\d+))");
    if (!std::regex_search(info, m, kGeometry)) {
        return {};
    }
    return QRect(std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2]));
}

// Qt's idea of the frame and the window manager's may differ by its border of a few pixels.
bool beside(int edge, int frameEdge)
{
    return std::abs(edge - frameEdge) <= 4;
}

struct Desk
{
    Desk()
    {
        main.setWindowTitle("Varno");
        main.resize(800, 500);
        panel.setWindowTitle("Varno toolbar panel");
        main.move(100, 200);
        main.show();
        EXPECT_TRUE(waitForReal([&] { return frameOf(main).width() > 0; }));
        channel.setIncomingHandler([this](const std::string& method, const Json& argument) {
            if (method == "placed") {
                placed.push_back(argument);
            }
        });
    }
    // The answer's value; null for none, an error or no answer.
    Json call(const std::string& method, const Json& argument)
    {
        std::optional<Answer> answer;
        channel.invoke(method, argument, [&](Answer a) { answer = a; });
        EXPECT_TRUE(waitForReal([&] { return answer.has_value(); }));
        return answer && *answer && **answer ? ***answer : Json(nullptr);
    }

    QWidget main;
    QWidget panel;
    QtToolbarPanelChannel channel{&main};
    std::vector<Json> placed;
};

TEST(ToolbarPanelX11, StandsBesideTheMainWindowAndFollowsIt)
{
    Desk d;
    EXPECT_EQ(d.call("prepare", Json{{"title", "Varno toolbar panel"}}), Json(true));
    EXPECT_TRUE(d.panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(d.panel.windowFlags().testFlag(Qt::Tool));
    const Json shown = d.call("show", Json{{"width", 56.0}, {"height", 260.0}});
    ASSERT_TRUE(shown.is_object());
    EXPECT_EQ(shown["side"], "right");
    const QRect mainFrame = frameOf(d.main);
    ASSERT_TRUE(waitForReal([&] { return beside(frameOf(d.panel).left(), mainFrame.right() + 1); }))
        << "panel at " << frameOf(d.panel).left() << ", main frame ends at " << mainFrame.right();
    const QRect panelFrame = frameOf(d.panel);
    // Centred on the frame as Qt knows it, whose title bar the window manager may draw a little
    // differently.
    EXPECT_NEAR(panelFrame.center().y(), mainFrame.center().y(), 16);
    EXPECT_NEAR(shown["top"].get<double>(), panelFrame.top() - d.main.geometry().top(), 16);

    // Moved by the window manager: "placed" with the new place.
    runCommand("xdotool windowmove " + std::to_string(d.main.winId()) + " 150 300");
    ASSERT_TRUE(waitForReal([&] { return !d.placed.empty() && frameOf(d.main).top() >= 290; }));
    waitForReal([] { return false; }, 300);
    const QRect moved = frameOf(d.main);
    ASSERT_TRUE(waitForReal([&] { return beside(frameOf(d.panel).left(), moved.right() + 1); }));
    EXPECT_EQ(d.placed.back()["side"], "right");
    EXPECT_NEAR(frameOf(d.panel).center().y(), moved.center().y(), 16);
    EXPECT_GT(d.placed.back()["top"].get<double>(), shown["top"].get<double>() - 16);

    d.call("hide", nullptr);
    EXPECT_TRUE(waitForReal([&] { return !d.panel.isVisible(); }));
}

TEST(ToolbarPanelX11, NearTheScreensRightEdgeItStandsOnTheLeft)
{
    Desk d;
    // The first head ends at 1280: no room for the panel right of the main window.
    runCommand("xdotool windowmove " + std::to_string(d.main.winId()) + " 460 200");
    ASSERT_TRUE(waitForReal([&] { return frameOf(d.main).left() >= 450; }));
    waitForReal([] { return false; }, 300);
    ASSERT_EQ(d.call("prepare", Json{{"title", "Varno toolbar panel"}}), Json(true));
    const Json shown = d.call("show", Json{{"width", 56.0}, {"height", 400.0}});
    ASSERT_TRUE(shown.is_object());
    EXPECT_EQ(shown["side"], "left");
    const QRect mainFrame = frameOf(d.main);
    EXPECT_TRUE(waitForReal([&] { return beside(frameOf(d.panel).right() + 1, mainFrame.left()); }))
        << "panel ends at " << frameOf(d.panel).right() << ", main frame starts at " << mainFrame.left();
}

TEST(ToolbarPanelX11, WithoutThePanelWindowPrepareAnswersFalse)
{
    Desk d;
    EXPECT_EQ(d.call("prepare", Json{{"title", "no such window"}}), Json(false));
}

} // namespace
} // namespace host
