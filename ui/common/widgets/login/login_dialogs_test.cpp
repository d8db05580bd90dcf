// The sign-in dialogs against the scripted account server and the stand-in core: the one login
// dialog per window, its validation, progress and error texts, the OIDC options and answers,
// registration, the e-mail verification's countdown in virtual time, and the sign-out.

#include "email_verification_dialog.h"
#include "login_dialog.h"
#include "logout_confirm_dialog.h"
#include "register_dialog.h"

#include <sign_in_fixture.h>

#include <oidc_provider_button.h>

#include <dialog_manager.h>
#include <ffi.h>

#include <QProgressBar>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Shared helpers for the dialog tests. Result nests two optionals: the outer one is empty until
// the dialog completes, the inner one is the dialog's own value. So has_value() asks whether it
// completed, and **result compares with true, false or none.
class SignIn : public testing::SignInFixture
{
protected:
    using Result = std::shared_ptr<std::optional<std::optional<bool>>>;

    // Spawns a coroutine that writes the value once the dialog completes, so a test can go on
    // pressing keys meanwhile. The lambda captures nothing: its state is passed as parameters,
    // which live in the coroutine frame.
    Result await(SharedResult<std::optional<bool>> result)
    {
        auto out = std::make_shared<std::optional<std::optional<bool>>>();
        f.instance->spawn([](SharedResult<std::optional<bool>> r, Result into) -> Task<void> {
            into->emplace(co_await r.wait());
        }(std::move(result), out));
        return out;
    }
    // The same for dialogs that return a plain Task, which is moved into the coroutine as it has a
    // single consumer.
    Result await(Task<std::optional<bool>> task)
    {
        auto out = std::make_shared<std::optional<std::optional<bool>>>();
        f.instance->spawn([](Task<std::optional<bool>> t, Result into) -> Task<void> {
            into->emplace(co_await std::move(t));
        }(std::move(task), out));
        return out;
    }
    LoginDialog* login() { return window()->findChild<LoginDialog*>(); }
    // Opens the login dialog and waits for its options.
    Result openLogin(const Json& options = Json::array())
    {
        server->setState({{"login_options", options}});
        auto result = await(loginDialog(instance()));
        // A false optionsLoading isn't enough, since the flag is also false before the fetch
        // starts; a request seen by the server shows that it did.
        settleUntil(
            [&] { return !server->requestsTo("/api/login-options").empty() && login() && !login()->optionsLoading(); });
        return result;
    }
    OidcProviderButton* provider(const QString& name)
    {
        return window()->findChild<OidcProviderButton*>("oidcProvider:" + name);
    }
    // The error label is null while a field has no error, which reads as an empty text here.
    QString errorOf(DialogTextField& field) { return field.errorLabel() ? field.errorLabel()->text() : QString(); }
    int dialogCount() { return int(window()->findChildren<CustomAlertDialog*>().size()); }
};

// Both waiters share one dialog and get the same false from Escape. The count of isDisableAb calls
// stands in for the refresh of the dependent models: one after the cancel, and still one after
// Registration closes the third dialog with none.
TEST_F(SignIn, LoginDialogTwoCallsGiveOneDialogAndOneResult)
{
    auto first = await(loginDialog(instance()));
    auto second = await(loginDialog(instance()));
    settle();
    EXPECT_EQ(dialogCount(), 1);
    key(Qt::Key_Escape);
    settleUntil([&] { return first->has_value() && second->has_value(); });
    EXPECT_EQ(**first, std::optional<bool>(false));
    EXPECT_EQ(**second, std::optional<bool>(false));
    EXPECT_EQ(f.core.callCount("isDisableAb"), 1u) << "false refreshes the dependent models";

    auto third = await(loginDialog(instance()));
    settle();
    EXPECT_EQ(dialogCount(), 1) << "a new one once the first completed";
    press("Registration");
    settleUntil([&] { return third->has_value(); });
    EXPECT_EQ(**third, std::nullopt);
    EXPECT_EQ(f.core.callCount("isDisableAb"), 1u) << "null refreshes nothing";
    EXPECT_NE(window()->findChild<RegisterDialog*>(), nullptr) << "registration opens on the next turn";
}

// The name is checked first, so the password error can appear just once the name is filled in.
// Typing in a field clears its own error, and no login request leaves while either check fails.
TEST_F(SignIn, LoginDialogEnterChecksTheNameThenThePasswordAndTypingClearsEach)
{
    openLogin();
    LoginDialog* d = login();
    // A cached user name would prefill the field and pass the check, so it is cleared first.
    d->userName()->edit().clear();
    settle();
    key(Qt::Key_Return);
    EXPECT_EQ(errorOf(*d->userName()), "Enter your email");
    type(d->userName()->edit(), "ann");
    EXPECT_EQ(d->userName()->errorLabel(), nullptr);
    key(Qt::Key_Return);
    EXPECT_EQ(errorOf(d->password()->field()), "Password missed");
    type(d->password()->edit(), "p");
    EXPECT_EQ(d->password()->field().errorLabel(), nullptr);
    EXPECT_TRUE(server->requestsTo("/api/login").empty());
}

// Follows a password login from Enter to the stored token and user record, and checks that neither
// the password nor the token reaches the log.
TEST_F(SignIn, LoginDialogAPasswordLoginDisablesEveryButtonShowsProgressAndStoresTheToken)
{
    addUser("ann", "secret-pw");
    // The scripted token is one the server knows: the address books pulled after the sign-in
    // would sign out again on a 401.
    server->setState({{"login_options", {"oidc/github"}}, {"tokens", {{"tok-1", "ann"}}}});
    // The delay holds the answer back long enough to look at the disabled buttons and the progress
    // bar.
    server->scenario({{"path", "/api/login"},
                      {"delay", 0.3},
                      {"count", 1},
                      {"status", 200},
                      {"body", R"({"type":"access_token","access_token":"tok-1","user":{"name":"ann"}})"}});
    auto result = openLogin({"oidc/github"});
    LoginDialog* d = login();
    ASSERT_NE(provider("github"), nullptr);
    d->userName()->edit().setText("ann");
    type(d->password()->edit(), "secret-pw");
    key(Qt::Key_Return);
    // Checked without settling: onLogin changes the state before it spawns the request. The
    // provider button goes off as well because it shares the controller's current operation.
    EXPECT_FALSE(d->loginButton()->isEnabled());
    EXPECT_FALSE(provider("github")->button()->isEnabled());
    EXPECT_TRUE(d->progress()->isVisible());
    ASSERT_TRUE(settleUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, std::optional<bool>(true));
    EXPECT_EQ(localOption("access_token"), "tok-1");
    EXPECT_EQ(Json::parse(localOption("user_info"))["name"], "ann");
    EXPECT_FALSE(log.mentions("secret-pw"));
    EXPECT_FALSE(log.mentions("tok-1"));
}

// An "error" text in the body is shown as it is, whether the status is 401 or 200. A body that
// can't be read as a login response gets the "Unknown Error: " prefix instead.
TEST_F(SignIn, LoginDialogShowsTheServersErrorTranslatedAndOtherFailuresRedacted)
{
    struct Case
    {
        Json scenario;
        std::string shown;
    };
    const Case cases[] = {
        {{{"status", 401}, {"body", R"({"error":"Wrong credentials"})"}}, "Wrong credentials"},
        {{{"status", 200}, {"body", R"({"error":"Too many attempts"})"}}, "Too many attempts"},
    };
    openLogin();
    LoginDialog* d = login();
    d->userName()->edit().setText("ann");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Json rule = c.scenario;
        rule["path"] = "/api/login";
        // Each rule answers one request, so it is used up before the next case adds its own.
        rule["count"] = 1;
        server->scenario(rule);
        d->password()->edit().setText("pw");
        d->onLogin();
        // onLogin raises inProgress before it returns, so this wait can't end before the answer
        // has been handled.
        ASSERT_TRUE(settleUntil([&] { return !d->inProgress(); }));
        EXPECT_EQ(errorOf(d->password()->field()).toStdString(), c.shown);
        EXPECT_TRUE(d->loginButton()->isEnabled());
    }
    // The type and token are fine here, but user is a number where an object belongs, so the
    // response as a whole fails to parse.
    server->scenario(
        {{"path", "/api/login"}, {"count", 1}, {"status", 200}, {"body", R"({"type":"access_token","user":7})"}});
    // A different text makes the line edit emit textChanged, which clears the error of the last
    // case; what shows afterwards comes from this response.
    d->password()->edit().setText("pw2");
    d->onLogin();
    ASSERT_TRUE(settleUntil([&] { return !d->inProgress(); }));
    EXPECT_TRUE(errorOf(d->password()->field()).startsWith("Unknown Error: "))
        << errorOf(d->password()->field()).toStdString();
}

// First an empty list, which hides the whole section, then a failing request, which shows Retry
// and the error while the password form keeps working.
TEST_F(SignIn, LoginDialogWithoutOptionsShowsNoOrAndAnOptionsErrorOffersRetry)
{
    openLogin();
    EXPECT_FALSE(login()->thirdAuth()->isVisible());
    EXPECT_EQ(login()->findChild<QLabel*>("loginOr"), nullptr);
    key(Qt::Key_Escape);

    // Good for one request: the fetch of the new dialog fails, and the one that Retry starts gets
    // the two providers set by openLogin.
    server->scenario({{"path", "/api/login-options"}, {"status", 500}, {"body", "oops"}, {"count", 1}});
    openLogin({"oidc/github", "oidc/okta"});
    // The server has already seen the first dialog's request, so openLogin's wait alone doesn't
    // prove that the second fetch has ended. An enabled Retry does.
    settleUntil([&] { return button("Retry") && button("Retry")->isEnabled(); });
    EXPECT_FALSE(visibleText("loginOptionsError").isEmpty());
    EXPECT_TRUE(login()->loginButton()->isEnabled()) << "the password form stays usable";
    press("Retry");
    ASSERT_TRUE(settleUntil([&] { return provider("okta") != nullptr; }));
    EXPECT_EQ(visibleText("loginOr"), "or");
    EXPECT_NE(provider("github"), nullptr);
    EXPECT_EQ(button("Retry"), nullptr);
}

// The first entry is valid and the second has the number 3 for a name. One bad entry refuses the
// list, so github doesn't appear either.
TEST_F(SignIn, LoginDialogBadOptionsAreAnOptionsError)
{
    openLogin({R"(common-oidc/[{"name":"github"},{"name":3}])"});
    settleUntil([&] { return button("Retry") != nullptr; });
    EXPECT_EQ(provider("github"), nullptr) << "the list is refused as a whole";
    EXPECT_EQ(visibleText("loginOptionsError"), "login option name is not a string");
}

// Adds a scripted answer of the core to the login fixture, for logins started from a provider
// button.
class LoginDialogOidc : public SignIn
{
protected:
    // Queues one finished authentication result with an empty failure text and the given body. It
    // has to be queued before the provider button is clicked, as polling picks it up.
    void answerBody(const Json& body)
    {
        f.core.answerOnce("mainAccountAuthResult",
                          Json{{"state_msg", "Done"}, {"failed_msg", ""}, {"auth_body", body}}.dump());
    }
};

// A body with the right type and a token closes the dialog by itself. The local option stays empty
// because this path doesn't store the token, unlike the password login.
TEST_F(LoginDialogOidc, AReadableAnswerClosesWithTrueAndStoresNoToken)
{
    auto result = openLogin({"oidc/github"});
    answerBody({{"access_token", "tok-oidc"}, {"type", "access_token"}, {"user", {{"name", "ann"}}}});
    provider("github")->button()->click();
    ASSERT_TRUE(settleUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, std::optional<bool>(true));
    EXPECT_EQ(localOption("access_token"), "") << "the core keeps the token of an OIDC login";
}

// Covers the fallback of onOidcAuthBody: when the body gives no usable token, the refreshed user
// decides. With nobody signed in, the error appears at the provider and the dialog stays open;
// with a user it closes with true.
TEST_F(LoginDialogOidc, AnUnreadableOrOtherAnswerCountsOnlyWhenTheRefreshSignsIn)
{
    struct Case
    {
        const char* name;
        Json body;
        bool coreSignedIn;
    };
    const Case cases[] = {
        {"unreadable, nobody", {{"access_token", "tok-hidden"}, {"user", 5}}, false},
        {"another type, nobody", {{"type", "email_verification_required"}}, false},
        {"unreadable, the core signed in", {{"access_token", "tok-hidden"}, {"user", 5}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the token so that the refresh finds nobody unless this case signs in below.
        f.core.setOption("local", "access_token", "");
        if (c.coreSignedIn) {
            addUser("ann", "pw");
            // Logs in directly at the server to get a token it knows, then puts it where the core
            // would have stored it. The refresh can then find a user although the body is
            // unreadable.
            auto [status, body] = server->send("POST", "/api/login", R"({"username":"ann","password":"pw"})");
            ASSERT_EQ(status, 200);
            f.core.setOption("local", "access_token", Json::parse(body)["access_token"].get<std::string>());
        }
        auto result = openLogin({"oidc/github"});
        answerBody(c.body);
        provider("github")->button()->click();
        if (c.coreSignedIn) {
            ASSERT_TRUE(settleUntil([&] { return result->has_value(); }));
            EXPECT_EQ(**result, std::optional<bool>(true));
            continue;
        }
        ASSERT_TRUE(settleUntil([&] { return provider("github") && provider("github")->failure()->isVisible(); }));
        EXPECT_EQ(provider("github")->failure()->text(), "Failed, bad response from server");
        EXPECT_FALSE(result->has_value()) << "the dialog stays open";
        EXPECT_FALSE(provider("github")->polling());
        EXPECT_TRUE(provider("github")->button()->isEnabled());
        key(Qt::Key_Escape);
        settleUntil([&] { return result->has_value(); });
        server->reset();
    }
    // Two of the three cases log this: the bodies whose user is 5. The email_verification_required
    // body parses and is merely of another type. The hidden token must not show up in either line.
    EXPECT_EQ(log.countPrefix("Failed to parse oidc login body: "), 2u);
    EXPECT_FALSE(log.mentions("tok-hidden"));
}

// Opens the registration dialog and fills its fields; the verification dialog that may follow is
// looked up in the same window.
class RegisterDialogTest : public SignIn
{
protected:
    Result openRegister()
    {
        auto result = await(registerDialog(instance()));
        settle();
        return result;
    }
    RegisterDialog* reg() { return window()->findChild<RegisterDialog*>(); }
    // Sets all four fields whole, so a test case doesn't inherit text from the one before.
    void fill(const QString& name, const QString& email, const QString& password, const QString& repeat)
    {
        reg()->name()->edit().setText(name);
        reg()->email()->edit().setText(email);
        reg()->password()->edit().setText(password);
        reg()->repeat()->edit().setText(repeat);
        settle();
    }
    EmailVerificationDialog* verification() { return window()->findChild<EmailVerificationDialog*>(); }
};

// Each row breaks one rule and satisfies the ones checked before it, so the expected message shows
// which check stopped it. "1234567" has 7 characters, one too few, and the last row differs just
// in its final digit.
TEST_F(RegisterDialogTest, RegisterDialogChecksTheFieldsInOrder)
{
    openRegister();
    struct Case
    {
        const char* name;
        const char* email;
        const char* password;
        const char* repeat;
        const char* error;
    };
    for (const Case& c : {Case{" ", "a@x", "12345678", "12345678", "Enter your name"},
                          Case{"Ann", " ", "12345678", "12345678", "Fill in all the fields"},
                          Case{"Ann", "a@x", "", "", "Fill in all the fields"},
                          Case{"Ann", "a@x", "1234567", "1234567", "The password must be at least 8 characters"},
                          Case{"Ann", "a@x", "12345678", "12345679", "The passwords do not match"}}) {
        SCOPED_TRACE(c.error);
        fill(c.name, c.email, c.password, c.repeat);
        reg()->onRegister();
        EXPECT_EQ(reg()->error()->text(), c.error);
        EXPECT_TRUE(reg()->error()->isVisible());
        type(reg()->name()->edit(), "n");
        EXPECT_FALSE(reg()->error()->isVisible()) << "typing clears it";
    }
    // None of the five rows may have reached the server.
    EXPECT_TRUE(server->requestsTo("/api/send-verification-code").empty());
    // The spaces around the name and address have to be gone from the request, while the leading
    // space of the password has to survive: trimming it would register another password than the
    // one typed.
    fill("  Ann ", " ann@example.net ", " 12345678", " 12345678");
    key(Qt::Key_Return);
    ASSERT_TRUE(settleUntil([&] { return verification() != nullptr; })) << "8 characters pass";
    const Json sent = Json::parse(server->requestsTo("/api/send-verification-code")[0]["body"].get<std::string>());
    EXPECT_EQ(sent["email"], "ann@example.net");
    EXPECT_EQ(sent["display_name"], "Ann");
    EXPECT_EQ(sent["password"], " 12345678") << "the password as typed";
}

// The scripted answer names no address, so the one shown in the verification dialog has to come
// from the registration field. Escape closes the upper dialog alone and leaves registration open,
// pending and usable again.
TEST_F(RegisterDialogTest, RegisterDialogVerificationWithTheTypedAddressAndCancelKeepsItOpen)
{
    server->scenario({{"path", "/api/send-verification-code"},
                      {"count", 1},
                      {"status", 200},
                      {"body", R"({"type":"email_verification_required"})"}});
    auto result = openRegister();
    fill("Ann", "typed@example.net", "12345678", "12345678");
    press("Sign up");
    ASSERT_TRUE(settleUntil([&] { return verification() != nullptr; }));
    EXPECT_EQ(verification()->findChild<DialogTextField*>("verificationEmail")->edit().text(), "typed@example.net");
    EXPECT_FALSE(reg()->inProgress());
    key(Qt::Key_Escape);
    settle();
    EXPECT_EQ(verification(), nullptr);
    ASSERT_NE(reg(), nullptr) << "registration stays open";
    EXPECT_FALSE(reg()->inProgress());
    EXPECT_FALSE(result->has_value());
}

// The server may answer the sign-up with a token right away, and then there is no verification
// step. The token is registered first so that requests made with it after the sign-in are
// accepted.
TEST_F(RegisterDialogTest, RegisterDialogAnAccessTokenAnswerSignsInAndClosesWithTrue)
{
    server->setState({{"tokens", {{"tok-r", "bob"}}}});
    server->scenario({{"path", "/api/send-verification-code"},
                      {"count", 1},
                      {"status", 200},
                      {"body", R"({"type":"access_token","access_token":"tok-r","user":{"name":"bob"}})"}});
    auto result = openRegister();
    fill("Bob", "bob@example.net", "12345678", "12345678");
    press("Sign up");
    ASSERT_TRUE(settleUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, std::optional<bool>(true));
    EXPECT_EQ(root->userModel.userName.get(), "bob");
    EXPECT_EQ(f.core.callCount("isDisableAb"), 1u) << "true refreshes the dependent models";
}

// Opens the verification dialog with a resend action that counts its calls and returns an empty
// response without asking the server.
class EmailVerification : public SignIn
{
protected:
    Result openVerification()
    {
        auto result =
            await(emailVerificationDialog(instance(), "ann@example.net", [this]() -> Task<UserModel::LoginResult> {
                ++resends;
                co_return LoginResponse{};
            }));
        settle();
        return result;
    }
    EmailVerificationDialog* dialogView() { return window()->findChild<EmailVerificationDialog*>(); }
    int resends = 0;
};

// Runs the countdown in virtual time: 60 at the start, 59 after 1 s, 1 after another 58 s, and the
// button is released after the last second. A resend starts again at 60.
TEST_F(EmailVerification, TheResendCountsDownRestartsAndTheTimerStopsOnClose)
{
    // Taken before the dialog exists, as the baseline for the check that no timer is left at the
    // end.
    const auto before = f.scheduler->pendingCount();
    auto result = openVerification();
    EmailVerificationDialog* d = dialogView();
    EXPECT_EQ(d->resendButton()->text(), "Send again in 60 s");
    EXPECT_FALSE(d->resendButton()->isEnabled());
    advance(1000);
    EXPECT_EQ(d->resendButton()->text(), "Send again in 59 s");
    advance(58000);
    EXPECT_EQ(d->resendButton()->text(), "Send again in 1 s");
    advance(1000);
    EXPECT_EQ(d->resendButton()->text(), "Send the code again");
    EXPECT_FALSE(d->counting());
    d->resendButton()->click();
    settle();
    EXPECT_EQ(resends, 1);
    EXPECT_EQ(visibleText("verificationInfo"), "The code has been sent again");
    EXPECT_EQ(d->resendButton()->text(), "Send again in 60 s");
    EXPECT_TRUE(d->counting());
    key(Qt::Key_Escape);
    ASSERT_TRUE(result->has_value());
    // Escape gives none here, in contrast to the login dialog, where it gives false.
    EXPECT_EQ(**result, std::nullopt);
    // Two more seconds would let a leftover countdown tick and schedule itself again, which the
    // pending count would show.
    advance(2000);
    EXPECT_EQ(f.scheduler->pendingCount(), before) << "no tick left";
}

// "ABC12" has five characters and keeps the button off. The "4" makes "ABC124", which is sent by
// itself and refused, and the "5" makes seven characters, which gives the length error without a
// second request. "ABC123" then matches the server's code.
TEST_F(EmailVerification, TheSixthCharacterVerifiesAndASeventhShowsTheLengthError)
{
    server->setState(
        {{"verification_code", "ABC123"}, {"pending", {{"ann@example.net", {{"email", "ann@example.net"}}}}}});
    auto result = openVerification();
    EmailVerificationDialog* d = dialogView();
    type(d->code()->edit(), "ABC12");
    EXPECT_FALSE(d->verifyButton()->isEnabled());
    type(d->code()->edit(), "4");
    // Waits for the whole round trip: the field is read-only while the code is checked, so a
    // character typed too early would be lost.
    ASSERT_TRUE(settleUntil([&] {
        return !d->code()->edit().isReadOnly() && server->requestsTo("/api/verify-email").size() == 1 &&
               !d->findChild<QProgressBar*>()->isVisible();
    }));
    EXPECT_EQ(d->code()->field().errorLabel()->text(), "Wrong code");
    type(d->code()->edit(), "5");
    EXPECT_EQ(d->code()->field().errorLabel()->text(), "Email verification code must be 6 characters.");
    EXPECT_EQ(server->requestsTo("/api/verify-email").size(), 1u);
    // Replaces the text in one step. It is six characters long again, so it is verified without a
    // press of the button.
    d->code()->edit().setText("ABC123");
    ASSERT_TRUE(settleUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, std::optional<bool>(true));
    EXPECT_EQ(root->userModel.userName.get(), "ann@example.net");
}

// Escape first, which must send no request, then OK with a token present.
TEST_F(SignIn, LogoutConfirmOkClosesAtOnceThenSignsOutAndEscCancels)
{
    logOutConfirmDialog(instance());
    settle();
    EXPECT_EQ(visibleText("logoutTip"), "Are you sure you want to log out?");
    key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), nullptr);
    settle();
    EXPECT_TRUE(server->requestsTo("/api/logout").empty());

    f.core.setOption("local", "access_token", "tok-out");
    // The delayed answer keeps the sign-out running while the next lines check that the question
    // is gone and one other dialog has taken its place.
    server->scenario({{"path", "/api/logout"}, {"delay", 0.3}, {"count", 1}, {"status", 200}, {"body", ""}});
    logOutConfirmDialog(instance());
    settle();
    press("OK");
    EXPECT_EQ(window()->findChild<QLabel*>("logoutTip"), nullptr) << "closed at once";
    EXPECT_TRUE(manager().tags().size() == 1u) << "the loading box follows";
    // The sign-out is finished when the stored token has been cleared and the loading box has
    // closed; just one request may have been sent for it.
    ASSERT_TRUE(settleUntil([&] { return localOption("access_token").empty() && manager().tags().empty(); }));
    EXPECT_EQ(server->requestsTo("/api/logout").size(), 1u);
}

} // namespace
} // namespace ui
