/*
 * Checks the title row's modes, geometry and mouse handling against a fake host. Row builds the
 * widget in a shown window; a test then sets title area values or registers a tab model and reads
 * the row at once, because refresh() runs synchronously on each change. Mouse effects arrive
 * through tasks, so those tests run the scheduler until idle before they look at the window
 * control or the host log.
 */
#include "mac_title_row.h"

#include "mac_title_area.h"

#include <app_harness.h>
#include <desktop_tab_controller.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace ui {
namespace {

using testing::InstanceFixture;

struct Row
{
    explicit Row(double leadingInset = 10, bool collapse = false)
    {
        fx.init("main");
        fx.instance->attachWindow(0);
        row = new MacTitleRow(*fx.instance, new QLabel("Your desktop"), leadingInset, collapse, fx.instance->window());
        fx.instance->mainWindowControl();
        fx.instance->window()->show();
    }
    MacTitleArea& area() { return macTitleArea(*fx.instance); }
    void unified(double height = 38)
    {
        // Height goes first, so the row already has its final value when `unified` switches the
        // mode.
        area().height.set(height);
        area().unified.set(true);
    }
    // Registering alone does not refresh the row, which is why callers change the area's height
    // afterwards; once watched, the model reports its own changes.
    DesktopTabController& registerTabs(DesktopTabType type, int count)
    {
        auto tabs = std::make_shared<DesktopTabController>(*fx.instance, type);
        fx.instance->registry().put<DesktopTabController>("", tabs, true);
        for (int i = 0; i < count; ++i) {
            TabInfo info;
            info.key = std::to_string(i);
            info.label = info.key;
            tabs->add(std::move(info));
        }
        return *tabs;
    }
    // Takes the newest control, so the constructor asks for the main window's one before a test
    // gets here.
    testing::FakeMainWindowControl& control() { return *fx.host.controls.back(); }

    InstanceFixture fx;
    MacTitleRow* row;
};

TEST(MacTitleRow, FollowsTheTitleAreaAndTheTabs)
{
    Row r;
    EXPECT_EQ(r.row->mode(), MacTitleRow::Mode::plain) << "not unified: the child unchanged";
    EXPECT_EQ(r.row->maximumHeight(), QWIDGETSIZE_MAX);

    // Unified without a tab model: the title row, clear of the window buttons (78 + 8 - 10).
    r.unified();
    EXPECT_EQ(r.row->mode(), MacTitleRow::Mode::titleRow);
    EXPECT_EQ(r.row->height(), 38);
    EXPECT_EQ(r.row->leadingPadding(), 76);
    r.area().windowButtonsWidth.set(70);
    EXPECT_EQ(r.row->leadingPadding(), 68);
    r.area().fullScreen.set(true);
    EXPECT_EQ(r.row->leadingPadding(), 0) << "no window buttons in full screen";
    r.area().fullScreen.set(false);

    // A `main` model: the row is the title while it holds one tab, then the strip is.
    auto& tabs = r.registerTabs(DesktopTabType::main, 1);
    r.area().height.set(40);
    EXPECT_EQ(r.row->mode(), MacTitleRow::Mode::titleRow);
    TabInfo second;
    second.key = "123456789";
    tabs.add(second);
    EXPECT_EQ(r.row->mode(), MacTitleRow::Mode::besideTabs) << "follows the tab count";
    EXPECT_EQ(r.row->height(), 40);
    EXPECT_EQ(r.row->leadingPadding(), 0);
    tabs.remove(1);
    EXPECT_EQ(r.row->mode(), MacTitleRow::Mode::titleRow);

    // A session window's model never makes the strip the title.
    r.registerTabs(DesktopTabType::remoteScreen, 3);
    // Three tabs would be enough for the strip, so it is the model's type alone that keeps the row
    // as the title.
    r.area().height.set(38);
    EXPECT_EQ(r.row->mode(), MacTitleRow::Mode::titleRow);

    Row collapsing(200, true);
    collapsing.unified();
    EXPECT_EQ(collapsing.row->leadingPadding(), 0) << "an inset wider than the buttons: never below 0";
    collapsing.registerTabs(DesktopTabType::main, 2);
    collapsing.area().height.set(40);
    EXPECT_EQ(collapsing.row->mode(), MacTitleRow::Mode::collapsed);
    EXPECT_TRUE(collapsing.row->isHidden());
}

TEST(MacTitleRow, TheTitleRowDragsAndDoubleClicksMaximize)
{
    Row r;
    r.unified();
    r.fx.host.log.clear();
    QTest::mouseClick(r.row, Qt::LeftButton);
    QTest::mouseClick(r.row, Qt::LeftButton);
    r.fx.scheduler->runUntilIdle();
    EXPECT_TRUE(r.control().maximized) << "two taps within the double-click time";
    // The log holds one drag per press: the second tap maximizes and still starts a drag.
    EXPECT_EQ(r.fx.host.logOf("main: startDragging").size(), 2u) << ::testing::PrintToString(r.fx.host.log);

    // Outside the title row, and in full screen, presses are the child's alone.
    for (bool fullScreen : {true, false}) {
        Row other;
        other.unified();
        other.area().fullScreen.set(fullScreen);
        // In full screen the mode is still titleRow and the full-screen flag blocks the press; in
        // the other pass two main tabs move the mode to besideTabs.
        if (!fullScreen) {
            other.registerTabs(DesktopTabType::main, 2);
            other.area().height.set(40);
        }
        other.fx.host.log.clear();
        QTest::mouseClick(other.row, Qt::LeftButton);
        QTest::mouseClick(other.row, Qt::LeftButton);
        other.fx.scheduler->runUntilIdle();
        EXPECT_FALSE(other.control().maximized) << fullScreen;
        EXPECT_TRUE(other.fx.host.logOf("main: startDragging").empty()) << fullScreen;
    }
}

} // namespace
} // namespace ui
