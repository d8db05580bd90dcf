// The session action dialogs against the stand-in core: the custom quality's gates and its
// send-once rule, the trackpad speed's range and failed save, the OS password, restart and
// switching sides.

#include "session_action_dialogs.h"

#include <session_dialog_fixture.h>

#include <ffi.h>
#include <password_widget.h>
#include <setting_widgets.h>
#include <shared_states.h>
#include <tab_audit_dialog.h>
#include <trackpad_speed_widget.h>

#include <QCheckBox>
#include <QSlider>

#include <optional>

namespace ui {
namespace {

class SessionActionDialogs : public testing::SessionDialogFixture
{
protected:
    ~SessionActionDialogs() override
    {
        // The reply mode is set through a free function rather than this fixture's core, so the
        // Manual mode of the switch-sides test could carry over into later tests. The destructor
        // also runs when an ASSERT has ended the test early.
        standin_core::setReplyMode("wire_session_switch_sides", standin_core::ReplyMode::Immediate);
    }

    // Looked up afresh at each call because every opening builds a new widget. The cast gives null
    // for a missing part as well as for one of another type, so tests assert on it before use.
    CustomImageQualityWidget* quality()
    {
        return dynamic_cast<CustomImageQualityWidget*>(part<QWidget>("customImageQuality"));
    }
    QLineEdit* speedField()
    {
        auto* control = dynamic_cast<TrackpadSpeedWidget*>(part<QWidget>("trackpadSpeed"));
        return control ? control->field() : nullptr;
    }
    void openQuality(const std::string& peer)
    {
        // Spawning only starts the coroutine; settling lets it reach the point where the dialog is
        // shown, so callers can look for its parts straight away.
        instance().spawn(customImageQualityDialog(session->sessionId, peer, session), "test: quality");
        settle();
    }
    void openTrackpad()
    {
        instance().spawn(trackpadSpeedDialog(session->sessionId, session), "test: trackpad");
        settle();
    }
    std::vector<std::string> qualityCalls()
    {
        // Both methods are queried together so that a test can compare quality and frame rate as
        // one list and notice an extra call of either.
        return f.core.callsOf({"sessionSetCustomImageQuality", "sessionSetCustomFps"});
    }
};

TEST_F(SessionActionDialogs, QualityControlsFollowTheServerTheConnectionAndThePeerVersion)
{
    struct Case
    {
        // Each case has its own peer because a connection record registered for one case stays in
        // the registry. Reusing p2's name for p3 would give p3 the direct record it must lack.
        const char* peer;
        const char* version;
        bool publicServer;
        // An empty value registers no connection record at all, which is a different input from a
        // record that says relayed.
        std::optional<bool> direct;
        int stored;
        bool fps;
        bool more;
        // A stored quality outside the permitted range falls back to 50 and is not clamped: 150
        // without the extended range shows 50, not 100, while 1500 with it stays 1500.
        double shown;
    };
    // Compare p2 with p3: both use the public server and a recent enough peer, but only the direct
    // connection gets the extra controls. p4 and p5 are relayed through a private server and keep
    // the frame rate, so relaying matters only on the public one. p5 and p2 bracket the version
    // for the extended range, 1.2.1 without and 1.2.2 with it.
    const Case cases[] = {
        {"p1", "1.1.9", true, false, 150, false, false, 50},
        {"p2", "1.2.2", true, true, 1500, true, true, 1500},
        // No connection record counts as relayed.
        {"p3", "1.3.0", true, std::nullopt, 1500, false, false, 50},
        {"p4", "1.2.0", false, false, 150, true, false, 50},
        {"p5", "1.2.1", false, false, 90, true, false, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        session->ffiModel.pi().version = c.version;
        if (c.direct) {
            ConnectionTypeState::init(instance().registry(), c.peer);
            ConnectionTypeState::find(instance().registry(), c.peer)->setDirect(*c.direct);
        }
        f.core.answer("mainIsUsingPublicServer", c.publicServer);
        f.core.answer("sessionGetCustomImageQuality", testing::ScriptedCore::Json::array({c.stored}));
        openQuality(c.peer);
        ASSERT_NE(quality(), nullptr);
        EXPECT_EQ(quality()->fpsSlider() != nullptr, c.fps);
        EXPECT_EQ(quality()->moreBox() != nullptr, c.more);
        EXPECT_EQ(quality()->quality(), c.shown);
        // The dialog has to be gone before the next case, or quality() could find the widget built
        // for this one.
        sessionManager().dismissAll();
        settle();
    }
}

TEST_F(SessionActionDialogs, CloseSendsTheStartValuesOnceAndLaterChangesSendOnlyWhatChanged)
{
    session->ffiModel.pi().version = "1.2.2";
    f.core.answer("mainIsUsingPublicServer", false);
    // The frame rate starts from this stored option, while no quality is scripted and the dialog
    // starts at 50. Those are the 50 and 45 that Close is expected to send.
    f.core.setOption("session," + sid(), "custom-fps", "45");
    openQuality("p1");
    ASSERT_NE(quality(), nullptr);
    key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(qualityCalls().empty()) << "Escape sends nothing";

    openQuality("p1");
    press("Close");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(qualityCalls(), (std::vector<std::string>{"sessionSetCustomImageQuality(" + sid() + ", 50)",
                                                        "sessionSetCustomFps(" + sid() + ", 45)"}));

    f.core.clearCalls();
    openQuality("p1");
    // The step is relative and the check below only asks for something other than 50, so the test
    // does not depend on how slider positions map to quality values.
    quality()->qualitySlider().setValue(quality()->qualitySlider().value() + 5);
    // The widget holds a change back for the debounce time, so the clock must pass it before the
    // calls are read.
    advance(CustomImageQualityWidget::kDebounceMs);
    const auto first = qualityCalls();
    ASSERT_EQ(first.size(), 2u) << "the first change sends both";
    EXPECT_TRUE(first[0].starts_with("sessionSetCustomImageQuality(")) << first[0];
    EXPECT_NE(first[0], "sessionSetCustomImageQuality(" + sid() + ", 50)") << "the changed quality";
    EXPECT_EQ(first[1], "sessionSetCustomFps(" + sid() + ", 45)");

    f.core.clearCalls();
    ASSERT_NE(quality()->fpsSlider(), nullptr);
    quality()->fpsSlider()->setValue(60);
    advance(CustomImageQualityWidget::kDebounceMs);
    EXPECT_EQ(qualityCalls(), std::vector<std::string>{"sessionSetCustomFps(" + sid() + ", 60)"});
    press("Close");
    // The record was not cleared after the slider moved to 60, so the single call counted here is
    // that earlier one and Close added none.
    EXPECT_EQ(qualityCalls().size(), 1u) << "Close has nothing left to send";
}

TEST_F(SessionActionDialogs, TrackpadSpeedTakesWholeNumbersFromTenToAThousand)
{
    f.core.answer("sessionGetTrackpadSpeed", 100);
    const std::string rangeToast = "Invalid format: 10-1000";
    // One value just below the range, one just above it, and one that starts with a valid digit
    // but is not a whole number.
    for (const char* refused : {"9", "1001", "5x"}) {
        SCOPED_TRACE(refused);
        openTrackpad();
        retype(speedField(), refused);
        press("OK");
        EXPECT_TRUE(toastShows(rangeToast));
        EXPECT_NE(dialog(), nullptr) << "stays open";
        EXPECT_EQ(speedField()->text(), refused) << "as typed";
        EXPECT_TRUE(callsOf("sessionSetTrackpadSpeed").empty());
        sessionManager().dismissAll();
        // toastShows matches any toast still listed, so one left over from this case would satisfy
        // the next case's check even if no new toast appeared.
        advance(3000);
    }
    for (int accepted : {10, 1000}) {
        SCOPED_TRACE(accepted);
        f.core.clearCalls();
        openTrackpad();
        retype(speedField(), QString::number(accepted));
        // The refused values went through the OK button; these go through Return, so both ways of
        // confirming are covered.
        key(Qt::Key_Return);
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(callsOf("sessionSetTrackpadSpeed"),
                  std::vector<std::string>{"sessionSetTrackpadSpeed(" + sid() + ", " + std::to_string(accepted) + ")"});
    }
    f.core.clearCalls();
    openTrackpad();
    // The scripted answer remains 100 whatever was saved above, so pressing OK here confirms the
    // value the dialog started with.
    EXPECT_EQ(speedField()->text(), "100");
    press("OK");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(callsOf("sessionSetTrackpadSpeed").empty()) << "unchanged: nothing stored";
}

TEST_F(SessionActionDialogs, AFailedTrackpadSaveShowsFailedAndStaysOpen)
{
    f.core.fail("sessionSetTrackpadSpeed", "store refused");
    openTrackpad();
    // The value has to differ from the one the dialog starts with, because an unchanged speed is
    // not sent and the scripted failure would never be reached.
    retype(speedField(), "250");
    press("OK");
    EXPECT_TRUE(toastShows("Failed"));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(button("OK")->isEnabled()) << "saving is over";
    EXPECT_TRUE(log.mentions("Failed to save trackpad speed: "));
    key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(SessionActionDialogs, OsPasswordIsStoredTrimmedAndTypedOnlyWhenAskedAndNotEmpty)
{
    struct Case
    {
        const char* typed;
        bool login;
        bool autoLogin;
        // Only the number of entries is compared with the recorded calls; the name is there for
        // the reader.
        std::vector<std::string> typedCalls;
    };
    const Case cases[] = {
        {"", true, true, {}},
        {" secret ", false, false, {}},
        {" secret ", true, true, {"sessionInputOsPassword"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        f.core.clearCalls();
        // Put back for every case, since the previous one has overwritten it. With no password
        // passed in, the dialog is expected to show this stored one.
        f.core.setOption("session," + sid(), "os-password", "old");
        int callbacks = 0;
        instance().spawn(showSetOSPassword(session->sessionId, c.login, sessionManager(), std::nullopt,
                                           [&callbacks] { ++callbacks; }),
                         "test: os password");
        settle();
        auto* password = dynamic_cast<PasswordWidget*>(part<QWidget>("osPassword"));
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->edit().text(), "old");
        auto* autoLogin = part<QCheckBox>("autoLogin");
        ASSERT_NE(autoLogin, nullptr);
        EXPECT_TRUE(autoLogin->isChecked()) << "on unless stored empty";
        autoLogin->setChecked(c.autoLogin);
        retype(&password->edit(), c.typed);
        press("OK");
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(callbacks, 1);
        // The core keeps no empty option: stored empty reads as cleared.
        EXPECT_EQ(f.core.option("session," + sid(), "os-password").value_or(""),
                  QString(c.typed).trimmed().toStdString());
        EXPECT_EQ(f.core.option("session," + sid(), "auto-login").value_or(""), c.autoLogin ? "Y" : "");
        EXPECT_EQ(callsOf("sessionInputOsPassword").size(), c.typedCalls.size());
        // The second case turns automatic login off, and a stored empty value opens the box
        // unchecked. Without this reset the third case would fail its check that the box starts
        // on.
        f.core.setOption("session," + sid(), "auto-login", "Y");
    }
    // The fixture logs at Trace level, so this covers even the most detailed messages written
    // while the password was stored and typed.
    EXPECT_FALSE(log.mentions("secret"));
}

TEST_F(SessionActionDialogs, RestartOnlyOnOk)
{
    PeerInfo pi;
    pi.username = "ann";
    pi.hostname = "desk";
    // The first round leaves through Cancel and the second through Escape. The calls are checked
    // once after both, so a restart sent by either would show.
    for (bool escape : {false, true}) {
        showRestartRemoteDevice(pi, "987654321", session->sessionId, sessionManager());
        settle();
        ASSERT_NE(part<QLabel>("restartContent"), nullptr);
        EXPECT_EQ(part<QLabel>("restartContent")->text(), "Are you sure you want to restart \nann@desk(987654321) ?");
        if (escape) {
            key(Qt::Key_Escape);
        } else {
            press("Cancel");
        }
        EXPECT_EQ(dialog(), nullptr);
    }
    EXPECT_TRUE(callsOf("sessionRestartRemoteDevice").empty());
    showRestartRemoteDevice(pi, "987654321", session->sessionId, sessionManager());
    settle();
    key(Qt::Key_Return);
    EXPECT_EQ(callsOf("sessionRestartRemoteDevice"),
              std::vector<std::string>{"sessionRestartRemoteDevice(" + sid() + ")"});
}

TEST_F(SessionActionDialogs, SwitchSidesClosesTheTabOnlyOnceTheCoreAnswered)
{
    // Manual mode must be set before OK is pressed, so that the core's answer is held and the
    // state in between can be examined.
    standin_core::setReplyMode("wire_session_switch_sides", standin_core::ReplyMode::Manual);
    showConfirmSwitchSidesDialog(session->sessionId, "987654321", sessionManager());
    settle();
    press("OK");
    EXPECT_TRUE(closedTabs.empty()) << "the answer is held";
    EXPECT_NE(dialog(), nullptr);
    const auto held = standin_core::heldPorts("wire_session_switch_sides");
    ASSERT_EQ(held.size(), 1u);
    // Posting to the held port delivers the answer; the dialog's coroutine resumes during the
    // settle that follows, and only then reaches the fixture's closeConnection hook that fills
    // closedTabs.
    standin_core::postValue(held[0], standin_core::CoreValue::null());
    settle();
    EXPECT_EQ(closedTabs, std::vector<std::string>{"987654321"});
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(SessionActionDialogs, TabAuditDialogWithoutTheTabOrItsSessionAnswersFalseWithTheLog)
{
    DesktopTabController controller(instance(), DesktopTabType::remoteScreen);
    TabInfo plain;
    plain.key = "222222222";
    // A bare widget stands for a tab whose page carries no session, which separates the second
    // case from the first, where the key matches no tab.
    plain.page = new QWidget(window());
    controller.add(plain);
    const std::pair<const char*, const char*> cases[] = {
        {"111111111", "Failed to show audit dialog: no tab 111111111"},
        {"222222222", "Failed to show audit dialog: the page of tab 222222222 has no session root"},
    };
    for (const auto& [key, line] : cases) {
        SCOPED_TRACE(key);
        // Starts empty so that a coroutine that never finished can be told from one that answered
        // false.
        std::optional<bool> cancelled;
        // Everything is passed as a parameter because a coroutine keeps its parameters in its own
        // frame, whereas captures would die with the temporary lambda. The two references stay
        // valid because settle lets it finish within this iteration.
        instance().spawn(
            [](UiInstance& instance, std::string key, DesktopTabController& controller,
               std::optional<bool>& out) -> Task<void> {
                out = co_await desktopTryShowTabAuditDialogCloseCancelled(instance, key, controller);
            }(instance(), key, controller, cancelled),
            "test: tab audit");
        settle();
        EXPECT_EQ(cancelled, std::optional<bool>(false)) << "closing goes on";
        EXPECT_EQ(log.count(line), 1u) << ::testing::PrintToString(log.texts());
        EXPECT_EQ(dialog(), nullptr);
    }
}

} // namespace
} // namespace ui
