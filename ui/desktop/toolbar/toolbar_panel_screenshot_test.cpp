/*
 * Renders the panel view and the auto-hiding overlay bar to screenshots and checks that each
 * picture was produced. The panel is drawn in light and dark, with one and three displays; the bar
 * is drawn shown, then hidden after its time was moved on by hand.
 */
#include "auto_hide_toolbar.h"
#include "session_toolbar_view.h"
#include "toolbar_panel_view.h"

#include <screenshot.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>

namespace ui {
namespace {

// What the panel window shows, on a backdrop like the desktop beside the main window.
TEST(ToolbarPanelScreenshot, PanelViewAndOverlayBar)
{
    for (const bool dark : {false, true}) {
        for (const int displays : {1, 3}) {
            QWidget backdrop;
            // The backdrop takes the opposite brightness, so the panel's edge stands out.
            backdrop.setPalette(varnoTheme(dark ? Brightness::light : Brightness::dark).palette);
            backdrop.setAutoFillBackground(true);
            backdrop.resize(96, 440);
            PanelState state;
            state.displays = displays;
            // Index 1 exists only when there is more than one display.
            state.display = displays > 1 ? 1 : 0;
            state.sound = true;
            state.dark = dark;
            auto* view = new ToolbarPanelView(
                state, [](const PanelAction&) {}, &backdrop);
            // 56 by 400 at (20, 20) leaves a margin of 20 on each side of the 96 by 440 backdrop.
            view->setGeometry(20, 20, 56, 400);
            backdrop.show();
            QApplication::processEvents();
            const auto name = std::string("toolbar_panel_") + (dark ? "dark_" : "light_") + std::to_string(displays) +
                              (displays == 1 ? "_display" : "_displays");
            EXPECT_FALSE(testing::screenshot(backdrop, name).empty()) << name;
        }
    }
    // Declared before the page, these outlive the bar, which the page destroys as its child.
    ManualScheduler scheduler;
    PlatformAnimationsSetting animations;
    Rx<bool> keep{false};
    QWidget page;
    page.setPalette(varnoTheme(Brightness::light).palette);
    page.setAutoFillBackground(true);
    page.resize(900, 360);
    SessionToolbarViewSpec spec;
    spec.floating = true;
    spec.displays = 2;
    spec.sound = true;
    spec.translate = [](const std::string& key) { return key; };
    auto* bar = new AutoHideToolbar(
        scheduler, animations, new SessionToolbarView(spec), keep, [](const std::string& key) { return key; }, &page);
    bar->setGeometry(page.rect());
    page.show();
    QApplication::processEvents();
    EXPECT_FALSE(testing::screenshot(page, "overlay_bar_shown").empty());
    scheduler.advance(AutoHideToolbar::kHideAfterMs);
    // Jumping to the end of the slide spares the test a wait in real time.
    bar->slide().setCurrentTime(bar->slide().duration());
    scheduler.advance(1000);
    QApplication::processEvents();
    EXPECT_FALSE(bar->barVisible());
    EXPECT_FALSE(testing::screenshot(page, "overlay_bar_hidden_with_handle").empty());
}

} // namespace
} // namespace ui
