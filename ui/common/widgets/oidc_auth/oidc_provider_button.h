#pragma once

// One OIDC provider of the login dialog: its button and, under it, the panel of its sign-in.
// A tap starts an attempt through the controller, polls the core once a second, opens the
// sign-in URL in the browser (unless the core did), and hands the login answer on. Each resumed
// step checks the button, the attempt and the controller's current operation first.

#include "oidc_auth_controller.h"
#include "oidc_auth_data.h"
#include "oidc_auth_status.h"

#include <scheduler.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// Takes the login answer of a finished sign-in; a text it gives back ends the attempt as failed.
using OidcAuthBodyAction = std::function<Task<std::optional<std::string>>(const nlohmann::ordered_json& authBody)>;

class OidcProviderButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 36;
    static constexpr std::int64_t kPollMs = 1000;

    OidcProviderButton(UiInstance& instance, ConfigOP op, std::shared_ptr<OidcAuthController> controller,
                       OidcAuthBodyAction onAuthBody, QWidget* parent = nullptr);
    ~OidcProviderButton() override;

    QPushButton* button() const { return m_button; }
    OidcAuthStatus* status() const { return m_status; }
    QLabel* failure() const { return m_failure; }
    int attempt() const { return m_attempt; }
    bool polling() const { return m_poll.active(); }

private:
    void tap();
    Task<void> startAttempt(int attempt);
    void beginQueryState(int attempt);
    void runAuthStatusQuery(int attempt);
    Task<void> updateState(int attempt);
    Task<void> handleAuthFailure(int attempt, std::string failure, std::string action);
    void launchAuthUrl(const std::string& url);
    void copyAuthUrl(int attempt, const std::string& url);
    bool isCurrentAttempt(int attempt) const;
    // A new attempt without a URL.
    void newAttempt();
    void stopPoll() { m_poll.cancel(); }
    void onCurrentOpChanged();
    void refresh();
    // The dialog's content may be squeezed to its limit: the panel keeps the height its texts need.
    void fitHeight();

    UiInstance& m_instance;
    ConfigOP m_op;
    std::shared_ptr<OidcAuthController> m_controller;
    OidcAuthBodyAction m_onAuthBody;

    TimerHandle m_poll;
    bool m_queryRunning = false;
    int m_attempt = 0;
    std::string m_stateMsg;
    std::string m_failedMsg;
    std::string m_url;

    QPushButton* m_button = nullptr;
    OidcAuthStatus* m_status = nullptr;
    QLabel* m_failure = nullptr;
    QWidget* m_failureBox = nullptr;
};

// The providers in list order, 200 wide, thin dividers between them.
QWidget* buildOidcProviderList(UiInstance& instance, const std::vector<ConfigOP>& ops,
                               std::shared_ptr<OidcAuthController> controller, OidcAuthBodyAction onAuthBody,
                               QWidget* parent = nullptr);

} // namespace ui
