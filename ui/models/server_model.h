#pragma once

// The controlled side's view of the incoming-connection service: whether it was started, the
// core's connection status, the password fields of the home page, and the incoming connections
// with one connection-manager tab each. Every change ends in `changed()`.
//
// Only the window's own root runs the 500 ms status tick (startStatusTick): a tab root's tick
// would feed no view and cost core calls for the rest of the process.

#include "client.h"

#include <desktop_tab_controller.h>
#include <rx.h>
#include <scheduler.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class FFI;

// The tag of a connection's login dialog: "LOGIN" and the id.
std::string getLoginDialogTag(std::int32_t id);

class ServerModel : public RxBase
{
public:
    using Event = nlohmann::ordered_json;
    static constexpr std::int64_t kTickMs = 500;
    // The 13th in-step empty check in a row closes the connection-manager window.
    static constexpr int kEmptyTicksToClose = 13;

    explicit ServerModel(UiInstance& instance);
    ~ServerModel() override;

    // The root that owns the model; set by the root once it is shared.
    std::weak_ptr<FFI> parent;

    bool serviceStarted = false;
    bool showElevation = false;
    // While set, the model never shows the connection-manager window.
    bool hideCm = false;
    int connectStatus = 0;
    std::string temporaryPasswordLength;
    bool allowNumericOneTimePassword = false;
    std::string approveMode;
    int emptyIdleCount = 0;
    // This machine's ID as the home page shows it, grouped in threes ("123 456 789"); empty until
    // the first read.
    Rx<std::string> serverId;
    // The shown one-time password, or "-".
    Rx<QString> serverPasswd;
    DesktopTabController tabController;
    std::vector<Client> clients;
    // The connection-manager window installs the builder of a client's card page.
    std::function<QWidget*(const Client&)> cardBuilder;

    // "use-temporary-password", "use-permanent-password" or "use-both-passwords" (for any other
    // stored value).
    std::string verificationMethod() const;

    // Starts the first check once the core's options are synced, and the 500 ms tick; it stops
    // when the root closes or goes.
    void startStatusTick();
    Task<void> startService();
    Task<void> updateClientState();
    Task<void> updatePasswordModel();
    Task<void> setApproveMode(std::string mode);
    // Reads the own ID again; the field changes (and notifies) only when the ID did.
    Task<void> fetchID(UiInstance& instance);
    void setShowElevation(bool show);

    // The session events; each catches its own failure and logs it.
    void addConnection(const Event& evt);
    void onClientRemove(const Event& evt);
    void updateVoiceCallState(const Event& evt);
    void onShowElevation(const Event& evt);

    void sendLoginResponse(const Client& client, bool accept);
    void jumpTo(std::int32_t id);
    // Drops the client of that id and its tab, and notifies; an unknown id changes nothing. An
    // ended session's card uses it to go without closing the window.
    void removeClient(std::int32_t id);
    Task<void> closeAll(bool byOperator = true);

    Client* findClient(std::int32_t id);

private:
    Task<void> statusCheck();
    Task<void> checkClients();
    void addTab(const Client& client);
    void removeClientAt(std::size_t index);
    void playSound(std::string name);
    bool inCmWindow() const;
    bool rootGone() const;

    UiInstance& m_instance;
    std::string m_verificationMethod;
    bool m_checkRunning = false;
    TimerHandle m_tick;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Last: destroyed first, so no task of the model resumes on a half-destroyed model.
    TaskSet m_tasks;
};

} // namespace ui
