#include "toolbar_controls.h"

#include "session_menu_state.h"

#include <dialog_manager.h>
#include <log_capture.h>
#include <msg_box.h>
#include <session_menu_fixture.h>
#include <shared_states.h>
#include <translate_options.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::SessionMenuFixture;
using Strings = std::vector<std::string>;

class Controls : public SessionMenuFixture
{
public:
    std::string t(const std::string& key) { return translate(*instance, key); }
    std::vector<TTextMenu> entries() { return toolbarControls(kPeer, root); }
    // Presses the entry of that label and runs what it started.
    void press(const std::string& label)
    {
        // Kept in a local because `entry` points into it.
        auto list = entries();
        const auto* entry = find(list, label);
        ASSERT_NE(entry, nullptr) << label;
        ASSERT_TRUE(entry->enabled()) << label;
        entry->onPressed();
        run();
    }
};

// Each case starts from a new fixture, applies its setup and compares the whole list, so a wrong
// order fails as much as a missing or surplus entry.
TEST(ToolbarControls, VisibilityTable)
{
    struct Case
    {
        const char* name;
        std::function<void(Controls&)> setup;
        Strings want;
    };
    // Translation keys; "--" is the divider.
    const Strings all = {"Request Elevation",     "OS Password", "Send clipboard keystrokes",
                         "Transfer file",         "View camera", "Terminal (beta)",
                         "TCP tunneling",         "Note",        "--",
                         "Restart remote device", "Insert Lock", "Block user input",
                         "Switch Sides",          "Refresh",     "Take screenshot"};
    // Keeps the order of `all`, which the comparison relies on.
    auto without = [&](Strings drop) {
        Strings out;
        for (const auto& key : all) {
            if (std::find(drop.begin(), drop.end(), key) == drop.end()) {
                out.push_back(key);
            }
        }
        return out;
    };
    auto linuxPeer = [](Controls& f) {
        f.model().pi().platform = "Linux";
        // The platform does not feed canElevate in this fixture, so a peer that is not Windows
        // switches it off by hand.
        f.root->elevationModel.canElevate = false;
    };
    auto waylandPeer = [linuxPeer](Controls& f) {
        linuxPeer(f);
        f.model().pi().platformAdditions["is_wayland"] = true;
    };
    const Strings linuxList = {"OS Password",
                               "Send clipboard keystrokes",
                               "Transfer file",
                               "View camera",
                               "Terminal (beta)",
                               "TCP tunneling",
                               "Note",
                               "--",
                               "Insert Ctrl + Alt + Del",
                               "Restart remote device",
                               "Insert Lock",
                               "Switch Sides",
                               "Refresh",
                               "Take screenshot"};
    auto withReset = [&] {
        Strings out = linuxList;
        // Position 2 lies between "Send clipboard keystrokes" and "Transfer file".
        out.insert(out.begin() + 2, "wayland-keyboard-input-reset-choice-tip");
        return out;
    };
    const Case cases[] = {
        {"no permission entries: a missing permission is granted", [](Controls&) {}, all},
        {"permissions true",
         [](Controls& f) {
             f.model().setPermissions({{"keyboard", true}, {"restart", true}});
         },
         all},
        {"keyboard denied",
         [](Controls& f) {
             // Also loses Insert Lock, Block user input and Switch Sides, which ask
             // model.keyboard() and not the map for the keyboard: a denial has to reach both.
             f.model().setPermissions({{"keyboard", false}});
         },
         without({"Request Elevation", "OS Password", "Send clipboard keystrokes", "Insert Lock", "Block user input",
                  "Switch Sides"})},
        {"restart and block_input denied",
         [](Controls& f) {
             f.model().setPermissions({{"restart", false}, {"block_input", false}});
         },
         without({"Restart remote device", "Block user input"})},
        {"portable service running", [](Controls& f) { f.root->elevationModel.running = true; },
         without({"Request Elevation"})},
        {"camera",
         [](Controls& f) { f.root->connType = helpers::ConnType::ViewCamera; },
         {"Refresh", "Take screenshot"}},
        {"file transfer", [](Controls& f) { f.root->connType = helpers::ConnType::FileTransfer; }, {"Refresh"}},
        {"empty version", [](Controls& f) { f.model().pi().version.clear(); }, without({"Switch Sides", "Refresh"})},
        {"1.1.9 cannot switch sides", [](Controls& f) { f.model().pi().version = "1.1.9"; }, without({"Switch Sides"})},
        {"a second session of the kind", [](Controls& f) { f.core.answer("peerGetSessionsCount", 2); },
         without({"Switch Sides"})},
        {"SAS on Windows",
         [](Controls& f) {
             f.model().pi().sasEnabled = true;
             f.root->elevationModel.canElevate = false;
         },
         [&] {
             // The new entry goes right before "Restart remote device", so it is the first one
             // after the divider.
             Strings out = without({"Request Elevation"});
             out.insert(std::find(out.begin(), out.end(), "Restart remote device"), "Insert Ctrl + Alt + Del");
             return out;
         }()},
        {"view-only", [](Controls& f) { f.model().viewOnly = true; }, without({"Insert Lock"})},
        {"Linux", linuxPeer, linuxList},
        {"Android",
         [](Controls& f) {
             // The platform text alone takes away four entries: keystrokes and switching sides
             // exclude Android, restarting and input blocking accept only the platforms they name.
             f.model().pi().platform = "Android";
             f.root->elevationModel.canElevate = false;
         },
         without({"Request Elevation", "Send clipboard keystrokes", "Restart remote device", "Block user input",
                  "Switch Sides"})},
        {"Wayland, nothing chosen", waylandPeer, linuxList},
        {"Wayland, a non-boolean flag is not Wayland",
         [linuxPeer](Controls& f) {
             linuxPeer(f);
             // The option stored on the next line would bring the reset entry if the text "true"
             // passed as Wayland, so its absence shows that the text does not count.
             f.model().pi().platformAdditions["is_wayland"] = "true";
             f.core.setOption("peer," + std::string(SessionMenuFixture::kPeer), "allow-wayland-keyboard", "Y");
         },
         linuxList},
        {"Wayland, remembered",
         [waylandPeer](Controls& f) {
             waylandPeer(f);
             f.core.setOption("peer," + std::string(SessionMenuFixture::kPeer), "allow-wayland-keyboard", "Y");
         },
         withReset()},
        {"Wayland, suppressed for the session",
         [waylandPeer](Controls& f) {
             waylandPeer(f);
             setWaylandKeyboardPromptSuppressedForConnection(*f.instance, f.session());
         },
         withReset()},
        {"account disabled", [](Controls& f) { f.core.answer("isDisableAccount", true); }, without({"Note"})},
        {"screenshot support is \"true\" exactly", [](Controls& f) { f.core.answer("sessionGetCommonSync", "True"); },
         without({"Take screenshot"})},
        {"no screenshot answer", [](Controls& f) { f.core.answer("sessionGetCommonSync", nullptr); },
         without({"Take screenshot"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controls f;
        // Set before the case's setup so that the setup can still turn it off.
        f.root->elevationModel.canElevate = true;
        c.setup(f);
        Strings want;
        for (const auto& key : c.want) {
            // The suffix " (beta)" is appended after translation, so that key is translated
            // without it; the divider is compared as the bare "--".
            want.push_back(key == "--" ? key : key == "Terminal (beta)" ? f.t("Terminal") + " (beta)" : f.t(key));
        }
        EXPECT_EQ(SessionMenuFixture::labels(f.entries()), want);
    }
}

// The menu is built before any token is read; the press fetches it and sends one request with
// exactly one kind flag set.
TEST(ToolbarControls, SiblingSessionsCarryTheConnectionToken)
{
    Controls f;
    f.core.answer("sessionGetConnToken", "token-1");
    f.press(f.t("View camera"));
    ASSERT_EQ(f.connects.size(), 1u);
    EXPECT_EQ(f.connects[0].peerId, SessionMenuFixture::kPeer);
    EXPECT_TRUE(f.connects[0].isViewCamera);
    EXPECT_FALSE(f.connects[0].isFileTransfer || f.connects[0].isTerminal || f.connects[0].isTcpTunneling);
    EXPECT_EQ(f.connects[0].connToken, "token-1");
}

TEST(OsPasswordEntry, ThePencilOpensTheDialogAndTheSameClickTypesNothing)
{
    Controls f;
    f.core.setOption("session," + f.session(), "os-password", "stored-pw");
    auto list = f.entries();
    const auto* entry = SessionMenuFixture::find(list, f.t("OS Password"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->trailing.has_value());
    EXPECT_EQ(entry->trailing->scale, 0.8);
    // Both presses come before the scheduler runs, as in one click. The dialog is never closed
    // here, so the cleared flag at the end is the work of the entry's own action.
    entry->trailing->onPressed();
    entry->onPressed();
    f.scheduler->runUntilIdle();
    EXPECT_EQ(f.asked, Strings{"os password, login off"});
    EXPECT_TRUE(f.callsOf("sessionInputOsPassword").empty());
    EXPECT_FALSE(sessionMenuState(*f.instance).osPasswordEditIconPressed);
}

TEST(OsPasswordEntry, AStoredPasswordIsTypedAndNeverLogged)
{
    log::setLevel(log::Level::Trace);
    testing::LogCapture logs;
    Controls f;
    const std::string secret = "stored-pw-7731";
    f.core.setOption("session," + f.session(), "os-password", secret);
    // The typing fails on purpose: that forces a log line about this very call, without which a
    // missing password in the log would prove little.
    f.core.fail("sessionInputOsPassword", "typing failed");
    f.press(f.t("OS Password"));
    EXPECT_EQ(f.callsOf("sessionInputOsPassword"),
              Strings{"sessionInputOsPassword(" + f.session() + ", " + secret + ")"});
    EXPECT_TRUE(f.asked.empty());
    EXPECT_TRUE(logs.mentions("typing failed"));
    EXPECT_FALSE(logs.mentions(secret));
}

TEST(OsPasswordEntry, AnEmptyOneOpensTheDialogWithLoginAndItsCloseClearsTheFlag)
{
    Controls f;
    f.press(f.t("OS Password"));
    EXPECT_EQ(f.asked, Strings{"os password, login on"});
    EXPECT_TRUE(f.callsOf("sessionInputOsPassword").empty());

    f.asked.clear();
    auto list = f.entries();
    SessionMenuFixture::find(list, f.t("OS Password"))->trailing->onPressed();
    f.scheduler->runUntilIdle();
    // Only the pencil was pressed, so no entry action has used up the flag; closing the dialog is
    // what clears it below.
    EXPECT_TRUE(sessionMenuState(*f.instance).osPasswordEditIconPressed);
    f.osPasswordClosed.settle(true);
    f.scheduler->runUntilIdle();
    EXPECT_FALSE(sessionMenuState(*f.instance).osPasswordEditIconPressed);
}

TEST(ClipboardKeystrokes, TheClipboardTextIsSentAsItIs)
{
    Controls f;
    // Non-ASCII letters, a tab and a line break all have to arrive unchanged.
    const std::string text = "ünïcode\ttab\nline";
    f.clipboard->setText(QString::fromStdString(text));
    f.press(f.t("Send clipboard keystrokes"));
    EXPECT_EQ(f.callsOf("sessionInputString"), Strings{"sessionInputString(" + f.session() + ", " + text + ")"});
}

TEST(ClipboardKeystrokes, AnEmptyClipboardSendsNothing)
{
    Controls f;
    f.clipboard->setText("");
    f.press(f.t("Send clipboard keystrokes"));
    EXPECT_TRUE(f.callsOf("sessionInputString").empty());
}

TEST(NoteEntry, SignedOutAsksToSignInFirst)
{
    Controls f;
    f.press(f.t("Note"));
    EXPECT_EQ(f.asked, Strings{"login"});
    // The login is still pending until here; a refusal must end the action without the audit
    // dialog.
    f.loginAnswer.settle(false);
    f.scheduler->runUntilIdle();
    EXPECT_EQ(f.asked, Strings{"login"}) << "no note without signing in";
}

TEST(NoteEntry, AfterSigningInTheMainWindowRefreshesItsUserAndTheNoteOpens)
{
    Controls f;
    f.press(f.t("Note"));
    f.loginAnswer.settle(true);
    f.scheduler->runUntilIdle();
    EXPECT_EQ(f.asked, (Strings{"login", "audit"}));
    // The log line is matched by its start, which names window 0 and the method; what follows is
    // left open.
    EXPECT_TRUE(std::any_of(f.host.log.begin(), f.host.log.end(), [](const std::string& line) {
        return line.starts_with("mw 0: invoke refresh_current_user");
    }));
}

TEST(NoteEntry, SignedInOpensTheNoteAtOnce)
{
    Controls f;
    // A non-empty token skips the login; its text plays no part.
    f.core.setOption("local", "access_token", "a-token");
    f.press(f.t("Note"));
    EXPECT_EQ(f.asked, Strings{"audit"});
}

TEST(InputBlockingEntry, TheRequestFollowsTheStateAndFlipsItAtOnce)
{
    Controls f;
    auto state = BlockInputState::find(f.instance->registry(), SessionMenuFixture::kPeer);
    // Without a state in the registry the presses would always ask for "block-input" and flip
    // nothing.
    ASSERT_TRUE(state);
    EXPECT_EQ(inputBlockingLabel(*f.instance, false), f.t("Block user input"));
    f.press(f.t("Block user input"));
    EXPECT_TRUE(state->get());
    EXPECT_EQ(f.callsOf("sessionToggleOption"), Strings{"sessionToggleOption(" + f.session() + ", block-input)"});
    f.core.clearCalls();
    // Found under the new label although no peer answer came: the first press flipped the state
    // itself.
    f.press(f.t("Unblock user input"));
    EXPECT_FALSE(state->get());
    EXPECT_EQ(f.callsOf("sessionToggleOption"), Strings{"sessionToggleOption(" + f.session() + ", unblock-input)"});
}

TEST(ScreenshotEntry, MergedDisplaysGiveTheBoxAndNoTimer)
{
    Controls f;
    f.model().pi().currentDisplay = -1;
    f.press(f.t("Take screenshot"));
    // Only the box appears: with no call sent, a started timer would leave the entry disabled for
    // nothing.
    EXPECT_TRUE(f.callsOf("sessionTakeScreenshot").empty());
    EXPECT_FALSE(f.model().screenshotTimer.active());
    EXPECT_TRUE(f.root->dialogManager().existing(msgBoxTag(f.root->sessionId, "custom-nook-nocancel-hasclose-info",
                                                           "Take screenshot",
                                                           "screenshot-merged-screen-not-supported-tip", "")));
}

TEST(ScreenshotEntry, BusyForThirtySecondsOrUntilTheAnswer)
{
    Controls f;
    // Not 0, so that the expected argument shows the current display is really passed on.
    f.model().pi().currentDisplay = 1;
    f.press(f.t("Take screenshot"));
    EXPECT_EQ(f.callsOf("sessionTakeScreenshot"), Strings{"sessionTakeScreenshot(" + f.session() + ", 1)"});
    const auto busy = f.t("Taking screenshot") + " ...";
    auto list = f.entries();
    ASSERT_NE(SessionMenuFixture::find(list, busy), nullptr);
    EXPECT_FALSE(SessionMenuFixture::find(list, busy)->enabled());
    // One millisecond short of the 30000 the entry is still busy; the next one ends it.
    f.advance(kScreenshotBusyMs - 1);
    EXPECT_NE(SessionMenuFixture::find(f.entries(), busy), nullptr);
    f.advance(1);
    EXPECT_NE(SessionMenuFixture::find(f.entries(), f.t("Take screenshot")), nullptr);

    f.press(f.t("Take screenshot"));
    EXPECT_NE(SessionMenuFixture::find(f.entries(), busy), nullptr);
    // No advance() lies between the second press and this answer, so it is the answer that frees
    // the entry, not the 30 seconds.
    f.post({{"name", "screenshot"}, {"data", ""}, {"msg", ""}});
    EXPECT_NE(SessionMenuFixture::find(f.entries(), f.t("Take screenshot")), nullptr) << "the answer ends it early";
}

TEST(SessionMenuTwoInstances, EachWindowKeepsItsOwnMenuState)
{
    Controls f;
    auto first = f.instance.get();
    const auto firstStart = sessionMenuState(*first).togglePrivacyModeTime;
    EXPECT_EQ(firstStart, f.scheduler->nowMs() - SessionMenuState::kPrivacyToggleAgeAtStartMs);
    // Shares the host and the scheduler with the first instance, so only the instance itself can
    // keep the two states apart.
    UiInstance second(f.host, f.scheduler);
    // The first window's state was made before this step and the second's is made after it; a
    // state made together with the instance would be 5000 ms older than the check near the end
    // expects.
    f.scheduler->advance(5000);

    setWaylandKeyboardPromptSuppressedForConnection(*first, "session-a");
    sessionMenuState(*first).osPasswordEditIconPressed = true;
    // Stamps now over the start value, so the first window ends at nowMs() while the second lies
    // 3600000 ms behind it.
    markPrivacyModeToggled(*first);

    EXPECT_TRUE(isWaylandKeyboardPromptSuppressedForConnection(*first, "session-a"));
    EXPECT_FALSE(isWaylandKeyboardPromptSuppressedForConnection(second, "session-a"));
    EXPECT_FALSE(sessionMenuState(second).osPasswordEditIconPressed);
    EXPECT_EQ(sessionMenuState(*first).togglePrivacyModeTime, f.scheduler->nowMs());
    EXPECT_EQ(sessionMenuState(second).togglePrivacyModeTime,
              f.scheduler->nowMs() - SessionMenuState::kPrivacyToggleAgeAtStartMs)
        << "made on first use, an hour before that moment";

    clearWaylandKeyboardPromptSuppressedForConnection(*first, "session-a");
    EXPECT_FALSE(isWaylandKeyboardPromptSuppressedForConnection(*first, "session-a"));
}

} // namespace
} // namespace ui
