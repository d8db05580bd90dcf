#pragma once

// For the screenshot tests: the main window at 1280 × 736 in the light theme, shown, with the
// preview of the demo peer "987654321" below its title strip.

#include "remote_preview_page.h"

#include <app_harness.h>
#include <theme.h>

namespace ui {

inline RemotePreviewPage* openDemoPreview(testing::InstanceFixture& fixture)
{
    fixture.init("main");
    MyTheme::applyToWindow(*fixture.instance, ThemeMode::light);
    fixture.instance->window()->resize(1280, 736);
    auto* page = new RemotePreviewPage(*fixture.instance, "987654321", {}, fixture.instance->window());
    page->setGeometry(1, 29, 1278, 706);
    fixture.instance->window()->show();
    return page;
}

} // namespace ui
