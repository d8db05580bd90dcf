// The toolbar panel of the whole App on a real X server with openbox: the main window and the
// panel window are started through the App's entry on the Linux host, the panel by the main
// window's ToolbarPanelWindow through the Qt multi-window facility. Where the panel stands is read
// back with xwininfo, and the main window is moved with xdotool, as the window manager reports it.
// The remote page does not host the overlay bar yet, so the bar is an OverlaySessionToolbar laid
// on the main window by the test.

#include "overlay_session_toolbar.h"
#include "toolbar_panel_view.h"
#include "toolbar_panel_window.h"

#include <animations_setting.h>
#include <app_harness.h>
#include <app_process.h>
#include <linux_host_services.h>
#include <startup_trace.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QMenu>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <string>

namespace ui {
namespace {

using testing::frameOf;
using testing::runCommand;
using testing::xid;

// Where the panel must stand by the main window's frame as the X server has it: beside it on the
// given side, vertically centred, and kept on the first head (1280 x 1024). Qt reads the frame from
// openbox's frame extents once the window is mapped, so its frame and openbox's agree to the pixel
// and no tolerance is needed.
QRect expectedPanel(const QRect& mainFrame, QSize size, bool left)
{
    const int x = std::clamp(left ? mainFrame.left() - size.width() : mainFrame.right() + 1, 0, 1280 - size.width());
    const int y = std::clamp(mainFrame.center().y() - size.height() / 2, 0, 1024 - size.height());
    return QRect(QPoint(x, y), size);
}

SessionToolbarViewSpec barSpec()
{
    SessionToolbarViewSpec spec;
    spec.displays = 1;
    spec.translate = [](const std::string& key) { return key; };
    spec.menuItems = [] {
        return std::vector<SessionMenuEntry>{{SessionMenuEntry::Kind::header, "View style", "", false, {}},
                                             {SessionMenuEntry::Kind::choice, "Original", "vs:original", true, {}},
                                             {SessionMenuEntry::Kind::choice, "Shrink", "vs:shrink", false, {}}};
    };
    return spec;
}

// The App's process on the Linux host, bound to the stand-in core: the X server answers in real
// time, the instances' timers run in virtual time, moved on while waiting.
struct Desk
{
    Desk()
    {
        std::string program = "varno";
        char* argv[] = {program.data(), nullptr};
        process.entry(1, argv);
        main = process.instances().front().get();
        EXPECT_TRUE(waitFor([&] {
            const auto& steps = startupTrace(*main).steps;
            return !steps.empty() && steps.back() == "shown";
        })) << "the main window started";
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main->window()));
        EXPECT_TRUE(testing::waitForDecoration(main->window())) << "the window manager framed the main window";
        place(10, 100);
    }
    ~Desk()
    {
        // The release's last pass ends before the instances do.
        delete overlay;
        waitFor([] { return false; }, 300);
    }

    // The frames' timers move on 10 ms per pass.
    bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        return testing::waitForReal(done, ms, [this] { scheduler->advance(10); });
    }
    // Sizes the main window (by default to the App's smallest, 1200 x 760) and moves it to (x, y),
    // as a user would.
    void place(int x, int y, int width = 1200)
    {
        const QRect before = frameOf(main->window());
        runCommand("xdotool windowsize " + xid(main->window()) + " " + std::to_string(width) + " 760 windowmove " +
                   xid(main->window()) + " " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(waitFor([&] { return frameOf(main->window()) != before || before.topLeft() == QPoint(x, y); }))
            << "the window manager moved the main window";
        // Let the moves' events settle before reading Qt's frame.
        waitFor([] { return false; }, 300);
    }
    // The selected tab's overlay bar claims the panel; true once the panel shows it.
    bool claim()
    {
        overlay =
            new OverlaySessionToolbar(*main, "123456789", nullptr, barSpec, keepVisible, animations, main->window());
        overlay->setGeometry(main->window()->rect());
        return waitFor([&] { return panelWindow().current.get() == overlay->panelOwner() && panelView(); });
    }
    ToolbarPanelWindow& panelWindow() { return ToolbarPanelWindow::of(*main); }
    // The panel window's instance, started by the facility through the App's entry.
    UiInstance* panelInstance()
    {
        const auto id = panelWindow().panelWindowId();
        for (const auto& instance : process.instances()) {
            if (id && instance->windowId == *id) {
                return instance.get();
            }
        }
        return nullptr;
    }
    QWidget* panel() { return panelInstance() ? panelInstance()->window() : nullptr; }
    ToolbarPanelView* panelView() { return panel() ? panel()->findChild<ToolbarPanelView*>() : nullptr; }
    // Presses the panel's "More" and waits for the bar's menu to open in the main window.
    QMenu* openMenu()
    {
        panelView()->bar().moreButton().button().click();
        QMenu* menu = nullptr;
        EXPECT_TRUE(waitFor([&] {
            auto* more = overlay->findChild<MenuToolbarButton*>("panelMoreMenu");
            menu = more ? &more->menu() : nullptr;
            return menu && menu->isVisible() && frameOf(menu).height() > 0;
        })) << "the panel's \"More\" opened the bar's menu";
        return menu;
    }

    testing::ScriptedCore core;
    std::shared_ptr<ManualScheduler> scheduler = testing::makeCoreScheduler();
    host::LinuxHostServices host{[this](int argc, char** argv) { return process.entry(argc, argv); }, [] {}};
    AppProcess process{host, scheduler, [this] { return scheduler; }};
    UiInstance* main = nullptr;
    Rx<bool> keepVisible{false};
    PlatformAnimationsSetting animations;
    OverlaySessionToolbar* overlay = nullptr;
};

TEST(ToolbarPanelX11, StandsBesideTheMainWindowAndFollowsIt)
{
    Desk d;
    ASSERT_TRUE(d.claim());
    EXPECT_EQ(d.overlay->inPageBar(), nullptr) << "the bar left the page";
    QWidget* panel = d.panel();
    EXPECT_EQ(panel->windowTitle().toStdString(), kToolbarPanelTitle);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
    const auto shown = d.panelWindow().placement();
    ASSERT_TRUE(shown.has_value());
    EXPECT_FALSE(shown->left) << "on the right";
    const QRect mainFrame = frameOf(d.main->window());
    const QRect expected = expectedPanel(mainFrame, QSize(56, 260), false);
    ASSERT_TRUE(d.waitFor([&] { return frameOf(panel) == expected; }))
        << "panel at " << frameOf(panel).x() << "," << frameOf(panel).y() << ", main frame ends at "
        << mainFrame.right() << " with its centre at " << mainFrame.center().y();
    EXPECT_EQ(shown->top, expected.top() - d.main->window()->geometry().top()) << "in the main window's coordinates";
    // The menu opens level with the panel's "More", 12 below the panel's top for one display (Qt
    // keeps it on the head, so it may stand further left).
    QMenu* menu = d.openMenu();
    ASSERT_NE(menu, nullptr);
    const int menuTop = frameOf(menu).top();
    EXPECT_EQ(menuTop, expected.top() + 12);
    menu->hide();
    d.waitFor([&] { return !menu->isVisible(); });

    // Moved by the window manager so low that the panel, kept on the head, stands higher on the
    // main window: "placed" carries the new place, and the menu opens at the new height.
    runCommand("xdotool windowmove " + xid(d.main->window()) + " 10 600");
    ASSERT_TRUE(d.waitFor([&] { return d.panelWindow().placement() != shown; }))
        << "\"placed\" arrived with a new place";
    d.waitFor([] { return false; }, 300);
    const QRect moved = frameOf(d.main->window());
    EXPECT_EQ(moved.top(), 580);
    const QRect follows = expectedPanel(moved, QSize(56, 260), false);
    ASSERT_TRUE(d.waitFor([&] { return frameOf(panel) == follows; }));
    EXPECT_EQ(follows.bottom(), 1023) << "kept on the first head";
    const auto placed = d.panelWindow().placement();
    ASSERT_TRUE(placed.has_value());
    EXPECT_FALSE(placed->left);
    EXPECT_EQ(placed->top, follows.top() - d.main->window()->geometry().top());
    EXPECT_LT(placed->top, shown->top);
    menu = d.openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(frameOf(menu).top(), follows.top() + 12);
    EXPECT_EQ(frameOf(menu).top() - menuTop, follows.top() - expected.top()) << "the menu followed the panel";
    menu->hide();

    // Released: the host hides the panel.
    delete std::exchange(d.overlay, nullptr);
    EXPECT_TRUE(d.waitFor([&] { return !panel->isVisible(); }));
}

TEST(ToolbarPanelX11, NearTheScreensRightEdgeItStandsOnTheLeft)
{
    Desk d;
    // The first head ends at 1280: no room for the panel right of the 1200-wide main window.
    d.place(60, 100);
    ASSERT_TRUE(d.claim());
    const auto shown = d.panelWindow().placement();
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->left);
    const QRect mainFrame = frameOf(d.main->window());
    const QRect expected = expectedPanel(mainFrame, QSize(56, 260), true);
    EXPECT_TRUE(d.waitFor([&] { return frameOf(d.panel()) == expected; }))
        << "panel ends at " << frameOf(d.panel()).right() << ", main frame starts at " << mainFrame.left();
    // On the left the menu opens from the main window's left edge, level with "More".
    QMenu* menu = d.openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(frameOf(menu).topLeft(), QPoint(d.main->window()->geometry().left(), expected.top() + 12));
    menu->hide();
}

TEST(ToolbarPanelX11, BesideAMainWindowAsWideAsTheHeadItStaysOnTheHead)
{
    Desk d;
    // Its frame fills the first head: no room on either side, so the panel stands over its left edge.
    d.place(1, 100, 1278);
    ASSERT_EQ(frameOf(d.main->window()).width(), 1280);
    ASSERT_TRUE(d.claim());
    ASSERT_TRUE(d.panelWindow().placement().has_value());
    EXPECT_TRUE(d.panelWindow().placement()->left);
    const QRect expected = expectedPanel(frameOf(d.main->window()), QSize(56, 260), true);
    EXPECT_EQ(expected.left(), 0);
    EXPECT_TRUE(d.waitFor([&] { return frameOf(d.panel()) == expected; }))
        << "panel at " << frameOf(d.panel()).x() << "," << frameOf(d.panel()).y();
}

TEST(ToolbarPanelX11, WithoutThePanelWindowPrepareAnswersFalse)
{
    Desk d;
    std::optional<host::Answer> answer;
    d.main->toolbarPanelChannel().invoke("prepare", host::Json{{"title", "no such window"}},
                                         [&](host::Answer a) { answer = a; });
    ASSERT_TRUE(d.waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer && **answer);
    EXPECT_EQ(***answer, host::Json(false));
}

} // namespace
} // namespace ui
