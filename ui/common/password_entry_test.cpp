/*
 * Checks the password rules, the strength estimate, the strength indicator and the password field,
 * each test on an instance of its own where one is needed. Fades and the focus delay run on the
 * fixture's scheduler, so the tests step time with advance() instead of waiting. One test compares
 * the estimate with a Node script, and needs node on the path and VARNO_SOURCE_DIR in the
 * environment.
 */
#include "palette_roles.h"
#include "password_rules.h"
#include "password_strength_indicator.h"
#include "password_widget.h"

#include <app_harness.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QVBoxLayout>

#include <cstdlib>

namespace ui {
namespace {

using testing::InstanceFixture;

// The order matters as well as the results, since the checks below address the rules by index.
TEST(PasswordEntry, RulesCheckTheTrimmedPasswordInTheirOrder)
{
    InstanceFixture f;
    f.init();
    const auto rules = setPasswordRules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0]->name(*f.instance), "letter");
    EXPECT_EQ(rules[1]->name(*f.instance), "digit");
    EXPECT_EQ(rules[2]->name(*f.instance), "length>=8");
    // A password and the result expected from each rule, in the order of the rules.
    struct Case
    {
        QString password;
        bool letter;
        bool digit;
        bool length;
    };
    const Case cases[] = {
        {"", false, false, false},
        {"abcdefgh", true, false, true},
        {"12345678", false, true, true},
        {"abc123", true, true, false},
        {"   ab1   ", true, true, false}, // trimmed first: "ab1"
        {QString::fromUtf8("ÄÖÜ12345"), true, true, true},
        {QString::fromUtf8("中文中文中文中文"), false, false, true}, // no upper and lower forms
        {"!@#$%^&*", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // validate() does not trim, so its caller has to. Untrimmed, the padded case has 9
        // characters and would pass the length rule; trimmed it has 3 and fails.
        const QString trimmed = c.password.trimmed();
        EXPECT_EQ(rules[0]->validate(trimmed), c.letter);
        EXPECT_EQ(rules[1]->validate(trimmed), c.digit);
        EXPECT_EQ(rules[2]->validate(trimmed), c.length);
    }
}

// Pins both ends of the scale. The strings in the loop are checked only for a score within 0 to 1,
// not for a level.
TEST(PasswordEntry, StrengthLevelsFromTheEstimate)
{
    EXPECT_EQ(passwordStrength(""), PasswordStrength::none);
    EXPECT_EQ(strengthKey(PasswordStrength::none), "");
    EXPECT_EQ(passwordStrength("password"), PasswordStrength::weak);
    EXPECT_EQ(strengthKey(PasswordStrength::weak), "Weak");
    EXPECT_EQ(passwordStrength("xK9#mQ2$vL7!pR4@wT"), PasswordStrength::strong);
    EXPECT_EQ(strengthLevel(PasswordStrength::strong), 3);
    for (const char* p : {"a", "correct horse battery staple", "Tr0ub4dor&3", "zzzzzzzzzzzzzzzzzzzzzzzzzzzz"}) {
        const double score = passwordStrengthScore(p);
        EXPECT_GE(score, 0.0) << p;
        EXPECT_LE(score, 1.0) << p;
    }
}

// zxcvbn 4.4.2 (npm) scores the same list: where it says at most 1 ours says Weak, where it says
// at least 3 ours says Strong.
TEST(PasswordEntry, AgreesWithZxcvbnOnCommonAndRandomPasswords)
{
    const QStringList passwords = {
        "password",
        "123456",
        "qwerty",
        "letmein",
        "abc123",
        "iloveyou",
        "monkey",
        "dragon",
        "1234",
        "admin",
        "xK9#mQ2$vL7!pR4@wT",
        "q8Zr!t4Lw#9bN2vXc",
        "T7p@L3m!Qz9#Wx2Rk",
        "fG5^hJ8*kL2&mN4%qR",
        "z9X!c7V#b5N@m3Q$w1",
        "R4t#Y7u!I9o@P2a$S6",
        "wQ3!eR6#tY9@uI2$oP",
        "mN8*bV5^cX2&zL7%kJ",
        "Hg4#Jk7!Lm2@Np9$Qr",
        "vB6^nM3*qW8&eR1%tY",
    };
    // Without the variable the test fails rather than being skipped.
    const char* source = std::getenv("VARNO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    QProcess node;
    // The script is started by its bare name, so it is looked up in this directory.
    node.setWorkingDirectory(QString::fromUtf8(source) + "/ui/common/testing/peers");
    node.start("node", {"zxcvbn_score.js"});
    ASSERT_TRUE(node.waitForStarted());
    // One password goes on each line and one score is expected back for each. Closing the channel
    // gives the script its end of input.
    node.write((passwords.join('\n') + '\n').toUtf8());
    node.closeWriteChannel();
    ASSERT_TRUE(node.waitForFinished());
    const auto scores = QString::fromLatin1(node.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The loop pairs scores with passwords by index, so the counts must agree first. On a mismatch
    // the script's error output is shown.
    ASSERT_EQ(scores.size(), passwords.size()) << node.readAllStandardError().toStdString();
    int compared = 0;
    for (int i = 0; i < passwords.size(); ++i) {
        SCOPED_TRACE(passwords[i].toStdString());
        const int theirs = scores[i].toInt();
        // A score of 2 falls into neither branch and is not compared.
        if (theirs <= 1) {
            EXPECT_EQ(passwordStrength(passwords[i]), PasswordStrength::weak);
            ++compared;
        } else if (theirs >= 3) {
            EXPECT_EQ(passwordStrength(passwords[i]), PasswordStrength::strong);
            ++compared;
        }
    }
    // Keeps a middling score from quietly shrinking the test: a single 2 among the 20 passwords
    // would leave 19 compared and fail here.
    EXPECT_EQ(compared, passwords.size()) << "the list is chosen clear-cut";
}

// Strength, text and bar colours change as soon as the password is set, so they are read without
// advancing time. Only the opacity needs the scheduler.
TEST(PasswordEntryIndicator, HiddenWhenEmptyOneErrorBarForWeakThreePrimaryBarsForStrong)
{
    InstanceFixture f;
    f.init();
    Rx<QString> password;
    PasswordStrengthIndicator indicator(*f.instance, password);
    indicator.show();
    // Lets any fade started by the constructor run out, so the zero below is a resting value.
    f.scheduler->advance(PasswordStrengthIndicator::kFadeMs);
    EXPECT_EQ(indicator.opacity(), 0.0);
    EXPECT_EQ(indicator.levelText(), "");
    for (const auto& c : indicator.barColors()) {
        EXPECT_FALSE(c.isValid());
    }

    password.set("password");
    EXPECT_EQ(indicator.strength(), PasswordStrength::weak);
    EXPECT_EQ(indicator.levelText(), "Weak");
    auto bars = indicator.barColors();
    EXPECT_EQ(bars[0], roles::error(indicator));
    EXPECT_FALSE(bars[1].isValid());
    EXPECT_FALSE(bars[2].isValid());
    // Half of the 150 ms fade: the opacity must lie strictly between its ends, and the second half
    // must bring it to exactly 1.
    f.scheduler->advance(75);
    EXPECT_GT(indicator.opacity(), 0.0);
    EXPECT_LT(indicator.opacity(), 1.0);
    f.scheduler->advance(75);
    EXPECT_EQ(indicator.opacity(), 1.0);

    password.set("xK9#mQ2$vL7!pR4@wT");
    EXPECT_EQ(indicator.levelText(), "Strong");
    bars = indicator.barColors();
    for (const auto& c : bars) {
        EXPECT_EQ(c, roles::primary(indicator));
    }
    // Were the two colours equal, the bar checks above could not tell the weak state from the
    // strong one.
    EXPECT_NE(roles::primary(indicator), roles::error(indicator));

    password.set("");
    // The fade out starts from full opacity, so it is given the whole duration.
    f.scheduler->advance(PasswordStrengthIndicator::kFadeMs);
    EXPECT_EQ(indicator.opacity(), 0.0);
}

// The focus delay counts from the first show, so the layout is complete before window.show()
// starts it.
TEST(PasswordEntryWidget, EyeTogglesTheHiddenCharactersAndFocusComesAfter50Ms)
{
    InstanceFixture f;
    f.init();
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* widget = new PasswordWidget(*f.instance, {.autoFocus = true}, &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(other);
    column->addWidget(widget);
    window.show();
    // hasFocus() is true only in the active window, so the window is activated explicitly.
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(widget->field().titleLabel().text(), "Password");
    EXPECT_EQ(widget->edit().placeholderText(), "Enter your password");
    // Focus is parked on another field first, which proves that the widget takes it by itself. The
    // steps of 49 and 1 ms pin the delay to exactly 50.
    other->setFocus();
    f.scheduler->advance(49);
    EXPECT_FALSE(widget->edit().hasFocus());
    f.scheduler->advance(1);
    EXPECT_TRUE(widget->edit().hasFocus());
    EXPECT_EQ(widget->edit().echoMode(), QLineEdit::Password);
    EXPECT_FALSE(widget->passwordShown());
    // The glyph is remembered and compared with later states, so the test does not depend on which
    // character the icon font uses.
    const QString hiddenGlyph = widget->eye().text();
    widget->eye().click();
    EXPECT_TRUE(widget->passwordShown());
    EXPECT_EQ(widget->edit().echoMode(), QLineEdit::Normal);
    EXPECT_NE(widget->eye().text(), hiddenGlyph);
    widget->eye().click();
    EXPECT_EQ(widget->edit().echoMode(), QLineEdit::Password);
    EXPECT_EQ(widget->eye().text(), hiddenGlyph);
}

} // namespace
} // namespace ui
