// Two-factor set-up, the messaging bot and the unlock PIN against the stand-in core: the order
// of the switch-off calls, the code that verifies itself at six digits, the QR code as a reader
// sees it, and no secret in the log.

#include "security_dialogs.h"

#include <dialog_fixture.h>
#include <log_capture.h>
#include <translate_options.h>

#include <busy_indicator.h>
#include <control.h>
#include <ui_log.h>

#include <QLineEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace ui {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;
using standin_core::RecordedCall;

constexpr char kSecret[] = "JV1UIG8ZCQTRWW4W";
const std::string kLink = std::string("otpauth://totp/Varno:123456789?secret=") + kSecret + "&issuer=Varno";

// Drives the dialogs through a scripted core. Tests set the core's answers, act on the widgets,
// then compare the recorded calls and what the dialog shows.
class TwoFactorAndPin : public testing::DialogFixture
{
protected:
    // Trace level lets the lowest-level messages through, so the search for secrets covers them
    // too. The previous level is already stored, because members are initialised before this body
    // runs.
    TwoFactorAndPin() { log::setLevel(log::Level::Trace); }
    ~TwoFactorAndPin() override
    {
        log::setLevel(m_level);
        // Scripted answers outlast a single call, so they are removed here to keep one test from
        // steering the next.
        for (const char* method :
             {"mainHasValid2FaSync", "mainHasValidBotSync", "mainGenerate2Fa", "mainVerify2Fa", "mainVerifyBot"}) {
            f.core.clearScript(method);
        }
        standin_core::setReplyMode("wire_main_verify_bot", standin_core::ReplyMode::Immediate);
    }

    // Keeps the order of the calls. A call is listed once per prefix it matches, so overlapping
    // prefixes give duplicates.
    std::vector<std::string> callsOf(std::initializer_list<std::string_view> prefixes)
    {
        std::vector<std::string> out;
        for (const auto& call : f.core.calls()) {
            for (auto prefix : prefixes) {
                if (call.starts_with(prefix)) {
                    out.push_back(call);
                }
            }
        }
        return out;
    }
    QLineEdit* input() { return dialog() ? dialog()->findChild<QLineEdit*>() : nullptr; }
    void type(const QString& text)
    {
        QTest::keyClicks(input(), text);
        settle();
    }
    QString errorLine()
    {
        // The field's error label has no object name, so it is found by being visible and by its
        // text. A hidden label counts as no error.
        for (auto* label : dialog()->findChildren<QLabel*>()) {
            if (label->objectName().isEmpty() && label->isVisible() &&
                (label->text() == "wrong-2fa-code" || label->text() == "2FA code must be 6 digits.")) {
                return label->text();
            }
        }
        return "(none)";
    }
    void openTwoFactor(const std::string& link)
    {
        // Two-factor must be reported as off, or the coroutine would switch it off instead of
        // opening the dialog.
        f.core.answer("mainHasValid2FaSync", false);
        f.core.answer("mainGenerate2Fa", link);
        instance().spawn(change2fa(instance(), [this] { ++callbacks; }));
        settle();
        ASSERT_NE(dialog(), nullptr);
    }

    testing::LogCapture log;
    int callbacks = 0;

private:
    log::Level m_level = log::level();
};

TEST_F(TwoFactorAndPin, SwitchingOffClearsTheOptionThenTheDevicesThenCallsBack)
{
    f.core.answer("mainHasValid2FaSync", true);
    std::vector<std::string> seenAtCallback;
    // The calls are copied inside the callback, which shows what had been done by that moment and
    // not just by the end. The two prefixes overlap, so only the last entry is checked.
    instance().spawn(change2fa(instance(), [&] { seenAtCallback = callsOf({"mainSetOption", "main"}); }));
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(callsOf({"mainSetOption", "mainClearTrustedDevices"}),
              (std::vector<std::string>{"mainSetOption(2fa, )", "mainClearTrustedDevices()"}));
    EXPECT_EQ(seenAtCallback.back(), "mainClearTrustedDevices()") << "the callback runs after both";
}

TEST_F(TwoFactorAndPin, TheCodeVerifiesItselfAtSixDigitsAndAWrongOneShowsUntilTheNextChange)
{
    f.core.answer("mainVerify2Fa", false);
    openTwoFactor(kLink);
    EXPECT_EQ(part<QLabel>("dialogTitle")->text().toStdString(), translate(instance(), "enable-2fa-title"));
    EXPECT_EQ(part<QLabel>("twoFactorSecret")->text(), kSecret);
    // Five digits are one short: OK stays disabled and the core is not asked.
    type("12345");
    EXPECT_FALSE(button("OK")->isEnabled());
    EXPECT_TRUE(callsOf({"mainVerify2Fa"}).empty());
    type("6");
    EXPECT_EQ(callsOf({"mainVerify2Fa"}), std::vector<std::string>{"mainVerify2Fa(123456)"}) << "at once";
    EXPECT_TRUE(button("OK")->isEnabled());
    EXPECT_EQ(errorLine(), "wrong-2fa-code");
    key(Qt::Key_Return);
    // The count is still one, so Enter did not send the code again.
    EXPECT_EQ(callsOf({"mainVerify2Fa"}).size(), 1u) << "Enter does nothing";

    // Removing the sixth digit is a change, which clears the message and makes the field
    // incomplete again.
    QTest::keyClick(input(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(errorLine(), "(none)") << "any change clears it";
    EXPECT_FALSE(button("OK")->isEnabled());

    f.core.answer("mainVerify2Fa", true);
    // This completes 123457, so the check starts by itself with the new answer and closes the
    // dialog.
    type("7");
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(TwoFactorAndPin, APastedLetterLeavesFiveDigitsAndNothingReady)
{
    openTwoFactor(kLink);
    // Inserts the text in one step, as a paste does. The letter is dropped and the five digits
    // left do not start a check.
    input()->insert("12a456");
    settle();
    EXPECT_EQ(input()->text(), "12456");
    EXPECT_FALSE(button("OK")->isEnabled());
    EXPECT_TRUE(callsOf({"mainVerify2Fa"}).empty());
    key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(callbacks, 0);
}

TEST_F(TwoFactorAndPin, TheQrCodeReadsAsTheWholeLinkEvenWithoutASecret)
{
    QTemporaryDir dir;
    // The second link has no secret: its QR code must still carry the whole link, while the
    // secret's label stays empty.
    for (const std::string& link : {kLink, std::string("otpauth://totp/Varno:123456789?issuer=Varno")}) {
        SCOPED_TRACE(link);
        openTwoFactor(link);
        const QPixmap qr = part<QLabel>("twoFactorQr")->pixmap();
        ASSERT_FALSE(qr.isNull());
        EXPECT_EQ(qr.size(), QSize(160, 160));
        const QString png = dir.filePath("qr.png");
        ASSERT_TRUE(qr.save(png));
        QProcess zbar;
        // An independent reader decodes the saved picture, so the test covers the drawing as well
        // as the encoding. Raw mode prints the content without a type prefix.
        zbar.start("zbarimg", {"--raw", "-q", png});
        ASSERT_TRUE(zbar.waitForFinished()) << "zbarimg (zbar-tools)";
        const std::string read = zbar.readAllStandardOutput().trimmed().toStdString();
        EXPECT_EQ(read, link);

        QProcess python;
        // A real URL parser takes the secret from the decoded link, as a check on the regular
        // expression that filled the label. A missing secret becomes an empty line.
        python.start("/usr/bin/python3", {"-c",
                                          "import sys, urllib.parse\n"
                                          "q = urllib.parse.urlparse(sys.argv[1]).query\n"
                                          "print(urllib.parse.parse_qs(q).get('secret', [''])[0])\n",
                                          QString::fromStdString(read)});
        ASSERT_TRUE(python.waitForFinished());
        EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
                  part<QLabel>("twoFactorSecret")->text().toStdString());
        // Closes this dialog, so the next round opens its own.
        press("Cancel");
    }
}

TEST_F(TwoFactorAndPin, TheBotTakesATokenTheCoreAcceptsAndShowsARefusalTranslated)
{
    // Only the refusal text gets a different translation, so seeing it in the dialog proves that
    // the core's answer was translated.
    standin_core::setAnswerFunction("wire_translate", [](const RecordedCall& call) {
        const std::string& key = call.arguments.at(0).bytes;
        return Answer::value(CoreValue::text(key == "invalid token" ? "ungültiges Token" : key));
    });
    f.core.answer("mainHasValidBotSync", false);
    instance().spawn(changeBot(instance(), [this] { ++callbacks; }));
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(part<QLabel>("dialogTitle")->text(), "Telegram bot");
    EXPECT_EQ(QApplication::focusWidget(), input());

    type("   ");
    press("OK");
    EXPECT_TRUE(callsOf({"mainVerifyBot"}).empty()) << "an empty token does nothing";

    f.core.answer("mainVerifyBot", "invalid token");
    // Holding the reply back keeps the check waiting, so the busy state can be looked at before
    // the answer is posted.
    standin_core::setReplyMode("wire_main_verify_bot", standin_core::ReplyMode::Manual);
    input()->setText(" 7012345678:AAH-bot-token ");
    press("OK");
    // Compared without printing: a failure message is no place for a token either.
    EXPECT_TRUE(callsOf({"mainVerifyBot"}) == std::vector<std::string>{"mainVerifyBot(7012345678:AAH-bot-token)"})
        << "the trimmed token, once";
    EXPECT_EQ(part<QStackedWidget>("botOkOrBusy")->currentWidget()->metaObject()->className(),
              std::string("ui::BusyIndicator"))
        << "the progress indicator stands in place of OK";
    // One held reply means that one press of OK made one call.
    const auto held = standin_core::heldPorts("wire_main_verify_bot");
    ASSERT_EQ(held.size(), 1u);
    standin_core::postValue(held.front(), CoreValue::text("invalid token"));
    settle();
    EXPECT_EQ(part<QLabel>("botError")->text(), "ungültiges Token");
    EXPECT_TRUE(part<QLabel>("botError")->isVisible());
    // After the refusal OK is back on page 0 for another try.
    EXPECT_EQ(part<QStackedWidget>("botOkOrBusy")->currentIndex(), 0);

    standin_core::setReplyMode("wire_main_verify_bot", standin_core::ReplyMode::Immediate);
    // An empty answer is how the core accepts a token.
    f.core.answer("mainVerifyBot", "");
    press("OK");
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(dialog(), nullptr);

    // With a bot reported as linked, the same function clears the option and calls back without a
    // dialog.
    f.core.answer("mainHasValidBotSync", true);
    instance().spawn(changeBot(instance(), [this] { ++callbacks; }));
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(callsOf({"mainSetOption"}), std::vector<std::string>{"mainSetOption(bot, )"});
    EXPECT_EQ(callbacks, 2);
    // The fixture's clean-up does not cover the translation function, so it is removed here.
    standin_core::clearAnswer("wire_translate");
}

TEST_F(TwoFactorAndPin, AWrongPinShowsWrongPinAndTheRightOneCallsBackAndCloses)
{
    checkUnlockPinDialog(instance(), "4821", [this] { ++callbacks; });
    settle();
    ASSERT_NE(dialog(), nullptr);
    advance(60);
    EXPECT_EQ(QApplication::focusWidget(), input()) << "focused when it opens";
    EXPECT_EQ(input()->echoMode(), QLineEdit::Password);
    // The right digits in the wrong order: same length, so the contents decide.
    type("4812");
    key(Qt::Key_Return);
    ASSERT_NE(dialog(), nullptr);
    std::vector<std::string> shown;
    // Collects the visible texts apart from icon glyphs, so an unexpected extra label would fail
    // the comparison too.
    for (auto* label : dialog()->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty() && label->objectName() != "iconGlyph") {
            shown.push_back(label->text().toStdString());
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"PIN", "Wrong PIN"}));
    EXPECT_EQ(callbacks, 0);

    // The spaces around the PIN are trimmed before comparing.
    input()->setText(" 4821 ");
    press("OK");
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(dialog(), nullptr);

    checkUnlockPinDialog(instance(), "4821", [this] { ++callbacks; });
    settle();
    key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), nullptr);
    // Still one: leaving with Escape does not count as unlocking.
    EXPECT_EQ(callbacks, 1);
}

TEST_F(TwoFactorAndPin, NoPinSecretOrTokenReachesTheLog)
{
    // A failed call, unlike a wrong code, writes a log line; that gives this test something to
    // search.
    f.core.fail("mainVerify2Fa", "verification failed");
    openTwoFactor(kLink);
    type("654321");
    press("Cancel");
    f.core.answer("mainHasValidBotSync", false);
    // The refusal itself repeats the token, so logging the core's answer would be caught as well
    // as logging the input.
    f.core.answer("mainVerifyBot", "token 7012345678:SECRET-token refused");
    instance().spawn(changeBot(instance(), {}));
    settle();
    input()->setText("7012345678:SECRET-token");
    press("OK");
    press("Cancel");
    checkUnlockPinDialog(instance(), "958173", {});
    settle();
    type("958170");
    key(Qt::Key_Return);
    key(Qt::Key_Escape);

    EXPECT_EQ(log.countPrefix("mainVerify2Fa failed: verification failed"), 1u)
        << "the failure is logged, not the code";
    const char* secrets[] = {kSecret, "654321", "SECRET-token", "958173", "958170"};
    const char* kinds[] = {"the two-factor secret", "the code", "the bot token", "the PIN", "the typed PIN"};
    // A failure names the kind of secret and not its value, which keeps the value out of the
    // test's output.
    for (std::size_t i = 0; i < std::size(secrets); ++i) {
        EXPECT_FALSE(log.mentions(secrets[i])) << kinds[i];
    }
}

TEST(TwoFactorAndPinHelpers, SecretAndConstantTimeComparison)
{
    EXPECT_EQ(twoFactorSecret(kLink), kSecret);
    // With nothing after it, the secret runs to the end of the link.
    EXPECT_EQ(twoFactorSecret("otpauth://totp/x?issuer=a&secret=LAST"), "LAST");
    EXPECT_EQ(twoFactorSecret("otpauth://totp/x?secret=&issuer=a"), "") << "an empty run is no secret";
    EXPECT_EQ(twoFactorSecret("otpauth://totp/x"), "");
    EXPECT_TRUE(constantTimeEquals("4821", "4821"));
    // The shorter text is a prefix of the longer one, so this covers the length rule.
    EXPECT_FALSE(constantTimeEquals("4821", "48210"));
    EXPECT_FALSE(constantTimeEquals("4821", "4822"));
    EXPECT_TRUE(constantTimeEquals("", ""));
}

} // namespace
} // namespace ui
