/*
 * Judges a password in two independent ways: a list of yes-or-no rules, and an entropy estimate
 * turned into a score and then a level. The level in turn becomes a number for drawing and a
 * translation key for display. No state is kept between calls and nothing is trimmed here, so
 * callers pass the text exactly as it should be judged.
 */
#include "password_rules.h"

#include "translate_options.h"

#include <zxcvbn.h>

#include <algorithm>

namespace ui {

namespace {

QString tr(UiInstance& instance, const char* key)
{
    return QString::fromStdString(translate(instance, key));
}

// Bits of entropy that make the full score.
constexpr double kFullScoreBits = 60.0;

} // namespace

QString LetterValidationRule::name(UiInstance& instance) const
{
    return tr(instance, "letter");
}

bool LetterValidationRule::validate(const QString& password) const
{
    // Digits, symbols and scripts without case have equal forms and do not count as letters. An
    // empty password has no match and fails.
    return std::any_of(password.begin(), password.end(), [](QChar c) { return c.toUpper() != c.toLower(); });
}

QString DigitValidationRule::name(UiInstance& instance) const
{
    return tr(instance, "digit");
}

bool DigitValidationRule::validate(const QString& password) const
{
    // Accepts ASCII digits only, where QChar::isDigit() would also take digits of other scripts.
    return std::any_of(password.begin(), password.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString MinCharactersValidationRule::name(UiInstance& instance) const
{
    // Only the prefix is a translation key; the number is appended, as in "length>=" and 8.
    return tr(instance, "length>=") + QString::number(m_count);
}

bool MinCharactersValidationRule::validate(const QString& password) const
{
    return password.size() >= m_count;
}

std::vector<std::unique_ptr<ValidationRule>> setPasswordRules()
{
    std::vector<std::unique_ptr<ValidationRule>> rules;
    rules.push_back(std::make_unique<LetterValidationRule>());
    rules.push_back(std::make_unique<DigitValidationRule>());
    rules.push_back(std::make_unique<MinCharactersValidationRule>(8));
    return rules;
}

double passwordStrengthScore(const QString& password)
{
    if (password.isEmpty()) {
        return 0;
    }
    const QByteArray utf8 = password.toUtf8();
    // The null arguments mean no extra user dictionary and no details of the matches. 30 bits
    // would give 30 / 60 = 0.5, and anything above 60 is cut to 1.
    const double bits = ZxcvbnMatch(utf8.constData(), nullptr, nullptr);
    return std::clamp(bits / kFullScoreBits, 0.0, 1.0);
}

PasswordStrength passwordStrength(const QString& password)
{
    if (password.isEmpty()) {
        return PasswordStrength::none;
    }
    const double score = passwordStrengthScore(password);
    // In bits the limits are 19.8 and 40.2, so 30 bits count as medium.
    if (score < 0.33) {
        return PasswordStrength::weak;
    }
    return score < 0.67 ? PasswordStrength::medium : PasswordStrength::strong;
}

int strengthLevel(PasswordStrength strength)
{
    // Depends on the order of the enumerators: none is 0 and strong is 3. The indicator uses the
    // number as its count of coloured bars.
    return static_cast<int>(strength);
}

QString strengthKey(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::weak:
        return QStringLiteral("Weak");
    case PasswordStrength::medium:
        return QStringLiteral("Medium");
    case PasswordStrength::strong:
        return QStringLiteral("Strong");
    case PasswordStrength::none:
        break;
    }
    return {};
}

} // namespace ui
