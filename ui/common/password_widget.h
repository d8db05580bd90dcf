#pragma once

// The password field of the dialogs: a dialog text field with a lock glyph in front and an eye
// button at its end that shows or hides the characters; it takes the focus 50 ms after it first
// appears when asked to.

#include "dialog_text_field.h"

#include <scheduler.h>
#include <ui_instance.h>

#include <QToolButton>

#include <optional>

namespace ui {

class PasswordWidget : public QWidget
{
public:
    static constexpr std::int64_t kFocusDelayMs = 50;

    struct Settings
    {
        bool autoFocus = false;
        std::optional<QString> hintText{}; // default "Enter your password"
        std::optional<QString> errorText{};
        std::optional<QString> title{}; // default "Password"
    };

    PasswordWidget(UiInstance& instance, Settings settings, QWidget* parent = nullptr);
    ~PasswordWidget() override;

    FormattedLineEdit& edit() { return m_field->edit(); }
    DialogTextField& field() { return *m_field; }
    QToolButton& eye() { return *m_eye; }
    bool passwordShown() const { return m_shown; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void toggle();
    // The glyphs in the theme's colour, again on every theme change.
    void restyle();

    UiInstance& m_instance;
    bool m_autoFocus;
    bool m_shown = false;
    bool m_shownOnce = false;
    QLabel* m_lock;
    DialogTextField* m_field;
    QToolButton* m_eye;
    TimerHandle m_focusTimer;
};

} // namespace ui
