#pragma once

// The set-password dialog's rules and strength estimate. The estimate is libzxcvbn's entropy in
// bits, scaled so that 60 bits and more count as the full score.

#include <ui_instance.h>

#include <QString>

#include <memory>
#include <vector>

namespace ui {

class ValidationRule
{
public:
    virtual ~ValidationRule() = default;
    // The rule's label, translated.
    virtual QString name(UiInstance& instance) const = 0;
    virtual bool validate(const QString& password) const = 0;
};

// Some character has different upper-case and lower-case forms.
class LetterValidationRule final : public ValidationRule
{
public:
    QString name(UiInstance& instance) const override;
    bool validate(const QString& password) const override;
};

class DigitValidationRule final : public ValidationRule
{
public:
    QString name(UiInstance& instance) const override;
    bool validate(const QString& password) const override;
};

// At least `count` characters (UTF-16 code units).
class MinCharactersValidationRule final : public ValidationRule
{
public:
    explicit MinCharactersValidationRule(int count)
        : m_count(count)
    {}
    QString name(UiInstance& instance) const override;
    bool validate(const QString& password) const override;

private:
    int m_count;
};

// letter, digit, length of at least 8: the rules the set-password dialog lists, in that order.
std::vector<std::unique_ptr<ValidationRule>> setPasswordRules();

// 0 (empty) to 1.
double passwordStrengthScore(const QString& password);

enum class PasswordStrength
{
    none,
    weak,
    medium,
    strong,
};

// none for the empty password; below 0.33 weak, below 0.67 medium, else strong.
PasswordStrength passwordStrength(const QString& password);
int strengthLevel(PasswordStrength strength);
// "Weak", "Medium", "Strong" (translation keys); empty for none.
QString strengthKey(PasswordStrength strength);

} // namespace ui
