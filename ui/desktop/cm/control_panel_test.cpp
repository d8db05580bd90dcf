/*
 * Checks which buttons the panel builds for a client record and what a press sends to the core.
 * Each case scripts the core's answers and the server options, holds client 5 and mounts the
 * panel, then compares the labels in order. The tests of behaviour find a button by its action,
 * click it, let the fixture's time run on and read the recorded calls, the window state or the
 * dialogs.
 */
#include "card_rules.h"
#include "control_panel.h"
#include <audio_input.h>

#include "testing/card_fixture.h"

#include <custom_alert_dialog.h>
#include <dialog_manager.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace ui::cm {
namespace {

using testing::CardFixture;
using Json = nlohmann::ordered_json;

// Keeps the panel's order, so a comparison fails on swapped buttons as well as on missing ones.
std::vector<std::string> texts(const CmControlPanel& panel)
{
    std::vector<std::string> shown;
    for (auto* button : panel.buttons()) {
        shown.push_back(button->text().toStdString());
    }
    return shown;
}

// With mode "click", a core that can elevate, elevation shown and a desktop client, three buttons
// appear. Hiding elevation or viewing a camera instead leaves Accept and Cancel. Mode "password"
// leaves Cancel alone, even with elevation ready.
TEST(CmControlPanel, TheUnauthorisedPanelByApproveModeAndElevation)
{
    struct Case
    {
        const char* name;
        const char* approveMode;
        bool canElevate;
        bool showElevation;
        Json changes;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"click, elevation ready", "click", true, true, Json::object(), {"Accept and Elevate", "Accept", "Cancel"}},
        {"both, no elevation", "", false, true, Json::object(), {"Accept", "Cancel"}},
        {"elevation not shown", "click", true, false, Json::object(), {"Accept", "Cancel"}},
        {"elevation is for desktops", "click", true, true, {{"is_view_camera", true}}, {"Accept", "Cancel"}},
        {"password", "password", true, true, Json::object(), {"Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardFixture f;
        // Answers and options are set before the mount, because the labels are compared right
        // after it with no step in between that would refresh the panel.
        f.core.answer("cmCanElevate", c.canElevate);
        f.server().approveMode = c.approveMode;
        f.server().setShowElevation(c.showElevation);
        Json changes = c.changes;
        // Written last, so each row is unauthorised whatever its own changes say.
        changes["authorized"] = false;
        f.holdClient(5, "512384907", changes);
        auto* panel = f.mount(new CmControlPanel(*f.instance, f.server(), 5));
        EXPECT_EQ(texts(*panel), c.buttons);
    }
}

// The rows change only call, switch and end flags and rely on the fixture's client being
// authorised. In the last row elevation is available, yet Close stands alone: an ended session
// outranks the other actions.
TEST(CmControlPanel, TheAuthorisedPanelByCallFlags)
{
    struct Case
    {
        const char* name;
        Json changes;
        bool elevation;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"plain", Json::object(), false, {"Disconnect"}},
        {"in a call", {{"in_voice_call", true}}, false, {"Audio input", "Stop voice call", "Disconnect"}},
        {"incoming call", {{"incoming_voice_call", true}}, false, {"Accept", "Dismiss", "Disconnect"}},
        {"from a switch", {{"from_switch", true}}, false, {"Switch Sides", "Disconnect"}},
        {"elevation ready", Json::object(), true, {"Elevate", "Disconnect"}},
        {"ended", {{"disconnected", true}}, true, {"Close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardFixture f;
        f.core.answer("cmCanElevate", c.elevation);
        f.server().setShowElevation(true);
        f.holdClient(5, "512384907", c.changes);
        auto* panel = f.mount(new CmControlPanel(*f.instance, f.server(), 5));
        EXPECT_EQ(texts(*panel), c.buttons);
    }
}

// Clicks each button twice on one panel, first refused by the gate and then let through, so one
// case proves both that the action is guarded and that it makes exactly the listed calls in order.
TEST(CmControlPanel, EachButtonsActionGoesThroughTheGate)
{
    struct Case
    {
        const char* name;
        Json changes;
        CmAction action;
        std::vector<std::string> calls;
        bool minimized;
    };
    const Case cases[] = {
        {"accept and elevate",
         {{"authorized", false}},
         CmAction::acceptAndElevate,
         {"cmLoginRes(5, true)", "cmElevatePortable(5)"},
         true},
        {"accept", {{"authorized", false}}, CmAction::accept, {"cmLoginRes(5, true)"}, true},
        {"cancel", {{"authorized", false}}, CmAction::cancel, {"cmCloseConnection(5)"}, false},
        {"stop voice call", {{"in_voice_call", true}}, CmAction::stopVoiceCall, {"cmCloseVoiceCall(5)"}, false},
        {"accept voice call",
         {{"incoming_voice_call", true}},
         CmAction::acceptVoiceCall,
         {"cmHandleIncomingVoiceCall(5, true)"},
         false},
        {"dismiss voice call",
         {{"incoming_voice_call", true}},
         CmAction::dismissVoiceCall,
         {"cmHandleIncomingVoiceCall(5, false)"},
         false},
        {"switch sides", {{"from_switch", true}}, CmAction::switchSides, {"cmSwitchBack(5)"}, false},
        {"elevate", Json::object(), CmAction::elevate, {"cmElevatePortable(5)"}, true},
        {"disconnect", Json::object(), CmAction::disconnect, {"cmCloseConnection(5)"}, false},
    };
    // Only these calls are compared; others that the panel or fixture makes on the way would
    // otherwise break the exact match.
    const std::vector<std::string> watched = {"cmLoginRes",       "cmElevatePortable",         "cmCloseConnection",
                                              "cmCloseVoiceCall", "cmHandleIncomingVoiceCall", "cmSwitchBack"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardFixture f;
        f.core.answer("cmCanElevate", true);
        f.server().approveMode = "click";
        f.server().setShowElevation(true);
        f.holdClient(5, "512384907", c.changes);
        auto* panel = f.mount(new CmControlPanel(*f.instance, f.server(), 5));
        // Fatal on purpose, since the clicks below use the pointer.
        ASSERT_NE(panel->button(c.action), nullptr);

        // 120 is still refused and 121 below passes, which pins the gate's limit from both sides.
        f.clickTimeBefore(120);
        // Drops the calls recorded while the panel was mounted.
        f.core.clearCalls();
        f.click(panel->button(c.action));
        // The action may run asynchronously, so time must pass before "nothing was called" proves
        // anything.
        f.advance(200);
        auto core = [&] {
            std::vector<std::string> seen;
            for (const auto& call : f.core.calls()) {
                for (const auto& name : watched) {
                    // The bracket keeps a watched name from matching a longer name that begins the
                    // same way.
                    if (call.starts_with(name + "(")) {
                        seen.push_back(call);
                    }
                }
            }
            return seen;
        };
        EXPECT_TRUE(core().empty()) << "a refused click does nothing";
        EXPECT_FALSE(f.control()->minimized);

        f.clickTimeBefore(121);
        f.core.clearCalls();
        f.click(panel->button(c.action));
        f.advance(200);
        EXPECT_EQ(core(), c.calls);
        EXPECT_EQ(f.control()->minimized, c.minimized);
        // Both elevating actions also withdraw the elevation offer on the server model.
        if (c.action == CmAction::elevate || c.action == CmAction::acceptAndElevate) {
            EXPECT_FALSE(f.server().showElevation);
        }
    }
}

// Runs once with no client left and once with one left: the main window closes only in the first
// run.
TEST(CmControlPanel, CloseOnTheLastEndedConnectionClosesTheWindow)
{
    for (const int left : {0, 1}) {
        SCOPED_TRACE(left);
        CardFixture f;
        f.allowRemoteModification();
        f.holdClient(5, "512384907", {{"disconnected", true}});
        f.core.answer("cmGetClientsLength", left);
        // Holding back the reply makes the order visible: the clients may be counted only after
        // the core has confirmed the removal, or the ended one could still be counted.
        standin_core::setReplyMode("wire_cm_remove_disconnected_connection", standin_core::ReplyMode::Manual);
        auto* panel = f.mount(new CmControlPanel(*f.instance, f.server(), 5));
        f.click(panel->button(CmAction::close));
        EXPECT_EQ(f.core.callCount("cmGetClientsLength"), 0u) << "after the removal";
        const auto held = standin_core::heldPorts("wire_cm_remove_disconnected_connection");
        ASSERT_EQ(held.size(), 1u);
        // The reply releases the waiting close action, which then asks for the count exactly once.
        standin_core::postValue(held[0], standin_core::CoreValue::null());
        f.advance(10);
        EXPECT_EQ(f.core.callCount("cmGetClientsLength"), 1u);
        const auto closes = f.host.logOf("main: close");
        EXPECT_EQ(closes.size(), left == 0 ? 1u : 0u);
    }
}

// Goes through the menu twice: first with nothing to choose from, then with loopback and one
// microphone.
TEST(CmControlPanel, TheAudioInputMenu)
{
    CardFixture f;
    f.allowRemoteModification();
    f.holdClient(5, "512384907", {{"in_voice_call", true}});
    auto* panel = f.mount(new CmControlPanel(*f.instance, f.server(), 5));

    // No device: the message box, no menu.
    f.core.answer("mainGetSoundInputs", nlohmann::ordered_json::array());
    f.core.answer("mainAudioSupportLoopback", false);
    f.click(panel->button(CmAction::audioInput));
    EXPECT_EQ(f.window()->findChild<QMenu*>("audioInputMenu"), nullptr);
    auto& dialogs = f.root->dialogManager();
    ASSERT_EQ(dialogs.tags().size(), 1u);
    EXPECT_NE(dialogs.tags()[0].find("custom-nocancel-info-Prompt-no_audio_input_device_tip"), std::string::npos);
    // Cleared so that the final check on the tags speaks only of the second pass.
    dialogs.dismissAll();
    f.settle();

    f.core.answer("mainGetSoundInputs", nlohmann::ordered_json::array({"Mic A"}));
    f.core.answer("mainAudioSupportLoopback", true);
    // The stored device decides which entry is ticked.
    f.core.setOption("cm", "voice-call-input", "Mic A");
    f.click(panel->button(CmAction::audioInput));
    auto* menu = panel->findChild<QMenu*>("audioInputMenu");
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    // One entry for loopback, which comes first, plus one for each device: 1 + 1 = 2.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "System Sound");
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_EQ(actions[1]->text(), "Mic A");
    EXPECT_TRUE(actions[1]->isChecked());
    f.core.clearCalls();
    // Moves the choice from "Mic A" to the system sound, so both the core call and the stored
    // option must change.
    actions[0]->trigger();
    f.settle();
    EXPECT_EQ(f.core.callCount("setVoiceCallInputDevice"), 1u);
    EXPECT_EQ(f.core.option("cm", "voice-call-input").value_or(""), "")
        << "the default entry is stored as the empty text";
    EXPECT_TRUE(dialogs.tags().empty());
}

} // namespace
} // namespace ui::cm
