#pragma once

// The Home tab's page: a header (product name, own ID, account and settings), three columns (the
// account's devices, a new connection with the recent peers, permanent access) and a footer with
// the most urgent notice. It owns the home state, and is the view behind the state's hooks:
// the recent-peer loads, the online queries and states, and the rebuilds. Incoming-only and
// outgoing-only builds show the classic pane (classic_pane.h) instead.

#include "home_helpers.h"
#include "peer_list_model.h"

#include <desktop_home_state.h>
#include <formatted_line_edit.h>
#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ClassicHomePane;
class CopyableCode;
class MacTitleRow;
class ServiceStatusTask;
class VarnoAccountAvatar;
class VarnoAccountRow;
class VarnoPanel;
class VarnoPanelAction;
class VarnoToolbarCapsuleButton;

class DesktopHomePage : public QWidget
{
public:
    static constexpr int kRenameMaxLength = 40;

    explicit DesktopHomePage(UiInstance& instance, QWidget* parent = nullptr);
    ~DesktopHomePage() override;

    DesktopHomeState& state() { return *m_state; }

    // The hooks' work.
    Task<void> loadRecentPeers();
    void queryOnlines();
    void applyOnline(const std::map<std::string, bool>& onlines);
    void rebuild();

    // Connects to the field's parsed ID when complete; the field keeps its text.
    void doConnect();
    void renamePeer(const Peer& peer);
    void runNoticeAction(NoticeAction action);
    const std::optional<HomeNotice>& notice() const { return m_notice; }

    FormattedLineEdit* codeField() const { return m_state->connectField.get(); }
    QPushButton* connectButton() const { return m_connect; }
    PeerListModel& recentModel() { return m_recent; }
    PeerListModel& devicesModel() { return m_devices; }
    PeerListView* recentList() const { return m_recentList; }
    CopyableCode* idCard() const { return m_idCard; }
    QWidget* footer() const { return m_footer; }
    VarnoPanelAction* addTrustedAction() const { return m_addTrusted; }
    QWidget* devicesBody() const;
    const std::vector<VarnoAccountRow*>& trustedRows() const { return m_trustedRowWidgets; }
    QWidget* permanentBody() const;
    // Incoming-only and outgoing-only builds' home; none otherwise.
    ClassicHomePane* classicPane() const { return m_classicPane; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildDevicesPanel();
    QWidget* buildConnectionPanel();
    QWidget* buildPermanentPanel();
    QWidget* buildFooter();
    void refreshHeader();
    void refreshAccount();
    void refreshDevices();
    void refreshPermanent();
    void refreshConnectButton();
    void refreshFooter();
    QWidget* signInRow(QWidget* parent);
    // The rows of an account panel's body, from the top: the sign-in row and the empty state.
    QVBoxLayout* accountColumn(QWidget* body, QWidget*& signIn, QWidget*& empty, char32_t icon,
                               const QString& emptyText);
    PeerTileActions tileActions();
    QString tr(const QString& key) const;

    UiInstance& m_instance;
    const bool m_classic;
    int m_loadsStarted = 0;
    std::optional<HomeNotice> m_notice;
    PeerListModel m_recent, m_devices;

    QWidget* m_unifiedHeader = nullptr;
    QWidget* m_plainHeader = nullptr;
    CopyableCode* m_idCard = nullptr;
    bool m_idCardPill = false;
    VarnoAccountAvatar* m_avatar = nullptr;
    VarnoToolbarCapsuleButton* m_account = nullptr;
    QWidget* m_devicesBody = nullptr;
    QWidget* m_devicesSignIn = nullptr;
    QWidget* m_devicesEmpty = nullptr;
    PeerListView* m_devicesList = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_recentHeading = nullptr;
    PeerListView* m_recentList = nullptr;
    VarnoPanelAction* m_addTrusted = nullptr;
    QWidget* m_permanentBody = nullptr;
    QWidget* m_permanentSignIn = nullptr;
    QWidget* m_permanentEmpty = nullptr;
    QWidget* m_trustedList = nullptr;
    QWidget* m_trustedRows = nullptr;
    std::vector<VarnoAccountRow*> m_trustedRowWidgets;
    ClassicHomePane* m_classicPane = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_footerIcon = nullptr;
    QLabel* m_footerText = nullptr;
    QPushButton* m_footerAction = nullptr;
    // Keeps the status line's service state current.
    std::unique_ptr<ServiceStatusTask> m_statusTask;
    // Last: the state goes first, so no hook reaches a half-destroyed page.
    std::unique_ptr<DesktopHomeState> m_state;
};

} // namespace ui
