/*
 * Runs two instances on one host and scheduler and checks that what is looked up by instance is
 * not shared between them. Each panel window is claimed by its own owner and gets its own panel
 * id, and a layout type set in one instance leaves the other unchanged.
 */
#include "toolbar_panel_window.h"

#include "session_bar_layout.h"
#include "testing/fake_toolbar_panel.h"

#include <kb_layout_chooser.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

// A minimal owner: the state and the size both describe one display, and the menu does nothing.
struct Bar final : ToolbarPanelOwner
{
    std::string peerId() const override { return "123"; }
    PanelState panelState() const override { return PanelState{1, 0, false, true, false, false, {}}; }
    QSize panelSize() const override { return toolbarPanelSize(1).toSize(); }
    SessionToolbarViewSpec panelView() const override { return {}; }
    void showMenu(const PanelPlacement&) override {}
};

// Two main windows in one process: each has its own panel window and its own layout type.
TEST(ToolbarPanelTwoInstances, KeepSeparatePanelWindowsAndLayoutTypes)
{
    testing::InstanceFixture fx;
    fx.init("main");
    testing::FakeToolbarPanel fake(fx);
    UiInstance other(fx.host, fx.scheduler);
    auto& first = ToolbarPanelWindow::of(*fx.instance);
    auto& second = ToolbarPanelWindow::of(other);
    ASSERT_NE(&first, &second);
    // Asking again for the same instance must return the same object, not a new one.
    EXPECT_EQ(&first, &ToolbarPanelWindow::of(*fx.instance));
    auto a = std::make_shared<Bar>();
    auto b = std::make_shared<Bar>();
    first.claim(a);
    fake.settle();
    second.claim(b);
    fake.settle();
    // The fake panel reported ready to the first window; the second's panel does so now.
    fx.instance->spawn(
        [](ToolbarPanelWindow& panel) -> Task<void> { co_await panel.onPanelCall(R"({"action":"ready"})"); }(second));
    fake.settle();
    ASSERT_TRUE(first.panelWindowId() && second.panelWindowId());
    EXPECT_NE(*first.panelWindowId(), *second.panelWindowId());
    EXPECT_EQ(fx.host.multi.launched.size(), 2u);
    EXPECT_EQ(first.current.get(), a.get());
    EXPECT_EQ(second.current.get(), b.get());

    kbLayoutType(*fx.instance).set("ISO");
    // Still empty after the first was set, so the value is kept per instance.
    EXPECT_EQ(kbLayoutType(other).get(), "");
    kbLayoutType(other).set("Not ISO");
    EXPECT_EQ(kbLayoutType(*fx.instance).get(), "ISO");
}

} // namespace
} // namespace ui
