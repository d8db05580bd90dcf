/*
 * Tests the consent prompt through real widgets found by object name, with a fake core that
 * records calls and can be told to fail. The fixture sets up a Wayland peer and opens the dialog
 * in two ways: by pressing the toolbar's clipboard entry, which runs the real action, or with an
 * action that waits until the test settles consentResult. Work started by a click is driven by
 * run(), so tests call it before checking results. The cases cover the prompt rule, the busy
 * state, failures, storing, resetting, late changes and the help link.
 */
#include "wayland_keyboard_consent.h"

#include "session_menu_state.h"
#include "toolbar_controls.h"

#include <dialog_manager.h>
#include <log_capture.h>
#include <screenshot.h>
#include <session_menu_fixture.h>
#include <translate_options.h>
#include <url_opener.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

namespace ui {
namespace {

using Strings = std::vector<std::string>;

// A Wayland peer whose keyboard choice was never made, with a consent action the test answers.
class Consent : public testing::SessionMenuFixture
{
public:
    // Platform and is_wayland make the peer count as Wayland; the clipboard text is what a granted
    // consent should type.
    Consent()
    {
        auto& pi = model().pi();
        pi.platform = "Linux";
        pi.platformAdditions["is_wayland"] = true;
        clipboard->setText("typed text");
    }

    std::string t(const std::string& key) { return translate(*instance, key); }
    std::string tag() { return waylandKeyboardConsentTag(session()); }
    bool open() { return root->dialogManager().existing(tag()); }
    // Goes through the toolbar list as a user would, so the suppression and the stored option take
    // part. The list is rebuilt on each press because its entries depend on the session's state.
    void pressClipboardKeystrokes()
    {
        auto list = toolbarControls(kPeer, root);
        const auto* entry = find(list, t("Send clipboard keystrokes"));
        ASSERT_NE(entry, nullptr);
        entry->onPressed();
        run();
    }
    // Opens the dialog with an action that waits for `consentResult`.
    void showWithPendingAction()
    {
        // Each start is counted, so a test can tell an ignored Enter from a second run. The wait
        // ends when the test settles the result: true succeeds, false returns the error whose text
        // the log checks expect.
        showWaylandKeyboardInputWarningDialog(session(), root, kPeer, [this]() -> Task<CoreResult<void>> {
            ++consentRuns;
            // A local copy keeps the result in the coroutine's frame while it waits.
            auto result = consentResult;
            const bool ok = co_await result.wait();
            if (!ok) {
                co_return CoreError{"ERROR", "consent action failed"};
            }
            co_return CoreResult<void>();
        });
        run();
    }
    // Returns null when the dialog is not in the window, so a lookup after the close finds
    // nothing.
    template <class W>
    W* child(const char* name)
    {
        auto* dialog = instance->window()->findChild<QWidget*>("waylandKeyboardConsent");
        return dialog ? dialog->findChild<W*>(name) : nullptr;
    }
    // The key goes to the dialog itself and not to a button, so it is delivered even when every
    // button is disabled.
    void key(Qt::Key k)
    {
        auto* dialog = instance->window()->findChild<QWidget*>("waylandKeyboardConsent");
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog, k);
        run();
    }
    QList<QLabel*> toasts() { return instance->window()->findChildren<QLabel*>("toast"); }

    int consentRuns = 0;
    SharedResult<bool> consentResult{*scheduler};
};

// The rule takes the remembered choice, the session and whether the peer is Wayland. Starting from
// the one case that prompts, each later check changes a single condition.
TEST(WaylandKeyboardConsent, ThePromptRule)
{
    Consent f;
    const auto s = f.session();
    EXPECT_TRUE(shouldShowWaylandKeyboardPrompt(*f.instance, false, s, true));
    EXPECT_FALSE(shouldShowWaylandKeyboardPrompt(*f.instance, true, s, true)) << "remembered";
    EXPECT_FALSE(shouldShowWaylandKeyboardPrompt(*f.instance, false, s, false)) << "not Wayland";
    setWaylandKeyboardPromptSuppressedForConnection(*f.instance, s);
    EXPECT_FALSE(shouldShowWaylandKeyboardPrompt(*f.instance, false, s, true)) << "suppressed";

    // A fresh fixture, because the session in f is suppressed by now and would not prompt.
    Consent g;
    g.pressClipboardKeystrokes();
    EXPECT_TRUE(g.open());
    EXPECT_FALSE(g.root->inputModel.keyboardInputAllowed);
    EXPECT_TRUE(g.callsOf("sessionInputString").empty()) << "nothing typed before the answer";
}

TEST(WaylandKeyboardConsent, BusyDisablesEveryControlAndTheKeys)
{
    Consent f;
    f.showWithPendingAction();
    auto* ok = f.child<QPushButton>("waylandConsentOk");
    auto* cancel = f.child<QPushButton>("waylandConsentCancel");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    ok->click();
    f.run();
    EXPECT_EQ(f.consentRuns, 1);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(f.child<QCheckBox>("waylandConsentRemember")->isEnabled());
    EXPECT_FALSE(f.child<QPushButton>("waylandConsentWhy")->isEnabled());
    // Both keys are sent while the action still waits: a second run would raise consentRuns to 2,
    // and a working Esc would close the dialog.
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.consentRuns, 1) << "Enter is inert while busy";
    EXPECT_TRUE(f.open()) << "Esc is inert while busy";

    // Success lets the waiting task go on to allow input and close.
    f.consentResult.settle(true);
    f.run();
    EXPECT_FALSE(f.open());
    EXPECT_TRUE(f.root->inputModel.keyboardInputAllowed);
}

// The failure branch returns before anything is allowed, stored or suppressed, so the dialog must
// still be there, usable, with the prompt not suppressed.
TEST(WaylandKeyboardConsent, AFailingConsentActionKeepsTheDialogOpen)
{
    testing::LogCapture logs;
    Consent f;
    f.showWithPendingAction();
    f.child<QPushButton>("waylandConsentOk")->click();
    f.consentResult.settle(false);
    f.run();
    EXPECT_TRUE(f.open());
    EXPECT_TRUE(f.child<QPushButton>("waylandConsentOk")->isEnabled()) << "busy cleared";
    EXPECT_EQ(logs.count("Failed to enable Wayland keyboard input consent: consent action failed"), 1u);
    EXPECT_FALSE(isWaylandKeyboardPromptSuppressedForConnection(*f.instance, f.session()));
}

TEST(WaylandKeyboardConsent, RememberStoresTheOptionTextForOn)
{
    Consent f;
    f.pressClipboardKeystrokes();
    // Ticking the box from code emits toggled just as a click does, which carries the choice into
    // the dialog's state.
    f.child<QCheckBox>("waylandConsentRemember")->setChecked(true);
    f.child<QPushButton>("waylandConsentOk")->click();
    f.run();
    EXPECT_FALSE(f.open());
    // The text is typed by the consent action itself, exactly once, and not by a second press.
    EXPECT_EQ(f.callsOf("sessionInputString"), Strings{"sessionInputString(" + f.session() + ", typed text)"});
    EXPECT_EQ(f.core.option("peer," + std::string(Consent::kPeer), "allow-wayland-keyboard"),
              bool2option(*f.instance, "allow-wayland-keyboard", true));
    EXPECT_TRUE(f.toasts().isEmpty());
}

TEST(WaylandKeyboardConsent, AFailedStoreToastsAfterClosing)
{
    testing::LogCapture logs;
    Consent f;
    // Only the store fails; the consent action succeeds, so the dialog still closes and the
    // session counts as agreed.
    f.core.fail("mainSetPeerOption", "disk full");
    f.pressClipboardKeystrokes();
    f.child<QCheckBox>("waylandConsentRemember")->setChecked(true);
    f.child<QPushButton>("waylandConsentOk")->click();
    f.run();
    EXPECT_FALSE(f.open());
    ASSERT_EQ(f.toasts().size(), 1);
    EXPECT_EQ(f.toasts()[0]->text().toStdString(), f.t("Failed"));
    EXPECT_EQ(logs.count("Failed to persist Wayland keyboard input consent: disk full"), 1u);
    // Suppression does not depend on the store having worked.
    EXPECT_TRUE(isWaylandKeyboardPromptSuppressedForConnection(*f.instance, f.session()));
}

TEST(WaylandKeyboardConsent, OkWithoutRememberTypesAtOnceNextTimeAndANewSessionAsksAgain)
{
    Consent f;
    f.pressClipboardKeystrokes();
    f.child<QPushButton>("waylandConsentOk")->click();
    f.run();
    EXPECT_FALSE(f.open());
    // With the box left unticked the agreement lasts for this session only and nothing is written
    // for the peer.
    EXPECT_EQ(f.core.option("peer," + std::string(Consent::kPeer), "allow-wayland-keyboard"), std::nullopt);
    // Drops the call from the first press, so the count of 1 below belongs to the second press
    // alone.
    f.core.clearCalls();
    f.pressClipboardKeystrokes();
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.callsOf("sessionInputString").size(), 1u) << "typed at once";

    // Same instance and same peer but another session: the suppression is keyed by session id, so
    // it must not carry over and nothing may be typed yet.
    auto second = FFI::create(*f.instance);
    second->id = Consent::kPeer;
    second->ffiModel.pi().platform = "Linux";
    second->ffiModel.pi().platformAdditions["is_wayland"] = true;
    f.core.clearCalls();
    auto list = toolbarControls(Consent::kPeer, second);
    Consent::find(list, f.t("Send clipboard keystrokes"))->onPressed();
    f.run();
    EXPECT_TRUE(second->dialogManager().existing(waylandKeyboardConsentTag(second->sessionId.toString())));
    EXPECT_TRUE(f.callsOf("sessionInputString").empty());
}

TEST(WaylandKeyboardConsent, TheResetStoresOffClearsTheSuppressionAndToasts)
{
    for (const bool storeFails : {false, true}) {
        SCOPED_TRACE(storeFails ? "storing fails" : "stored");
        testing::LogCapture logs;
        Consent f;
        // Suppressed beforehand, so that the check further down shows the reset clearing it.
        setWaylandKeyboardPromptSuppressedForConnection(*f.instance, f.session());
        if (storeFails) {
            f.core.fail("mainSetPeerOption", "no store");
        }
        auto list = toolbarControls(Consent::kPeer, f.root);
        const auto* reset = Consent::find(list, f.t("wayland-keyboard-input-reset-choice-tip"));
        ASSERT_NE(reset, nullptr);
        reset->onPressed();
        f.run();
        // Expected in both rounds: the suppression is cleared even when the option cannot be
        // stored. Only the toast and the log differ.
        EXPECT_FALSE(isWaylandKeyboardPromptSuppressedForConnection(*f.instance, f.session()));
        EXPECT_FALSE(f.root->inputModel.keyboardInputAllowed);
        ASSERT_EQ(f.toasts().size(), 1);
        EXPECT_EQ(f.toasts()[0]->text().toStdString(), f.t(storeFails ? "Failed" : "Successful"));
        if (storeFails) {
            EXPECT_EQ(logs.count("Failed to clear persisted Wayland keyboard permission: no store"), 1u);
        } else {
            // Comparing the whole list also proves that the option is written once, with its text
            // for "off".
            EXPECT_EQ(f.callsOf("mainSetPeerOption"),
                      Strings{"mainSetPeerOption(" + std::string(Consent::kPeer) + ", allow-wayland-keyboard, " +
                              bool2option(*f.instance, "allow-wayland-keyboard", false) + ")"});
        }
    }
}

TEST(WaylandKeyboardConsent, ALateStateChangeAfterCloseIsIgnored)
{
    testing::LogCapture logs;
    Consent f;
    f.showWithPendingAction();
    f.child<QPushButton>("waylandConsentOk")->click();
    f.run();
    // Closes the dialog from outside while the action is pending, bypassing closeDialog. The run()
    // after it lets the task waiting on the dialog's future mark the state closed.
    f.root->dialogManager().dismissAll();
    f.run();
    EXPECT_FALSE(f.open());
    f.consentResult.settle(false);
    f.run();
    EXPECT_FALSE(f.open()) << "clearing busy after the close does not bring it back";
    // The closed check returns before the change is tried, so nothing is caught or logged.
    EXPECT_EQ(logs.countPrefix("wayland keyboard consent state change failed"), 0u);
}

// Makes opening fail by exception and not by a false return, to reach the catch branch.
class ThrowingOpener final : public UrlOpener
{
protected:
    void openExternally(const std::string&) override { throw std::runtime_error("no browser"); }
};

TEST(WaylandKeyboardConsent, TheLinkOpensOurPageAndItsFailureIsOnlyLogged)
{
    testing::LogCapture logs;
    Consent f;
    auto recording = std::make_shared<RecordingUrlOpener>();
    setUrlOpener(*f.instance, recording);
    f.showWithPendingAction();
    f.child<QPushButton>("waylandConsentWhy")->click();
    // Checked without run(): the link opens the page directly in the click handler, with no task
    // in between.
    EXPECT_EQ(recording->opened, Strings{waylandKeyboardIssueUrl()});

    setUrlOpener(*f.instance, std::make_shared<ThrowingOpener>());
    f.child<QPushButton>("waylandConsentWhy")->click();
    f.run();
    EXPECT_EQ(logs.count("Failed to open Wayland keyboard issue URL: no browser"), 1u);
    // A link that fails leaves the prompt as it was and shows the user no toast.
    EXPECT_TRUE(f.open());
    EXPECT_TRUE(f.toasts().isEmpty());
}

TEST(WaylandConsentScreenshot, IdleAndBusy)
{
    Consent f;
    f.instance->window()->resize(720, 480);
    f.instance->window()->show();
    f.showWithPendingAction();
    auto* dialog = f.instance->window()->findChild<QWidget*>("waylandKeyboardConsent");
    ASSERT_NE(dialog, nullptr);
    // Allows 100 pixels beyond the content limit, so the dialog may be 600 wide in the 720 wide
    // window.
    EXPECT_LE(dialog->width(), kWaylandConsentMaxWidth + 100);
    // Grabbed before OK is clicked; afterwards the controls are disabled and the idle look is
    // gone.
    const QPixmap idle = f.instance->window()->grab();
    f.child<QPushButton>("waylandConsentOk")->click();
    f.run();
    const QPixmap busy = f.instance->window()->grab();
    // Both states side by side in one picture.
    QWidget pair;
    auto* layout = new QHBoxLayout(&pair);
    for (const auto& shot : {idle, busy}) {
        auto* label = new QLabel(&pair);
        label->setPixmap(shot);
        layout->addWidget(label);
    }
    // The pair is not shown, so it is sized explicitly to fit both pictures before the screenshot.
    pair.adjustSize();
    EXPECT_FALSE(testing::screenshot(pair, "wayland_consent").empty());
    // Settles the pending action so that its task can finish before the fixture is torn down.
    f.consentResult.settle(true);
    f.run();
}

} // namespace
} // namespace ui
