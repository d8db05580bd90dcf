// The account model against the scripted account server: the current-user refresh and its
// clean-ups, the login, registration and verification answers, the OIDC options and logout.

#include "user_model.h"

#include "devices_model.h"
#include "testing/account_fixture.h"
#include "trusted_users_model.h"

#include <dialog_manager.h>
#include <log_capture.h>
#include <overlay_host.h>

#include <QLabel>
#include <QProcess>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Refresh tests on the root's user model, the object whose login state updateOtherModels looks at.
class UserModelRefresh : public testing::AccountFixture
{
protected:
    UserModel& user() { return root->userModel; }
    // Lists the reset must empty.
    void fillLists()
    {
        // One entry in each list is enough for listsEmpty() to tell a reset from lists that were
        // never filled.
        DevicesModel::instance(*f.instance).devices.set({std::make_shared<Peer>(Peer{"1", "", "", "", "", ""})});
        TrustedUsersModel::instance(*f.instance).trustedUsers.set({TrustedUser{"7"}});
    }
    bool listsEmpty()
    {
        return DevicesModel::instance(*f.instance).devices.empty() &&
               TrustedUsersModel::instance(*f.instance).trustedUsers.empty();
    }
};

// Covers the two early exits: a disabled account stops before anything is touched, a missing token
// still clears the error and refreshes the dependents.
TEST_F(UserModelRefresh, DisabledAccountsSendNothingAndNoTokenOnlyRefreshesTheDependents)
{
    // The peer tab model asks once when the root is made; only the refresh's own asks count.
    f.core.clearCalls();
    // With a token present, only the disabled answer can be what holds the request back.
    f.core.setOption("local", "access_token", "t");
    f.core.answer("isDisableAccount", true);
    // Survives because the disabled check comes before the errors are cleared.
    user().networkError.set("kept");
    run(user().refreshCurrentUser());
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(user().networkError.get(), "kept");
    // A pull of the address books asks this question first, so its count shows whether a pull took
    // place.
    EXPECT_EQ(f.core.callCount("isDisableAb"), 0u) << "the address books are not pulled";

    f.core.answer("isDisableAccount", false);
    f.core.setOption("local", "access_token", "");
    run(user().refreshCurrentUser());
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(user().networkError.get(), "");
    // Counts add up over both refreshes; the first contributed 0, so 1 belongs to the second
    // alone.
    EXPECT_EQ(f.core.callCount("isDisableAb"), 1u) << "the address books are pulled once";
    EXPECT_EQ(f.core.callCount("isDisableGroupPanel"), 1u) << "the groups are pulled once";
}

// Follows one successful refresh from the request body to the observables, the stored options and
// the spawned pulls.
TEST_F(UserModelRefresh, ASignedInUserIsReadStoredAndItsListsPulled)
{
    const std::string token = signIn();
    // The grant's id is a number here on purpose; the model must turn it into text.
    server->setState({{"devices", {{{"id", "55"}, {"name", "desk"}, {"os", "linux"}, {"uuid", "other"}}}},
                      {"grants", {{{"grantee_user_id", 9}}}}});
    run(user().refreshCurrentUser());
    EXPECT_EQ(user().userName.get(), "ann");
    EXPECT_EQ(user().displayName.get(), "Ann");
    EXPECT_EQ(user().displayNameOrUserName(), "Ann");
    // Compared as text, so the order of the keys in the stored record is checked too.
    EXPECT_EQ(localOption("user_info"),
              R"({"name":"ann","display_name":"Ann","avatar":"","email":"ann@example.net","status":1})");
    EXPECT_EQ(f.core.option("main", "varno-account"), "ann@example.net");
    const Json sent = server->requestsTo("/api/currentUser");
    ASSERT_EQ(sent.size(), 1u);
    const Json demoInfo{{"os", "macos"}, {"type", "client"}, {"name", "demo-mac"}};
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()),
              (Json{{"id", "123456789"}, {"uuid", "uuid-of-this-mac"}, {"deviceInfo", demoInfo}}));
    // The refresh only spawns these two pulls, so run() can return before the lists are filled and
    // the test has to pump for them.
    testing::pumpUntil(*f.scheduler, [&] { return !DevicesModel::instance(*f.instance).devices.empty(); });
    testing::pumpUntil(*f.scheduler, [&] { return !TrustedUsersModel::instance(*f.instance).trustedUsers.empty(); });
    EXPECT_EQ(DevicesModel::instance(*f.instance).devices[0]->id, "55");
    // The number 9 arrives as the text "9".
    EXPECT_EQ(TrustedUsersModel::instance(*f.instance).trustedUsers[0].granteeUserId, "9");

    // Device information that is no object travels as an empty one.
    testing::LogCapture log;
    // The refresh must go on without usable device information; only the log tells of it.
    f.core.answer("mainGetLoginDeviceInfo", "not json");
    run(user().refreshCurrentUser());
    const Json again = server->requestsTo("/api/currentUser");
    // The server keeps its record over both refreshes, so the second body is at index 1.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(Json::parse(again[1]["body"].get<std::string>())["deviceInfo"], Json::object());
    EXPECT_EQ(log.countPrefix("currentUser: failed to decode device info: "), 1u);
}

// Holds the request open to look at the state in between, then lets it time out.
TEST_F(UserModelRefresh, TheCachedUserShowsWhileTheRequestRuns)
{
    f.core.setOption("local", "access_token", "t");
    // Mixed types check the text reading: null must become "" and the number 3 must become "3".
    f.core.setOption("local", "user_info", R"({"name":"cached","display_name":null,"email":"c@x","avatar":3})");
    server->scenario({{"path", "/api/currentUser"}, {"stall", true}});
    // Wraps the refresh in a task with a value, so that has_value() tells when it has ended. The
    // model comes in as a parameter because a coroutine must not rely on captures of a temporary
    // lambda.
    auto running = testing::startTask(*f.instance, [](UserModel& u) -> Task<bool> {
        co_await u.refreshCurrentUser();
        co_return true;
    }(user()));
    // Once the server has seen the request, the cached user must already be applied, since that
    // happens before sending.
    ASSERT_TRUE(testing::pumpUntil(*f.scheduler, [] { return server->requests().size() == 1; }));
    EXPECT_EQ(user().userName.get(), "cached");
    EXPECT_EQ(user().displayName.get(), "");
    EXPECT_EQ(user().avatar.get(), "3");

    // A second refresh meanwhile stops at the running one.
    run(user().refreshCurrentUser());
    // Still the one request of the first refresh.
    EXPECT_EQ(server->requests().size(), 1u);

    // Moves the scheduler's clock forward, so the timeout is reached without waiting for it.
    f.scheduler->advance(30'000); // the request's limit
    ASSERT_TRUE(testing::pumpUntil(*f.scheduler, [&] { return running->has_value(); }));
    EXPECT_EQ(user().networkError.get(), "The HTTP request timed out") << "a transport failure shows";
    EXPECT_FALSE(user().isServerError.get());
    EXPECT_EQ(user().userName.get(), "cached") << "still signed in";
}

// The same clean-up is expected for both statuses, apart from the address books and groups.
TEST_F(UserModelRefresh, RefusedTokensSignOut)
{
    struct Case
    {
        int status;
        bool resetsOthers;
    };
    // 401 calls reset(true) and 400 calls reset(false); the flag in each case says which.
    for (const Case c : {Case{401, true}, Case{400, false}}) {
        SCOPED_TRACE(c.status);
        server->reset();
        // Taken anew in each round, because the core's counters run on and the 401 round has
        // already raised them.
        const std::size_t abResets = f.core.callCount("mainClearAb");
        const std::size_t groupResets = f.core.callCount("mainClearGroup");
        f.core.setOption("local", "access_token", "refused");
        f.core.setOption("local", "user_info", R"({"name":"ann"})");
        f.core.setOption("main", "varno-account", "ann@example.net");
        server->scenario({{"path", "/api/currentUser"}, {"status", c.status}, {"body", "{}"}});
        // Filled again for each case, as the round before has emptied both lists.
        fillLists();
        run(user().refreshCurrentUser());
        EXPECT_EQ(localOption("access_token"), "");
        EXPECT_EQ(localOption("user_info"), "");
        EXPECT_EQ(f.core.option("main", "varno-account").value_or(""), "");
        EXPECT_TRUE(listsEmpty());
        EXPECT_EQ(user().userName.get(), "");
        // A rise of exactly 1 for 401 and of 0 for 400.
        EXPECT_EQ(f.core.callCount("mainClearAb"), abResets + (c.resetsOthers ? 1 : 0));
        EXPECT_EQ(f.core.callCount("mainClearGroup"), groupResets + (c.resetsOthers ? 1 : 0));
    }
}

// Tells the server's own "error" apart from an answer that cannot be used: both set networkError,
// only the first sets isServerError.
TEST_F(UserModelRefresh, AServerErrorAnswerKeepsTheUserAndMarksTheError)
{
    testing::LogCapture log;
    f.core.setOption("local", "access_token", "t");
    f.core.setOption("local", "user_info", R"({"name":"ann"})");
    // The message contains something shaped like a token, to see where it is redacted and where
    // not.
    server->scenario(
        {{"path", "/api/currentUser"}, {"body", R"({"error":"Account locked, token=abcdef0123456789ABCDEF"})"}});
    run(user().refreshCurrentUser());
    EXPECT_TRUE(user().isServerError.get());
    // The view gets the unredacted message, unlike the log checked below.
    EXPECT_EQ(user().networkError.get(), "Account locked, token=abcdef0123456789ABCDEF");
    EXPECT_EQ(user().userName.get(), "ann");
    EXPECT_FALSE(log.mentions("abcdef0123456789ABCDEF")) << "the log line is redacted";
    EXPECT_EQ(log.countPrefix("Failed to refreshCurrentUser: "), 1u);

    // A body that is no object is a failure of its own, not the server's.
    server->scenario({{"path", "/api/currentUser"}, {"body", "[1]"}});
    server->reset();
    server->scenario({{"path", "/api/currentUser"}, {"body", "[1]"}});
    run(user().refreshCurrentUser());
    // The refresh sets the mark back at its start, so the true of the first part does not linger.
    EXPECT_FALSE(user().isServerError.get());
    EXPECT_EQ(user().networkError.get(), "the answer is not a JSON object");
}

class UserModelRequests : public testing::AccountFixture
{
protected:
    // The base set-up comes first, since it provides the instance that the overlay is installed
    // on.
    void SetUp() override
    {
        AccountFixture::SetUp();
        installRootOverlay(*f.instance);
    }
    UserModel& user() { return root->userModel; }
    // Searches the labels of the whole window for exactly this text, so a toast is recognised by
    // its wording alone.
    bool toastShown(const QString& text)
    {
        for (auto* label : f.instance->window()->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return true;
            }
        }
        return false;
    }
    // Uses the same id and uuid that the scripted core reports, with a password that can be varied
    // to provoke a refusal.
    UserModel::LoginResult login(const std::string& password = "pw")
    {
        return run(user().login(LoginRequest{"ann", password, "123456789", "uuid-of-this-mac"}));
    }
};

// Checks the division of work at login: the model applies the user, the caller stores the token.
TEST_F(UserModelRequests, ALoginReadsTheAnswerAndItsBodyKeepsItsKeyOrder)
{
    // Signing in through the fixture sends a login of its own, which is why two are counted
    // further down and the one under test is sent[1].
    signIn();
    // Emptied so that a token found after the login could only have been stored by the login
    // itself.
    f.core.setOption("local", "access_token", "");
    f.core.answer("mainGetLoginDeviceInfo", R"({"os":"macos","type":"client","name":"mac"})");
    auto response = login();
    ASSERT_TRUE(response) << toString(response.error());
    EXPECT_EQ(response->type, "access_token");
    EXPECT_TRUE(response->accessToken.has_value());
    EXPECT_EQ(user().userName.get(), "ann") << "the user is applied";
    EXPECT_EQ(localOption("access_token"), "") << "the token is the caller's to store";

    const Json sent = server->requestsTo("/api/login");
    ASSERT_EQ(sent.size(), 2u);
    // Reads the body with a separate parser. The hook returns each object as a list of pairs in
    // the order written, so the joined names show the order on the wire. The test needs python3 on
    // the path.
    QProcess python;
    python.start("python3", {"-c", "import json,sys; print(','.join(k for k, v in json.loads(sys.stdin.read(), "
                                   "object_pairs_hook=lambda p: p)))"});
    python.write(QByteArray::fromStdString(sent[1]["body"].get<std::string>()));
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(10000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
              "username,password,id,uuid,autoLogin,type,deviceInfo");
    EXPECT_EQ(Json::parse(sent[1]["body"].get<std::string>())["deviceInfo"]["os"], "macos");
    bool defaultType = false;
    // Headers come as name and value pairs. The login passes no header map, so the content type
    // found here is the one the HTTP service adds.
    for (const auto& pair : sent[1]["headers"]) {
        defaultType = defaultType || (pair[0] == "Content-Type" && pair[1] == "application/json");
        EXPECT_NE(pair[0], "Authorization") << "a login carries no bearer";
    }
    EXPECT_TRUE(defaultType);

    auto wrong = login("nope");
    ASSERT_FALSE(wrong);
    // A refusal with a status other than 200 keeps that status beside the server's text.
    EXPECT_EQ(std::get<RequestException>(wrong.error()), (RequestException{401, "Wrong credentials"}));
}

// Sends the same four bad answers to each of the three requests; they differ only in how an
// undecodable body with an error status is reported.
TEST_F(UserModelRequests, FailureTableOfLoginRegisterAndVerify)
{
    using Send = std::function<UserModel::LoginResult()>;
    struct Case
    {
        const char* name;
        const char* path;
        Send send;
        // True for the login, which shows the status as a toast and returns the decoding error
        // instead of a RequestException.
        bool toasts;
    };
    const Case requests[] = {
        {"login", "/api/login", [&] { return login(); }, true},
        {"register", "/api/send-verification-code", [&] { return run(user().register_("a@x", "Ann", "pw")); }, false},
        {"verifyEmail", "/api/verify-email", [&] { return run(user().verifyEmail("a@x", "1")); }, false},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        server->reset();
        server->scenario({{"path", r.path}, {"body", R"({"error":"Too many attempts"})"}, {"count", 1}});
        auto refused = r.send();
        ASSERT_FALSE(refused);
        // 0 and not 200, because the refusal came in the body of a successful answer.
        EXPECT_EQ(std::get<RequestException>(refused.error()), (RequestException{0, "Too many attempts"}));

        // HTML in place of JSON, as a server or proxy may send on an internal error.
        server->scenario({{"path", r.path}, {"status", 500}, {"body", "<html>oops</html>"}, {"count", 1}});
        auto broken = r.send();
        ASSERT_FALSE(broken);
        if (r.toasts) {
            EXPECT_TRUE(std::holds_alternative<std::string>(broken.error())) << "the decoding error";
            EXPECT_TRUE(toastShown("HTTP 500"));
        } else {
            EXPECT_EQ(std::get<RequestException>(broken.error()), (RequestException{500, "HTTP 500"}));
        }

        // With status 200 the status has nothing to tell, so all three return the decoding error
        // as plain text.
        server->scenario({{"path", r.path}, {"status", 200}, {"body", "not json"}, {"count", 1}});
        auto garbled = r.send();
        ASSERT_FALSE(garbled);
        EXPECT_TRUE(std::holds_alternative<std::string>(garbled.error()));

        server->scenario({{"path", r.path}, {"status", 403}, {"body", "{}"}, {"count", 1}});
        auto forbidden = r.send();
        ASSERT_FALSE(forbidden);
        // {} decodes well but has no "error", so the status is all there is and the text stays
        // empty.
        EXPECT_EQ(std::get<RequestException>(forbidden.error()), (RequestException{403, ""}));
    }
    EXPECT_EQ(toString(AccountFailure(RequestException{0, "x"})), "RequestException, statusCode: 0, error: x");
}

// Walks through the calls in the order a caller has to make them: register, verify with the code,
// then store the token.
TEST_F(UserModelRequests, RegistrationThenVerificationSignsIn)
{
    auto asked = run(user().register_("new@example.net", "Neo", "pw"));
    ASSERT_TRUE(asked);
    // Registration succeeds without signing in; its answer only asks for the verification code.
    EXPECT_EQ(asked->type, "email_verification_required");
    EXPECT_EQ(Json::parse(server->requestsTo("/api/send-verification-code")[0]["body"].get<std::string>()),
              (Json{{"email", "new@example.net"}, {"display_name", "Neo"}, {"password", "pw"}}));
    auto verified = run(user().verifyEmail("new@example.net", "123456"));
    ASSERT_TRUE(verified);
    ASSERT_TRUE(verified->accessToken);
    // Verification returned the token without storing it, so this call is what makes the sign-in
    // last.
    run(user().setLoggedIn(*verified->accessToken, verified->user));
    EXPECT_EQ(localOption("access_token"), *verified->accessToken);
    EXPECT_EQ(user().userName.get(), "Neo");
}

// Pairs what the server lists with the options expected, then goes through the failures and the
// case of no server.
TEST_F(UserModelRequests, LoginOptionsTable)
{
    struct Case
    {
        Json list;
        Json expected;
    };
    // In the first case "password" has no prefix and falls away. In the second the common list
    // wins although an "oidc/" item stands before it. An empty list is a valid answer with no
    // options.
    const Case cases[] = {
        {Json{"oidc/GitHub", "password", "oidc/Okta"}, Json{{{"name", "GitHub"}}, {{"name", "Okta"}}}},
        {Json{"oidc/GitHub", R"(common-oidc/[{"name":"Google","icon":"g.svg"}])", "oidc/Okta"},
         Json{{{"name", "Google"}, {"icon", "g.svg"}}}},
        {Json::array(), Json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.dump());
        server->setState({{"login_options", c.list}});
        auto options = run(UserModel::queryOidcLoginOptions(*f.instance));
        ASSERT_TRUE(options);
        // Turns the vector into a JSON array, so one comparison covers the number, the order and
        // the contents of the options.
        EXPECT_EQ(Json(*options), c.expected);
    }

    server->scenario({{"path", "/api/login-options"}, {"status", 503}, {"count", 1}});
    auto refused = run(UserModel::queryOidcLoginOptions(*f.instance));
    ASSERT_FALSE(refused);
    // The text is the reason phrase from the status line, not something taken from the body.
    EXPECT_EQ(std::get<RequestException>(refused.error()), (RequestException{503, "Service Unavailable"}));

    // 599 has no standard reason phrase, which leads to the fallback text.
    server->scenario({{"path", "/api/login-options"}, {"status", 599}, {"count", 1}});
    auto nameless = run(UserModel::queryOidcLoginOptions(*f.instance));
    ASSERT_FALSE(nameless);
    EXPECT_EQ(std::get<RequestException>(nameless.error()).error, "Request failed");

    server->setState({{"login_options", Json{"oidc/a", 3}}});
    EXPECT_FALSE(run(UserModel::queryOidcLoginOptions(*f.instance))) << "every item must be a text";

    // Clears the recorded requests, so the last check can show that nothing was sent.
    server->reset();
    // Blanks rather than an empty value, to cover the trimming of the address.
    f.core.setOption("main", "api-server", "  ");
    auto none = run(UserModel::queryOidcLoginOptions(*f.instance));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(server->requests().empty());
}

// Logout tests; the overlay is installed as above, as a logout puts up a loading box.
class UserModelLogout : public testing::AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        installRootOverlay(*f.instance);
    }
};

// Checks the limit from both sides: still waiting at 1999 ms, finished at 2000 ms, with the local
// sign-out complete although no answer came.
TEST_F(UserModelLogout, AStalledLogoutEndsAfterTwoSecondsAndSignsOut)
{
    testing::LogCapture log;
    const std::string token = signIn();
    // Set by hand so that the empty name at the end is proof of the reset.
    root->userModel.userName.set("ann");
    server->scenario({{"path", "/api/logout"}, {"stall", true}});
    auto done = testing::startTask(*f.instance, [](UserModel& u) -> Task<bool> {
        co_await u.logOut();
        co_return true;
    }(root->userModel));
    // The request has to be out before the clock moves; otherwise the limit might not have started
    // to run.
    ASSERT_TRUE(testing::pumpUntil(*f.scheduler, [] { return server->requestsTo("/api/logout").size() == 1; }));
    EXPECT_EQ(root->dialogManager().tags().size(), 1u) << "the loading box shows";
    f.scheduler->advance(1999);
    // The condition is never true, so this pumps for the full 50 ms and gives a logout that ends
    // too early the chance to show itself.
    testing::pumpUntil(
        *f.scheduler, [] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(done->has_value());
    // 1999 + 1 reaches the limit of 2000 ms.
    f.scheduler->advance(1);
    ASSERT_TRUE(testing::pumpUntil(*f.scheduler, [&] { return done->has_value(); }));
    EXPECT_EQ(root->userModel.userName.get(), "");
    EXPECT_EQ(localOption("access_token"), "");
    EXPECT_EQ(f.core.callCount("mainClearAb"), 1u) << "the address books are reset";
    EXPECT_EQ(root->dialogManager().tags().size(), 0u) << "the loading box closed";
    // The timeout is logged like any other failed logout request.
    EXPECT_EQ(log.countPrefix("request /api/logout failed: err="), 1u);

    const Json sent = server->requestsTo("/api/logout")[0];
    EXPECT_EQ(Json::parse(sent["body"].get<std::string>()), (Json{{"id", "123456789"}, {"uuid", "uuid-of-this-mac"}}));
    // A map allows looking up by name whatever order the headers were sent in.
    std::map<std::string, std::string> headers;
    for (const auto& pair : sent["headers"]) {
        headers[pair[0]] = pair[1];
    }
    // Shows that the header was built before the reset emptied the stored token.
    EXPECT_EQ(headers["Authorization"], "Bearer " + token);
    EXPECT_EQ(headers["Content-Type"], "application/json");
}

// Needed when the server setting has changed meanwhile: the logout must reach the server passed
// in, not the one set now.
TEST_F(UserModelLogout, TheGivenServerIsTheOneSignedOutOf)
{
    signIn();
    // A second server beside the fixture's, so each one's record shows where the request went.
    testing::FakeApiServer old;
    ASSERT_TRUE(old.running());
    run(root->userModel.logOut(old.url()));
    EXPECT_EQ(old.requestsTo("/api/logout").size(), 1u);
    EXPECT_TRUE(server->requestsTo("/api/logout").empty());
}

} // namespace
} // namespace ui
