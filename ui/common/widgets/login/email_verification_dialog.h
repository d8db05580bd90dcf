#pragma once

// The e-mail verification dialog of a new account: the code sent to the address, a resend
// allowed after a 60 s countdown, and the code verified by itself at six characters.

#include <user_model.h>

#include <code_fields.h>
#include <scheduler.h>
#include <task.h>
#include <ui_instance.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace ui {

// Asks the server for a new code.
using ResendCode = std::function<Task<UserModel::LoginResult>()>;

// True when the address was verified and the user signed in; none otherwise.
Task<std::optional<bool>> emailVerificationDialog(UiInstance& instance, std::string email, ResendCode resend);

class EmailVerificationDialog : public QWidget
{
    Q_OBJECT

public:
    using Close = std::function<void(std::optional<bool>)>;
    static constexpr int kResendSeconds = 60;

    EmailVerificationDialog(UiInstance& instance, std::string email, ResendCode resend, Close close,
                            QWidget* parent = nullptr);
    ~EmailVerificationDialog() override;

    void onVerify();
    void onResend();
    // The dialog completed: no tick counts any more.
    void markClosed();

    DialogEmailCodeField* code() const { return m_code; }
    QPushButton* resendButton() const { return m_resend; }
    QPushButton* verifyButton() const { return m_verify; }
    QLabel* info() const { return m_info; }
    int secondsLeft() const { return m_secondsLeft; }
    bool counting() const { return m_timer.active(); }
    bool codeReady() const;

private:
    Task<void> verify(std::string code);
    Task<void> resend();
    void startCountdown();
    void tick();
    void setInProgress(bool on);
    void refresh();

    UiInstance& m_instance;
    std::string m_email;
    ResendCode m_resendAction;
    Close m_close;

    DialogEmailCodeField* m_code = nullptr;
    QLabel* m_info = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_resend = nullptr;
    QPushButton* m_verify = nullptr;
    std::optional<QString> m_error;
    bool m_inProgress = false;
    int m_secondsLeft = kResendSeconds;
    TimerHandle m_timer;
    bool m_closed = false;
};

} // namespace ui
