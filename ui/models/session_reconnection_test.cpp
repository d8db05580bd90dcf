// The session's message boxes and reconnections in virtual time, against the stand-in core, with
// the shell recorded.

#include <testing/session_events_fixture.h>

#include <dialog_manager.h>
#include <translate_options.h>

#include <gtest/gtest.h>

#include <QWidget>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using Fixture = testing::SessionEventsFixture;

// Reported without the retry flag. For the refused connection below that means no count-down, so
// the tests with this text show that the text itself can bring one.
constexpr const char* kOffline = "Remote desktop is offline";

// The least a peer must send to count as seen: one display of 4 × 2 at the origin. The current
// display travels as text, and so does the display list.
Json peerInfo()
{
    const Json display = {{"x", 0}, {"y", 0}, {"width", 4}, {"height", 2}};
    // The display list is JSON inside JSON: dump() makes it a string, and Json::array keeps the
    // single display wrapped in a list.
    return {{"name", "peer_info"}, {"current_display", "0"}, {"displays", Json::array({display}).dump()}};
}

// One entry for each recorded box, in the order shown. nullopt stands for a box without a
// count-down, so a test can compare a whole series, gaps included, in one line.
std::vector<std::optional<int>> countDowns(const Fixture& f)
{
    std::vector<std::optional<int>> out;
    for (const auto& box : f.boxes) {
        out.push_back(box.reconnectTimeout);
    }
    return out;
}

// Sends each message type to a fixture of its own and looks at the single thing the shell
// recorded. The type picks the kind of dialog; for the login dialogs the number after "login"
// tells the variants apart, so a wrong password (2) differs from a first request (1).
TEST(Reconnection, MsgBoxTypesPickTheirDialog)
{
    struct Case
    {
        const char* type;
        const char* title;
        const char* text;
        // A prefix of the record, not the whole of it. "box " therefore checks just the kind of
        // dialog, while the longer entries also pin type, title and text. The space at the end of
        // some entries is what an empty text leaves.
        std::string shown;
    };
    const Case cases[] = {
        {"re-input-password", "Password Required", "Wrong Password", "login 2"},
        {"input-2fa", "2FA", "", "login 5"},
        {"input-password", "Password Required", "", "login 1"},
        {"terminal-admin-login", "", "", "login 3"},
        {"terminal-admin-login-password", "", "", "login 4"},
        {"wait-remote-accept-nook", "Prompt", "", "login 0"},
        {"on-uac", "Prompt", "Please wait", "elevation on-uac Prompt Please wait"},
        {"on-foreground-elevated", "Prompt", "", "elevation on-foreground-elevated Prompt "},
        {"wait-uac", "Prompt", "", "elevation wait-uac Prompt "},
        {"elevation-error", "Elevation Error", "Failed", "elevation elevation-error Elevation Error Failed"},
        {"relay-hint2", "Connection Error", "Failed", "box "},
        {"success", "Successful", "Connected, waiting for image...", "box "},
        {"error", "Connection Error", "Connection refused", "msgBox error Connection Error Connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A new fixture for each type keeps dialogs and timers of one case out of the next.
        Fixture f;
        f.msgbox(c.type, c.title, c.text);
        const auto shown = f.takeShown();
        // Exactly one dialog per message. The assertion also guards the index below, since a
        // failed ASSERT leaves the test.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].starts_with(c.shown)) << shown[0];
    }
}

// The count-down grows with each retry: 1, 2, 4 and so on up to 64 seconds. A message without
// retry shows no count-down and puts the series back, so the next retry starts at 1 again.
TEST(Reconnection, RetryCountDownDoublesUpTo64AndResets)
{
    Fixture f;
    for (int i = 0; i < 3; ++i) {
        f.msgbox("error", "Connection Error", "Connection refused", true);
    }
    f.msgbox("error", "Connection Error", "Connection refused");
    f.msgbox("error", "Connection Error", "Connection refused", true);
    EXPECT_EQ(countDowns(f), (std::vector<std::optional<int>>{1, 2, 4, std::nullopt, 1}));

    // This empties the recording, not the model. The last box above counted down from 1, so the
    // eight that follow go on at 2, reach 64 with the sixth and stay there.
    f.boxes.clear();
    for (int i = 0; i < 8; ++i) {
        f.msgbox("error", "Connection Error", "Connection refused", true);
    }
    EXPECT_EQ(countDowns(f), (std::vector<std::optional<int>>{2, 4, 8, 16, 32, 64, 64, 64}));
    EXPECT_EQ(f.model().reconnectTimeout, 64);
}

// Each new retry box takes over the one timer. The first message asks for 1 s and the second for 2
// s, both at time zero, so a timer left over from the first would show itself as a reconnect at
// 1000 ms.
TEST(Reconnection, TheRetryTimerReconnectsWhenItRunsOut)
{
    Fixture f;
    f.msgbox("error", "Connection Error", "Connection refused", true);
    f.msgbox("error", "Connection Error", "Connection refused", true);
    // The second box replaced the first one's timer: 2 s from now, once.
    f.advance(1999);
    EXPECT_TRUE(f.callsOf("sessionReconnect").empty());
    f.advance(1);
    // The false is the relay argument: the button "Connect via relay" sends true in its place.
    EXPECT_EQ(f.callsOf("sessionReconnect"), std::vector<std::string>{"sessionReconnect(" + f.session() + ", false)"});
    // The connecting box replaced every other.
    EXPECT_EQ(f.root->dialogManager().tags().size(), 1u);
    // Ten more seconds show that the timer fires once and doesn't repeat.
    f.advance(10000);
    EXPECT_EQ(f.callsOf("sessionReconnect").size(), 1u);
}

// An offline report retries by itself, but just for a peer whose information has arrived, and just
// within 30 s of the first report. The reports here come at 0, 15000, 29999 and 30000 ms: the
// first three count down from 1, 2 and 4, the fourth has no count-down.
TEST(Reconnection, OfflineRetriesOnlyForASeenPeerAndFor30Seconds)
{
    {
        SCOPED_TRACE("never seen: no count-down");
        Fixture f;
        f.msgbox("error", "Connection Error", kOffline);
        EXPECT_EQ(countDowns(f), (std::vector<std::optional<int>>{std::nullopt}));
    }
    Fixture f;
    // The peer information makes the peer a seen one. Without it the same report gives a box with
    // no count-down, as in the block above.
    f.post(peerInfo());
    f.msgbox("error", "Connection Error", kOffline);
    f.advance(15000);
    f.msgbox("error", "Connection Error", kOffline);
    f.advance(14999);
    f.msgbox("error", "Connection Error", kOffline);
    // Now at 30000 ms exactly, which is already outside the window; 29999 was still inside.
    f.advance(1);
    f.msgbox("error", "Connection Error", kOffline);
    // The series ended with it: a later report starts a new window.
    f.msgbox("error", "Connection Error", kOffline);
    EXPECT_EQ(countDowns(f), (std::vector<std::optional<int>>{1, 2, 4, std::nullopt, 1}));
}

// A restarting peer is first reconnected to at once and without a dialog. A 5 s timer then stands
// by for a second, visible attempt, unless the connection is ready before it runs out.
TEST(Reconnection, RestartingReconnectsSilentlyOnce)
{
    {
        SCOPED_TRACE("the peer is back in time");
        Fixture f;
        f.msgbox("restarting", "Restarting remote device", "remote_restarting_tip");
        f.advance(2000);
        // A repeated message while the silent attempt is under way starts no further reconnect:
        // the count stays at one.
        f.msgbox("restarting", "Restarting remote device", "remote_restarting_tip");
        EXPECT_EQ(f.callsOf("sessionReconnect").size(), 1u);
        EXPECT_TRUE(f.shown.empty());
        // The ready connection calls off the visible attempt. The 5 s that follow reach past the
        // deadline counted from either message, so a timer still running would fire in them.
        f.post({{"name", "connection_ready"}, {"secure", "true"}, {"direct", "true"}});
        f.advance(5000);
        EXPECT_EQ(f.callsOf("sessionReconnect").size(), 1u);
        EXPECT_TRUE(f.root->dialogManager().tags().empty());
    }
    {
        SCOPED_TRACE("not back within 5 s: the visible attempt");
        Fixture f;
        // A leftover permission of the old connection, which the restart has to clear because the
        // next connection brings its own.
        f.model().permissions["keyboard"] = false;
        f.msgbox("restarting", "Restarting remote device", "remote_restarting_tip");
        EXPECT_TRUE(f.model().permissions.empty());
        f.advance(5000);
        // Two calls: the silent one at the message and the visible one after 5 s, whose connecting
        // box is the one open dialog.
        EXPECT_EQ(f.callsOf("sessionReconnect").size(), 2u);
        EXPECT_EQ(f.root->dialogManager().tags().size(), 1u);
    }
    {
        SCOPED_TRACE("a closed tab, or none, reconnects nothing");
        Fixture closed;
        closed.msgbox("restarting", "Restarting remote device", "remote_restarting_tip");
        // The flag alone is set, without running close(), so the timer is still pending and it is
        // the flag that has to hold back its reconnect.
        closed.root->closed = true;
        closed.advance(5000);
        EXPECT_EQ(closed.callsOf("sessionReconnect").size(), 1u);
        Fixture gone;
        gone.msgbox("restarting", "Restarting remote device", "remote_restarting_tip");
        // The root goes while its 5 s timer is pending. Running out must then neither reach the
        // freed models nor add a call to the silent one.
        gone.root.reset();
        gone.advance(5000);
        EXPECT_EQ(gone.callsOf("sessionReconnect").size(), 1u);
    }
}

// This text has its own path: in place of an error box with a retry comes one "session ended" box,
// relative mouse mode and chat input are switched off, and no retry timer is left.
TEST(Reconnection, ClosedByThePeerShowsOnlyTheSessionEndedBox)
{
    Fixture f;
    f.root->inputModel.relativeMouseModeEnabled.set(true);
    f.msgbox("error", "Connection Error", "Closed manually by the peer");
    EXPECT_EQ(f.takeShown(), std::vector<std::string>{"session ended"});
    EXPECT_FALSE(f.root->inputModel.relativeMouseModeEnabled.get());
    EXPECT_FALSE(f.root->chatModel.isChatInputEnabled.get());
    // The disconnect sound answers an earlier connect sound. None was played in this session, so
    // none is heard here.
    EXPECT_TRUE(f.callsOf("mainPlaySound").empty());
    // With the flag set the same message plays the sound once and clears the flag, so a later
    // disconnect without a new connect stays silent.
    f.model().connectSoundPlayed = true;
    f.msgbox("error", "Connection Error", "Closed manually by the peer");
    EXPECT_EQ(f.callsOf("mainPlaySound"), std::vector<std::string>{"mainPlaySound(disconnect)"});
    EXPECT_FALSE(f.model().connectSoundPlayed);
    EXPECT_FALSE(f.model().retryTimer.active());
}

// Compares the two relay hints side by side: the first shows its message alone, the second adds
// the translated tip after a blank line. The buttons differ in order and outline too.
TEST(Reconnection, RelayHintsTheirTipAndActions)
{
    Fixture f;
    f.msgbox("relay-hint", "Connection Error", "Failed: os error 10054");
    f.msgbox("relay-hint2", "Connection Error", "Failed to connect");
    ASSERT_EQ(f.contentBoxes.size(), 2u);
    const auto& first = f.contentBoxes[0];
    EXPECT_EQ(first.tag, f.session() + "-relay-hint");
    EXPECT_EQ(first.text, "Failed: os error 10054");
    EXPECT_EQ(first.maxWidth, 500);
    const auto& second = f.contentBoxes[1];
    EXPECT_EQ(second.text, "Failed to connect\n\n" + translate(*f.instance, "relay_hint_tip"));
    // Flattens a box's buttons into one text each, so that order, outline and colour are compared
    // together. " green" is added for any colour that is set; the value itself is checked once
    // further down.
    auto labels = [](const SessionContentBox& box) {
        std::vector<std::string> out;
        for (const auto& a : box.actions) {
            out.push_back(a.label + (a.outlined ? " outlined" : "") + (a.color ? " green" : ""));
        }
        return out;
    };
    EXPECT_EQ(labels(first), (std::vector<std::string>{"Close outlined", "Connect via relay outlined green", "Retry"}));
    EXPECT_EQ(labels(second), (std::vector<std::string>{"Close outlined", "Retry", "Connect via relay green"}));
    EXPECT_EQ(*second.actions[2].color, 0xFF388E3Cu);

    // Index 2 is the relay button in the second box's order; in the first box it stands at index
    // 1. The press starts work that the run below carries out.
    second.actions[2].press();
    f.run();
    EXPECT_EQ(f.callsOf("sessionReconnect"), std::vector<std::string>{"sessionReconnect(" + f.session() + ", true)"});
    // Drops what was recorded so far, so that the last comparison sees just what the Close button
    // does.
    f.takeShown();
    first.actions[0].press();
    f.run();
    EXPECT_EQ(f.takeShown(), std::vector<std::string>{"close 987654321"});
}

// The event names the bare tag, while the dialog is registered under the session id, a hyphen and
// that tag. The model has to join them, and a tag that matches no dialog must leave the open one
// alone.
TEST(Reconnection, CancelMsgBoxDismissesOnlyItsTag)
{
    Fixture f;
    auto& manager = f.root->dialogManager();
    (void)manager.show<bool>([](DialogContext<bool>&) { return new QWidget; }, f.session() + "-input-password");
    f.post({{"name", "cancel_msgbox"}, {"tag", "other"}});
    EXPECT_TRUE(manager.existing(f.session() + "-input-password"));
    f.post({{"name", "cancel_msgbox"}, {"tag", "input-password"}});
    EXPECT_FALSE(manager.existing(f.session() + "-input-password"));
}

// The box shown until the first image also starts a timer for an empty OS password. The second
// block covers the same box coming back later, when that password must not be sent again.
TEST(Reconnection, WaitingForTheFirstImage)
{
    {
        SCOPED_TRACE("the empty OS password follows after 1500 ms");
        Fixture f;
        f.msgbox("success", "Successful", "Connected, waiting for image...");
        EXPECT_EQ(f.contentBoxes.at(0).tag, f.session() + "-waiting-for-image");
        EXPECT_EQ(f.callsOf("sessionOnWaitingForImageDialogShow").size(), 1u);
        // One millisecond before the limit nothing may have been sent yet; the next step lands on
        // 1500 exactly.
        f.advance(1499);
        EXPECT_TRUE(f.callsOf("sessionInputOsPassword").empty());
        f.advance(1);
        EXPECT_EQ(f.callsOf("sessionInputOsPassword"),
                  std::vector<std::string>{"sessionInputOsPassword(" + f.session() + ", )"});
    }
    {
        SCOPED_TRACE("a render switch after frames brings the box back without the password");
        Fixture f;
        // Stands for a session that has already received frames, so the success message opens no
        // box.
        f.model().waitForFirstImage.set(false);
        f.msgbox("success", "Successful", "Connected, waiting for image...");
        EXPECT_TRUE(f.contentBoxes.empty());
        // Switching the renderer makes the session wait for a first image again. The box comes
        // back with the title of the earlier success message, as the event itself carries none.
        f.post({{"name", "use_texture_render"}, {"v", "Y"}});
        EXPECT_TRUE(f.root->imageModel.useTextureRender());
        ASSERT_EQ(f.contentBoxes.size(), 1u);
        EXPECT_EQ(f.contentBoxes[0].title, "Successful");
        EXPECT_TRUE(f.model().waitForFirstImage.get());
        f.advance(1500);
        EXPECT_TRUE(f.callsOf("sessionInputOsPassword").empty());
    }
}

// This message is held back for 3 s before its box shows. At 2999 ms the shell has recorded
// nothing, at 3000 the box is there with its text unchanged.
TEST(Reconnection, PrivacyBoxAfterThreeSeconds)
{
    Fixture f;
    f.msgbox("custom-nocancel", "Privacy mode", "Failed to turn on privacy mode");
    f.advance(2999);
    EXPECT_TRUE(f.shown.empty());
    f.advance(1);
    EXPECT_EQ(f.takeShown(),
              std::vector<std::string>{"msgBox custom-nocancel Privacy mode Failed to turn on privacy mode"});
}

// The second message takes the place of the pending 5 s attempt: it stops that timer and
// reconnects at once with the connecting box. The two calls are the silent one and this one.
TEST(Reconnection, RestartingShowReconnectsNowWithItsBox)
{
    Fixture f;
    f.msgbox("restarting", "Restarting remote device", "remote_restarting_tip");
    f.msgbox("restarting-show", "Restarting remote device", "remote_restarting_tip");
    EXPECT_FALSE(f.model().restartReconnectTimer.active());
    EXPECT_EQ(f.callsOf("sessionReconnect").size(), 2u);
    EXPECT_EQ(f.root->dialogManager().tags().size(), 1u);
}

TEST(Reconnection, DemoPeersThatAskGoOfflineOrRestart)
{
    {
        SCOPED_TRACE("111111111 takes the password demo");
        Fixture f(DesktopType::main, "111111111");
        f.step();
        EXPECT_EQ(f.takeShown(), std::vector<std::string>{"login 1"});
        // A wrong password brings variant 2 of the login dialog, the one the first test ties to
        // "re-input-password".
        f.root->login("", "", f.root->sessionId, "guess", false);
        f.run();
        f.step();
        EXPECT_EQ(f.takeShown(), std::vector<std::string>{"login 2"});
        f.root->login("", "", f.root->sessionId, "demo", true);
        f.run();
        f.step();
        EXPECT_TRUE(f.model().pi().isSet.get());
    }
    {
        SCOPED_TRACE("222222222 takes the code 123456");
        Fixture f(DesktopType::main, "222222222");
        f.step();
        EXPECT_EQ(f.takeShown(), std::vector<std::string>{"login 5"});
        // A wrong code has no variant of its own: the same dialog, 5, is shown again.
        f.root->send2FA(f.root->sessionId, "654321", false);
        f.run();
        f.step();
        EXPECT_EQ(f.takeShown(), std::vector<std::string>{"login 5"});
        f.root->send2FA(f.root->sessionId, "123456", false);
        f.run();
        f.step();
        EXPECT_TRUE(f.model().pi().isSet.get());
    }
    {
        SCOPED_TRACE("999999999 is offline after its peer information and on every reconnect");
        Fixture f(DesktopType::main, "999999999");
        f.step();
        EXPECT_TRUE(f.model().pi().isSet.get());
        // The waits match the count-downs: 1 s for the first box, 2 s for the second. Each
        // reconnect meets an offline report again, and the 3 s in all stay within the 30 s window.
        f.advance(1000);
        f.step();
        f.advance(2000);
        f.step();
        EXPECT_EQ(countDowns(f), (std::vector<std::optional<int>>{1, 2, 4}));
        EXPECT_EQ(f.boxes.back().text, kOffline);
    }
    {
        SCOPED_TRACE("333333333 restarts and is back before the visible attempt");
        Fixture f(DesktopType::main, "333333333");
        // The peer moves on by steps, so the loop has to last through its restart and its return;
        // the two extra steps leave a margin.
        for (int i = 0; i < 3 * standin_core::kDemoPeerFps + 2 * standin_core::kDemoPeerFps + 2; ++i) {
            f.step();
        }
        EXPECT_EQ(f.callsOf("sessionReconnect").size(), 1u);
        EXPECT_FALSE(f.model().restartReconnectTimer.active());
        // The silent reconnect was enough, so the full 5 s bring neither a dialog nor a second
        // call.
        f.advance(5000);
        EXPECT_TRUE(f.shown.empty());
        EXPECT_EQ(f.callsOf("sessionReconnect").size(), 1u);
    }
}

} // namespace
} // namespace ui

namespace ui {
namespace {

// A note is owed: the option is on, the session has an audit server and id, no note yet.
void oweNote(Fixture& f)
{
    // All three answers have to be in place before the message arrives. A test that wants one
    // condition missing calls this first and then overrides that answer.
    f.core.setOption("local", "allow-ask-for-note", "Y");
    f.core.answer("sessionGetAuditServerSync", "https://audit.example");
    f.core.answer("sessionGetAuditGuid", "guid-1");
}

// When a note is owed, a closing message without retry opens the note dialog in place of the box,
// and the session closes after it unless the user cancels. With a retry the box shows as usual,
// and the note waits for its OK button.
TEST(Reconnection, ClosingBoxesAskForTheOwedNoteAndCloseUnlessItCancels)
{
    for (bool cancels : {false, true}) {
        SCOPED_TRACE(cancels);
        Fixture f;
        oweNote(f);
        f.noteCancels = cancels;
        f.msgbox("error", "Connection Error", "Reset by peer");
        std::vector<std::string> expected{"note error Connection Error Reset by peer"};
        if (!cancels) {
            expected.push_back("close " + std::string(Fixture::kPeer));
        }
        EXPECT_EQ(f.takeShown(), expected) << "no box: the note dialog carries the message";
    }
    Fixture retry;
    oweNote(retry);
    retry.msgbox("error", "Connection Error", "Reset by peer", true);
    ASSERT_EQ(retry.boxes.size(), 1u) << "with a retry the box shows";
    ASSERT_TRUE(retry.boxes[0].onOk);
    // Takes the box off the record, so that the list after the press holds just the note and the
    // close.
    retry.takeShown();
    retry.boxes[0].onOk();
    retry.run();
    EXPECT_EQ(retry.takeShown(), (std::vector<std::string>{"note error Connection Error Reset by peer",
                                                           "close " + std::string(Fixture::kPeer)}));
}

// Each round takes away one condition: an empty audit id, or a note already written. Either is
// enough to fall back to the plain message box.
TEST(Reconnection, NoNoteIsAskedWithoutAnAuditIdOrWithANoteWritten)
{
    for (const char* missing : {"guid", "note"}) {
        SCOPED_TRACE(missing);
        Fixture f;
        oweNote(f);
        if (std::string(missing) == "guid") {
            f.core.answer("sessionGetAuditGuid", "");
        } else {
            f.core.answer("sessionGetLastAuditNote", "written");
        }
        f.msgbox("error", "Connection Error", "Reset by peer");
        const auto shown = f.takeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].starts_with("msgBox error")) << shown[0];
    }
}

} // namespace
} // namespace ui
