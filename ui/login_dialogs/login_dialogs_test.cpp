// The login dialogs of a connecting session against the stand-in core: what each shows, the
// answers the core receives with the session's id, the remember flag that arrives late, Cancel
// closing the tab, and no secret in the log.

#include "line_limited_label.h"
#include "login_dialogs.h"

#include <code_fields.h>
#include <connection_seam.h>
#include <dialog_fixture.h>
#include <log_capture.h>
#include <password_widget.h>

#include <control.h>
#include <ui_log.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QProgressBar>

#include <cstring>
#include <functional>

namespace ui {
namespace {

constexpr char kGetRemember[] = "wire_session_get_remember";

// A test scripts the core, opens a dialog through `open`, works its widgets by object name, and
// then compares the text of the recorded core calls. Reply modes are set through free functions,
// not on an object of the fixture, so whatever a test changes there has to be put back in the
// destructor.
class LoginDialogs : public testing::DialogFixture
{
protected:
    // Trace lets the log capture see the most detailed lines too, which gives the search for
    // secrets its weight. The earlier level is already stored, since member initializers run
    // before this body.
    LoginDialogs() { log::setLevel(log::Level::Trace); }
    // A reply mode left on Manual would hold the remember flag in the next test, and the
    // account-and-password dialog would then not show there. Scripted answers and failures are
    // removed for the same reason.
    ~LoginDialogs() override
    {
        log::setLevel(m_level);
        standin_core::setReplyMode(kGetRemember, standin_core::ReplyMode::Immediate);
        for (const char* method :
             {"sessionGetRemember", "sessionGetEnableTrustedDevices", "sessionLogin", "sessionSend2Fa"}) {
            f.core.clearScript(method);
        }
    }

    OverlayDialogManager& sessionManager() { return session->dialogManager(); }
    std::string sid() const { return session->sessionId.toString(); }
    // The six dialog functions share one signature, so a plain function pointer reaches them all.
    // The task is spawned, not awaited, and `settle` lets it run; with a held remember flag the
    // account-and-password dialog is still not there on return.
    void open(Task<void> (*dialog)(bridge::SessionId, OverlayDialogManager&))
    {
        instance().spawn(dialog(session->sessionId, sessionManager()), "test: login dialog");
        settle();
    }

    QString title() { return part<QLabel>("dialogTitle") ? part<QLabel>("dialogTitle")->text() : QString(); }
    // Labels come from object names, not from button texts: "dialogButton:Cancel" loses its
    // 13-character prefix and gives "Cancel". Buttons without the prefix, such as
    // "textButton:Connect with a password", are left out. A dialog must be open, as its pointer is
    // used unchecked.
    std::vector<QString> buttons()
    {
        std::vector<QString> labels;
        for (auto* b : dialog()->findChildren<QPushButton*>()) {
            if (b->objectName().startsWith("dialogButton:")) {
                labels.push_back(b->objectName().mid(int(std::strlen("dialogButton:"))));
            }
        }
        return labels;
    }
    // The field classes have no meta-object of their own: found by name, then cast.
    template <class W>
    W* field(const QString& name)
    {
        return dynamic_cast<W*>(part<QWidget>(name));
    }
    // Tries the three field classes in turn, because each wraps its line edit in a type of its
    // own. A name that matches none of them gives null, which `type` checks but direct callers
    // such as `edit("osUsername")->clear()` do not.
    QLineEdit* edit(const QString& name)
    {
        if (auto* password = field<PasswordWidget>(name)) {
            return &password->edit();
        }
        if (auto* code = field<DialogVerificationCodeField>(name)) {
            return &code->edit();
        }
        auto* text = field<DialogTextField>(name);
        return text ? &text->edit() : nullptr;
    }
    // Sends key events instead of setting the text, so the field's own input handling runs. The
    // keys add to what the field holds; a test that wants a fresh value clears it first. The
    // assertion leaves only this helper, so the calling test goes on after a failure.
    void type(const QString& name, const QString& text)
    {
        QLineEdit* e = edit(name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        QTest::keyClicks(e, text);
        settle();
    }
    // The opening bracket is part of the match, so a method whose name merely begins with the
    // given one is not counted. Entries keep the order of the calls and read like
    // "sessionLogin(id, admin, os-pass, , false)".
    std::vector<std::string> callsOf(std::string_view method)
    {
        std::vector<std::string> out;
        for (const auto& call : f.core.calls()) {
            if (call.starts_with(std::string(method) + "(")) {
                out.push_back(call);
            }
        }
        return out;
    }
    // Searches the whole window, not the current dialog, and gives an empty string when no loading
    // text is there.
    QString loadingText()
    {
        auto* label = window()->findChild<QLabel*>("loadingText");
        return label ? label->text() : QString();
    }
    // A running total, not a flag: a test that closes several times compares it with its own
    // counter.
    int closedTabs() { return closedConnections(instance()).count; }

    // Held by pointer so that a test can drop the session root while a reply is pending. After
    // `reset`, `open`, `sid` and `sessionManager` must not be called, as they go through it.
    std::shared_ptr<FFI> session = FFI::create(instance());
    testing::LogCapture log;

private:
    // Read before the constructor body raises the level, so it holds the level to restore.
    log::Level m_level = log::level();
};

TEST_F(LoginDialogs, PasswordPromptOffersThePasswordThenSendsItWithTheCoresRememberFlag)
{
    f.core.answer("sessionGetRemember", true);
    open(enterPasswordDialog);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(title(), "Waiting for approval");
    EXPECT_NE(part<QLabel>("waitApprovalTip"), nullptr);
    EXPECT_NE(part<QProgressBar>("linearProgress"), nullptr);
    EXPECT_EQ(buttons(), std::vector<QString>{"Cancel"}) << "no Connect before the field shows";
    EXPECT_EQ(field<PasswordWidget>("connectionPassword"), nullptr);
    key(Qt::Key_Return);
    ASSERT_NE(dialog(), nullptr) << "Enter connects nothing without the field";

    auto* offer = part<QPushButton>("textButton:Connect with a password");
    ASSERT_NE(offer, nullptr);
    offer->click();
    settle();
    ASSERT_NE(field<PasswordWidget>("connectionPassword"), nullptr);
    EXPECT_EQ(buttons(), (std::vector<QString>{"Cancel", "Connect"}));
    ASSERT_NE(part<QCheckBox>("rememberPassword"), nullptr);
    EXPECT_TRUE(part<QCheckBox>("rememberPassword")->isChecked()) << "the core's flag";
    EXPECT_EQ(QApplication::focusWidget(), edit("connectionPassword")) << "focused at once";

    type("connectionPassword", "   ");
    press("Connect");
    EXPECT_TRUE(callsOf("sessionLogin").empty()) << "a blank password is ignored";
    ASSERT_NE(dialog(), nullptr);

    edit("connectionPassword")->clear();
    // The spaces around the word check trimming: " demo " must reach the core as "demo".
    type("connectionPassword", " demo ");
    key(Qt::Key_Return);
    // After the session id come the account's user name and password, both empty for this dialog,
    // then the connection password and the remember flag.
    EXPECT_EQ(callsOf("sessionLogin"), std::vector<std::string>{"sessionLogin(" + sid() + ", , , demo, true)"});
    EXPECT_EQ(loadingText(), "Logging in...");
    EXPECT_EQ(closedTabs(), 0);
    // No tab was closed by answering, so the count of one after this press belongs to the loading
    // box alone.
    press("Cancel");
    EXPECT_EQ(closedTabs(), 1) << "the loading box's Cancel closes the tab";
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(LoginDialogs, WrongPasswordOpensTheFieldAtOnceWithItsError)
{
    open(wrongPasswordDialog);
    ASSERT_NE(dialog(), nullptr);
    auto* password = field<PasswordWidget>("connectionPassword");
    ASSERT_NE(password, nullptr);
    ASSERT_NE(password->field().errorLabel(), nullptr);
    EXPECT_EQ(password->field().errorLabel()->text(), "Wrong Password");
    EXPECT_EQ(part<QPushButton>("textButton:Connect with a password"), nullptr);
    EXPECT_FALSE(part<QCheckBox>("rememberPassword")->isChecked()) << "no remember flag from the core: false";
    type("connectionPassword", "again");
    // The box starts unchecked, so the "true" in the call below can only come from this click.
    part<QCheckBox>("rememberPassword")->click();
    press("Connect");
    EXPECT_EQ(callsOf("sessionLogin"), std::vector<std::string>{"sessionLogin(" + sid() + ", , , again, true)"});
}

TEST_F(LoginDialogs, WaitingForApprovalOffersOnlyCancel)
{
    open(waitForApprovalDialog);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(title(), "Waiting for approval");
    EXPECT_EQ(buttons(), std::vector<QString>{"Cancel"});
    EXPECT_EQ(part<QPushButton>("textButton:Connect with a password"), nullptr);
    EXPECT_EQ(field<PasswordWidget>("connectionPassword"), nullptr);
    key(Qt::Key_Return);
    EXPECT_NE(dialog(), nullptr);
}

TEST_F(LoginDialogs, ARememberFlagArrivingAfterTheDialogClosedIsDropped)
{
    standin_core::setReplyMode(kGetRemember, standin_core::ReplyMode::Manual);
    open(enterPasswordDialog);
    ASSERT_NE(dialog(), nullptr) << "shown without waiting for the flag";
    open(wrongPasswordDialog);
    // Both dialogs asked for the flag, so two replies are held: the first belongs to the replaced
    // dialog, the second to the open one. Answering them one at a time shows which dialog a reply
    // reaches.
    const auto held = standin_core::heldPorts(kGetRemember);
    ASSERT_EQ(held.size(), 2u);
    ASSERT_EQ(window()->findChildren<CustomAlertDialog*>().size(), 1u) << "the new dialog replaced the first";

    // The first dialog's flag comes after it closed: the open dialog keeps its own state.
    ASSERT_TRUE(standin_core::postValue(held[0], *standin_core::valueFromJson(kGetRemember, "true")));
    settle();
    ASSERT_NE(part<QCheckBox>("rememberPassword"), nullptr);
    EXPECT_FALSE(part<QCheckBox>("rememberPassword")->isChecked());

    ASSERT_TRUE(standin_core::postValue(held[1], *standin_core::valueFromJson(kGetRemember, "true")));
    settle();
    EXPECT_TRUE(part<QCheckBox>("rememberPassword")->isChecked()) << "the open dialog's own flag applies";

    press("Cancel");
    standin_core::setReplyMode(kGetRemember, standin_core::ReplyMode::Manual);
    open(enterPasswordDialog);
    press("Cancel");
    const auto late = standin_core::heldPorts(kGetRemember);
    // One held reply is expected, that of the dialog just cancelled; the two answered above must
    // not appear again.
    ASSERT_EQ(late.size(), 1u);
    ASSERT_TRUE(standin_core::postValue(late[0], *standin_core::valueFromJson(kGetRemember, "true")));
    settle();
    EXPECT_EQ(dialog(), nullptr) << "nothing comes back";
}

TEST_F(LoginDialogs, AccountDialogAsksForTheUserNameAndTypingClearsTheError)
{
    open(enterUserLoginDialog);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(title(), "Password Required");
    EXPECT_EQ(buttons(), (std::vector<QString>{"Cancel", "OK"}));
    EXPECT_EQ(field<PasswordWidget>("connectionPassword"), nullptr);
    EXPECT_EQ(part<QCheckBox>("rememberPassword"), nullptr);
    EXPECT_NE(part<QLabel>("adminLoginTip"), nullptr);

    type("osUsername", "  ");
    press("OK");
    // The same label is checked before and after typing, so the pointer relies on the dialog
    // hiding and emptying it, not deleting it.
    auto* error = part<QLabel>("accountError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Empty Username");
    EXPECT_TRUE(callsOf("sessionLogin").empty());
    type("osUsername", "a");
    EXPECT_FALSE(error->isVisible()) << "a letter clears it";
    EXPECT_EQ(error->text(), "");

    edit("osUsername")->clear();
    type("osUsername", " admin ");
    type("osPassword", " os-pass ");
    key(Qt::Key_Return);
    // This dialog has no connection password and no remember box, so those two arguments arrive
    // empty and false.
    EXPECT_EQ(callsOf("sessionLogin"),
              std::vector<std::string>{"sessionLogin(" + sid() + ", admin, os-pass, , false)"});
    EXPECT_EQ(loadingText(), "Logging in...");
}

TEST_F(LoginDialogs, AccountAndPasswordDialogWaitsForRememberAndNeedsTheConnectionPassword)
{
    standin_core::setReplyMode(kGetRemember, standin_core::ReplyMode::Manual);
    open(enterUserLoginAndPasswordDialog);
    EXPECT_EQ(dialog(), nullptr) << "the remember flag comes first";
    const auto held = standin_core::heldPorts(kGetRemember);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(standin_core::postValue(held[0], *standin_core::valueFromJson(kGetRemember, "true")));
    settle();
    ASSERT_NE(dialog(), nullptr);
    ASSERT_NE(part<QCheckBox>("rememberPassword"), nullptr);
    EXPECT_TRUE(part<QCheckBox>("rememberPassword")->isChecked());
    EXPECT_NE(part<QLabel>("verifyPasswordTip"), nullptr);

    type("osUsername", "admin");
    type("osPassword", "os-pass");
    press("OK");
    EXPECT_TRUE(callsOf("sessionLogin").empty()) << "an empty connection password does nothing";
    ASSERT_NE(dialog(), nullptr);
    // The account error is kept for the user name; a missing connection password leaves it hidden.
    EXPECT_FALSE(part<QLabel>("accountError")->isVisible());

    type("connectionPassword", " peer-pass ");
    // The core's flag had checked the box, so this click unchecks it and the call must carry
    // false: the user's choice wins over the stored flag.
    part<QCheckBox>("rememberPassword")->click();
    press("OK");
    EXPECT_EQ(callsOf("sessionLogin"),
              std::vector<std::string>{"sessionLogin(" + sid() + ", admin, os-pass, peer-pass, false)"});
}

// Covers both ways a task can wait for the flag: one dialog is already on screen, the other is
// held back until the reply. Once the root is gone, neither may touch the manager it was given.
TEST_F(LoginDialogs, ASessionRootGoneBeforeTheRememberFlagCameShowsNothing)
{
    standin_core::setReplyMode(kGetRemember, standin_core::ReplyMode::Manual);
    open(enterPasswordDialog);
    open(enterUserLoginAndPasswordDialog);
    const auto held = standin_core::heldPorts(kGetRemember);
    ASSERT_EQ(held.size(), 2u);
    // The waiting dialog's layer stays with the window; the account dialog has not shown yet.
    ASSERT_EQ(window()->findChildren<CustomAlertDialog*>().size(), 1u);
    // The root has to go before the replies are posted; the other order would simply show the
    // account dialog.
    session.reset();
    settle();
    for (const auto port : held) {
        ASSERT_TRUE(standin_core::postValue(port, *standin_core::valueFromJson(kGetRemember, "true")));
    }
    settle();
    EXPECT_EQ(window()->findChildren<CustomAlertDialog*>().size(), 1u) << "the account dialog never shows";
    EXPECT_EQ(part<QWidget>("osUsername"), nullptr);
}

TEST_F(LoginDialogs, TwoFactorOkAndEnterOnlyForSixDigits)
{
    open(enter2FaDialog);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(title(), "Two-factor authentication");
    EXPECT_EQ(part<QCheckBox>("trustThisDevice"), nullptr) << "no trusted devices for this session";
    EXPECT_FALSE(button("OK")->isEnabled());

    type("twoFactorCode", "12345");
    EXPECT_FALSE(button("OK")->isEnabled()) << "five digits";
    key(Qt::Key_Return);
    EXPECT_TRUE(callsOf("sessionSend2Fa").empty()) << "Enter waits for a whole code";
    ASSERT_NE(dialog(), nullptr);
    // The letter must not stay in the code: after "12345", "x" and "6" the field counts as six
    // digits, and 123456 is what gets sent.
    type("twoFactorCode", "x");
    EXPECT_FALSE(button("OK")->isEnabled()) << "a letter after five digits";
    type("twoFactorCode", "6");
    EXPECT_TRUE(button("OK")->isEnabled()) << "six digits";
    key(Qt::Key_Backspace);
    EXPECT_FALSE(button("OK")->isEnabled());
    type("twoFactorCode", "6");
    key(Qt::Key_Return);
    EXPECT_EQ(callsOf("sessionSend2Fa"), std::vector<std::string>{"sessionSend2Fa(" + sid() + ", 123456, false)"});
    EXPECT_EQ(loadingText(), "Logging in...");
}

TEST_F(LoginDialogs, TwoFactorOffersTrustWhereTheSessionAllowsIt)
{
    // Scripted before the dialog opens, because the answer decides whether the box is there at
    // all.
    f.core.answer("sessionGetEnableTrustedDevices", true);
    open(enter2FaDialog);
    ASSERT_NE(part<QCheckBox>("trustThisDevice"), nullptr);
    EXPECT_FALSE(part<QCheckBox>("trustThisDevice")->isChecked());
    part<QCheckBox>("trustThisDevice")->click();
    type("twoFactorCode", "654321");
    press("OK");
    EXPECT_EQ(callsOf("sessionSend2Fa"), std::vector<std::string>{"sessionSend2Fa(" + sid() + ", 654321, true)"});
}

TEST_F(LoginDialogs, CancelOrEscapeClosesTheTabAndEachDialogReplacesTheOthers)
{
    struct Case
    {
        const char* name;
        Task<void> (*dialog)(bridge::SessionId, OverlayDialogManager&);
    };
    const Case cases[] = {
        {"waitForApprovalDialog", waitForApprovalDialog},
        {"enterPasswordDialog", enterPasswordDialog},
        {"wrongPasswordDialog", wrongPasswordDialog},
        {"enterUserLoginDialog", enterUserLoginDialog},
        {"enterUserLoginAndPasswordDialog", enterUserLoginAndPasswordDialog},
        {"enter2FaDialog", enter2FaDialog},
    };
    // Each pass must close exactly once, so the total climbs from 1 to 12 over six dialogs and two
    // ways of leaving them.
    int closed = 0;
    for (const bool escape : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (escape ? " Escape" : " Cancel"));
            (void)sessionManager().showLoading("Connecting...");
            open(c.dialog);
            ASSERT_EQ(window()->findChildren<CustomAlertDialog*>().size(), 1u) << "every other dialog dismissed";
            if (escape) {
                key(Qt::Key_Escape);
            } else {
                press("Cancel");
            }
            EXPECT_EQ(closedTabs(), ++closed);
            EXPECT_EQ(dialog(), nullptr);
        }
    }
    EXPECT_TRUE(callsOf("sessionLogin").empty());
    EXPECT_TRUE(callsOf("sessionSend2Fa").empty());
}

TEST_F(LoginDialogs, NoPasswordOrCodeReachesTheLog)
{
    // Every call fails, so that each answer's path logs what it logs.
    for (const char* method : {"sessionLogin", "sessionSend2Fa", "sessionGetRemember"}) {
        f.core.fail(method, "refused");
    }
    f.core.answer("sessionGetEnableTrustedDevices", true);
    open(wrongPasswordDialog);
    type("connectionPassword", "Conn-Secret-71");
    press("Connect");
    open(enterUserLoginAndPasswordDialog);
    type("osUsername", "admin");
    type("osPassword", "Os-Secret-82");
    type("connectionPassword", "Peer-Secret-93");
    press("OK");
    open(enter2FaDialog);
    type("twoFactorCode", "918273");
    press("OK");
    // The counts prove that the secrets really went to the core, and the failure lines below prove
    // that the capture was recording. Without both, a log free of secrets would show nothing.
    ASSERT_EQ(callsOf("sessionLogin").size(), 2u);
    ASSERT_EQ(callsOf("sessionSend2Fa").size(), 1u);
    EXPECT_GE(log.countPrefix("sessionLogin failed"), 2u);
    EXPECT_GE(log.countPrefix("sessionSend2Fa failed"), 1u);
    for (const char* secret : {"Conn-Secret-71", "Os-Secret-82", "Peer-Secret-93", "918273"}) {
        EXPECT_FALSE(log.mentions(secret)) << secret;
    }
}

TEST(LoginDialogsTip, WrapsToThreeLinesAndEndsTheLastWithAnEllipsis)
{
    // Twelve repeats of 31 characters, less the last space, make 371 characters, far more than
    // three lines of 200 pixels hold, so the text has to be cut.
    const QString words = QString("administrator account password ").repeated(12).trimmed();
    LineLimitedLabel label(words, 3);
    label.resize(200, 200);
    // A hidden widget gets its resize event only when shown, so the wrapping at 200 pixels is read
    // after this.
    label.show();
    QCoreApplication::sendPostedEvents();
    const QStringList lines = label.text().split('\n');
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    for (const QString& line : lines) {
        // Measured with the label's own font, and the last line includes its ellipsis, so room for
        // that has to be kept when cutting.
        EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(line), 200) << line.toStdString();
    }
    EXPECT_EQ(label.toolTip(), words);

    // Widening brings back the full text, so the label must wrap from the original words and not
    // from its shortened text. Being visible now, it gets the resize event at once.
    label.resize(4000, 200);
    EXPECT_EQ(label.text(), words) << "a text that fits stays whole";
}

} // namespace
} // namespace ui
