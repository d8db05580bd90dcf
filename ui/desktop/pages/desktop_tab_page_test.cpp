/*
 * Checks the main window's root view through the real widget tree, the registry and a scheduler
 * that the tests drive by hand. The TabPage fixture builds a themed window with the page in it and
 * drains the queued work, so each test starts from a settled Home tab. The tests then change the
 * controller, the stack or the title area and read the result back, stepping time with the
 * scheduler where timers matter.
 */
#include "desktop_tab_page.h"

#include <desktop_home_page.h>

#include <app_harness.h>
#include <ffi.h>
#include <mac_title_area.h>
#include <shared_states.h>
#include <theme.h>
#include <title_actions.h>
#include <toolbar_capsule.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {
namespace {

// The main window's root view on the window of an instance with its global root.
struct TabPage : testing::InstanceFixture
{
    TabPage()
    {
        // The order counts: the theme and the FFI root are in place before the page is built,
        // since its widgets are created against both.
        init();
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        instance->registry().put<FFI>("", FFI::create(*instance), true);
        (void)instance->mainWindowControl();
        auto* window = instance->window();
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new DesktopTabPage(*instance, window);
        layout->addWidget(page);
        window->resize(1280, 820);
        window->show();
        // Runs what the constructors queued for a later turn, so tests don't see a half-built
        // page.
        scheduler->runPending();
    }

    // Dereferences without a check; the page's constructor has registered the controller by the
    // time a test can call this.
    DesktopTabController& controller() { return *instance->registry().find<DesktopTabController>(); }
    DesktopHomePage* homePage() const { return instance->window()->findChild<DesktopHomePage*>("homePage"); }

    DesktopTabPage* page;
};

TEST(DesktopTabPageHome, TheControllerAndItsHomeTab)
{
    TabPage t;
    auto controller = t.instance->registry().find<DesktopTabController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->tabType(), DesktopTabType::main);
    EXPECT_NE(t.instance->registry().find<Rx<int>>(RemoteCountState::tag()), nullptr) << "the remote-tab counter";
    ASSERT_EQ(controller->state().tabs.size(), 1u);
    const auto& home = controller->state().tabs[0];
    EXPECT_EQ(home.key, "Home");
    EXPECT_EQ(home.label, "Home");
    EXPECT_FALSE(home.closable);
    EXPECT_EQ(home.page.data(), DesktopTabPage::homeNavigator(*t.instance));
}

TEST(DesktopTabPageHome, ThePageStack)
{
    TabPage t;
    auto* stack = DesktopTabPage::homeNavigator(*t.instance);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top()->objectName(), "homePage");
    EXPECT_FALSE(stack->maybePop()) << "the home page is never popped";

    std::vector<QWidget*> removed;
    // Replaces the page's own handler, which matters little here: that one acts on settings
    // routes, and the pushed page is a plain label.
    stack->onRemoved = [&removed](QWidget* page) { removed.push_back(page); };
    auto* settings = new QLabel("settings");
    bool mayPop = false;
    stack->push(settings, [&mayPop] { return mayPop; });
    EXPECT_EQ(stack->top(), settings);
    EXPECT_EQ(stack->currentWidget(), settings) << "a pushed page shows";
    EXPECT_FALSE(stack->maybePop()) << "the page declines";
    EXPECT_EQ(stack->top(), settings);
    mayPop = true;
    EXPECT_TRUE(stack->maybePop());
    // Compares addresses without reading the widget, so it holds even if the stack has already
    // deleted the page.
    EXPECT_EQ(removed, std::vector<QWidget*>{settings});
    EXPECT_EQ(stack->top()->objectName(), "homePage");
    EXPECT_FALSE(stack->maybePop());
}

TEST(DesktopTabPageHome, TheHomeStateLivesThroughTabSwitches)
{
    TabPage t;
    auto* home = t.homePage();
    ASSERT_NE(home, nullptr);
    auto* state = &home->state();
    TabInfo remote;
    remote.key = "987654321";
    remote.label = "987654321";
    remote.page = new QLabel("remote session");
    t.controller().add(std::move(remote));
    t.scheduler->runPending();
    // Adding a tab also selects it: Home has index 0, the new tab index 1.
    EXPECT_EQ(t.controller().state().selected, 1);
    t.scheduler->advance(3000);
    t.controller().jumpTo(0);
    t.scheduler->runPending();
    ASSERT_EQ(t.homePage(), home) << "the same page";
    EXPECT_EQ(&home->state(), state);
    // The count is taken after the switch back, so 2000 ms must add exactly two ticks, one per
    // second, whatever happened while the tab was hidden.
    const int ticks = state->tickCount();
    t.scheduler->advance(2000);
    EXPECT_EQ(state->tickCount(), ticks + 2) << "and it still ticks";
    EXPECT_FALSE(state->disposed());
}

TEST(DesktopTabPageHome, TheTailShowsTheTitleActionsOnlyWhileUnified)
{
    TabPage t;
    auto& unified = macTitleArea(*t.instance).unified;
    EXPECT_EQ(t.page->tail()->findChild<VarnoTitleActions*>(), nullptr);
    EXPECT_TRUE(t.page->tail()->isHidden());
    unified.set(true);
    // No scheduler turn lies between the change and this search, so the tail has to update inside
    // set(); the removal further down relies on the same.
    auto* actions = t.page->tail()->findChild<VarnoTitleActions*>();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->accountButton()->size(), QSize(32, 28)) << "compact";
    EXPECT_FALSE(t.page->tail()->isHidden());
    EXPECT_EQ(t.page->tail()->layout()->contentsMargins().right(), DesktopTabPage::kTailRightMargin);
    unified.set(false);
    EXPECT_EQ(t.page->tail()->findChild<VarnoTitleActions*>(), nullptr);
}

} // namespace
} // namespace ui
