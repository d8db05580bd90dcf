/*
 * Checks the selection rule by itself and then the movement of bars between page and panel, using
 * a fake panel. The Window fixture holds two overlays on one page; tests change a tab, full screen
 * or an overlay's life, call settle() to let posted claims and releases run, and compare the
 * panel's current owner with the overlays' in-page bars. An expectation placed before settle()
 * covers what build() does synchronously.
 */
#include "overlay_session_toolbar.h"

#include "testing/fake_toolbar_panel.h"

#include <desktop_tab_controller.h>
#include <state_global.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

using testing::FakeToolbarPanel;
using testing::InstanceFixture;

// The key is what overlayTabSelected compares with the peer id; the label plays no part in it.
TabInfo tab(const std::string& key)
{
    TabInfo info;
    info.key = key;
    info.label = key;
    return info;
}

TEST(OverlayToolbarSelection, SelectedRuleTable)
{
    auto tabs = [](int selected) {
        DesktopTabState state;
        state.tabs.push_back(tab("111"));
        state.tabs.push_back(tab("222"));
        state.selected = selected;
        return state;
    };
    EXPECT_TRUE(overlayTabSelected(nullptr, "111"));
    // With two tabs the valid indices are 0 and 1, so 2 is the first one past the end and -1 lies
    // before the start.
    const auto first = tabs(0), second = tabs(1), past = tabs(2), negative = tabs(-1);
    EXPECT_TRUE(overlayTabSelected(&first, "111"));
    EXPECT_FALSE(overlayTabSelected(&first, "222"));
    EXPECT_TRUE(overlayTabSelected(&second, "222"));
    // Asked for the last tab's key, so clamping 2 to 1 would make this fail.
    EXPECT_FALSE(overlayTabSelected(&past, "222"));
    EXPECT_FALSE(overlayTabSelected(&negative, "111"));
    const DesktopTabState empty;
    EXPECT_FALSE(overlayTabSelected(&empty, "111"));
}

// A main window with two remote tabs, each with its overlay bar.
struct Window
{
    // The overlays are children of `page`, declared after the controller, `keep` and `animations`
    // they refer to. Members are destroyed in reverse order, so the overlays go first.
    Window()
    {
        fx.init("main");
        tabs = std::make_unique<DesktopTabController>(*fx.instance, DesktopTabType::remoteScreen);
        page.resize(900, 500);
        for (const char* peer : {"111", "222"}) {
            tabs->add(tab(peer));
            overlays.push_back(
                new OverlaySessionToolbar(*fx.instance, peer, tabs.get(), spec, keep, animations, &page));
            overlays.back()->setGeometry(page.rect());
        }
        // Adding selects the new tab; the first one is the selected tab here.
        tabs->jumpTo(0);
        page.show();
        fake.settle();
    }
    ToolbarPanelWindow& panel() { return fake.window(); }
    // Static, so it can be passed as a plain function and used without a Window. The translator
    // returns its key, which makes labels predictable.
    static SessionToolbarViewSpec spec()
    {
        SessionToolbarViewSpec s;
        s.displays = 1;
        s.translate = [](const std::string& key) { return key; };
        return s;
    }

    // Declared before `fake`, which is built from it; init() follows in the constructor's body,
    // when both exist.
    InstanceFixture fx;
    FakeToolbarPanel fake{fx};
    std::unique_ptr<DesktopTabController> tabs;
    Rx<bool> keep{false};
    PlatformAnimationsSetting animations;
    QWidget page;
    std::vector<OverlaySessionToolbar*> overlays;
};

TEST(OverlayToolbarSelection, SelectedTabMovesIntoThePanel)
{
    Window w;
    EXPECT_EQ(w.panel().current.get(), w.overlays[0]->panelOwner());
    EXPECT_EQ(w.overlays[0]->inPageBar(), nullptr);
    // The unselected overlay keeps its bar in the page.
    EXPECT_NE(w.overlays[1]->inPageBar(), nullptr);
    // A tab switch: the old tab is released and the new one claimed within one frame.
    w.tabs->jumpTo(1);
    w.fake.settle();
    EXPECT_EQ(w.panel().current.get(), w.overlays[1]->panelOwner());
    EXPECT_NE(w.overlays[0]->inPageBar(), nullptr);
    EXPECT_EQ(w.overlays[1]->inPageBar(), nullptr);
    // The newest state sent to the panel carries the label that the identity translator produced.
    EXPECT_NE(w.fake.states.back().find(R"("labels":{"Display":"Display")"), std::string::npos);
}

TEST(OverlayToolbarSelection, FullScreenBringsTheBarBackIntoThePage)
{
    Window w;
    ASSERT_EQ(w.overlays[0]->inPageBar(), nullptr);
    stateGlobal(*w.fx.instance).fullscreen.set(true);
    // At once, before the panel heard of it.
    EXPECT_NE(w.overlays[0]->inPageBar(), nullptr);
    w.fake.settle();
    EXPECT_EQ(w.panel().current.get(), nullptr);
    // One release gives one hide, though both overlays rebuild on the change.
    EXPECT_EQ(w.fx.host.logOf("panel: hide").size(), 1u);
    stateGlobal(*w.fx.instance).fullscreen.set(false);
    w.fake.settle();
    EXPECT_EQ(w.panel().current.get(), w.overlays[0]->panelOwner());
    EXPECT_EQ(w.overlays[0]->inPageBar(), nullptr);
}

TEST(OverlayToolbarSelection, ClosedOverlayReleasesThePanel)
{
    Window w;
    // Deleting a child also removes it from the page, so the page will not delete it again. The
    // pointer left in `overlays` must not be used after this.
    delete w.overlays[0];
    w.fake.settle();
    // The other overlay's tab is not selected, so it does not step in.
    EXPECT_EQ(w.panel().current.get(), nullptr);
    EXPECT_EQ(w.fx.host.logOf("panel: hide").size(), 1u);
}

TEST(OverlayToolbarSelection, SubWindowNeverClaims)
{
    InstanceFixture fx;
    fx.init("remote");
    FakeToolbarPanel fake(fx);
    stateGlobal(*fx.instance).windowId = 2;
    Rx<bool> keep{false};
    PlatformAnimationsSetting animations;
    QWidget page;
    page.resize(900, 500);
    // Without a tab controller the tab rule answers true, so the refusal below has to come from
    // the other conditions in build().
    auto* overlay = new OverlaySessionToolbar(*fx.instance, "111", nullptr, Window::spec, keep, animations, &page);
    fake.settle();
    EXPECT_FALSE(overlay->selected());
    EXPECT_NE(overlay->inPageBar(), nullptr);
    EXPECT_TRUE(fx.host.multi.launched.empty());
}

} // namespace
} // namespace ui
