/*
 * Drives the remote toolbar's display menu against a test host and checks its entries, the session
 * options it writes and whether it stays open after a choice. A test first puts options, display
 * data and core replies into the host, then creates the menu and opens it, because the menu reads
 * its values on opening. Replies arrive through the event loop, so checks on their effects poll
 * with a bounded wait. Entries are compared as strings in which a plain entry appears as its
 * label, a widget row as its class name in brackets and a divider as "--".
 */
#include "display_menu.h"

#include "custom_scale_row.h"

#include <edge_thickness_control.h>
#include <ffi.h>
#include <log_capture.h>
#include <state_global.h>
#include <toolbar_host.h>
#include <translate_options.h>

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QToolButton>
#include <QWidgetAction>

namespace ui {
namespace {

using testing::ToolbarHost;
using Strings = std::vector<std::string>;

// Created as a local object instead of a gtest fixture, so one test can hold two sessions of
// different connection types side by side, or build a new host for each row of a table.
struct DisplayHost : ToolbarHost
{
    explicit DisplayHost(helpers::ConnType type = helpers::ConnType::RemoteDesktop)
        : ToolbarHost(type)
    {
        // One available codec is enough for the Codec submenu to appear, which the entry-order
        // test relies on. A test that needs other codecs sets its own answer before opening the
        // menu.
        core.answer("sessionAlternativeCodecs", R"({"h264":true})");
    }
    DisplayMenu* make()
    {
        // The callback captures this, so the host must stay at the same address for as long as the
        // menu can call it.
        menu = add(new DisplayMenu(
            kPeer, root, [this](bool on) { fullscreenCalls.push_back(on); }, toolbar));
        return menu;
    }
    // The groups arrive after a chain of core replies.
    template <class Pred>
    bool settleUntil(Pred done)
    {
        // Capped at 100 rounds, so a condition that never comes true ends in a false result and
        // not in a hang. The predicate is run again for the return value, so it must be repeatable
        // and free of side effects. If it already holds, no events are processed.
        for (int i = 0; i < 100 && !done(); ++i) {
            settle();
        }
        return done();
    }
    QMenu* openMenu()
    {
        QMenu* m = open(menu->submenuButton());
        // The menu can be visible before its entries exist, so the wait is for the first action.
        // On a timeout, or with a null menu, this records a failure but does not stop the test;
        // the caller still receives m.
        EXPECT_TRUE(settleUntil([m] { return m && !m->actions().isEmpty(); }));
        return m;
    }
    // Takes effect at the next opening, since that is when the menu reads the option; call it
    // before openMenu().
    void setViewStyle(const std::string& style) { core.setOption("session," + session(), "view_style", style); }
    void setScrollStyle(const std::string& style) { core.setOption("session," + session(), "scroll_style", style); }
    std::string t(const char* key) { return translate(*instance, key); }
    // The radio row of a widget entry, by its label.
    static QRadioButton* radioRow(QMenu* m, const std::string& label)
    {
        // The label is matched on the action's text, which a widget entry carries besides its
        // widget. A plain entry with the same label is passed over because the cast to
        // QWidgetAction gives null.
        for (QAction* a : m->actions()) {
            auto* w = qobject_cast<QWidgetAction*>(a);
            if (w && w->defaultWidget() && a->text().toStdString() == label) {
                return w->defaultWidget()->findChild<QRadioButton*>();
            }
        }
        ADD_FAILURE() << "no widget entry " << label;
        return nullptr;
    }
    static QMenu* submenu(QMenu* m, const std::string& label)
    {
        // Null means either that there is no entry with this label or that the entry has no
        // submenu.
        QAction* a = action(m, label);
        return a ? a->menu() : nullptr;
    }

    std::vector<bool> fullscreenCalls;
    DisplayMenu* menu = nullptr;
};

TEST(DisplayMenuEntries, OrderOfARemoteDesktopSession)
{
    DisplayHost h;
    h.setViewStyle("original");
    h.setScrollStyle("scrollbar");
    h.root->canvasModel.imageOverflow.set(true);
    h.make();
    QMenu* m = h.openMenu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ToolbarHost::entries(m),
              (Strings{h.t("Scale original"), h.t("Scale adaptive"), "[toolbarRadioRow]", "--", h.t("ScrollAuto"),
                       h.t("Scrollbar"), "[toolbarRadioRow]", "--", h.t("Image Quality"), h.t("Codec"), "--",
                       h.t("Show remote cursor"), "--", h.t("Show quality monitor"), h.t("Mute"),
                       h.t("Disable clipboard"), h.t("Lock after session end")}));
    EXPECT_TRUE(ToolbarHost::action(m, h.t("Scale original"))->isChecked());
    EXPECT_TRUE(ToolbarHost::action(m, h.t("Scrollbar"))->isChecked());
    // The entry list shows this row only as "[toolbarRadioRow]", so its label is read from the
    // action at index 2, the first such row.
    EXPECT_EQ(m->actions()[2]->text().toStdString(), h.t("Scale custom")) << "switching into custom keeps it open";
}

TEST(DisplayMenuEntries, CustomKeepsTheMenuOpenAndShowsTheSliderAdaptiveClosesIt)
{
    DisplayHost h;
    h.make();
    QMenu* m = h.openMenu();
    ASSERT_TRUE(m->isVisible());
    EXPECT_EQ(m->findChild<CustomScaleRow*>(), nullptr);
    // Clicks the radio button inside the row, as a user would, so the press is handled by the
    // widget and not by the menu, which would close. The slider row appears only after the values
    // are read again and the menu is rebuilt, hence the wait below.
    DisplayHost::radioRow(m, h.t("Scale custom"))->click();
    h.settleUntil([m] { return m->findChild<CustomScaleRow*>() != nullptr; });
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(h.core.option("session," + h.session(), "view_style"), "custom");
    auto* row = m->findChild<CustomScaleRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    Strings entries = ToolbarHost::entries(m);
    // Before the click the third entry was "[toolbarRadioRow]"; with custom selected it is a plain
    // entry, and the slider row comes directly after it.
    EXPECT_EQ(Strings(entries.begin(), entries.begin() + 5),
              (Strings{h.t("Scale original"), h.t("Scale adaptive"), h.t("Scale custom"), "[customScaleRow]", "--"}))
        << "no divider after the radios when custom is chosen, one below the row";

    QAction* adaptive = ToolbarHost::action(m, h.t("Scale adaptive"));
    ASSERT_NE(adaptive, nullptr);
    adaptive->trigger();
    // trigger() runs the action without the mouse handling that hides a popup, so the test closes
    // the menu itself.
    m->close();
    h.settleUntil([&h] { return h.core.option("session," + h.session(), "view_style") == "adaptive"; });
    EXPECT_EQ(h.core.option("session," + h.session(), "view_style"), "adaptive");
    EXPECT_EQ(h.menu->customScale(), nullptr) << "the slider row goes with the menu";
    m = h.openMenu();
    EXPECT_EQ(m->findChild<CustomScaleRow*>(), nullptr);
}

TEST(DisplayMenuEntries, TheSliderRowDrivesTheCustomScale)
{
    DisplayHost h;
    h.setViewStyle("custom");
    h.make();
    QMenu* m = h.openMenu();
    auto* row = m->findChild<CustomScaleRow*>();
    ASSERT_NE(row, nullptr);
    // No percent is stored for this session, so the row starts at 100%; one press of plus then
    // gives 101.
    EXPECT_EQ(row->slider()->thumbText(), "100%");
    row->plus()->click();
    EXPECT_EQ(h.menu->customScale()->percent(), 101);
    EXPECT_EQ(row->slider()->thumbText(), "101%");
    row->slider()->setValue(CustomScaleControls::kSliderDivisions);
    EXPECT_EQ(h.menu->customScale()->percent(), 1000);
    // The percent changes at once, but the option is written after a delay, so time has to be
    // moved on before waiting for it. The stored value is the last one, 1000, not the 101 set
    // before it.
    h.advance(CustomScaleControls::kApplyDelayMs);
    h.settleUntil([&h] { return h.core.option("session_ui," + h.session(), "custom_scale_percent").has_value(); });
    EXPECT_EQ(h.core.option("session_ui," + h.session(), "custom_scale_percent"), "1000");
}

TEST(DisplayMenuEntries, ScrollGroup)
{
    struct Case
    {
        const char* name;
        const char* viewStyle;
        const char* scrollStyle;
        bool overflow;
        bool shown;
        bool enabled;
        bool autoClosesMenu;
        // True when the edge-band slider is expected in the menu, which in this table is the case
        // only for "scrolledge".
        bool thickness;
    };
    // The second and third rows differ only in overflow: without it the scroll entries are still
    // listed but disabled. The last two show that ScrollAuto is a plain entry under "scrollbar"
    // and a widget row under "scrolledge".
    const Case cases[] = {
        {"hidden for adaptive", "adaptive", "scrollauto", true, false, false, false, false},
        {"disabled while the image fits", "original", "scrollbar", false, true, false, true, false},
        {"auto closes under scrollbar", "original", "scrollbar", true, true, true, true, false},
        {"auto keeps the menu open under scrolledge", "custom", "scrolledge", true, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayHost h;
        h.setViewStyle(c.viewStyle);
        h.setScrollStyle(c.scrollStyle);
        h.root->canvasModel.imageOverflow.set(c.overflow);
        h.make();
        QMenu* m = h.openMenu();
        const Strings entries = ToolbarHost::entries(m);
        // Finds the label only when ScrollAuto is a plain entry, because a widget row is listed by
        // class name. The search over action texts below also finds the widget form, so together
        // they tell hidden, plain and widget apart.
        const bool plainAuto = std::find(entries.begin(), entries.end(), h.t("ScrollAuto")) != entries.end();
        const QList<QAction*> actions = m->actions();
        const bool shown = plainAuto || std::any_of(actions.begin(), actions.end(), [&](QAction* a) {
                               return a->text().toStdString() == h.t("ScrollAuto");
                           });
        EXPECT_EQ(shown, c.shown) << ::testing::PrintToString(entries);
        EXPECT_EQ(m->findChild<EdgeThicknessControl*>() != nullptr, c.thickness);
        if (!c.shown) {
            continue;
        }
        EXPECT_EQ(plainAuto, c.autoClosesMenu) << "a plain entry closes the menu, a widget row keeps it";
        for (QAction* a : m->actions()) {
            if (a->text().toStdString() == h.t("ScrollAuto") || a->text().toStdString() == h.t("ScrollEdge")) {
                EXPECT_EQ(a->isEnabled(), c.enabled) << a->text().toStdString();
            }
        }
    }
}

TEST(DisplayMenuEntries, ScrollChoicesAndTheOverflowFlag)
{
    DisplayHost h;
    h.setViewStyle("original");
    h.root->canvasModel.imageOverflow.set(false);
    h.make();
    QMenu* m = h.openMenu();
    QAction* edge = nullptr;
    for (QAction* a : m->actions()) {
        if (a->text().toStdString() == h.t("ScrollEdge")) {
            edge = a;
        }
    }
    ASSERT_NE(edge, nullptr);
    EXPECT_FALSE(edge->isEnabled());
    h.root->canvasModel.imageOverflow.set(true);
    h.settle();
    // The overflow change rebuilds the open menu, so the row is looked up again; edge points to an
    // action of the earlier build and must not be used from here on.
    EXPECT_TRUE(DisplayHost::radioRow(m, h.t("ScrollEdge"))->isEnabled()) << "re-evaluated while open";

    h.core.clearCalls();
    DisplayHost::radioRow(m, h.t("ScrollEdge"))->click();
    h.settleUntil([m] { return m->findChild<EdgeThicknessControl*>() != nullptr; });
    EXPECT_TRUE(m->isVisible()) << "ScrollEdge never closes the menu";
    EXPECT_EQ(h.core.option("session," + h.session(), "scroll_style"), "scrolledge");
    auto* thickness = m->findChild<EdgeThicknessControl*>();
    ASSERT_NE(thickness, nullptr) << "rebuilt with the band slider";
    EXPECT_EQ(thickness->thickness(), 100) << "no band of the session's own: the canvas default";
    thickness->setValue(42);
    // Waits on the canvas value and then reads the option without another wait, so this passes
    // only if the option is stored by the time the canvas changes.
    h.settleUntil([&h] { return h.root->canvasModel.edgeScrollEdgeThickness == 42; });
    EXPECT_EQ(h.core.option("session," + h.session(), "edge_scroll_edge_thickness"), "42");
    EXPECT_EQ(h.root->canvasModel.edgeScrollEdgeThickness, 42);
}

TEST(DisplayMenuEntries, QualityAndCodecSubmenus)
{
    DisplayHost h;
    // Replaces the host's default answer before the menu is opened. With all four codecs false
    // there is nothing to choose from, and the Codec entry is left out.
    h.core.answer("sessionAlternativeCodecs", R"({"vp8":false,"av1":false,"h264":false,"h265":false})");
    h.make();
    QMenu* m = h.openMenu();
    const Strings entries = ToolbarHost::entries(m);
    EXPECT_NE(std::find(entries.begin(), entries.end(), h.t("Image Quality")), entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), h.t("Codec")), entries.end()) << "an empty codec list";
    EXPECT_FALSE(ToolbarHost::entries(DisplayHost::submenu(m, h.t("Image Quality"))).empty());
}

TEST(DisplayMenuEntries, RemoteDesktopOnlyEntries)
{
    using Json = nlohmann::ordered_json;
    // Gives both sessions the same resolutions, privacy modes and cursor toggle, so a difference
    // in their entries comes from the connection type alone.
    const auto prepare = [](DisplayHost& h) {
        auto& pi = h.model().pi();
        pi.resolutions = {{1920, 1080}, {1280, 720}};
        pi.features.privacyMode = true;
        // Each pair is a key followed by the label shown in the submenu, so the submenu lists
        // "Mag" and "Virtual display".
        pi.platformAdditions["supported_privacy_mode_impl"] =
            Json::array({Json::array({"privacy_mode_impl_mag", "Mag"}),
                         Json::array({"privacy_mode_impl_virtual_display", "Virtual display"})});
        h.model().rect = QRectF(0, 0, 1920, 1080);
        h.setToggle("show-remote-cursor", true);
    };
    DisplayHost camera(helpers::ConnType::ViewCamera);
    prepare(camera);
    camera.make();
    const Strings cameraEntries = ToolbarHost::entries(camera.openMenu());
    for (const auto& absent : {camera.t("Resolution"), camera.t("Virtual display"), camera.t("Privacy mode")}) {
        EXPECT_EQ(std::find(cameraEntries.begin(), cameraEntries.end(), absent), cameraEntries.end()) << absent;
    }

    DisplayHost desktop;
    prepare(desktop);
    desktop.make();
    QMenu* m = desktop.openMenu();
    const Strings entries = ToolbarHost::entries(m);
    EXPECT_NE(std::find(entries.begin(), entries.end(), desktop.t("Resolution")), entries.end());
    // Stops the test here if the list is too short, since end() - 2 would be undefined on fewer
    // than two entries.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(Strings(entries.end() - 2, entries.end()), (Strings{"--", desktop.t("Privacy mode")}))
        << "two implementations: a divider and the submenu";
    EXPECT_EQ(ToolbarHost::entries(DisplayHost::submenu(m, desktop.t("Privacy mode"))),
              (Strings{"Mag", "Virtual display"}));
    EXPECT_GT(entries.size(), cameraEntries.size()) << "the cursor group too";
}

TEST(DisplayMenuEntries, AResolutionChosenInTheOpenMenu)
{
    DisplayHost h;
    auto& pi = h.model().pi();
    pi.resolutions = {{1920, 1080}, {1280, 720}};
    Display d;
    d.width = 1920;
    d.height = 1080;
    pi.displays.set({d});
    h.model().rect = QRectF(0, 0, 1920, 1080);
    h.make();
    QMenu* m = h.openMenu();
    QAction* resolution = ToolbarHost::action(m, h.t("Resolution"));
    ASSERT_TRUE(resolution && resolution->menu());
    QMenu* sub = resolution->menu();
    // Opened from the menu, so choosing in it closes the whole cascade.
    m->setActiveAction(resolution);
    // The Right key opens the active action's submenu through the menu itself, which makes it part
    // of the cascade; a separate popup() call would not link the two.
    QTest::keyClick(m, Qt::Key_Right);
    h.settleUntil([sub] { return sub->isVisible(); });
    ASSERT_TRUE(sub->isVisible());
    QAction* choice = ToolbarHost::action(sub, "1280x720");
    ASSERT_NE(choice, nullptr);
    // The menus hide, and the display menu forgets its values, before the entry's handler runs.
    QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(choice).center());
    h.settleUntil([&h] { return !h.callsOf("sessionChangeResolution").empty(); });
    EXPECT_FALSE(m->isVisible());
    // Comparing the whole list also proves that the call was made exactly once, for display 0 with
    // the chosen width and height.
    EXPECT_EQ(h.callsOf("sessionChangeResolution"),
              Strings{"sessionChangeResolution(" + h.session() + ", 0, 1280, 720)"});
}

} // namespace
} // namespace ui
