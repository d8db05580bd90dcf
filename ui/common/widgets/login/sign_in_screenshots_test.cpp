// Pictures of the sign-in dialogs as a user sees them: the login dialog with three providers, a
// waiting panel with its URL box collapsed and expanded, a failed panel, registration with an
// error, the verification during its countdown, and the sign-out's confirmation.

#include "email_verification_dialog.h"
#include "login_dialog.h"
#include "logout_confirm_dialog.h"
#include "register_dialog.h"

#include <sign_in_fixture.h>

#include <oidc_provider_button.h>
#include <screenshot.h>
#include <url_opener.h>

#include <QProgressBar>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Each test brings one dialog into a chosen state through scripted answers and simulated time,
// then takes its picture. Widgets are looked up in the window on every call, so no pointer is kept
// from one dialog to the next.
class SignInScreenshots : public testing::SignInFixture
{
protected:
    // The opener is replaced before a test body runs, so URLs opened through the instance go to
    // the recording one.
    SignInScreenshots() { setUrlOpener(*f.instance, std::make_shared<RecordingUrlOpener>()); }
    // Pending work is settled first so the picture shows the final state. The check is only that
    // the result is not empty; the look itself is not compared.
    void shoot(const std::string& name)
    {
        settle();
        EXPECT_FALSE(testing::screenshot(*window(), "sign_in_" + name).empty()) << name;
    }
    void openLogin()
    {
        // The options are set before the dialog asks for them. Waiting for azure, the last one
        // listed, shows that the provider buttons have been built.
        server->setState({{"login_options", {"oidc/github", "oidc/gitlab", "oidc/azure"}}});
        (void)loginDialog(instance());
        ASSERT_TRUE(
            settleUntil([&] { return window()->findChild<OidcProviderButton*>("oidcProvider:azure") != nullptr; }));
    }
    LoginDialog* login() { return window()->findChild<LoginDialog*>(); }
    OidcProviderButton* provider(const QString& name)
    {
        return window()->findChild<OidcProviderButton*>("oidcProvider:" + name);
    }
};

TEST_F(SignInScreenshots, LoginWithProviders)
{
    openLogin();
    login()->userName()->edit().setText("ann@example.net");
    shoot("login");
}

TEST_F(SignInScreenshots, WaitingPanelCollapsedAndExpandedAndFailed)
{
    openLogin();
    const Json waiting{{"state_msg", "Waiting for the browser"},
                       {"failed_msg", ""},
                       {"url", "https://id.example.net/authorize?client=varno&state=7f3a9c"},
                       {"url_launched", true}};
    // The reply is scripted before the click, so it is in place when the panel asks for its state.
    f.core.answerOnce("mainAccountAuthResult", waiting.dump());
    provider("github")->button()->click();
    settle();
    shoot("oidc_waiting");
    provider("github")->status()->fallback()->collapsedLink()->click();
    advance(4000); // the "Copied" toast fades
    shoot("oidc_waiting_expanded");
    // This reply carries a failure message and no URL, unlike the waiting one, and goes to a
    // different provider's panel.
    f.core.answerOnce("mainAccountAuthResult",
                      Json{{"state_msg", "Signing in"}, {"failed_msg", "Access denied by the provider"}}.dump());
    provider("gitlab")->button()->click();
    settle();
    shoot("oidc_failed");
}

TEST_F(SignInScreenshots, RegistrationWithAnError)
{
    f.instance->spawn([](UiInstance& i) -> Task<void> { (void)co_await registerDialog(i); }(instance()));
    settle();
    auto* reg = window()->findChild<RegisterDialog*>();
    ASSERT_NE(reg, nullptr);
    reg->name()->edit().setText("Ann");
    reg->email()->edit().setText("ann@example.net");
    // Seven characters, one short of the minimum. The name and email are filled so the earlier
    // checks pass, and the length check stops the attempt before a request is sent.
    reg->password()->edit().setText("1234567");
    reg->repeat()->edit().setText("1234567");
    reg->onRegister();
    shoot("registration_error");
}

TEST_F(SignInScreenshots, VerificationDuringTheCountdown)
{
    // The resend callback only has to satisfy the signature, so it returns an empty response.
    f.instance->spawn([](UiInstance& i) -> Task<void> {
        (void)co_await emailVerificationDialog(i, "ann@example.net",
                                               []() -> Task<UserModel::LoginResult> { co_return LoginResponse{}; });
    }(instance()));
    // Thirteen simulated seconds pass, so the countdown is pictured partway without a real wait.
    advance(13000);
    shoot("verification");
}

TEST_F(SignInScreenshots, LogoutConfirmation)
{
    // Neither button is pressed, so the picture is taken without signing out.
    logOutConfirmDialog(instance());
    shoot("logout_confirm");
}

} // namespace
} // namespace ui
