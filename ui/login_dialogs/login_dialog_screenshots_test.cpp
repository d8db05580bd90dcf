// One picture per login dialog of a connecting session, as a user meets it over the session's
// page: the password field opened, a wrong password, an empty user name, a code being typed.

#include "login_dialogs.h"

#include <dialog_fixture.h>
#include <password_widget.h>
#include <screenshot.h>

#include <QCheckBox>

namespace ui {
namespace {

// Opens each dialog over a session page with scripted core answers, fills it and takes its
// picture. The helpers are used in the order open, type, shoot. An ASSERT that fails in one of
// them leaves only that helper, so the test itself goes on.
class SessionDialogScreenshots : public testing::DialogFixture
{
protected:
    // The session member is created before this body runs, and the answers are in place before a
    // test opens a dialog that asks for them.
    SessionDialogScreenshots()
    {
        showPageBeneath("111111111", "Connecting...");
        f.core.answer("sessionGetRemember", true);
        f.core.answer("sessionGetEnableTrustedDevices", true);
    }
    ~SessionDialogScreenshots() override
    {
        f.core.clearScript("sessionGetRemember");
        f.core.clearScript("sessionGetEnableTrustedDevices");
    }

    void open(Task<void> (*dialog)(bridge::SessionId, OverlayDialogManager&))
    {
        instance().spawn(dialog(session->sessionId, session->dialogManager()), "screenshot: login dialog");
        settle();
        ASSERT_NE(this->dialog(), nullptr);
    }
    void type(const QString& name, const QString& text)
    {
        auto* w = part<QWidget>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QLineEdit* edit = w->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr) << name.toStdString();
        QTest::keyClicks(edit, text);
        settle();
    }
    void shoot(const std::string& name)
    {
        advance(300);
        ASSERT_NE(dialog(), nullptr) << name;
        EXPECT_FALSE(testing::screenshot(*window(), "session_dialog_" + name).empty()) << name;
        // Leaves no dialog behind, so the next one opens over the bare page.
        session->dialogManager().dismissAll();
        advance(300);
    }

    std::shared_ptr<FFI> session = FFI::create(instance());
};

TEST_F(SessionDialogScreenshots, LoginDialogs)
{
    open(waitForApprovalDialog);
    shoot("wait-remote-accept-nook");

    open(enterPasswordDialog);
    shoot("input-password");

    // A new dialog starts with the field hidden again, so the button must be clicked before type
    // can find the field.
    open(enterPasswordDialog);
    part<QPushButton>("textButton:Connect with a password")->click();
    settle();
    type("connectionPassword", "demo");
    shoot("input-password-field");

    open(wrongPasswordDialog);
    type("connectionPassword", "dem");
    shoot("re-input-password");

    open(enterUserLoginDialog);
    // With no user name typed, OK keeps the dialog open and shows the error that is pictured.
    press("OK");
    shoot("terminal-admin-login");

    open(enterUserLoginAndPasswordDialog);
    type("osUsername", "admin");
    type("osPassword", "secret");
    shoot("terminal-admin-login-password");

    open(enter2FaDialog);
    type("twoFactorCode", "12345");
    shoot("input-2fa");
}

} // namespace
} // namespace ui
