#pragma once

// The verification-code inputs of the login and two-factor dialogs. Each change of the trimmed
// text goes to the owner's handler with a way to rebuild the field and the field's own error;
// the owner's error, when it has one, shows before the field's own.

#include "dialog_text_field.h"

#include <scheduler.h>
#include <ui_instance.h>

#include <functional>
#include <optional>

namespace ui {

class DialogVerificationCodeField : public QWidget
{
public:
    static constexpr std::int64_t kFocusDelayMs = 50;

    // Called with the field's rebuild and its own error text.
    using ChangeHandler = std::function<void(const std::function<void()>& rebuild, std::optional<QString>& ownError)>;

    struct Settings
    {
        QString label;
        std::optional<QString> helperText;
        std::optional<QString> errorText; // the owner's
        ChangeHandler onChanged;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        std::vector<InputFormatter> inputFormatters;
    };

    DialogVerificationCodeField(UiInstance& instance, Settings settings, QWidget* parent = nullptr);
    ~DialogVerificationCodeField() override;

    FormattedLineEdit& edit() { return m_field->edit(); }
    DialogTextField& field() { return *m_field; }
    const std::optional<QString>& ownError() const { return m_ownError; }
    // Shows the owner's error, else the field's own.
    void rebuild();
    void setOwnerError(std::optional<QString> error);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onTextChanged();

    UiInstance& m_instance;
    ChangeHandler m_onChanged;
    std::optional<QString> m_ownerError;
    std::optional<QString> m_ownError;
    QString m_lastTrimmed;
    DialogTextField* m_field;
    TimerHandle m_focusTimer;
    bool m_shownOnce = false;
};

// Exactly six digits; other characters never get in.
class Dialog2FaField : public DialogVerificationCodeField
{
public:
    struct Settings
    {
        QString label;
        std::optional<QString> errorText;
        std::function<void()> onChanged;
        std::function<void()> onReady;
    };

    Dialog2FaField(UiInstance& instance, Settings settings, QWidget* parent = nullptr);

    QString text() { return edit().text(); }
    // Also for the empty text.
    bool isAllDigits();
    bool isReady();

private:
    void onChange(std::optional<QString>& ownError);

    std::function<void()> m_onChanged;
    std::function<void()> m_onReady;
    QString m_message;
};

// Exactly six characters, white space and zero-width characters removed.
class DialogEmailCodeField : public DialogVerificationCodeField
{
public:
    struct Settings
    {
        std::optional<QString> errorText;
        std::function<void()> onChanged;
        std::function<void()> onReady;
    };

    DialogEmailCodeField(UiInstance& instance, Settings settings, QWidget* parent = nullptr);

    bool isReady();

private:
    void onChange(std::optional<QString>& ownError);

    std::function<void()> m_onChanged;
    std::function<void()> m_onReady;
    QString m_message;
};

} // namespace ui
