/*
 * Drives the monitor menu and the switchers against a fake core and recorded neighbour calls, with
 * one peer that has two displays. Each test puts options and session flags in place, builds a
 * widget through the fixture, presses its buttons and compares the recorded calls. The order
 * matters, because the widgets read options while building.
 */
#include "monitor_menu.h"

#include <toolbar_host.h>

#include <shared_states.h>

namespace ui {
namespace {

class MonitorMenuTest : public ::testing::Test, public testing::ToolbarHost
{
protected:
    // The two displays stand side by side, the second starting at x = 1920 where the first ends.
    // The current-display state must be registered before a menu is made, or the menu wouldn't
    // follow it.
    MonitorMenuTest()
    {
        Display first;
        first.width = 1920;
        first.height = 1080;
        Display second;
        second.x = 1920;
        second.width = 1280;
        second.height = 1024;
        model().pi().displays.set({first, second});
        CurrentDisplayState::init(instance->registry(), kPeer);
        current()->set(0);
    }
    std::shared_ptr<Rx<int>> current() { return CurrentDisplayState::find(instance->registry(), kPeer); }
    // Sets a field the menu doesn't listen to, so tests call it before making a menu.
    void multiUi(bool on) { model().pi().isSupportMultiUiSession = on; }
    MonitorMenu* make(ToolbarEdge edge = ToolbarEdge::top) { return add(new MonitorMenu(kPeer, root, edge)); }
    static std::vector<std::string> tooltips(const std::vector<IconMenuButton*>& buttons)
    {
        std::vector<std::string> out;
        for (auto* b : buttons) {
            out.push_back(b->toolTip().toStdString());
        }
        return out;
    }
    // Looks the button up by its "display" property, where -1 is the button for all displays. In
    // drop-down mode the menu has to be opened first, since its buttons are built with the
    // entries.
    IconMenuButton* display(MonitorMenu* menu, int index)
    {
        for (auto* b : menu->monitorButtons()) {
            if (b->property("display").toInt() == index) {
                return b;
            }
        }
        ADD_FAILURE() << "no button for display " << index;
        return nullptr;
    }
};

TEST_F(MonitorMenuTest, MonitorMenuTwoDisplaysWithAndWithoutMultiUiSupport)
{
    multiUi(true);
    auto* menu = make();
    ASSERT_NE(menu->submenuButton(), nullptr);
    EXPECT_EQ(menu->submenuButton()->toolTip(), "Select Monitor");
    QMenu* dropDown = open(menu->submenuButton());
    // The list counts as one entry, named after its widget; the divider and the checkbox come only
    // with support for several UI sessions.
    EXPECT_EQ(entries(dropDown),
              (std::vector<std::string>{"[monitorList]", "--", "Show displays as individual windows"}));
    EXPECT_EQ(tooltips(menu->monitorButtons()),
              (std::vector<std::string>{"#{1} monitor", "#{2} monitor", "All monitors"}));
    closeMenus();

    // A second menu is made because the flag alone triggers no rebuild.
    multiUi(false);
    auto* plain = make();
    dropDown = open(plain->submenuButton());
    EXPECT_EQ(entries(dropDown), std::vector<std::string>{"[monitorList]"});
    EXPECT_EQ(tooltips(plain->monitorButtons()), (std::vector<std::string>{"#{1} monitor", "#{2} monitor"}));
}

TEST_F(MonitorMenuTest, MonitorMenuPressingTheCurrentDisplayOnlyDismisses)
{
    auto* menu = make();
    QMenu* dropDown = open(menu->submenuButton());
    // Cleared by hand so that the later true value can only come from the press on display 0.
    root->inputModel.pointerMovedSinceEnter = false;
    display(menu, 0)->click();
    settle();
    EXPECT_TRUE(neighbourCalls.empty());
    EXPECT_TRUE(root->inputModel.pointerMovedSinceEnter) << "the dismiss step resent the pointer";
    EXPECT_FALSE(dropDown->isVisible());

    // The first press closed the menu, so it is opened again before choosing display 1.
    open(menu->submenuButton());
    display(menu, 1)->click();
    settle();
    EXPECT_EQ(neighbourCalls, std::vector<std::string>{"same tab 1 cursor"});
}

TEST_F(MonitorMenuTest, MonitorMenuIndividualWindowsOpensTheDisplayElsewhere)
{
    multiUi(true);
    auto* menu = make();
    QMenu* dropDown = open(menu->submenuButton());
    // Ticking the entry only records the call in the fake core. The stored value isn't changed by
    // it, which is why the answer "Y" is set separately.
    action(dropDown, "Show displays as individual windows")->trigger();
    settle();
    EXPECT_EQ(callsOf("sessionSetDisplaysAsIndividualWindows").size(), 1u);
    core.answer("sessionGetDisplaysAsIndividualWindows", "Y");
    // Opening again must show the new answer in the checkbox, and the press must then take the
    // separate-window path.
    open(menu->submenuButton());
    EXPECT_TRUE(action(&menu->submenuButton()->menu(), "Show displays as individual windows")->isChecked());
    display(menu, 1)->click();
    settle();
    EXPECT_EQ(neighbourCalls, std::vector<std::string>{"new window 1"});
    EXPECT_EQ(current()->get(), 0) << "this tab keeps its display";
}

TEST_F(MonitorMenuTest, MonitorMenuRowModeHasNoTooltipsAndNoDismiss)
{
    // Has to precede make(), because the constructor's rebuild chooses between row and drop-down.
    core.setOption("user_default", "show_monitors_toolbar", "Y");
    auto* menu = make();
    EXPECT_EQ(menu->submenuButton(), nullptr);
    EXPECT_EQ(tooltips(menu->monitorButtons()), (std::vector<std::string>{"", ""}));
    root->inputModel.pointerMovedSinceEnter = false;
    clickCentre(display(menu, 1));
    EXPECT_FALSE(root->inputModel.pointerMovedSinceEnter) << "no dismiss step";
    EXPECT_EQ(neighbourCalls, std::vector<std::string>{"same tab 1 no cursor"});
}

TEST_F(MonitorMenuTest, MonitorMenuTurnedOnTheSideEdges)
{
    // Serves as the reference width: top and bottom must match it, while a side edge must differ
    // because its miniature is turned before the button is sized.
    const int upright = make(ToolbarEdge::top)->submenuButton()->sizeHint().width();
    struct Case
    {
        ToolbarEdge edge;
        int turns;
    };
    for (const auto& c : {Case{ToolbarEdge::top, 0}, Case{ToolbarEdge::bottom, 0}, Case{ToolbarEdge::right, 3},
                          Case{ToolbarEdge::left, 1}}) {
        SCOPED_TRACE(c.turns);
        auto* menu = make(c.edge);
        EXPECT_EQ(menu->quarterTurns(), c.turns);
        const int width = menu->submenuButton()->sizeHint().width();
        EXPECT_EQ(width == upright, c.turns == 0) << "the turned miniature is narrower than the upright one";
        QMenu* dropDown = open(menu->submenuButton());
        EXPECT_EQ(entries(dropDown).front(), "[monitorList]") << "the menu itself opens upright";
        closeMenus();
    }
}

TEST_F(MonitorMenuTest, MonitorCycleTheMinimizedSwitchersGates)
{
    // The gates are opened one by one: no option, then the main one alone, then both, which is
    // enough because no privacy state is registered yet.
    EXPECT_FALSE(minimizedMonitorSwitchShown(*root, kPeer));
    core.setOption("local", "allow-monitor-switch-main-toolbar", "Y");
    EXPECT_FALSE(minimizedMonitorSwitchShown(*root, kPeer));
    core.setOption("local", "allow-monitor-switch-min-toolbar", "Y");
    EXPECT_TRUE(minimizedMonitorSwitchShown(*root, kPeer));

    PrivacyModeState::init(instance->registry(), kPeer);
    PrivacyModeState::find(instance->registry(), kPeer)->set("privacy_mode_impl_mag");
    EXPECT_FALSE(minimizedMonitorSwitchShown(*root, kPeer)) << "a privacy mode that forbids switching";

    // Clears the privacy mode first, so that the final refusal can only be due to the single
    // display left.
    PrivacyModeState::find(instance->registry(), kPeer)->set("");
    model().pi().displays.set({model().pi().displays.get()[0]});
    EXPECT_FALSE(minimizedMonitorSwitchShown(*root, kPeer)) << "one display";
}

TEST_F(MonitorMenuTest, MonitorCycleTheMainSwitcherStepsToTheNextDisplay)
{
    // With display 0 of 2 current, the tooltip counts from 1 and the press asks for display 1. The
    // call carries no cursor flag, unlike a choice from the drop-down.
    auto* switcher = add(new MainMonitorSwitchButton(kPeer, root));
    ASSERT_NE(switcher->button(), nullptr);
    EXPECT_EQ(switcher->button()->toolTip(), "Switch display (1/2)");
    clickCentre(switcher->button());
    EXPECT_EQ(neighbourCalls, std::vector<std::string>{"same tab 1 no cursor"});
}

} // namespace
} // namespace ui
