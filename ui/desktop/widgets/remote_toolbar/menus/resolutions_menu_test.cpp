/*
 * Runs the real menu against a scripted core and a fake window, checking which entries appear,
 * which requests reach the core and when the window is fitted. A case sets up the display, builds
 * the menu, triggers an action and settles the pending tasks before looking at the recorded calls.
 * The core merely records a resolution request, so a test that needs the peer to comply calls
 * showDisplay itself.
 */
#include "resolutions_menu.h"

#include <fit_window.h>
#include <log_capture.h>
#include <state_global.h>
#include <toolbar_host.h>
#include <translate_options.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

namespace ui {
namespace {

using testing::ToolbarHost;
using Strings = std::vector<std::string>;

// A remote-desktop session on display 0 of the peer, its window fitting on the 800 x 600
// offscreen screen (800 wide): a 402 x 358 frame around a 400 x 330 view.
struct Resolutions : ToolbarHost
{
    // The defaults are a physical display at its native size and a local screen of 2560x1440 that
    // the peer's list lacks, so neither the original nor the fit-local entry appears unless a test
    // changes something. The "original" view style is one of the conditions for fitting the
    // window.
    Resolutions()
    {
        core.setOption("session," + session(), "view_style", "original");
        core.answer("mainGetMainDisplay", R"({"w":2560,"h":1440})");
        showDisplay(1920, 1080, 1920, 1080);
        model().pi().resolutions = {{1920, 1080}, {1280, 720}};
    }
    // The display at width x height, whose native size is originalW x originalH (0 x 0: virtual).
    void showDisplay(int width, int height, int originalW, int originalH, double scale = 1)
    {
        Display d;
        d.width = width;
        d.height = height;
        d.originalWidth = originalW;
        d.originalHeight = originalH;
        d.scale = scale;
        // A display equal but for its native size or scale would not replace the old one.
        model().pi().displays.set({});
        model().pi().displays.set({d});
        model().pi().currentDisplay = 0;
        // The rectangle changes together with the display because the menu reads the size in
        // effect from it, not from the display's width and height.
        model().rect = QRectF(0, 0, width, height);
    }
    // Builds a fresh menu state, as an opening of the display menu does, and its submenu.
    QMenu* build()
    {
        // The constructor reads the local resolution and the starting field texts, so displays and
        // core answers must be set before this call.
        state = std::make_unique<ResolutionsMenu>(kPeer, root, adjustor);
        ToolbarMenuChildren out;
        state->addTo(out);
        fillToolbarMenu(menu, *root, out);
        settle();
        // Null stands for a submenu that was not offered, which the visibility cases rely on.
        return menu.actions().isEmpty() ? nullptr : menu.actions().front()->menu();
    }
    Strings sent() const { return core.callsOf({"sessionChangeResolution"}); }
    std::string change(int w, int h) const
    {
        return "sessionChangeResolution(" + session() + ", 0, " + std::to_string(w) + ", " + std::to_string(h) + ")";
    }
    std::string t(const char* key) { return translate(*instance, key); }

    // These members are initialized after the ToolbarHost base, whose session they use, and before
    // the constructor body runs.
    testing::FitWindow fitWindow{*this, {100, 100, 402, 358}, {400, 330}};
    std::shared_ptr<ScreenAdjustor> adjustor = ScreenAdjustor::create(root, {});
    QMenu menu;
    std::unique_ptr<ResolutionsMenu> state;
};

// Covers each condition of visibility by itself: the length of the list, a virtual display, the
// all-displays view and the keyboard permission. The custom row must appear exactly when the
// display is virtual.
TEST(ResolutionsMenu, Visibility)
{
    struct Case
    {
        const char* name;
        std::vector<Resolution> list;
        bool isVirtual;
        int current;
        bool keyboard;
        bool shown;
    };
    const Case cases[] = {
        {"one resolution on a physical display", {{1920, 1080}}, false, 0, true, false},
        {"one resolution on a virtual display", {{1920, 1080}}, true, 0, true, true},
        {"two resolutions", {{1920, 1080}, {1280, 720}}, false, 0, true, true},
        {"all displays at once", {{1920, 1080}, {1280, 720}}, true, -1, true, false},
        {"no keyboard permission", {{1920, 1080}, {1280, 720}}, true, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Resolutions r;
        r.showDisplay(1920, 1080, c.isVirtual ? 0 : 1920, c.isVirtual ? 0 : 1080);
        r.model().pi().resolutions = c.list;
        // This has to follow showDisplay, which sets the current display back to 0.
        r.model().pi().currentDisplay = c.current;
        r.model().setPermissions({{"keyboard", c.keyboard}});
        QMenu* sub = r.build();
        EXPECT_EQ(sub != nullptr, c.shown);
        if (sub) {
            EXPECT_EQ(r.menu.actions().front()->text().toStdString(), r.t("Resolution"));
            EXPECT_EQ(sub->findChild<QWidget*>("customResolutionRow") != nullptr, c.isVirtual);
        }
        // With no single display selected, calling the methods directly must neither send a
        // request nor remember a choice, so the guard is not left to the hidden menu alone.
        if (c.current == -1) {
            r.state->onChanged(std::string("1280x720"));
            r.state->changeResolution(1280, 720);
            r.settle();
            EXPECT_EQ(r.sent(), Strings{});
            EXPECT_EQ(stateGlobal(*r.instance).lastResolutionGroupValues.count(r.kPeer), 0u);
        }
    }
}

// Triggering the entry for the size already in effect must send nothing, while another entry sends
// exactly one request. The display stays at 1920x1080 throughout, since nothing here plays the
// peer's answer.
TEST(ResolutionsMenu, TheCurrentSizeIsSelectedAndSendsNothing)
{
    Resolutions r;
    QMenu* sub = r.build();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(r.state->groupValue(), "1920x1080");
    EXPECT_EQ(ToolbarHost::entries(sub), (Strings{"1920x1080", "1280x720"}))
        << "at the original size, without a best fit: the list alone";
    QAction* current = ToolbarHost::action(sub, "1920x1080");
    EXPECT_TRUE(current->isChecked());
    current->trigger();
    r.settle();
    EXPECT_EQ(r.sent(), Strings{});
    ToolbarHost::action(sub, "1280x720")->trigger();
    r.settle();
    EXPECT_EQ(r.sent(), Strings{r.change(1280, 720)});

    // A display of scale 2 shown at 3840 x 2160 is at 1920 x 1080 in its own pixels.
    Resolutions scaled;
    // The rectangle of 3840 x 2160 divided by the scale of 2 gives 1920x1080, which is the text
    // the selection must match.
    scaled.showDisplay(3840, 2160, 1920, 1080, 2);
    scaled.build();
    EXPECT_EQ(scaled.state->groupValue(), "1920x1080");
}

// A typed size is sent only when both sides are valid, but the custom choice is remembered in all
// cases. Building the menu again then has to select it, even though the display still has its old
// size.
TEST(ResolutionsMenu, CustomSizeOnAVirtualDisplay)
{
    struct Case
    {
        const char* name;
        const char* width;
        const char* height;
        bool sent;
    };
    const Case cases[] = {
        {"1280 x 800", "1280", "800", true},
        {"a zero side", "0", "800", false},
        {"an empty side", "1280", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Resolutions r;
        r.showDisplay(1920, 1080, 0, 0);
        QMenu* sub = r.build();
        ASSERT_NE(sub, nullptr);
        auto* width = sub->findChild<QLineEdit*>("customResolutionWidth");
        auto* height = sub->findChild<QLineEdit*>("customResolutionHeight");
        ASSERT_TRUE(width && height);
        EXPECT_EQ(width->text(), "1920") << "the fields start at the current size";
        width->setText(c.width);
        height->setText(c.height);
        // click() emits `clicked` as a user's click does, which setChecked() would not.
        sub->findChild<QRadioButton*>("customResolutionRadio")->click();
        r.settle();
        EXPECT_EQ(r.sent(), c.sent ? Strings{r.change(1280, 800)} : Strings{});
        EXPECT_EQ(stateGlobal(*r.instance).getLastResolutionGroupValue(r.kPeer, 0), "custom") << "remembered";
        r.build();
        EXPECT_EQ(r.state->groupValue(), "custom") << "still selected on reopening";
    }

    Resolutions r;
    r.showDisplay(1920, 1080, 0, 0);
    QMenu* sub = r.build();
    auto* field = sub->findChild<QLineEdit*>("customResolutionWidth");
    // The field starts with the four digits of "1920", so it must be emptied before the validator
    // lets more in.
    field->clear();
    // Key events pass through the validator one at a time: 1 and 2 go in, a and b are refused, 3
    // and 4 fill the field, and 5 would be a fifth digit.
    QTest::keyClicks(field, "12ab345");
    EXPECT_EQ(field->text(), "1234") << "digits only, at most 4";
}

// Walks through the entries above the list and the sources of the local size. Each block uses a
// new fixture, so remembered choices and recorded calls do not carry over.
TEST(ResolutionsMenu, OriginalAndFitLocalEntries)
{
    {
        SCOPED_TRACE("a physical display away from its original size, no local size in the list");
        Resolutions r;
        r.showDisplay(1280, 720, 1920, 1080);
        QMenu* sub = r.build();
        const std::string original = r.t("resolution_original_tip") + " 1920x1080";
        EXPECT_EQ(ToolbarHost::entries(sub), (Strings{original, "--", "1920x1080", "1280x720"}));
        ToolbarHost::action(sub, original)->trigger();
        r.settle();
        EXPECT_EQ(r.sent(), Strings{r.change(1920, 1080)});
    }
    {
        SCOPED_TRACE("the original size missing from the list");
        Resolutions r;
        // The original size is known and differs from the current one but is not in the list, so
        // its button is left out while the divider stays.
        r.showDisplay(1280, 720, 1600, 900);
        QMenu* sub = r.build();
        EXPECT_EQ(ToolbarHost::entries(sub), (Strings{"--", "1920x1080", "1280x720"}));
    }
    {
        SCOPED_TRACE("a virtual display fits the local screen");
        Resolutions r;
        // The local 2560x1440 is offered although the list lacks it, because a virtual display is
        // not bound to the list.
        r.showDisplay(1920, 1080, 0, 0);
        QMenu* sub = r.build();
        const std::string fit = r.t("resolution_fit_local_tip") + " 2560x1440";
        EXPECT_EQ(ToolbarHost::entries(sub), (Strings{fit, "[customResolutionRow]", "--", "1920x1080", "1280x720"}));
        ToolbarHost::action(sub, fit)->trigger();
        r.settle();
        EXPECT_EQ(r.sent(), Strings{r.change(2560, 1440)});
    }
    {
        SCOPED_TRACE("the local size in the list");
        Resolutions r;
        // The display is physical and at its original size here, so the listed local size alone
        // brings up the entry, and it comes first.
        r.model().pi().resolutions = {{2560, 1440}, {1920, 1080}};
        QMenu* sub = r.build();
        EXPECT_EQ(ToolbarHost::entries(sub).front(), r.t("resolution_fit_local_tip") + " 2560x1440");
    }
    // Both answers leave no local size, but just the text that is not JSON is logged; an empty
    // answer passes silently.
    for (const auto& [answer, logged] : {std::pair{"", false}, std::pair{"x", true}}) {
        SCOPED_TRACE(std::string("main display ") + answer);
        testing::LogCapture logs;
        Resolutions r;
        r.core.answer("mainGetMainDisplay", answer);
        r.showDisplay(1920, 1080, 0, 0);
        r.build();
        EXPECT_EQ(r.state->localResolution(), std::nullopt);
        EXPECT_EQ(logs.countPrefix("Failed to decode x, "), logged ? 1u : 0u);
    }
    {
        SCOPED_TRACE("Wayland takes the window's screen");
        Resolutions r;
        // The core would still answer 2560x1440 for the main display, so matching the offscreen
        // screen shows that the Wayland branch was taken.
        r.core.answer("mainCurrentIsWayland", true);
        r.build();
        const QSize screen = r.window()->screen()->geometry().size();
        EXPECT_EQ(r.state->localResolution(), (ResolutionSize{screen.width(), screen.height()}));
    }
}

// Each case but the first breaks one condition of the fit, and all of them send the request. The
// window must stay untouched up to the last millisecond before the delay ends.
TEST(ResolutionsMenu, TheFitCheckThreeSecondsAfterAChange)
{
    struct Case
    {
        const char* name;
        bool complied;
        bool maximized;
        bool fullscreen;
        const char* viewStyle;
        bool fitted;
    };
    const Case cases[] = {
        {"the peer complied", true, false, false, "original", true},
        {"maximised", true, true, false, "original", false},
        {"in full screen", true, false, true, "original", false},
        {"cannot be adjusted", true, false, false, "adaptive", false},
        {"another size", false, false, false, "original", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Resolutions r;
        r.model().pi().resolutions = {{1920, 1080}, {640, 400}};
        r.core.setOption("session," + r.session(), "view_style", c.viewStyle);
        r.fitWindow.window().maximized = c.maximized;
        stateGlobal(*r.instance).setFullscreen(c.fullscreen, false);
        QMenu* sub = r.build();
        ToolbarHost::action(sub, "640x400")->trigger();
        r.settle();
        EXPECT_EQ(r.sent(), Strings{r.change(640, 400)});
        // Plays the peer carrying out the request. Without it the display remains at 1920x1080,
        // which differs from the 640x400 asked for, and the check stops.
        if (c.complied) {
            r.showDisplay(640, 400, 1920, 1080);
        }
        r.advance(ResolutionsMenu::kFitCheckDelayMs - 1);
        r.settle();
        EXPECT_EQ(r.fitWindow.frames(), Strings{});
        r.advance(1);
        // After the delay the check passes through several awaits in a row. Settling repeatedly
        // lets the chain finish, so an empty list of frames means no fit and not one still under
        // way.
        for (int i = 0; i < 50; ++i) {
            r.settle();
        }
        // The expected y of 50 keeps the vertical centre at 279 (100 + 358 / 2 and 50 + 458 / 2).
        // Keeping the horizontal centre at 301 would put x at -21, while the expected x is 0.
        EXPECT_EQ(r.fitWindow.frames(), c.fitted ? Strings{"mw 0: setFrame 0,50 644x458"} : Strings{});
    }
}

} // namespace
} // namespace ui
