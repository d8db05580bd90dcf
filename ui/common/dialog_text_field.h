#pragma once

// The labelled text input of the dialogs: title, the input with its hint, icons, formatters and
// hidden characters ("•"), a helper of up to 8 lines and, when an error text is given (even an
// empty one), a selectable error line in the error colour at 12 px.

#include "formatted_line_edit.h"

#include <QLabel>
#include <QWidget>

#include <optional>
#include <vector>

namespace ui {

class DialogTextField : public QWidget
{
public:
    struct Settings
    {
        QString title{};
        std::optional<QString> errorText{};
        std::optional<QString> helperText{};
        QString hintText{};
        QWidget* prefixIcon = nullptr;
        QWidget* suffixIcon = nullptr;
        bool obscureText = false;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        std::vector<InputFormatter> inputFormatters{};
    };

    static constexpr int kHelperMaxLines = 8;
    static constexpr int kErrorPixelSize = 12;

    // The field owns its line edit (the controller); `edit()` reaches it.
    explicit DialogTextField(Settings settings, QWidget* parent = nullptr);

    FormattedLineEdit& edit() { return *m_edit; }
    QLabel& titleLabel() { return *m_title; }
    QLabel* helperLabel() { return m_helper; }
    // None when the field shows no error line.
    QLabel* errorLabel() { return m_error; }

    void setErrorText(const std::optional<QString>& errorText);
    void setObscureText(bool obscure);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyleError();

    FormattedLineEdit* m_edit;
    QLabel* m_title;
    QLabel* m_helper = nullptr;
    QLabel* m_error = nullptr;
    bool m_shownOnce = false;
};

} // namespace ui
