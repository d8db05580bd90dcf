// The clipboard keystrokes read the real X clipboard: what another program (xclip) placed there
// is exactly what is typed on the peer.

#include "toolbar_controls.h"

#include <app_harness.h>
#include <session_events_fixture.h>
#include <translate_options.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

#include <string>
#include <vector>

namespace ui {
namespace {

TEST(ClipboardKeystrokesX11, WhatXclipPlacedIsTyped)
{
    ASSERT_FALSE(testing::runCommand("command -v xclip").empty()) << "xclip is missing: install the package xclip";
    testing::SessionEventsFixture f;
    f.model().pi().platform = "Windows";
    const std::string text = "from xclip: ünïcode & <tags>";
    testing::runCommand("printf '%s' '" + text + "' | xclip -selection clipboard >/dev/null 2>&1");
    // xclip serves the selection from its own process; the application reads it as a paste would.
    ASSERT_TRUE(testing::waitForReal([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));

    auto list = toolbarControls(testing::SessionEventsFixture::kPeer, f.root);
    auto it = std::find_if(list.begin(), list.end(), [&](const TTextMenu& e) {
        return e.label == translate(*f.instance, "Send clipboard keystrokes");
    });
    ASSERT_NE(it, list.end());
    it->onPressed();
    EXPECT_TRUE(testing::waitForReal(
        [&] {
            f.run();
            return !f.callsOf("sessionInputString").empty();
        },
        5000));
    EXPECT_EQ(f.callsOf("sessionInputString"),
              std::vector<std::string>{"sessionInputString(" + f.session() + ", " + text + ")"});
}

} // namespace
} // namespace ui
