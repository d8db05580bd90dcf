/*
 * Exercises the keyboard menu against a scripted core and recorded neighbours. A test sets the
 * core's answers and the model's fields, opens the menu, and compares entry texts, their states
 * and the calls made. Entries are built on opening, so changes must come before openEntries(), and
 * entry() then looks in the menu that is open. Choices run as coroutines, which is why settle() or
 * advance() comes between a trigger and its checks.
 */
#include "keyboard_menu.h"

#include <toolbar_host.h>

#include <log_capture.h>
#include <state_global.h>

#include <set>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

class KeyboardMenuTest : public ::testing::Test, public testing::ToolbarHost
{
protected:
    // The starting point is a core that supports the three modes, reports map as the current one
    // and has no input sources, so that group is missing unless a test adds it.
    KeyboardMenuTest()
    {
        supportModes({"legacy", "map", "translate"});
        core.answer("sessionGetKeyboardMode", "map");
        core.answer("mainSupportedInputSource", "");
    }
    void supportModes(std::set<std::string> modes)
    {
        // The answer is worked out for each call from its second argument, the mode asked about.
        // The set is captured by value because the function stays in use after this method
        // returns.
        standin_core::setAnswerFunction(
            "wire_session_is_keyboard_mode_supported", [modes](const standin_core::RecordedCall& call) {
                const bool on = call.arguments.size() > 1 && modes.contains(call.arguments[1].bytes);
                return standin_core::Answer::value(standin_core::CoreValue::boolean(on));
            });
    }
    // The menu is made on first use, so a test can set up the model and the core before the
    // constructor reads them.
    KeyboardMenu* menu()
    {
        if (!m_menu) {
            m_menu = add(new KeyboardMenu(kPeer, root));
        }
        return m_menu;
    }
    // Closing first makes the menu forget its mode, so each opening reads it from the core again
    // and builds with the current answers.
    std::vector<std::string> openEntries()
    {
        closeMenus();
        return entries(open(menu()->submenuButton()));
    }
    QAction* entry(const std::string& text) { return action(&menu()->submenuButton()->menu(), text); }
    void setInputSource(const std::string& source) { core.setOption("local", "input-source", source); }

    KeyboardMenu* m_menu = nullptr;
};

// A "--" is a divider. The empty source list leaves no divider of its own between the modes and
// the one before "View Mode".
TEST_F(KeyboardMenuTest, KeyboardMenuTheWholeMenuOfARemoteDesktopSession)
{
    EXPECT_EQ(openEntries(),
              (std::vector<std::string>{"Legacy mode", "Map mode", "Translate mode beta", "--", "View Mode",
                                        "Show my cursor", "--", "Swap control-command key", "Reverse mouse wheel",
                                        "swap-left-right-mouse", "--", "Trackpad speed"}));
    EXPECT_TRUE(entry("Map mode")->isChecked());
}

TEST_F(KeyboardMenuTest, KeyboardMenuHiddenWithoutTheKeyboardPermission)
{
    model().setPermissions({{"keyboard", false}});
    // The menu rebuilds on this signal, so the new permission takes effect on the button only once
    // it is emitted.
    Q_EMIT model().changed();
    EXPECT_EQ(menu()->button(), nullptr);
    EXPECT_FALSE(menu()->isVisible());
    model().setPermissions({{"keyboard", true}});
    Q_EMIT model().changed();
    layOut();
    EXPECT_NE(menu()->submenuButton(), nullptr);
}

// The widget itself outlives its button here, so the late answer still reaches a living object and
// must not bring the button back.
TEST_F(KeyboardMenuTest, KeyboardMenuAModeArrivingAfterTheButtonWentAwayTouchesNothing)
{
    // Manual replies leave the request open until the test posts a value, which puts the loss of
    // the permission in between.
    standin_core::setReplyMode("wire_session_get_keyboard_mode", standin_core::ReplyMode::Manual);
    open(menu()->submenuButton());
    const auto held = standin_core::heldPorts("wire_session_get_keyboard_mode");
    // This has to stop the test on failure, since the first held port is used below.
    ASSERT_EQ(held.size(), 1u);
    model().setPermissions({{"keyboard", false}});
    Q_EMIT model().changed();
    settle();
    EXPECT_EQ(menu()->button(), nullptr);
    standin_core::postValue(held[0], standin_core::CoreValue::text("map"));
    settle();
    EXPECT_EQ(menu()->button(), nullptr);
}

TEST_F(KeyboardMenuTest, KeyboardMenuViewOnlyDisablesModesSourcesAndTrackpadSpeed)
{
    // Two sources are needed, as one alone would hide the group and leave nothing to check.
    core.answer("mainSupportedInputSource",
                R"([["Input source 1","Input source 1"],["Input source 2","Input source 2"]])");
    model().viewOnly = true;
    const auto got = openEntries();
    for (const char* disabled : {"Legacy mode", "Map mode", "Input source 1", "Input source 2", "Trackpad speed"}) {
        SCOPED_TRACE(disabled);
        EXPECT_FALSE(entry(disabled)->isEnabled());
    }
    // These two stay usable because they are the ones that change the view-only state or go along
    // with it.
    EXPECT_TRUE(entry("View Mode")->isEnabled());
    EXPECT_TRUE(entry("Show my cursor")->isEnabled());
}

// Covers the restriction by input source, the Wayland filter and the core's support, alone and
// together. The third case shows that a source with neither map nor legacy falls back to the plain
// support filter.
TEST_F(KeyboardMenuTest, KeyboardMenuModesByInputSourceWaylandAndSupport)
{
    struct Case
    {
        const char* name;
        const char* inputSource;
        std::set<std::string> supported;
        bool wayland;
        std::vector<std::string> modes;
    };
    const Case cases[] = {
        {"input source 2 with map lists map only",
         "Input source 2",
         {"legacy", "map", "translate"},
         false,
         {"Map mode"}},
        {"input source 2 without map lists legacy only",
         "Input source 2",
         {"legacy", "translate"},
         false,
         {"Legacy mode"}},
        {"input source 2 with neither has no restriction",
         "Input source 2",
         {"translate"},
         false,
         {"Translate mode beta"}},
        {"a Wayland peer lists map only", "Input source 1", {"legacy", "map", "translate"}, true, {"Map mode"}},
        {"a Wayland peer without map lists nothing", "Input source 1", {"legacy", "translate"}, true, {}},
        {"unsupported modes are skipped", "Input source 1", {"legacy"}, false, {"Legacy mode"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setInputSource(c.inputSource);
        supportModes(c.supported);
        // Cases without Wayland get an empty object, so that the flag of an earlier case does not
        // carry over.
        model().pi().platformAdditions = c.wayland ? Json{{"is_wayland", true}} : Json::object();
        const auto got = openEntries();
        std::vector<std::string> modes;
        for (const auto& e : got) {
            // The search is case-sensitive: it finds "Map mode" but passes over "View Mode", which
            // is not one of the keyboard modes.
            if (e.find("mode") != std::string::npos) {
                modes.push_back(e);
            }
        }
        EXPECT_EQ(modes, c.modes);
    }
}

TEST_F(KeyboardMenuTest, KeyboardMenuNoModeFromTheCoreIsLegacyAndChoosingOneSetsIt)
{
    // A null answer stands for a core that knows no mode, which the menu shows as legacy.
    core.answer("sessionGetKeyboardMode", nullptr);
    openEntries();
    EXPECT_TRUE(entry("Legacy mode")->isChecked());
    // Opening the menu has read the mode already. Clearing the calls leaves the one read counted
    // below to the input model's update after the choice.
    core.clearCalls();
    entry("Translate mode beta")->trigger();
    settle();
    EXPECT_EQ(callsOf("sessionSetKeyboardMode").size(), 1u);
    EXPECT_NE(callsOf("sessionSetKeyboardMode")[0].find("translate"), std::string::npos);
    EXPECT_EQ(callsOf("sessionGetKeyboardMode").size(), 1u) << "the input model updates its mode";
}

TEST_F(KeyboardMenuTest, KeyboardMenuInputSources)
{
    testing::LogCapture logs;
    struct Case
    {
        const char* name;
        const char* list;
        std::vector<std::string> sources;
    };
    const Case cases[] = {
        {"one source hides the group", R"([["Input source 1","Input source 1"]])", {}},
        {"two show a divider and two entries",
         R"([["Input source 1","Input source 1"],["Input source 2","Input source 2"]])",
         {"--", "Input source 1", "Input source 2"}},
        {"an empty text hides the group", "", {}},
        {"an undecodable text shows none", "x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.answer("mainSupportedInputSource", c.list);
        auto got = openEntries();
        // Takes what lies between the last mode and "View Mode", less the divider that always
        // precedes the latter. For two sources that is "--" and both labels; without sources both
        // ends meet and the range is empty.
        const auto from = std::find(got.begin(), got.end(), "Translate mode beta") + 1;
        const auto to = std::find(got.begin(), got.end(), "View Mode") - 1;
        EXPECT_EQ(std::vector<std::string>(from, to), c.sources);
    }
    // Only the undecodable text leaves this line; the empty one is passed over before decoding.
    EXPECT_TRUE(logs.mentions("Failed to decode x, not JSON"));
}

// The steps are told apart by a snapshot taken when the neighbour's mode check runs, compared with
// the full list of calls at the end.
TEST_F(KeyboardMenuTest, KeyboardMenuChoosingAnInputSourceRunsItsStepsInOrder)
{
    core.answer("mainSupportedInputSource",
                R"([["Input source 1","Input source 1"],["Input source 2","Input source 2"]])");
    openEntries();
    EXPECT_TRUE(entry("Input source 1")->isChecked());
    core.clearCalls();
    // Starting with the pointer inside gives meaning to the later check that it is outside, since
    // otherwise it could pass without the step having run.
    root->inputModel.pointerInside = true;
    entry("Input source 2")->trigger();
    settle();
    EXPECT_EQ(stateGlobal(*instance).getInputSource(), "Input source 2");
    EXPECT_EQ(neighbourCalls, std::vector<std::string>{"checkDesktopKeyboardMode"});
    // Stored, then the input leaves the view, then the mode is checked, then the input model updates its mode.
    auto index = [](const std::vector<std::string>& calls, const std::string& method) {
        // The bracket is part of the match, so that a method whose name merely begins the same is
        // not found. A missing call gives -1.
        const auto it = std::find_if(calls.begin(), calls.end(),
                                     [&](const std::string& call) { return call.starts_with(method + "("); });
        return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
    };
    const auto& atCheck = callsAtKeyboardModeCheck;
    // At the check the source is already stored and the mode not yet read; the read shows up only
    // in the final list.
    EXPECT_GE(index(atCheck, "mainSetInputSource"), 0);
    EXPECT_EQ(pointerInsideAtKeyboardModeCheck, false) << "the input left the view before";
    EXPECT_EQ(index(atCheck, "sessionGetKeyboardMode"), -1);
    EXPECT_GE(index(core.calls(), "sessionGetKeyboardMode"), 0);
}

// Both toggles start off. The first choice switches the cursor on and view-only with it; the
// second switches the cursor off and must not flip view-only back.
TEST_F(KeyboardMenuTest, KeyboardMenuShowMyCursorSwitchesViewOnlyOnAndOffLeavesIt)
{
    openEntries();
    entry("Show my cursor")->trigger();
    settle();
    EXPECT_TRUE(toggle("show-my-cursor"));
    EXPECT_TRUE(toggle("view-only"));
    EXPECT_TRUE(model().viewOnly);
    EXPECT_TRUE(model().showMyCursor);

    // The menu is opened again so that its entry is built from the changed model and the next
    // trigger switches it off.
    openEntries();
    entry("Show my cursor")->trigger();
    settle();
    EXPECT_FALSE(toggle("show-my-cursor"));
    EXPECT_TRUE(toggle("view-only")) << "switching the cursor off leaves view-only";
    EXPECT_FALSE(model().showMyCursor);
    EXPECT_TRUE(model().viewOnly);
}

TEST_F(KeyboardMenuTest, KeyboardMenuViewModeReadsBackAndFallsBackToTheChosenValue)
{
    // With no value to read back, both neighbours receive the chosen value, true, although only
    // view-only was flipped.
    core.answer("sessionGetToggleOption", nullptr);
    openEntries();
    entry("View Mode")->trigger();
    settle();
    EXPECT_TRUE(toggle("view-only"));
    EXPECT_EQ(neighbourCalls, (std::vector<std::string>{"setViewOnly true", "setShowMyCursor true"}))
        << "no read-back: the chosen value";
}

TEST_F(KeyboardMenuTest, KeyboardMenuPeerVersionsAndPlatforms)
{
    struct Case
    {
        const char* name;
        const char* platform;
        const char* version;
        bool viewModeEnabled;
        std::size_t mobileKeys;
    };
    const Case cases[] = {
        {"1.1.9 disables View Mode", "Windows", "1.1.9", false, 0},
        {"1.2.0 enables it", "Windows", "1.2.0", true, 0},
        {"Android 1.2.6 has no keys", "Android", "1.2.6", true, 0},
        {"Android 1.2.7 has six", "Android", "1.2.7", true, 6},
        {"a Mac OS peer", "Mac OS", "1.2.7", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model().pi().platform = c.platform;
        model().pi().version = c.version;
        const auto got = openEntries();
        EXPECT_EQ(entry("View Mode")->isEnabled(), c.viewModeEnabled);
        std::size_t keys = 0;
        for (const char* key : {"Back", "Home", "Apps", "Volume up", "Volume down", "Power"}) {
            keys += std::count(got.begin(), got.end(), key);
        }
        EXPECT_EQ(keys, c.mobileKeys);
        EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                [](const std::string& e) { return e.starts_with("Local keyboard type"); }),
                  0);
    }
    // The version is still 1.2.7 from the last case, so changing the platform is enough to list
    // the keys.
    model().pi().platform = "Android";
    openEntries();
    for (const char* key : {"Back", "Home", "Apps", "Volume up", "Volume down", "Power"}) {
        SCOPED_TRACE(key);
        core.clearCalls();
        entry(key)->trigger();
        advance(1000);
        // Mouse and key calls are added up, so the check holds whichever of the two carries a
        // given key.
        EXPECT_EQ(callsOf("sessionSendMouse").size() + callsOf("sessionHandleUiKeyEvent").size(), 2u)
            << "a press and a release reach the peer";
    }
}

// The request ends in the recorder, so the test checks that the dialog is asked for, not the
// dialog itself.
TEST_F(KeyboardMenuTest, KeyboardMenuTrackpadSpeedOpensTheDialog)
{
    openEntries();
    entry("Trackpad speed")->trigger();
    settle();
    EXPECT_EQ(neighbourCalls, std::vector<std::string>{"trackpad speed"});
}

} // namespace
} // namespace ui
