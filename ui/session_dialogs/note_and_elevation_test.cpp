// The end-of-connection note against the stand-in core and the loopback account server (the PUT
// of the note, a server that never answers), the elevation dialogs and the Windows-session picker.

#include "note_and_elevation.h"

#include <session_dialog_fixture.h>

#include <api_server_suite.h>
#include <combo_box.h>
#include <dialog_text_field.h>
#include <ffi.h>
#include <password_widget.h>
#include <radio_row.h>
#include <task_runner.h>

#include <QCheckBox>

#include <optional>

namespace ui {
namespace {

constexpr char kToken[] = "tok-audit-secret";

// Scripts the core so that a note is owed, then lets each test take away one condition or drive
// the dialog. The dialog runs as a spawned task whose result lands in `answer`, while the server
// records what was PUT, so a test can check the screen, the result and the request separately.
class NoteAndElevation : public testing::WithApiServer<testing::SessionDialogFixture>
{
protected:
    using Json = nlohmann::ordered_json;

    // Also called by hand between the cases of the first test, so it has to put back every value a
    // case overrides. An override added there without a reset here would leak into the next case.
    void SetUp() override
    {
        ASSERT_TRUE(server->running());
        server->reset();
        f.core.setOption("local", "enable-ui-http-on-core", "N");
        f.core.setOption("local", "access_token", kToken);
        f.core.answer("mainGetApiServer", server->url());
        // A note is owed: the option is on, an audit server and id, no note yet, and closing
        // ends the connection.
        f.core.setOption("local", "allow-ask-for-note", "Y");
        f.core.answer("sessionGetAuditServerSync", "https://audit.example");
        f.core.answer("sessionGetAuditGuid", "guid-7");
        f.core.answer("willSessionCloseCloseSession", true);
        // A previous case may have scripted a written note; dropping that script makes the note
        // owed again.
        f.core.clearScript("sessionGetLastAuditNote");
    }

    // Writes through a reference that outlives the call to `ask`, because the task may finish much
    // later. The target therefore has to be the fixture's member and not a local.
    static Task<void> collect(Task<bool> dialog, std::optional<bool>& answer) { answer = co_await std::move(dialog); }
    // Returns a reference to the member, so a caller can read it at once or again after pressing a
    // button. Right after the call it holds a value only if the dialog task has already ended.
    std::optional<bool>& ask(std::shared_ptr<FFI> root, std::optional<std::string> type = std::nullopt)
    {
        // Without this, the result of an earlier dialog could pass for the new one.
        answer.reset();
        instance().spawn(
            collect(showConnEndAuditDialogCloseCanceled(std::move(root), type, "Connection Error", "Reset"), answer),
            "test: note");
        settle();
        return answer;
    }
    void typeNote(const QString& text)
    {
        // A failed ASSERT leaves this helper alone, not the calling test, which carries on without
        // the text.
        auto* note = part<QWidget>("noteField");
        ASSERT_NE(note, nullptr);
        QTest::keyClicks(note, text);
        settle();
    }
    // For results that depend on the loopback server: its traffic takes real time, so a single
    // settle may not be enough. Each round settles first and then tests the condition.
    bool waitFor(const std::function<bool()>& done)
    {
        return testing::pumpUntil(*f.scheduler, [&] {
            settle();
            return done();
        });
    }
    // Null when the dialog shows no such row, which is what a fixed option leads to.
    QCheckBox* allowBox()
    {
        auto* row = part<QWidget>("allowAskForNote");
        return row ? row->findChild<QCheckBox*>() : nullptr;
    }

    // Empty while a dialog is open; true for a cancelled close or a reconnection, false when the
    // close goes ahead.
    std::optional<bool> answer;
};

TEST_F(NoteAndElevation, NoNoteDialogWhenNoNoteIsOwed)
{
    struct Case
    {
        const char* name;
        std::function<void(testing::ScriptedCore&)> script;
        // Chooses whether `ask` gets no type or "error". The last case needs no type, since the
        // question whether closing ends the connection matters just for a close from this side.
        bool closedByThisSide;
    };
    const Case cases[] = {
        {"option off", [](auto& core) { core.setOption("local", "allow-ask-for-note", "N"); }, false},
        {"no audit server", [](auto& core) { core.answer("sessionGetAuditServerSync", ""); }, false},
        {"no audit id", [](auto& core) { core.answer("sessionGetAuditGuid", ""); }, false},
        {"note written", [](auto& core) { core.answer("sessionGetLastAuditNote", "done"); }, false},
        {"closing keeps the connection", [](auto& core) { core.answer("willSessionCloseCloseSession", false); }, true},
    };
    EXPECT_EQ(ask(nullptr), std::optional<bool>(false)) << "no root";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.script(f.core);
        const auto& shown = ask(session, c.closedByThisSide ? std::nullopt : std::optional<std::string>("error"));
        // An open dialog would leave the answer empty, so false proves that the task ended without
        // asking.
        EXPECT_EQ(shown, std::optional<bool>(false));
        EXPECT_EQ(dialog(), nullptr);
    }
    // The same script as the last case, now with a type: the dialog appears, so the type alone
    // makes the difference.
    f.core.answer("willSessionCloseCloseSession", false);
    ask(session, "error");
    EXPECT_NE(dialog(), nullptr) << "a box of the peer does not ask whether closing ends it";
}

TEST_F(NoteAndElevation, ButtonsFollowTheTypeAndEscapeCancelsForEveryType)
{
    struct Case
    {
        std::optional<std::string> type;
        std::vector<QString> buttons;
    };
    const Case cases[] = {
        {std::nullopt, {"OK", "Cancel"}},
        {"error", {"OK"}},
        {"relay-hint", {"OK", "Retry"}},
        {"relay-hint2", {"OK", "Retry", "Connect via relay"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("closed here"));
        ask(session, c.type);
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(buttons(), c.buttons);
        // "error" and the relay types have no Cancel button, so Escape is their way to cancel. It
        // must also close the dialog, or the next case would read the old buttons.
        key(Qt::Key_Escape);
        EXPECT_EQ(answer, std::optional<bool>(true));
        EXPECT_EQ(dialog(), nullptr);
    }
    EXPECT_TRUE(server->requestsTo("/api/audit").empty());
}

TEST_F(NoteAndElevation, OkWithAnEmptyNoteSendsNothingAndStoresTheCheckbox)
{
    ask(session);
    ASSERT_NE(allowBox(), nullptr);
    EXPECT_TRUE(allowBox()->isChecked());
    allowBox()->setChecked(false);
    press("OK");
    // No waiting is needed here: an empty note starts no request, so the answer is there as soon
    // as OK is handled.
    EXPECT_EQ(answer, std::optional<bool>(false));
    // Accepts a missing option as well as any value other than "Y".
    EXPECT_NE(f.core.option("local", "allow-ask-for-note").value_or(""), "Y");
    EXPECT_TRUE(server->requestsTo("/api/audit").empty());

    f.core.setOption("fixed", "allow-ask-for-note", "Y");
    // The first half stored the cleared check box, so the local option is set again to show that
    // OK without a check box leaves it alone.
    f.core.setOption("local", "allow-ask-for-note", "Y");
    ask(session);
    EXPECT_EQ(allowBox(), nullptr) << "a fixed option shows no check box";
    press("OK");
    EXPECT_EQ(f.core.option("local", "allow-ask-for-note"), "Y");
}

TEST_F(NoteAndElevation, TheNoteIsPutToTheAuditServerWithTheSessionsAuditId)
{
    ask(session, "relay-hint");
    typeNote("line one");
    // Return inside the note breaks the line and does not submit, hence the "\n" expected in the
    // body below.
    key(Qt::Key_Return);
    typeNote("two");
    press("Retry");
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional<bool>(true)) << "Retry answers true";
    const auto sent = server->requestsTo("/api/audit");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "PUT");
    // `ordered_json` compares objects in key order, so "guid" has to come before "note" in the
    // body.
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()), (Json{{"guid", "guid-7"}, {"note", "line one\ntwo"}}));
    std::map<std::string, std::string> headers;
    for (const auto& h : sent[0]["headers"]) {
        headers[h[0].get<std::string>()] = h[1].get<std::string>();
    }
    // A header that was not sent reads as an empty string from the map and fails the comparison.
    EXPECT_EQ(headers["Authorization"], std::string("Bearer ") + kToken);
    EXPECT_EQ(headers["Content-Type"], "application/json");
    ASSERT_TRUE(waitFor([&] { return log.mentions("Failed to update audit note. Status: 404"); }))
        << "the fake server has no such route: any status is only logged";
    EXPECT_TRUE(log.mentions("Updating audit note for GUID: guid-7, note: line one\ntwo"));
    EXPECT_EQ(callsOf("sessionReconnect").size(), 1u);
    EXPECT_FALSE(log.mentions(kToken));
}

TEST_F(NoteAndElevation, ASilentServerIsGivenUpAfterSixSecondsOfVirtualTime)
{
    server->scenario({{"method", "PUT"}, {"path", "/api/audit"}, {"stall", true}});
    ask(session);
    // An empty note would send nothing, and there would be no request to time out.
    typeNote("late");
    press("OK");
    // The request has to reach the server in real time before the virtual clock is moved.
    ASSERT_TRUE(waitFor([&] { return server->requestsTo("/api/audit").size() == 1; }));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_NE(part<QWidget>("linearProgress"), nullptr) << "submitting";
    // The dialog stays up while sending, and the disabled button keeps a second press from sending
    // the note again.
    EXPECT_FALSE(button("OK")->isEnabled());
    // At 5999 ms the wait still holds; the one millisecond added next reaches 6000 and ends it.
    // The answer is then false, so a silent server delays the close but does not cancel it.
    advance(kAuditNoteTimeoutMs - 1);
    EXPECT_FALSE(answer.has_value());
    advance(1);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_EQ(log.count("updateAuditNoteByGuid timeout after 6s"), 1u);
}

TEST_F(NoteAndElevation, NoteFieldBreaksLinesAtTheCaretAndKeepsToItsLimit)
{
    int escapes = 0;
    NoteTextField field(instance(), [&escapes] { ++escapes; });
    field.setPlainText("ab");
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(1);
    field.setTextCursor(cursor);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(field.toPlainText(), "a\nb");
    // The break goes in at position 1, between "a" and "b", and the caret moves past it to 2, in
    // front of "b".
    EXPECT_EQ(field.textCursor().position(), 2);
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    // Text set by code is cut as well, from 300 characters to 256, so the limit does not depend on
    // key presses.
    field.setPlainText(QString(300, 'x'));
    EXPECT_EQ(field.toPlainText().size(), kNoteMaxLength);
}

TEST_F(NoteAndElevation, ElevationErrorOffersRetryUnlessThereIsNoPermission)
{
    showElevationError(session->sessionId, "elevation-error", "Elevation Error", "Failed", sessionManager());
    settle();
    EXPECT_EQ(buttons(), (std::vector<QString>{"Cancel", "Retry"}));
    press("Cancel");
    // Type and title are the same as before; the text alone removes the Retry button.
    showElevationError(session->sessionId, "elevation-error", "Elevation Error", "No permission", sessionManager());
    settle();
    EXPECT_EQ(buttons(), std::vector<QString>{"Cancel"});
    key(Qt::Key_Return);
    EXPECT_TRUE(sessionManager().existing(sid() + "-request-elevation")) << "Enter still requests";
}

TEST_F(NoteAndElevation, RequestElevationChecksTheLogonFieldsThenWaitsForUac)
{
    showRequestElevationDialog(session->sessionId, sessionManager());
    settle();
    auto* logon = dynamic_cast<RadioRow*>(part<QWidget>("elevateLogon"));
    ASSERT_NE(logon, nullptr);
    // The user and password fields matter for this choice; without it the request goes out
    // directly, as at the end of this test.
    logon->radio().click();
    settle();
    // The user name is checked before the password. Each failed check shows its error on the field
    // and keeps the dialog open without calling the core.
    press("varno-request");
    auto* user = dynamic_cast<DialogTextField*>(part<QWidget>("elevateUser"));
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->errorLabel(), nullptr);
    EXPECT_EQ(user->errorLabel()->text(), "Empty Username");
    retype(&user->edit(), "admin");
    press("varno-request");
    auto* password = dynamic_cast<PasswordWidget*>(part<QWidget>("elevatePassword"));
    ASSERT_NE(password, nullptr);
    ASSERT_NE(password->field().errorLabel(), nullptr);
    EXPECT_EQ(password->field().errorLabel()->text(), "Empty Password");
    EXPECT_TRUE(callsOf("sessionElevateWithLogon").empty());
    retype(&password->edit(), "hunter2-secret");
    key(Qt::Key_Return);
    EXPECT_EQ(callsOf("sessionElevateWithLogon"),
              std::vector<std::string>{"sessionElevateWithLogon(" + sid() + ", admin, hunter2-secret)"});
    EXPECT_FALSE(sessionManager().existing(sid() + "-request-elevation"));
    EXPECT_TRUE(sessionManager().existing(sid() + "-wait-uac"));

    showOnBlockDialog(session->sessionId, "on-uac", sessionManager());
    settle();
    EXPECT_FALSE(sessionManager().existing(sid() + "-on-uac")) << "the UAC wait stays uncovered";
    // Closing the wait lifts the block, so the same call that showed nothing a moment ago now
    // opens its box.
    press("OK");
    showOnBlockDialog(session->sessionId, "on-uac", sessionManager());
    settle();
    EXPECT_TRUE(sessionManager().existing(sid() + "-on-uac"));
    EXPECT_EQ(buttons(), (std::vector<QString>{"Close", "varno-request-rights"}));
    // Enter acts as the button that requests rights and opens a new request dialog. The logon
    // choice is not carried over, so the next press elevates without credentials.
    key(Qt::Key_Return);
    press("varno-request");
    EXPECT_EQ(callsOf("sessionElevateDirect"), std::vector<std::string>{"sessionElevateDirect(" + sid() + ")"});
    EXPECT_FALSE(log.mentions("hunter2-secret"));
}

TEST_F(NoteAndElevation, WindowsSessionPickerSendsTheChosenSessionAndHasNoConnectWithoutEntries)
{
    // An empty list, text that does not parse and an object in place of an array all count as no
    // entries.
    for (const char* empty : {"[]", "not json", "{\"sid\":\"1\"}"}) {
        SCOPED_TRACE(empty);
        showWindowsSessionsDialog("Multiple Windows sessions found", "Please select", sessionManager(),
                                  session->sessionId, empty);
        settle();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_TRUE(buttons().empty());
        EXPECT_EQ(part<QWidget>("windowsSessions"), nullptr);
        key(Qt::Key_Escape);
        EXPECT_EQ(dialog(), nullptr);
    }
    showWindowsSessionsDialog("Multiple Windows sessions found", "Please select", sessionManager(), session->sessionId,
                              R"([{"sid":"1","name":"Console"},{"sid":"2","name":"RDP ann"}])");
    settle();
    auto* combo = dynamic_cast<ComboBox*>(part<QWidget>("windowsSessions"));
    ASSERT_NE(combo, nullptr);
    // Chosen by its label, but the "sid" is what gets sent: "RDP ann" sits at index 1 and has the
    // id 2, so sending the index or the name would fail the check.
    combo->choose("RDP ann");
    press("Connect");
    EXPECT_EQ(callsOf("sessionSendSelectedSessionId"),
              std::vector<std::string>{"sessionSendSelectedSessionId(" + sid() + ", 2)"});
    EXPECT_EQ(dialog(), nullptr);
}

} // namespace
} // namespace ui
