/*
 * Exercises the toolbar's menu builders, including the privacy mode and virtual display menus,
 * against a scripted core. The tests set the peer's model and the core's answers through Menus,
 * build a list, and compare labels, ticks, enabled states and the recorded core calls. Callbacks
 * merely spawn work, so the scheduler has to run before their effects can be checked. Entries hold
 * values from build time, so a test that changes the state builds the list again to see the
 * difference.
 */
#include "display_menus.h"

#include "privacy_mode_menu.h"
#include "session_menu_state.h"
#include "virtual_display_menu.h"

#include <dialog_manager.h>
#include <log_capture.h>
#include <msg_box.h>
#include <peer_bool_option.h>
#include <session_menu_fixture.h>
#include <shared_states.h>
#include <translate_options.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

namespace ui {
namespace {

using Strings = std::vector<std::string>;

// [[key, name], …] as the peer sends it (a braced list of pairs would become an object).
nlohmann::ordered_json pairs(const std::vector<std::pair<std::string, std::string>>& list)
{
    auto out = nlohmann::ordered_json::array();
    for (const auto& [key, name] : list) {
        out.push_back(nlohmann::ordered_json::array({key, name}));
    }
    return out;
}

// Created as a plain local object instead of through TEST_F, so one test can use several
// independent sessions, as the loops over cases do.
class Menus : public testing::SessionMenuFixture
{
public:
    std::string t(const std::string& key) { return translate(*instance, key); }
    template <class Entry>
    void choose(const std::vector<Entry>& entries, const std::string& label, auto value)
    {
        // Looks an entry up by its translated label and requires it to be enabled before running
        // it. A failed ASSERT leaves this helper only; the calling test continues.
        const auto* entry = find(entries, label);
        ASSERT_NE(entry, nullptr) << label;
        ASSERT_TRUE(entry->enabled()) << label;
        entry->onChanged(value);
        // The callback has just queued its coroutine. Without this run the core would not have
        // received the call that the test looks for next.
        scheduler->runUntilIdle();
    }
    // Dereferences the lookup directly, so the state for kPeer must already be registered.
    Rx<std::string>& privacy() { return *PrivacyModeState::find(instance->registry(), kPeer); }
    // Changes the number of displays and leaves the current display as it was, so tests can set
    // that separately.
    void twoDisplays() { model().pi().displays.set({Display{}, Display{}}); }
};

TEST(ViewStyleQualityEntries, TheGroupValueComesFromTheCore)
{
    Menus f;
    f.core.answer("sessionGetViewStyle", "custom");
    auto styles = f.build(toolbarViewStyle(f.root));
    EXPECT_EQ(Menus::labels(styles), (Strings{f.t("Scale original"), f.t("Scale adaptive"), f.t("Scale custom")}));
    EXPECT_EQ(std::count_if(styles.begin(), styles.end(), [](const auto& e) { return e.selected(); }), 1);
    EXPECT_TRUE(styles[2].selected());
    f.core.clearScript("sessionGetViewStyle");
    f.choose(styles, f.t("Scale original"), std::optional<std::string>("original"));
    EXPECT_EQ(f.callsOf("sessionSetViewStyle"), Strings{"sessionSetViewStyle(" + f.session() + ", original)"});

    // Stands for a setting that has no value. The group becomes the empty string, which matches
    // none of the four qualities, so the list is complete but has no selection.
    f.core.answer("sessionGetImageQuality", nullptr);
    auto none = f.build(toolbarImageQuality(Menus::kPeer, f.root));
    EXPECT_EQ(none.size(), 4u);
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const auto& e) { return e.selected(); })) << "none set";
    // Calls the callback directly with no value. Running the scheduler afterwards shows that
    // nothing was queued, not just that nothing has happened yet.
    none[0].onChanged(std::nullopt);
    f.scheduler->runUntilIdle();
    EXPECT_TRUE(f.callsOf("sessionSetImageQuality").empty()) << "an empty choice is ignored";
}

TEST(ViewStyleQualityEntries, CustomStartsTheChangeAndOpensTheDialog)
{
    Menus f;
    auto quality = f.build(toolbarImageQuality(Menus::kPeer, f.root));
    // One click must have both effects: the word "custom" goes to the core, and the dialog opens,
    // which the fixture records in asked.
    f.choose(quality, f.t("Custom"), std::optional<std::string>("custom"));
    EXPECT_EQ(f.callsOf("sessionSetImageQuality"), Strings{"sessionSetImageQuality(" + f.session() + ", custom)"});
    EXPECT_EQ(f.asked, Strings{"custom quality"});
}

TEST(CodecEntries, Cases)
{
    // An empty format leaves the quality monitor's value unset. The logged member separates an
    // availability that says "none" from one that cannot be read, as both give an empty list.
    struct Case
    {
        const char* name;
        const char* codecs;
        const char* preference;
        const char* format;
        Strings want;
        bool logged;
    };
    // The "only h265" case shows that VP9 appears without being reported. The last three cases
    // fail at different steps: at parsing, at reading a member as a boolean, and at the check for
    // an object.
    const Case cases[] = {
        {"all false gives none", R"({"vp8":false,"av1":false,"h264":false,"h265":false})", "auto", "", {}, false},
        {"only h265", R"({"h265":true})", "", "", {"Auto", "VP9", "H265"}, false},
        {"auto with the format",
         R"({"vp8":true,"av1":true,"h264":true,"h265":true})",
         "auto",
         "VP9",
         {"Auto (VP9)", "VP8", "VP9", "AV1", "H264", "H265"},
         false},
        {"auto without a format", R"({"av1":true})", "auto", "", {"Auto", "VP9", "AV1"}, false},
        {"malformed", R"({"vp8":tru)", "auto", "", {}, true},
        {"a member that is not a boolean", R"({"vp8":"yes","h265":true})", "auto", "", {}, true},
        {"not an object", R"([true])", "auto", "", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the fixture, so it is destroyed after it and captures for the fixture's
        // whole life.
        testing::LogCapture logs;
        Menus f;
        f.core.answer("sessionAlternativeCodecs", c.codecs);
        f.core.setOption("session," + f.session(), "codec-preference", c.preference);
        if (*c.format) {
            f.root->qualityMonitorModel.data.codecFormat = c.format;
        }
        auto entries = f.build(toolbarCodec(f.root));
        Strings want;
        for (const auto& label : c.want) {
            // "Auto" is the one translated word; the codec names and the bracketed format are
            // compared literally.
            want.push_back(label == std::string("Auto")         ? f.t("Auto")
                           : label == std::string("Auto (VP9)") ? f.t("Auto") + " (VP9)"
                                                                : label);
        }
        EXPECT_EQ(Menus::labels(entries), want);
        // At most one, not exactly one: with an empty preference no entry matches the group.
        EXPECT_LE(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.selected(); }), 1);
        EXPECT_EQ(logs.countPrefix("Show Codec Preference err="), c.logged ? 1u : 0u);
    }
}

TEST(CodecEntries, AChoiceIsStoredForThePeerThenApplied)
{
    Menus f;
    f.core.answer("sessionAlternativeCodecs", R"({"h264":true})");
    auto entries = f.build(toolbarCodec(f.root));
    f.choose(entries, "H264", std::optional<std::string>("h264"));
    const auto calls = f.core.calls();
    // Gives the position of the first recorded call that begins with the prefix, so that two calls
    // can be compared for order.
    auto at = [&](const std::string& prefix) {
        return std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.starts_with(prefix); }) -
               calls.begin();
    };
    EXPECT_EQ(f.callsOf("sessionPeerOption"),
              Strings{"sessionPeerOption(" + f.session() + ", codec-preference, h264)"});
    // The apply call carries no codec name, so the store has to come first for the new choice to
    // take effect.
    EXPECT_LT(at("sessionPeerOption"), at("sessionChangePreferCodec"));
}

TEST(CursorToggles, TheLockFlagWithMergedDisplaysAndMultiUiSessions)
{
    for (const bool merged : {true, false}) {
        SCOPED_TRACE(merged ? "display -1" : "multi-UI session");
        Menus f;
        auto locked = ShowRemoteCursorLockState::find(f.instance->registry(), Menus::kPeer);
        // Starts locked, so that the later check proves the builder cleared the flag and did not
        // simply find it unset.
        locked->set(true);
        if (merged) {
            f.model().pi().currentDisplay = -1;
        } else {
            f.core.answer("sessionIsMultiUiSession", true);
        }
        auto entries = f.build(toolbarCursor(Menus::kPeer, f.root));
        EXPECT_FALSE(locked->get());
        ASSERT_NE(Menus::find(entries, f.t("Show remote cursor")), nullptr);
        // The cleared flag has to be in effect within the same build: the show entry is made after
        // the flag changes and so comes out enabled.
        EXPECT_TRUE(Menus::find(entries, f.t("Show remote cursor"))->enabled());
        EXPECT_EQ(Menus::find(entries, f.t("Follow remote cursor")), nullptr);
    }
}

TEST(CursorToggles, FollowingTheRemoteCursorShowsItAndLocksItsEntry)
{
    Menus f;
    // The version and the second display together meet the conditions for following, so both
    // follow entries appear between the show and zoom entries.
    f.model().pi().version = "1.2.4";
    f.twoDisplays();
    auto shown = ShowRemoteCursorState::find(f.instance->registry(), Menus::kPeer);
    auto locked = ShowRemoteCursorLockState::find(f.instance->registry(), Menus::kPeer);
    auto entries = f.build(toolbarCursor(Menus::kPeer, f.root));
    EXPECT_EQ(Menus::labels(entries), (Strings{f.t("Show remote cursor"), f.t("Follow remote cursor"),
                                               f.t("Follow remote window focus"), f.t("Zoom cursor")}));
    // Both options start off. The click turns following on and sets the lock, and then turns the
    // remote cursor on because it was off when the list was built.
    f.choose(entries, f.t("Follow remote cursor"), std::optional<bool>(true));
    EXPECT_TRUE(f.toggle("follow-remote-cursor"));
    EXPECT_TRUE(f.toggle("show-remote-cursor")) << "flipped because it was off";
    EXPECT_TRUE(shown->get());
    EXPECT_TRUE(locked->get());
    // The first list was built before the lock was set, so its show entry is still enabled.
    // Building again picks up the lock and the new tick.
    auto again = f.build(toolbarCursor(Menus::kPeer, f.root));
    EXPECT_FALSE(Menus::find(again, f.t("Show remote cursor"))->enabled()) << "locked while following";
    EXPECT_TRUE(Menus::find(again, f.t("Follow remote cursor"))->value);
}

TEST(CursorToggles, ZoomAndFollowEntriesWhereTheyApply)
{
    struct Case
    {
        const char* name;
        std::function<void(Menus&)> setup;
        bool follow;
        bool zoom;
    };
    // Each variant departs from the first in one respect. The merged case keeps two displays, so
    // the value -1 alone removes the follow entries; the view style "original" removes the zoom
    // entry and leaves following alone.
    const Case cases[] = {
        {"two displays from 1.2.4", [](Menus& f) { f.twoDisplays(); }, true, true},
        {"one display", [](Menus& f) { f.model().pi().displays.set({Display{}}); }, false, true},
        {"all displays merged",
         [](Menus& f) {
             f.twoDisplays();
             f.model().pi().currentDisplay = -1;
         },
         false, true},
        {"view style original",
         [](Menus& f) {
             f.twoDisplays();
             f.core.answer("sessionGetViewStyle", "original");
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Menus f;
        // Set before the case's own setup, so the version is not the reason for a missing follow
        // entry.
        f.model().pi().version = "1.2.4";
        c.setup(f);
        auto entries = f.build(toolbarCursor(Menus::kPeer, f.root));
        EXPECT_EQ(Menus::find(entries, f.t("Follow remote cursor")) != nullptr, c.follow);
        EXPECT_EQ(Menus::find(entries, f.t("Follow remote window focus")) != nullptr, c.follow);
        EXPECT_EQ(Menus::find(entries, f.t("Zoom cursor")) != nullptr, c.zoom);
    }
}

TEST(DisplayToggles, Cases)
{
    Menus f;
    // The stored option is not touched, so the tick seen below comes from view-only itself.
    f.model().viewOnly = true;
    auto entries = f.build(toolbarDisplayToggle(Menus::kPeer, f.root));
    const auto* clipboard = Menus::find(entries, f.t("Disable clipboard"));
    ASSERT_NE(clipboard, nullptr);
    EXPECT_TRUE(clipboard->value) << "view-only";
    EXPECT_FALSE(clipboard->enabled());

    // Builds a new list on each call, so changes made to the model between two calls are seen.
    auto has = [&](Menus& m, const std::string& label) {
        auto list = m.build(toolbarDisplayToggle(Menus::kPeer, m.root));
        return Menus::find(list, m.t(label)) != nullptr;
    };
    {
        Menus m;
        // The file clipboard needs the local core, the peer's key and version 1.2.4. The first two
        // are granted here, so 1.2.3 fails on the version alone; then the key is removed with the
        // version right.
        m.core.answer("mainHasFileClipboard", true);
        m.model().pi().platformAdditions["has_file_clipboard"] = true;
        m.model().pi().version = "1.2.3";
        EXPECT_FALSE(has(m, "Enable file copy and paste")) << "1.2.3";
        m.model().pi().version = "1.2.4";
        EXPECT_TRUE(has(m, "Enable file copy and paste")) << "1.2.4";
        m.model().pi().platformAdditions.erase("has_file_clipboard");
        EXPECT_FALSE(has(m, "Enable file copy and paste")) << "no file clipboard at the peer";
    }
    {
        Menus m;
        m.model().pi().isSupportMultiUiSession = true;
        m.twoDisplays();
        // Two displays and multi-UI support are in place, so the missing user default is what
        // hides the entry. Later the default stays and a display is taken away.
        EXPECT_FALSE(has(m, "Show displays as individual windows")) << "show_monitors_toolbar unset";
        m.core.setOption("user_default", "show_monitors_toolbar", "Y");
        EXPECT_TRUE(has(m, "Show displays as individual windows"));
        m.model().pi().displays.set({Display{}});
        EXPECT_FALSE(has(m, "Show displays as individual windows")) << "one display";

        EXPECT_FALSE(has(m, "Use all my displays for the remote session")) << "one local screen";
        // This entry depends on the local screens, not on the peer's displays: it appears while
        // the peer has one display, as soon as a second local screen exists.
        m.screens.push_back(QRect(1920, 0, 1920, 1080));
        EXPECT_TRUE(has(m, "Use all my displays for the remote session"));
    }
    {
        Menus m;
        m.model().pi().version = "1.2.4";
        // AV1 and VP9 offer true color and H264 does not, with everything else unchanged.
        for (const char* format : {"AV1", "VP9", "H264"}) {
            m.root->qualityMonitorModel.data.codecFormat = format;
            EXPECT_EQ(has(m, "True color (4:4:4)"), std::string(format) != "H264") << format;
        }
    }
}

TEST(KeyboardToggles, Cases)
{
    Menus f;
    auto& input = f.root->inputModel;
    // A peer that takes the mode, whose image is not laid out yet: the request is refused.
    f.model().pi().platform = "Windows";
    f.model().pi().version = "1.4.6";
    f.host.channelAnswers["enableNativeRelativeMouseMode"] = true;
    auto entries = toolbarKeyboardToggles(f.root);
    // The entry is enabled even though the request will fail, so the refusal is found at the
    // click. The flag must then be back at its earlier value, false.
    f.choose(entries, f.t("Relative mouse mode"), std::optional<bool>(true));
    EXPECT_FALSE(input.relativeMouseModeEnabled.get()) << "refused: the previous value stays";
    input.updateImageWidgetSize(QSizeF(800, 600));
    // The same entry works without building the list again, because its callback reads the input
    // model at the time of the click.
    f.choose(entries, f.t("Relative mouse mode"), std::optional<bool>(true));
    EXPECT_TRUE(input.relativeMouseModeEnabled.get());

    struct Wheel
    {
        const char* name;
        nlohmann::ordered_json own;
        bool want;
    };
    // With the user default at "Y", the first two rows inherit true. The third must give false,
    // which shows that the session's own "N" is not overridden.
    const Wheel wheels[] = {{"none: the user default", nullptr, true},
                            {"empty: the user default", "", true},
                            {"the session's own", "N", false}};
    f.core.setOption("user_default", "reverse_mouse_wheel", "Y");
    for (const auto& w : wheels) {
        SCOPED_TRACE(w.name);
        f.core.answer("sessionGetReverseMouseWheelSync", w.own);
        auto list = toolbarKeyboardToggles(f.root);
        ASSERT_NE(Menus::find(list, f.t("Reverse mouse wheel")), nullptr);
        EXPECT_EQ(Menus::find(list, f.t("Reverse mouse wheel"))->value, w.want);
    }
    EXPECT_NE(Menus::find(toolbarKeyboardToggles(f.root), f.t("Swap control-command key")), nullptr);
    // Nothing but the platform name changes, and that is enough to remove the swap entry.
    f.model().pi().platform = "Mac OS";
    EXPECT_EQ(Menus::find(toolbarKeyboardToggles(f.root), f.t("Swap control-command key")), nullptr);
}

TEST(PrivacyModeEntries, Implementations)
{
    using Json = nlohmann::ordered_json;
    struct Case
    {
        const char* name;
        std::optional<Json> impls;
        Strings want;
    };
    // One implementation is shown under the general label, two under their own names. In the
    // malformed case a pair must have exactly two members, both strings: ["c", "C", "extra"] is
    // dropped and ["c", "C"] is kept.
    const Case cases[] = {
        {"absent: the default one", std::nullopt, {"Privacy mode"}},
        {"none", Json::array(), {}},
        {"one", pairs({{"privacy_mode_impl_virtual_display", "Virtual display"}}), {"Privacy mode"}},
        {"two",
         pairs({{"privacy_mode_impl_mag", "Mag"}, {"privacy_mode_impl_virtual_display", "Virtual display"}}),
         {"Mag", "Virtual display"}},
        {"a list of pairs given as an object", Json{{"privacy_mode_impl_mag", "Mag"}}, {}},
        {"not a list", Json("privacy_mode_impl_mag"), {}},
        {"malformed pairs dropped",
         Json::array({Json::array({"a", "A"}), Json::array({"b"}), Json::array({"k", 1}), Json::array({1, "x"}),
                      Json::array({"c", "C", "extra"}), Json::array({"c", "C"})}),
         {"A", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Menus f;
        // Leaving the key out differs from setting an empty list: the first offers the default
        // implementation, the second offers nothing.
        if (c.impls) {
            f.model().pi().platformAdditions["supported_privacy_mode_impl"] = *c.impls;
        }
        Strings want;
        for (const auto& label : c.want) {
            want.push_back(f.t(label));
        }
        EXPECT_EQ(Menus::labels(toolbarPrivacyMode(f.privacy(), f.root)), want);
    }
}

TEST(PrivacyModeEntries, ToggleCallsAndTheirTimeStamp)
{
    Menus f;
    f.model().pi().platformAdditions["supported_privacy_mode_impl"] =
        pairs({{"privacy_mode_impl_virtual_display", "Virtual display"}});
    // Moves the clock first, so the time stamp is compared with a time this test has set.
    f.scheduler->advance(10000);
    // A listed implementation is switched through the call that names it and carries the wanted
    // state. The second session below lists none and so goes through the plain option flip, but
    // records the time in the same way.
    f.choose(toolbarPrivacyMode(f.privacy(), f.root), f.t("Privacy mode"), std::optional<bool>(true));
    EXPECT_EQ(f.callsOf("sessionTogglePrivacyMode"),
              Strings{"sessionTogglePrivacyMode(" + f.session() + ", privacy_mode_impl_virtual_display, true)"});
    EXPECT_EQ(sessionMenuState(*f.instance).togglePrivacyModeTime, f.scheduler->nowMs());

    Menus g;
    g.scheduler->advance(20000);
    g.choose(toolbarPrivacyMode(g.privacy(), g.root), g.t("Privacy mode"), std::optional<bool>(true));
    EXPECT_EQ(g.callsOf("sessionToggleOption"), Strings{"sessionToggleOption(" + g.session() + ", privacy-mode)"});
    EXPECT_EQ(sessionMenuState(*g.instance).togglePrivacyModeTime, g.scheduler->nowMs());
}

TEST(PrivacyModeEntries, DeniedWithTheSecondActiveOnlyItRemains)
{
    Menus f;
    f.model().pi().platformAdditions["supported_privacy_mode_impl"] =
        pairs({{"privacy_mode_impl_mag", "Mag"}, {"privacy_mode_impl_virtual_display", "Virtual"}});
    // Permission is withdrawn while the second implementation is active. That one stays in the
    // list so that the user can still leave privacy mode, and the inactive first one disappears.
    f.model().setPermissions({{"privacy_mode", false}});
    f.privacy().set("privacy_mode_impl_virtual_display");
    auto entries = toolbarPrivacyMode(f.privacy(), f.root);
    ASSERT_EQ(Menus::labels(entries), Strings{f.t("Virtual")});
    EXPECT_TRUE(entries[0].value);
    EXPECT_TRUE(entries[0].enabled());
    // The entry is enabled, yet a request to switch on must not reach the core. The count of one
    // after the next click therefore belongs to the switch-off.
    f.choose(entries, f.t("Virtual"), std::optional<bool>(true));
    EXPECT_TRUE(f.callsOf("sessionTogglePrivacyMode").empty()) << "switching on is ignored";
    f.choose(entries, f.t("Virtual"), std::optional<bool>(false));
    EXPECT_EQ(f.callsOf("sessionTogglePrivacyMode").size(), 1u) << "switching off is allowed";

    // Once nothing is active there is nothing left to switch off, so the denied permission empties
    // the list.
    f.privacy().set("");
    EXPECT_TRUE(toolbarPrivacyMode(f.privacy(), f.root).empty()) << "denied and off";
}

TEST(PrivacyModeEntries, TheDisplayRule)
{
    Menus f;
    auto& pi = f.model().pi();
    // With this display current, switching on is refused: no option call is made, and a message
    // asks the user to change the display first.
    pi.currentDisplay = 1;
    pi.version = "1.4.7";
    f.choose(toolbarPrivacyMode(f.privacy(), f.root), f.t("Privacy mode"), std::optional<bool>(true));
    EXPECT_TRUE(f.callsOf("sessionToggleOption").empty());
    EXPECT_TRUE(f.root->dialogManager().existing(
        msgBoxTag(f.root->sessionId, "custom-nook-nocancel-hasclose", "info", "Please switch to Display 1 first", "")));
    EXPECT_FALSE(allowDisplaySwitchInPrivacyMode(*f.instance, pi, "privacy_mode_impl_mag"));
    // Display switching starts at 1.4.8 and depends on the implementation: exclude_from_capture
    // permits it, virtual_display does not.
    pi.version = "1.4.8";
    EXPECT_TRUE(allowDisplaySwitchInPrivacyMode(*f.instance, pi, "privacy_mode_impl_exclude_from_capture"));
    EXPECT_FALSE(allowDisplaySwitchInPrivacyMode(*f.instance, pi, "privacy_mode_impl_virtual_display"));
    // On this platform neither the old version nor the unknown key prevents switching.
    pi.platform = "Mac OS";
    pi.version = "1.0.0";
    EXPECT_TRUE(allowDisplaySwitchInPrivacyMode(*f.instance, pi, "anything"));

    Menus off;
    off.model().pi().currentDisplay = 1;
    // Privacy mode is on and the display is the one refused above, yet switching off goes through.
    off.privacy().set(kDefaultPrivacyModeImpl);
    off.choose(toolbarPrivacyMode(off.privacy(), off.root), off.t("Privacy mode"), std::optional<bool>(false));
    EXPECT_EQ(off.callsOf("sessionToggleOption").size(), 1u) << "off is always allowed";
}

TEST(VirtualDisplayEntries, TheOwnDriver)
{
    Menus f;
    auto& pi = f.model().pi();
    // The indexes count from one, so 2 and 4 tick the second and fourth entries. The "3" is a
    // string, not an integer, and leaves the third entry without a tick.
    pi.platformAdditions = {{"is_installed", true},
                            {"idd_impl", "tarnwick_idd"},
                            {"tarnwick_virtual_displays", nlohmann::ordered_json::array({2, "3", 4})}};
    int changes = 0;
    auto menu = getVirtualDisplayMenuChildren(f.root, Menus::kPeer, [&] { ++changes; });
    const auto& items = menu->items();
    // Four displays, a divider and the entry that removes them all.
    ASSERT_EQ(items.size(), 6u);
    std::vector<bool> ticks;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].label, f.t("Virtual display") + " " + std::to_string(i + 1));
        ticks.push_back(items[i].checked);
        EXPECT_TRUE(items[i].enabled);
    }
    EXPECT_EQ(ticks, (std::vector<bool>{false, true, false, true})) << "a non-integer index is dropped";
    EXPECT_EQ(items[4].kind, VirtualDisplayItem::Kind::divider);
    EXPECT_EQ(items[5].label, f.t("Plug out all"));

    QSignalSpy spy(menu.get(), &RxBase::changed);
    // The menu follows the privacy state by itself: one change gives one signal, and the items
    // read afterwards are disabled without building the menu again.
    f.privacy().set("privacy_mode_impl_mag");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(menu->items()[0].enabled);
    EXPECT_FALSE(menu->items()[5].enabled);
    // Privacy mode is cleared again before the clicks below, since it disabled these items.
    f.privacy().set("");

    menu->items()[0].onChanged(true);
    f.scheduler->runUntilIdle();
    menu->items()[5].onPressed();
    f.scheduler->runUntilIdle();
    // The first item sends its index 1 with true. Plugging out everything is a single call with
    // index -1 and false, not one call for each display.
    EXPECT_EQ(f.callsOf("sessionToggleVirtualDisplay"),
              (Strings{"sessionToggleVirtualDisplay(" + f.session() + ", 1, true)",
                       "sessionToggleVirtualDisplay(" + f.session() + ", -1, false)"}));
    EXPECT_EQ(changes, 2);
}

TEST(VirtualDisplayEntries, TheCountedDriver)
{
    struct Case
    {
        int count;
        bool remove;
        bool add;
        bool plugOutAll;
    };
    // With 0 there is nothing to remove, 2 allows both directions, and 4 no longer allows adding.
    // The count of 9 lies beyond that limit and must behave like 4, while still being shown as 9.
    const Case cases[] = {
        {0, false, true, false}, {2, true, true, true}, {4, true, false, true}, {9, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Menus f;
        f.model().pi().platformAdditions = {
            {"is_installed", true}, {"idd_impl", "amyuni_idd"}, {"amyuni_virtual_displays", c.count}};
        int changes = 0;
        auto menu = getVirtualDisplayMenuChildren(f.root, Menus::kPeer, [&] { ++changes; });
        const auto& items = menu->items();
        // The driver reports a number instead of a list of indexes, so the menu has a remove item,
        // the count and an add item, with the entry that plugs out everything at the end.
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(items[0].enabled, c.remove);
        EXPECT_EQ(items[1].label, std::to_string(c.count));
        EXPECT_EQ(items[2].enabled, c.add);
        EXPECT_EQ(items[4].enabled, c.plugOutAll);
        if (c.add) {
            items[2].onPressed();
            f.scheduler->runUntilIdle();
            // Adding sends index 0, as this menu has no particular display to name.
            EXPECT_EQ(f.callsOf("sessionToggleVirtualDisplay"),
                      Strings{"sessionToggleVirtualDisplay(" + f.session() + ", 0, true)"});
            EXPECT_EQ(changes, 1);
        }
    }
    // Naming the driver is not enough: without the is_installed key the menu has no items.
    Menus notInstalled;
    notInstalled.model().pi().platformAdditions = {{"idd_impl", "amyuni_idd"}};
    EXPECT_TRUE(getVirtualDisplayMenuChildren(notInstalled.root, Menus::kPeer)->items().empty());
}

} // namespace
} // namespace ui
