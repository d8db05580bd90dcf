/*
 * Checks the code entry fields from the user's side: a test builds a field on the fixture's
 * instance, types or pastes into its edit, then reads back the text, the readiness, the error line
 * and the callback counts. The callbacks are lambdas that count into locals of the test, so a
 * count tells how often the field reported a change or a complete code. The focus delay runs on
 * the fixture's scheduler, which the test steps by exact milliseconds instead of waiting.
 */
#include "code_fields.h"

#include <app_harness.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace ui {
namespace {

using testing::InstanceFixture;

class CodeFields : public ::testing::Test
{
protected:
    void SetUp() override { f.init(); }
    UiInstance& instance() { return *f.instance; }

    static QString errorLine(DialogVerificationCodeField& field)
    {
        // The label can be null when no error shows. Turning that into "(none)" lets a test
        // compare text in both cases.
        auto* label = field.field().errorLabel();
        return label ? label->text() : QStringLiteral("(none)");
    }

    InstanceFixture f;
};

// The length goes through 5, 6, 7, 6 and 5 digits. The ready callback runs at each arrival at six,
// so twice, and the length error shows above six but not below.
TEST_F(CodeFields, TwoFactorFieldLetsInOnlyDigitsAndIsReadyAtSix)
{
    int changes = 0;
    int ready = 0;
    Dialog2FaField field(instance(),
                         {"Verification code", std::nullopt, [&changes] { ++changes; }, [&ready] { ++ready; }});
    field.show();
    // What a paste does.
    field.edit().insert("12a456");
    EXPECT_EQ(field.text(), "12456");
    EXPECT_TRUE(field.isAllDigits());
    EXPECT_FALSE(field.isReady());
    EXPECT_EQ(errorLine(field), "(none)");
    EXPECT_EQ(changes, 1);

    // The cursor goes to the end so that the 7 lands after 12456.
    field.edit().end(false);
    QTest::keyClicks(&field.edit(), "x7");
    EXPECT_EQ(field.text(), "124567");
    EXPECT_TRUE(field.isReady());
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(changes, 2) << "the letter changed nothing";

    // A seventh digit is not blocked: the field takes it, stops being ready and shows the error.
    QTest::keyClick(&field.edit(), Qt::Key_8);
    EXPECT_FALSE(field.isReady());
    EXPECT_EQ(errorLine(field), "2FA code must be 6 digits.");
    QTest::keyClick(&field.edit(), Qt::Key_Backspace);
    EXPECT_EQ(ready, 2) << "six digits again";
    QTest::keyClick(&field.edit(), Qt::Key_Backspace);
    EXPECT_EQ(errorLine(field), "(none)") << "a shorter code clears the field's own error";
}

TEST_F(CodeFields, EmailFieldStripsWhitespaceAndWantsSixCharacters)
{
    int ready = 0;
    // No title is given here, so the field falls back to its own.
    DialogEmailCodeField field(instance(), {std::nullopt, {}, [&ready] { ++ready; }});
    field.show();
    EXPECT_EQ(field.field().titleLabel().text(), "Verification code");
    ASSERT_NE(field.field().helperLabel(), nullptr);
    EXPECT_EQ(field.field().helperLabel()->text(), "verification_tip");
    // A zero-width space, a plain space and a byte order mark sit between the letters; all three
    // go. Letters stay, unlike in the 2FA field.
    field.edit().insert(QString::fromUtf16(u"ab\u200B c\uFEFFd"));
    EXPECT_EQ(field.edit().text(), "abcd");
    QTest::keyClicks(&field.edit(), "ef");
    EXPECT_TRUE(field.isReady());
    EXPECT_EQ(ready, 1);
    QTest::keyClick(&field.edit(), Qt::Key_G);
    EXPECT_EQ(errorLine(field), "Email verification code must be 6 characters.");
    EXPECT_EQ(ready, 1);
}

TEST_F(CodeFields, OwnerErrorShowsBeforeTheFieldsOwnAndTheHandlerSeesTrimmedChanges)
{
    int calls = 0;
    DialogVerificationCodeField field(instance(),
                                      {"Code",
                                       std::nullopt,
                                       QStringLiteral("wrong-2fa-code"),
                                       [&calls](const std::function<void()>& rebuild, std::optional<QString>& own) {
                                           // The handler writes its error before it calls rebuild,
                                           // so the rebuilt field can already show it.
                                           ++calls;
                                           own = QStringLiteral("own");
                                           rebuild();
                                       },
                                       Qt::ImhNone,
                                       {}});
    field.show();
    EXPECT_EQ(errorLine(field), "wrong-2fa-code");
    field.edit().setText("12");
    field.edit().setText("12 "); // the same trimmed text
    // The second text trims to the same 12, so the handler is not called again. Its error is
    // stored by now, yet the owner's keeps the line.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(errorLine(field), "wrong-2fa-code");
    // Clearing the owner's error uncovers the stored one without another edit.
    field.setOwnerError(std::nullopt);
    EXPECT_EQ(errorLine(field), "own");
}

TEST_F(CodeFields, TakesTheFocusFiftyMillisecondsAfterItIsShown)
{
    QWidget window;
    auto* field = new Dialog2FaField(instance(), {"Code", std::nullopt, {}, {}}, &window);
    auto* other = new QLineEdit(&window);
    window.show();
    // A widget has the focus only in the active window, so the window is activated first. The
    // focus then starts on the other edit, and the field has to take it from there.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    // 49 ms is one short of the delay; the next single step reaches 50.
    f.scheduler->advance(49);
    EXPECT_FALSE(field->edit().hasFocus());
    f.scheduler->advance(1);
    EXPECT_TRUE(field->edit().hasFocus());

    // A field gone before its timer fires leaves nothing to run.
    auto* late = new Dialog2FaField(instance(), {"Code", std::nullopt, {}, {}}, &window);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    late->show();
    delete late;
    f.scheduler->advance(100);
}

} // namespace
} // namespace ui
