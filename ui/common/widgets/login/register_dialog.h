#pragma once

// The registration dialog: name, e-mail and the password twice. An answer that asks for the
// e-mail's verification opens that dialog; a signed-in answer closes with true.

#include <user_model.h>

#include <dialog_text_field.h>
#include <task.h>
#include <ui_instance.h>

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

// True: an account was made and signed in (the dependent models then refreshed). False:
// cancelled. None: dismissed.
Task<std::optional<bool>> registerDialog(UiInstance& instance);

class RegisterDialog : public QWidget
{
    Q_OBJECT

public:
    using Close = std::function<void(std::optional<bool>)>;
    static constexpr int kMinPasswordLength = 8;
    static constexpr int kMaxNameLength = 64;

    RegisterDialog(UiInstance& instance, Close close, QWidget* parent = nullptr);

    void onRegister();

    DialogTextField* name() const { return m_name; }
    DialogTextField* email() const { return m_email; }
    DialogTextField* password() const { return m_password; }
    DialogTextField* repeat() const { return m_repeat; }
    QLabel* error() const { return m_error; }
    bool inProgress() const { return m_inProgress; }

private:
    Task<void> signUp(std::string name, std::string email, std::string password);
    void setError(std::optional<QString> error);
    void setInProgress(bool on);

    UiInstance& m_instance;
    Close m_close;
    DialogTextField* m_name = nullptr;
    DialogTextField* m_email = nullptr;
    DialogTextField* m_password = nullptr;
    DialogTextField* m_repeat = nullptr;
    QLabel* m_error = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_inProgress = false;
};

} // namespace ui
