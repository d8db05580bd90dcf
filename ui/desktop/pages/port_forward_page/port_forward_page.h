#pragma once

// One tab of the port-forward window: the port-forward session of one peer on a session root of
// its own (registered as "pf_" + the peer id), in one of two modes fixed at creation. Tunnel mode
// shows the forwarding rules the core keeps in the peer's stored record with a row to add one;
// RDP mode shows one fixed row whose "New RDP" asks the core for an RDP connection. The green
// "Listening ..." banner shows while rules exist, and always in RDP mode. GUI thread.

#include "port_forward_rules.h"

#include <desktop_tab_controller.h>
#include <ffi.h>
#include <host_services.h>
#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ui {

class FormattedLineEdit;

struct PortForwardPageArgs
{
    std::string id;
    std::optional<std::string> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
    std::optional<std::string> connToken;
    bool isRDP = false;
};

class PortForwardPage : public QWidget
{
    Q_OBJECT

public:
    PortForwardPage(UiInstance& instance, PortForwardPageArgs args, DesktopTabController* tabController,
                    QWidget* parent = nullptr);
    // Ends the session: the root's close, its dialogs dismissed, its registration removed.
    ~PortForwardPage() override;

    const std::string& id() const { return m_args.id; }
    bool isRDP() const { return m_args.isRDP; }
    const std::shared_ptr<FFI>& ffi() const { return m_ffi; }
    const std::vector<PortForward>& portForwards() const { return m_portForwards.get(); }

    // Tunnel mode: the stored rules replace the table in one step; a record it cannot use is
    // logged and the table keeps its rows.
    void refreshTunnelConfig();
    // "Add" with the add row's texts: nothing for a port that does not parse or a host of blanks;
    // a blank host is "localhost". The inputs clear and the table is read again once the core took
    // it; a failure leaves both.
    Task<void> addPortForward();
    // The remove button of the rule on `localPort`; the table is read again once the core removed it.
    Task<void> removePortForward(int localPort);
    // "New RDP": asked, not awaited.
    void newRdp();

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* translatedLabel(const char* key);
    QPushButton* translatedButton(const char* key);
    QWidget* buildHeaderRow(bool withAction);
    QWidget* buildPrompt();
    QWidget* buildTunnel();
    QWidget* buildRdp();
    QWidget* buildTunnelAddRow();
    void rebuildRuleRows();
    void onTabsChanged();

    UiInstance& m_instance;
    PortForwardPageArgs m_args;
    DesktopTabController* m_tabController;
    std::shared_ptr<FFI> m_ffi;
    Rx<std::vector<PortForward>> m_portForwards;
    QWidget* m_prompt = nullptr;
    QVBoxLayout* m_ruleRows = nullptr;
    FormattedLineEdit* m_localPort = nullptr;
    QLineEdit* m_remoteHost = nullptr;
    FormattedLineEdit* m_remotePort = nullptr;
    // The texts a window rebuild translates again.
    std::vector<std::pair<QPointer<QWidget>, std::string>> m_translated;
    bool m_tabSelected = false;
    host::ListenerHandle m_windowEvents;
    TaskSet m_tasks;
};

} // namespace ui
