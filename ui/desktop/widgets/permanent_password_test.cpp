// The permanent-password buttons and the set-password dialog: rules, confirmation, save and
// removal, and that no password reaches the log.

#include "permanent_password.h"

#include <app_harness.h>
#include <custom_alert_dialog.h>
#include <ffi.h>
#include <log_capture.h>
#include <overlay_host.h>
#include <theme.h>
#include <translate_options.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace ui {
namespace {

// A fresh instance per object, with a light theme, an overlay host and a shown 800 × 600 window,
// talking to a scripted core. Tests hold it as a local instead of going through TEST_F, so a table
// test can build a new one for each case and start with no recorded calls.
struct Password : testing::InstanceFixture
{
    Password()
    {
        init();
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        global = FFI::create(*instance);
        instance->registry().put<FFI>("", global, true);
        installRootOverlay(*instance);
        instance->window()->resize(800, 600);
        instance->window()->show();
    }
    void settle()
    {
        // One pass is not enough: a resumed task may post an event whose handler starts further
        // work. The last call is needed because, with no event loop running, a plain
        // `sendPostedEvents` leaves deferred deletions waiting, and a closed dialog would still be
        // found.
        for (int i = 0; i < 12; ++i) {
            scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    PermanentPasswordButtons* buttons(bool enabled = true)
    {
        // A child of the window, so that `find` reaches its buttons. A test that wants a second
        // view deletes the first one, or the lookup by name could hit the old buttons.
        auto* view = new PermanentPasswordButtons(*instance, enabled, instance->window());
        view->move(20, 20);
        view->resize(400, 48);
        view->show();
        settle();
        return view;
    }
    template <class W = QWidget>
    W* find(const QString& name)
    {
        return instance->window()->findChild<W*>(name);
    }
    // Looks up by the untranslated label, whatever the language. Null when there is no such
    // button, which the tests use to prove that one is absent.
    QPushButton* button(const char* label) { return find<QPushButton>(QString("passwordButton:") + label); }
    CustomAlertDialog* dialog() { return instance->window()->findChild<CustomAlertDialog*>(); }
    QPushButton* dialogButton(const QString& label)
    {
        // Null without a dialog, so a test asserts that the dialog is there before it clicks.
        return dialog() ? dialog()->findChild<QPushButton*>("dialogButton:" + label) : nullptr;
    }
    void openDialog()
    {
        // The dialog reads from the core before it shows, so it can be found only once `settle`
        // has run the task on. `saved` counts the runs of the callback.
        instance->spawn(setPasswordDialog(*instance, [this] { ++saved; }));
        settle();
    }
    void type(const char* field, const QString& text)
    {
        // `setText` replaces the whole text in one change, so no half-typed password passes
        // through the rules. The field must exist: there is no null check.
        find<QLineEdit>(field)->setText(text);
        settle();
    }
    QString error(const char* name)
    {
        auto* label = find<QLabel>(name);
        // A missing label and a hidden one both read as empty, so an expected "" means that no
        // error is showing, not that the label exists. `isHidden` asks for the label's own flag
        // and does not depend on its parents being visible.
        return label && !label->isHidden() ? label->text() : QString();
    }
    QString tr(const std::string& key) { return QString::fromStdString(translate(*instance, key)); }
    QString promptOf(const QString& what) { return tr("Prompt") + ": " + what; }
    std::vector<std::string> stores()
    {
        std::vector<std::string> out;
        for (const auto& call : core.calls()) {
            // Calls are recorded as name and arguments in one string, so a comparison with an
            // entry checks the exact password that was sent.
            if (call.starts_with("mainSetPermanentPasswordWithResult(")) {
                out.push_back(call);
            }
        }
        return out;
    }
    std::shared_ptr<FFI> global;
    int saved = 0;
};

TEST(PermanentPassword, TheButtonsFollowTheCoresFlagAndAreInertWhenDisabled)
{
    Password t;
    // With no answer coming, the view stays in its pending state: the fixed height and no button
    // yet.
    t.core.never("mainGetCommon");
    auto* pending = t.buttons();
    EXPECT_EQ(pending->height(), PermanentPasswordButtons::kPendingHeight);
    EXPECT_EQ(t.button("Set Password"), nullptr);
    delete pending;
    t.core.clearScript("mainGetCommon");

    t.core.answer("mainGetCommon", "false");
    auto* unset = t.buttons();
    ASSERT_NE(t.button("Set Password"), nullptr);
    EXPECT_EQ(t.button("Remove password"), nullptr);
    delete unset;
    t.settle();

    t.core.answer("mainGetCommon", "true");
    t.buttons(false);
    ASSERT_NE(t.button("Change Password"), nullptr);
    EXPECT_FALSE(t.button("Change Password")->isEnabled());
    EXPECT_FALSE(t.button("Remove password")->isEnabled());
    // The button exists but is disabled, so the click must not bring up the confirmation dialog.
    QTest::mouseClick(t.button("Remove password"), Qt::LeftButton);
    t.settle();
    EXPECT_EQ(t.dialog(), nullptr);
}

TEST(PermanentPassword, TheRulesAndTheConfirmation)
{
    struct Case
    {
        QString password;
        QString confirmation;
        QString passwordError;
        QString confirmationError;
        // None when the case must store nothing, which also means that the dialog stays open and
        // `saved` stays 0.
        std::optional<std::string> stored;
    };
    // Serves only to translate the expected texts; the cases themselves run on instances of their
    // own.
    Password names;
    const QString digit = names.tr("digit");
    const QString mismatch = names.promptOf(names.tr("The confirmation is not identical."));
    // "abcdefgh" lacks just the digit. The empty password with a confirmation reports the mismatch
    // and no rule. The padded "  Passw0rdX  " matches the bare confirmation and is stored without
    // its blanks. The error column of "abc" is not compared: the loop checks that case by parts.
    const Case cases[] = {
        {"abcdefgh", "abcdefgh", names.promptOf(digit), "", std::nullopt},
        {"abc", "abc", "", "", std::nullopt},
        {"", "secret", "", mismatch, std::nullopt},
        {"  Passw0rdX  ", "Passw0rdX", "", "", "Passw0rdX"},
        {"Passw0rdX", "Passw0rdY", "", mismatch, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString() + " / " + c.confirmation.toStdString());
        Password t;
        t.core.answer("mainSetPermanentPasswordWithResult", true);
        t.openDialog();
        ASSERT_NE(t.dialog(), nullptr);
        EXPECT_EQ(t.find<QLabel>("setPasswordTitle")->text(), t.tr("Set Password"));
        t.type("passwordField", c.password);
        t.type("confirmationField", c.confirmation);
        t.dialogButton("Save")->click();
        t.settle();
        if (c.password == "abc") {
            // The message is checked piecewise: it must name the digit, must not name the letter,
            // which "abc" has, and must open with the usual prompt.
            EXPECT_TRUE(t.error("passwordError").contains(digit));
            EXPECT_TRUE(t.error("passwordError").contains(t.tr("letter")) == false);
            EXPECT_TRUE(t.error("passwordError").startsWith(t.promptOf("")));
        } else {
            EXPECT_EQ(t.error("passwordError"), c.passwordError);
        }
        EXPECT_EQ(t.error("confirmationError"), c.confirmationError);
        if (c.stored) {
            EXPECT_EQ(t.stores(), std::vector<std::string>{"mainSetPermanentPasswordWithResult(" + *c.stored + ")"});
            EXPECT_EQ(t.dialog(), nullptr);
            EXPECT_EQ(t.saved, 1);
        } else {
            EXPECT_TRUE(t.stores().empty());
            EXPECT_NE(t.dialog(), nullptr);
        }
    }
}

TEST(PermanentPassword, BlanksOnlyLeaveSaveAndEnterInertAndTypingClearsItsOwnError)
{
    Password t;
    t.openDialog();
    t.type("passwordField", "   ");
    EXPECT_FALSE(t.dialogButton("Save")->isEnabled());
    // Enter is a second way to save, so it has to be held back as well as the button.
    QTest::keyClick(t.find<QLineEdit>("confirmationField"), Qt::Key_Return);
    t.settle();
    EXPECT_TRUE(t.stores().empty());
    EXPECT_EQ(t.error("passwordError"), "");

    t.type("passwordField", "abcdefgh");
    // The password is wrong for its missing digit and the confirmation differs too; the assertions
    // that follow look at the password's error.
    t.type("confirmationField", "x");
    ASSERT_TRUE(t.dialogButton("Save")->isEnabled());
    QTest::keyClick(t.find<QLineEdit>("confirmationField"), Qt::Key_Return);
    t.settle();
    ASSERT_FALSE(t.error("passwordError").isEmpty());
    t.type("confirmationField", "abcdefgh");
    EXPECT_FALSE(t.error("passwordError").isEmpty()) << "typing the confirmation keeps the password's error";
    // The added digit meets the rule, so the next save can get as far as comparing the
    // confirmation.
    t.type("passwordField", "abcdefgh1");
    EXPECT_TRUE(t.error("passwordError").isEmpty());
    t.type("confirmationField", "other");
    t.dialogButton("Save")->click();
    t.settle();
    ASSERT_FALSE(t.error("confirmationError").isEmpty());
    t.type("passwordField", "abcdefgh12");
    EXPECT_FALSE(t.error("confirmationError").isEmpty()) << "typing the password keeps the confirmation's error";
    t.type("confirmationField", "abcdefgh12");
    EXPECT_TRUE(t.error("confirmationError").isEmpty());
}

TEST(PermanentPassword, AFailedSaveKeepsTheDialogAndNoLogLineHoldsThePassword)
{
    // Declared before the fixture, so the capture covers its construction as well and outlives it.
    testing::LogCapture logs;
    Password t;
    t.core.answer("mainGetCommon", "true");
    t.core.answer("mainSetPermanentPasswordWithResult", false);
    t.openDialog();
    EXPECT_EQ(t.find<QLabel>("setPasswordTitle")->text(), t.tr("Change Password"));
    EXPECT_EQ(t.find<QLineEdit>("passwordField")->maxLength(), 128);
    EXPECT_EQ(t.find<QLineEdit>("passwordField")->echoMode(), QLineEdit::Password);
    // Passes the rules, so the save reaches the core, and is unusual enough not to turn up in a
    // log line by chance.
    t.type("passwordField", "Zebra7Orchid");
    t.type("confirmationField", "Zebra7Orchid");
    t.dialogButton("Save")->click();
    t.settle();
    EXPECT_EQ(t.error("passwordError"), t.promptOf(t.tr("Failed")));
    EXPECT_NE(t.dialog(), nullptr);
    EXPECT_EQ(t.saved, 0);

    // The call itself now fails instead of answering false; the user must see the same message,
    // and the failure must not carry the password into the log.
    t.core.fail("mainSetPermanentPasswordWithResult", "refused");
    t.dialogButton("Save")->click();
    t.settle();
    EXPECT_EQ(t.error("passwordError"), t.promptOf(t.tr("Failed")));
    EXPECT_FALSE(logs.mentions("Zebra7Orchid"));
}

TEST(PermanentPassword, RemoveAsksFirstSendsTheEmptyTextAndRefreshes)
{
    for (bool removed : {true, false}) {
        SCOPED_TRACE(removed);
        Password t;
        t.core.answer("mainGetCommon", "true");
        t.core.answer("mainSetPermanentPasswordWithResult", removed);
        t.buttons();
        t.button("Remove password")->click();
        t.settle();
        ASSERT_NE(t.dialog(), nullptr);
        EXPECT_EQ(t.find<QLabel>("removePasswordTip")->text(), t.tr("varno-remove-password-tip"));
        // Counted after the dialog is open, so the one extra call found below can only come from
        // the removal.
        const auto asked = t.core.callCount("mainGetCommon");
        t.dialogButton("Remove")->click();
        t.settle();
        EXPECT_EQ(t.stores(), std::vector<std::string>{"mainSetPermanentPasswordWithResult()"});
        EXPECT_EQ(t.dialog(), nullptr);
        EXPECT_EQ(t.core.callCount("mainGetCommon"), asked + 1) << "refreshed either way";
        bool toast = false;
        // Any toast with the text will do, since more than one label may bear that name.
        for (auto* label : t.instance->window()->findChildren<QLabel*>("toast")) {
            toast = toast || label->text() == t.tr("Failed");
        }
        EXPECT_EQ(toast, !removed);
    }
}

TEST(PermanentPassword, ARefreshAfterTheViewIsGoneIsDropped)
{
    Password t;
    t.core.answer("mainGetCommon", "true");
    auto* view = t.buttons();
    ASSERT_EQ(view->isSet(), true);
    t.core.answer("mainGetCommon", "false");
    // The view is deleted before `settle` lets the task go on, so the answer finds no view. Had
    // the "false" been applied, a "Set Password" button would have appeared.
    t.instance->spawn(view->refresh());
    delete view;
    t.settle();
    EXPECT_EQ(t.button("Set Password"), nullptr);
}

} // namespace
} // namespace ui
