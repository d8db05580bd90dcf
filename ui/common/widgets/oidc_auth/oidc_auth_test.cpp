// The OIDC sign-in against the stand-in core in virtual time: the controller's queue with held
// core replies, the provider buttons with scripted progress answers, and the readers of what
// comes from outside.

#include "oidc_auth_controller.h"
#include "oidc_auth_data.h"
#include "oidc_branding.h"
#include "oidc_provider_button.h"

#include <dialog_fixture.h>
#include <log_capture.h>

#include <control.h>
#include <url_opener.h>

#include <QFile>
#include <QVBoxLayout>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using standin_core::CoreValue;
using standin_core::ReplyMode;

// Symbol names as setReplyMode(), heldPorts() and queueAnswer() take them; the call log and
// answerOnce() go by the plain method name.
const std::string kAuth(standin_core::symbolOf("mainAccountAuth"));
const std::string kCancel(standin_core::symbolOf("mainAccountAuthCancel"));
const std::string kResult(standin_core::symbolOf("mainAccountAuthResult"));

// A url or launched left out is written as JSON null, which the reader takes as absent:
// progress("x") has "url": null and reads back with an empty URL and urlLaunched false.
Json progress(std::string state, std::string failed = "", Json url = nullptr, Json launched = nullptr)
{
    return Json{{"state_msg", std::move(state)},
                {"failed_msg", std::move(failed)},
                {"url", std::move(url)},
                {"url_launched", std::move(launched)}};
}

// All buttons of a test share one controller, as the providers in one login dialog do, so their
// attempts compete for the same currentOp. Opened URLs and received auth bodies are recorded and
// not acted on.
class OidcFixture : public testing::DialogFixture
{
protected:
    OidcFixture()
    {
        setUrlOpener(*f.instance, opener);
        // Drops the calls made while the dialog fixture was set up, so tests count from zero.
        f.core.clearCalls();
    }
    ~OidcFixture() override
    {
        // Reply modes are set through free functions and not on this fixture's core, so a mode
        // left on Manual could hold up calls of a later test.
        for (const std::string& symbol : {kAuth, kCancel, kResult}) {
            standin_core::setReplyMode(symbol, ReplyMode::Immediate);
        }
    }

    void hold(const std::string& symbol) { standin_core::setReplyMode(symbol, ReplyMode::Manual); }
    // Answers the oldest held call of `symbol`.
    void release(const std::string& symbol, bool ok = true)
    {
        auto ports = standin_core::heldPorts(symbol);
        // A failed ASSERT leaves only this helper; the test itself goes on.
        ASSERT_FALSE(ports.empty()) << symbol;
        if (ok) {
            standin_core::postValue(ports.front(), CoreValue::null());
        } else {
            standin_core::postError(ports.front(), "ERROR", "cancel refused");
        }
        // Lets the waiting coroutines run on, so the next queued step may already have its own
        // call held when this returns.
        settle();
    }
    std::vector<std::string> authCalls() const
    {
        std::vector<std::string> out;
        for (auto& call : f.core.calls()) {
            // The prefix matches the start, the cancel and the progress query; the queries are
            // left out because polling would add a varying number of them.
            if (call.starts_with("mainAccountAuth") && !call.starts_with("mainAccountAuthResult")) {
                out.push_back(call);
            }
        }
        return out;
    }
    // The outer optional tells whether the task has ended. For start() T is itself a Result<bool>,
    // so a test reads ***first: through the pointer, the optional and the Result to the bool.
    template <class T>
    std::shared_ptr<std::optional<T>> run(Task<T> task)
    {
        auto out = std::make_shared<std::optional<T>>();
        // Task and result are parameters, not captures, because the temporary lambda is gone
        // before the coroutine finishes.
        f.instance->spawn([](Task<T> task, std::shared_ptr<std::optional<T>> out) -> Task<void> {
            out->emplace(co_await std::move(task));
        }(std::move(task), out));
        return out;
    }
    std::shared_ptr<bool> runClose()
    {
        // close() returns no value, so a flag set after it shows that it ended. The controller is
        // taken by reference and has to outlive the run.
        auto done = std::make_shared<bool>(false);
        f.instance->spawn([](OidcAuthController& c, std::shared_ptr<bool> done) -> Task<void> {
            co_await c.close();
            *done = true;
        }(*controller, done));
        return done;
    }
    OidcProviderButton* addButton(const std::string& name)
    {
        if (!panel) {
            panel = new QWidget(window());
            new QVBoxLayout(panel);
            panel->move(20, 20);
            panel->show();
        }
        // The callback stands for the dialog: it records the auth body and answers with
        // bodyAnswer, where none means accepted and a text is the failure to show.
        auto* button = new OidcProviderButton(
            *f.instance, ConfigOP{name, std::nullopt}, controller,
            [this](const Json& body) -> Task<std::optional<std::string>> {
                bodies.push_back(body);
                co_return bodyAnswer;
            },
            panel);
        panel->layout()->addWidget(button);
        panel->adjustSize();
        settle();
        return button;
    }
    void tap(OidcProviderButton* button)
    {
        // click() does nothing on a disabled button, so without this check a test could pass
        // without having started a sign-in.
        ASSERT_TRUE(button->button()->isEnabled());
        button->button()->click();
        settle();
    }
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<OidcAuthController> controller = std::make_shared<OidcAuthController>(*f.instance);
    QWidget* panel = nullptr;
    std::vector<Json> bodies;
    std::optional<std::string> bodyAnswer;
    testing::LogCapture log;
};

using OidcController = OidcFixture;

// The first start gets as far as its held cancel before the second raises the generation. When
// that cancel is answered, the first fails its check and makes no mainAccountAuth call; only then
// does the second step begin with a cancel of its own.
TEST_F(OidcController, TwoQuickTapsRunOneCallAtATimeAndTheFirstSkipsItsStart)
{
    hold(kAuth);
    hold(kCancel);
    auto first = run(controller->start("github"));
    auto second = run(controller->start("okta"));
    settle();
    EXPECT_EQ(authCalls(), std::vector<std::string>{"mainAccountAuthCancel()"}) << "the second waits";

    release(kCancel);
    ASSERT_TRUE(first->has_value());
    EXPECT_FALSE(***first) << "superseded before its start";
    EXPECT_EQ(authCalls(), (std::vector<std::string>{"mainAccountAuthCancel()", "mainAccountAuthCancel()"}))
        << "no mainAccountAuth(github)";

    release(kCancel);
    EXPECT_EQ(authCalls().back(), "mainAccountAuth(okta, true)");
    EXPECT_FALSE(second->has_value()) << "its start is still held";
    release(kAuth);
    ASSERT_TRUE(second->has_value());
    EXPECT_TRUE(***second);
    EXPECT_EQ(controller->currentOp().get(), "okta");
}

// Both sign-ins go through one controller, so B's start makes A's attempt stale. A's panel goes at
// once, but its polling is only checked one interval later, when the tick finds the attempt
// superseded.
TEST_F(OidcController, TappingBWhileAWaitsCancelsBeforeBStartsAndAStopsPollingAtItsNextTick)
{
    auto* a = addButton("github");
    auto* b = addButton("okta");
    tap(a);
    ASSERT_TRUE(a->polling());
    ASSERT_TRUE(a->status()->isVisible());
    // Leaves only what the tap on B causes in the list compared below.
    f.core.clearCalls();

    tap(b);
    const auto calls = authCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "mainAccountAuthCancel()");
    EXPECT_EQ(calls[1], "mainAccountAuth(okta, true)");
    EXPECT_FALSE(a->status()->isVisible()) << "A's panel goes";
    advance(OidcProviderButton::kPollMs);
    EXPECT_FALSE(a->polling());
    EXPECT_TRUE(b->polling());
}

// Three cancels are expected: the start's own, the one close() sends past the queue, and the one
// after the queue has drained. They are released in that order, oldest first.
TEST_F(OidcController, CloseCancelsBeforeAndAfterTheQueueAndThenRefusesEverything)
{
    hold(kCancel);
    auto started = run(controller->start("github"));
    settle();
    auto closed = runClose();
    settle();
    EXPECT_EQ(controller->currentOp().get(), "");
    EXPECT_EQ(authCalls().size(), 2u) << "the start's cancel and the close's first";

    // Answers the start's cancel. The controller is closed by now, so the step ends with false and
    // never calls mainAccountAuth.
    release(kCancel);
    ASSERT_TRUE(started->has_value());
    EXPECT_FALSE(***started);
    release(kCancel);
    EXPECT_EQ(authCalls(), std::vector<std::string>(3, "mainAccountAuthCancel()")) << "once more after the queue";
    release(kCancel);
    EXPECT_TRUE(*closed);

    // Both are refused by canStart() before anything is queued, so the call count below stays at
    // 3.
    auto again = run(controller->start("github"));
    auto cancel = run(controller->cancelCurrent("github"));
    settle();
    EXPECT_FALSE(***again);
    EXPECT_FALSE(***cancel);
    EXPECT_FALSE(controller->canStart());
    EXPECT_EQ(authCalls().size(), 3u);
}

// The query failure makes the button cancel in the core, and that cancel is refused too. The
// attempt still ends with a failure text, but currentOp keeps the name because nothing confirmed
// the cancel.
TEST_F(OidcController, AFailedCancelIsLoggedAndChangesNothingElse)
{
    auto* a = addButton("github");
    standin_core::queueAnswer(kResult, standin_core::Answer::failure("core lost it"));
    hold(kCancel);
    a->button()->click();
    settle();
    release(kCancel);        // the start's own cancel
    release(kCancel, false); // the cancel after the failed query
    EXPECT_EQ(log.countPrefix("Failed to cancel account authentication"), 1u);
    EXPECT_EQ(a->failure()->text(), "Failed");
    EXPECT_EQ(controller->currentOp().get(), "github") << "left as it was";
    EXPECT_FALSE(a->polling());
    // The cancel step clears busy before it looks at the error, so the user can try again.
    EXPECT_TRUE(controller->canStart());
}

using OidcButton = OidcFixture;

// The answer says "Requesting account auth" with a null URL; the reader rewrites it, and without a
// URL the copy box stays hidden.
TEST_F(OidcButton, RequestingWithoutAUrlShowsWaiting)
{
    f.core.answerOnce("mainAccountAuthResult", progress(kRequestingAuth).dump());
    auto* a = addButton("github");
    tap(a);
    EXPECT_EQ(a->status()->stateLabel()->text(), "Waiting account auth");
    EXPECT_FALSE(a->status()->fallback()->isVisible());
    EXPECT_TRUE(a->polling());
}

// Each case scripts three answers: the first is read on the tap, the other two on the next two
// ticks. The second brings another URL, which must neither be opened nor replace the first one.
TEST_F(OidcButton, TheBrowserOpensOnceForTheFirstUrlAndNeverWhenTheCoreOpenedIt)
{
    struct Case
    {
        Json launched;
        std::vector<std::string> opened;
    };
    for (const Case& c : {Case{false, {"https://idp.example/a"}}, Case{true, {}}}) {
        SCOPED_TRACE(c.launched.dump());
        opener->opened.clear();
        // A fresh controller per case, since the one before still has the last attempt's name and
        // generation.
        controller = std::make_shared<OidcAuthController>(*f.instance);
        f.core.answerOnce("mainAccountAuthResult",
                          progress("Open the page", "", "https://idp.example/a", c.launched).dump());
        f.core.answerOnce("mainAccountAuthResult", progress("Still open", "", "https://idp.example/b", false).dump());
        f.core.answerOnce("mainAccountAuthResult", progress("Still open", "", "https://idp.example/a", false).dump());
        auto* a = addButton("github");
        tap(a);
        advance(OidcProviderButton::kPollMs);
        advance(OidcProviderButton::kPollMs);
        EXPECT_EQ(opener->opened, c.opened);
        EXPECT_EQ(a->status()->stateLabel()->text(), "Still open");
        EXPECT_EQ(a->status()->fallback()->expandedText()->text(), "https://idp.example/a") << "the first stays";
        EXPECT_TRUE(a->status()->fallback()->isVisible());
        // The button is still polling and would otherwise be there to take the answers scripted
        // for the next case.
        delete a;
    }
}

// The scheme keeps the URL from being opened, which is logged once; the box still shows it, and a
// click on the link puts it on the clipboard.
TEST_F(OidcButton, AnFtpUrlIsNeverOpenedAndStaysCopyable)
{
    f.core.answerOnce("mainAccountAuthResult", progress("Open the page", "", "ftp://idp.example/x", false).dump());
    auto* a = addButton("okta");
    tap(a);
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_EQ(log.count("Failed to open OIDC authentication URL"), 1u);
    a->status()->fallback()->collapsedLink()->click();
    settle();
    EXPECT_EQ(clipboardFake->text(), "ftp://idp.example/x");
}

// Covers two ways to fail: the core reports failed_msg in a good answer, or the progress query
// itself fails. The second also sends a cancel, and as that succeeds here, currentOp is emptied,
// unlike with a refused cancel.
TEST_F(OidcButton, ACoreFailureEndsTheAttemptAndAFailedQueryCancelsInTheCore)
{
    auto* a = addButton("github");
    f.core.answerOnce("mainAccountAuthResult", progress("Signing in", "Access denied").dump());
    tap(a);
    EXPECT_EQ(a->failure()->text(), "Access denied");
    EXPECT_TRUE(a->failure()->isVisible());
    EXPECT_FALSE(a->status()->isVisible());
    EXPECT_FALSE(a->polling());
    EXPECT_EQ(controller->currentOp().get(), "");
    EXPECT_TRUE(a->button()->isEnabled());

    standin_core::queueAnswer(kResult, standin_core::Answer::failure("core lost it"));
    f.core.clearCalls();
    tap(a);
    EXPECT_EQ(authCalls(), (std::vector<std::string>{"mainAccountAuthCancel()", "mainAccountAuth(github, true)",
                                                     "mainAccountAuthCancel()"}))
        << "the failed query's cancel comes last";
    EXPECT_EQ(a->failure()->text(), "Failed");
    EXPECT_EQ(controller->currentOp().get(), "") << "cancelled in the core, then emptied";
    EXPECT_EQ(log.countPrefix("Failed to query account authentication"), 1u);
    EXPECT_TRUE(a->button()->isEnabled());
    EXPECT_FALSE(a->polling());
}

// With the reply held, two more ticks pass and the count stays at 1, so queries do not pile up
// behind a slow core.
TEST_F(OidcButton, ATickWhileAQueryRunsIsSkipped)
{
    hold(kResult);
    auto* a = addButton("github");
    tap(a);
    EXPECT_EQ(f.core.callCount("mainAccountAuthResult"), 1u);
    advance(OidcProviderButton::kPollMs);
    advance(OidcProviderButton::kPollMs);
    EXPECT_EQ(f.core.callCount("mainAccountAuthResult"), 1u);
    // An empty text reads as no progress yet, which ends the query but not the polling, so the
    // next tick asks again.
    standin_core::postValue(standin_core::heldPorts(kResult).front(), CoreValue::text(""));
    settle();
    advance(OidcProviderButton::kPollMs);
    EXPECT_EQ(f.core.callCount("mainAccountAuthResult"), 2u);
}

// Runs the copy twice, first with a working clipboard and then with one that fails; the box
// expands on the first click whatever the clipboard does.
TEST_F(OidcButton, CopyingShowsCopiedOrFailedAndExpandsTheBox)
{
    f.core.answerOnce("mainAccountAuthResult", progress("Open the page", "", "https://idp.example/a", true).dump());
    auto* a = addButton("github");
    tap(a);
    OidcAuthFallback* box = a->status()->fallback();
    EXPECT_FALSE(box->expanded());
    EXPECT_FALSE(box->expandedText()->isVisible());
    box->collapsedLink()->click();
    settle();
    EXPECT_TRUE(box->expanded());
    EXPECT_TRUE(box->expandedText()->isVisible());
    EXPECT_EQ(clipboardFake->text(), "https://idp.example/a");
    EXPECT_EQ(toasts(), std::vector<std::string>{"Copied"});

    // Gives the first toast time to go, so that the list checked at the end holds just the new
    // one.
    advance(4000);
    clipboardFake->failing = true;
    box->setContent("hint", "https://idp.example/a", "Copy", [&] {}); // same URL: stays expanded
    EXPECT_TRUE(box->expanded());
    box->setContent("hint", "https://idp.example/c", "Copy", {});
    EXPECT_FALSE(box->expanded()) << "a new URL collapses it";
    tap(a);
    // Queued after the tap, so the poll one interval later takes it. That answer also puts the
    // button's own copy action back in place of the empty one set above.
    f.core.answerOnce("mainAccountAuthResult", progress("Open the page", "", "https://idp.example/a", true).dump());
    advance(OidcProviderButton::kPollMs);
    a->status()->fallback()->collapsedLink()->click();
    settle();
    EXPECT_EQ(toasts(), std::vector<std::string>{"Failed"});
    EXPECT_EQ(log.count("Failed to copy OIDC authentication URL (ClipboardRefused)"), 1u);
}

// The body arrives with the first answer; three more intervals without another query show that
// polling has stopped for good.
TEST_F(OidcButton, TheAuthBodyIsHandedOnOnceAndPollingEnds)
{
    f.core.answerOnce(
        "mainAccountAuthResult",
        Json{{"state_msg", "Done"}, {"failed_msg", ""}, {"auth_body", {{"type", "access_token"}}}}.dump());
    auto* a = addButton("github");
    tap(a);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], (Json{{"type", "access_token"}}));
    EXPECT_FALSE(a->polling());
    EXPECT_EQ(controller->currentOp().get(), "");
    advance(3 * OidcProviderButton::kPollMs);
    EXPECT_EQ(f.core.callCount("mainAccountAuthResult"), 1u);
}

// The callback answers with a text here, which the button shows as its failure; the attempt ends
// and the button can be pressed again.
TEST_F(OidcButton, AnAuthBodyTheDialogRefusesShowsItsFailure)
{
    bodyAnswer = "Failed, bad response from server";
    f.core.answerOnce("mainAccountAuthResult",
                      Json{{"state_msg", "Done"}, {"failed_msg", ""}, {"auth_body", {{"type", "other"}}}}.dump());
    auto* a = addButton("github");
    tap(a);
    EXPECT_EQ(a->failure()->text(), "Failed, bad response from server");
    EXPECT_TRUE(a->failure()->isVisible());
    EXPECT_FALSE(a->polling());
    EXPECT_TRUE(a->button()->isEnabled());
}

// Only the password login locks the providers. With "github" running, "okta" stays enabled,
// because starting it supersedes the running attempt.
TEST_F(OidcButton, APasswordLoginDisablesEveryProvider)
{
    auto* a = addButton("github");
    auto* b = addButton("okta");
    controller->currentOp().set(OidcAuthController::kPasswordOp);
    settle();
    EXPECT_FALSE(a->button()->isEnabled());
    EXPECT_FALSE(b->button()->isEnabled());
    controller->currentOp().set("github");
    settle();
    EXPECT_TRUE(b->button()->isEnabled()) << "another provider's sign-in does not disable it";
}

TEST(OidcBranding, NamesAndIconKeys)
{
    struct Case
    {
        const char* name;
        const char* display;
        const char* key;
        const char* bundled;
    };
    // "Azure" is the case where both name and key change, to "Microsoft" and "microsoft".
    // "keycloak" keeps its own key and falls back to the default icon only in oidcIconKey(); an
    // empty name does the same.
    for (const Case& c : {Case{"Azure", "Microsoft", "microsoft", "microsoft"},
                          Case{"github", "GitHub", "github", "github"}, Case{"GitLab", "GitLab", "gitlab", "gitlab"},
                          Case{"okta", "Okta", "okta", "okta"}, Case{"Google", "Google", "google", "google"},
                          Case{"keycloak", "Keycloak", "keycloak", "default"}, Case{"", "", "", "default"}}) {
        SCOPED_TRACE(c.name);
        const auto branding = oidcProviderBranding(c.name);
        EXPECT_EQ(branding.displayName, c.display);
        EXPECT_EQ(branding.iconKey, c.key);
        EXPECT_EQ(oidcIconKey(branding.iconKey), c.bundled);
        // Also checks that the resource behind each of these keys, the default one included, is
        // really bundled.
        EXPECT_TRUE(QFile::exists(oidcIconAsset(branding.iconKey)));
    }
}

TEST(OidcBranding, ServerIconsOverTheBoundOrUnreadableFallBack)
{
    const std::string small =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
    std::string big = small;
    // Spaces between elements leave the SVG valid, so the padded text can only be refused for its
    // size: 65536 spaces plus the small image exceed the bound.
    big.insert(big.find("<rect"), std::string(kMaxIconBytes, ' '));
    EXPECT_TRUE(boundedSvgIcon(small).has_value());
    EXPECT_FALSE(boundedSvgIcon(big).has_value());
    EXPECT_FALSE(boundedSvgIcon(std::string("not an image")).has_value());
    EXPECT_FALSE(boundedSvgIcon(std::nullopt).has_value());
}

// Separates "no answer yet" from a bad answer: the first two give a value holding an empty
// optional, while the texts in the list give an error. The list covers broken JSON, a non-object,
// a missing state_msg and a wrong type for several members.
TEST(OidcReaders, ProgressAnswersOfEveryShape)
{
    EXPECT_FALSE(readOidcAuthResult("").value().has_value());
    EXPECT_FALSE(readOidcAuthResult("null").value().has_value());
    for (const char* bad :
         {"{", "[]", R"({"failed_msg":""})", R"({"state_msg":1,"failed_msg":""})",
          R"({"state_msg":"a","failed_msg":"","url":3})", R"({"state_msg":"a","failed_msg":"","url_launched":"yes"})",
          R"({"state_msg":"a","failed_msg":"","auth_body":"x"})"}) {
        EXPECT_FALSE(readOidcAuthResult(bad)) << bad;
    }
    auto read = readOidcAuthResult(R"({"state_msg":"a","failed_msg":"","url":"https://x","auth_body":{"k":1}})");
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->url, "https://x");
    // url_launched is absent from this answer and so reads as false.
    EXPECT_FALSE((*read)->urlLaunched);
    EXPECT_EQ((*read)->authBody, (Json{{"k", 1}}));
}

// A missing icon and a null icon both read as none, and the order is kept.
TEST(OidcReaders, LoginOptionsAreRefusedAsAWhole)
{
    auto ops = configOpsFromOptions(
        {Json{{"name", "github"}}, Json{{"name", "okta"}, {"icon", "<svg/>"}}, Json{{"name", "x"}, {"icon", nullptr}}});
    ASSERT_TRUE(ops);
    EXPECT_EQ(*ops, (std::vector<ConfigOP>{{"github", std::nullopt}, {"okta", "<svg/>"}, {"x", std::nullopt}}));
    for (const Json& bad : {Json{{"name", 3}}, Json{{"name", "a"}, {"icon", 1}}, Json("github"), Json{{"icon", "x"}}}) {
        // A good option goes first, so the refusal shows that what was already read is dropped
        // along with the bad one.
        EXPECT_FALSE(configOpsFromOptions({Json{{"name", "fine"}}, bad})) << bad.dump();
    }
}

} // namespace
} // namespace ui
