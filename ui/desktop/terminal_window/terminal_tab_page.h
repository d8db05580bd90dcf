#pragma once

// The terminal window's content: the tab frame with one tab per remote terminal (key: the peer
// id, "_" and the terminal id), the window's six inter-window calls, the key chords, the tab menu,
// the close decisions (which remote terminals are closed and which the peer keeps), and the one
// clipboard notice at the top of the window. Terminal ids only grow within a window. GUI thread.

#include "terminal_clipboard_notice_coordinator.h"
#include "terminal_tab_keys.h"

#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <task.h>
#include <ui_instance.h>
#include <window_method_handler.h>

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ui {

class TerminalPage;

// The connection parameters of a terminal tab, from launch JSON or a "new_terminal" call; absent
// and null members are absent.
struct TerminalTabParams
{
    std::string id;
    std::optional<std::int64_t> terminalId;
    std::optional<std::string> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
    std::optional<std::string> connToken;

    // None without a text "id".
    static std::optional<TerminalTabParams> fromJson(const nlohmann::ordered_json& json);
};

class TerminalTabPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::int64_t kRestoreStepMs = 300;
    static constexpr std::int64_t kBatchCleanupMs = 4000;
    using NoticeCoordinator = TerminalClipboardNoticeCoordinator<TerminalClipboardSource>;

    // `params`: the launch JSON with "windowId" added.
    TerminalTabPage(UiInstance& instance, nlohmann::ordered_json params, QWidget* parent = nullptr);
    ~TerminalTabPage() override;

    int windowId() const { return m_windowId; }
    DesktopTabController& controller() const { return *m_controller; }
    DesktopTab& frame() const { return *m_frame; }
    std::int64_t nextTerminalId() const { return m_nextTerminalId; }
    NoticeCoordinator& clipboardNotices() { return m_clipboardNotices; }
    bool clipboardNoticeShown() const { return bool(m_clipboardNoticeClose); }

    // The window's method handler (also installed on the facility).
    void handleCall(const std::string& method, const nlohmann::ordered_json& argument, int from,
                    std::function<void(std::optional<nlohmann::ordered_json>)> reply);
    // A key-down chord of the window; true when it was handled (it then goes no further).
    bool handleKeyEvent(int key, Qt::KeyboardModifiers modifiers);
    QWidget* tabMenu(const std::string& key, QWidget* parent);

    void addNewTerminal(const std::string& peerId, std::optional<std::int64_t> terminalId = std::nullopt);
    void addNewTerminalForCurrentPeer();
    Task<void> restoreSessions(std::string json);
    Task<void> closeTab(std::string key);
    Task<void> closeAllTabs();
    Task<bool> handleWindowCloseButton();

    void handleTerminalClipboardWriteBlocked(const TerminalClipboardSource& source, const QString& text);
    void handleTerminalClipboardWriteSucceeded(const TerminalClipboardSource& source);
    void handleTerminalClipboardPositiveAction();
    void handleTerminalClipboardNegativeAction();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createTerminalTab(const TerminalTabParams& params, std::int64_t terminalId);
    std::int64_t takeTerminalId(std::optional<std::int64_t> given);
    // The tab keys whose peer is `peerId`.
    int peerTabCount(const std::string& peerId) const;
    std::optional<std::string> selectedKey() const;
    Task<void> closeTerminalSessionIfNeeded(std::string key, std::optional<int> tabCount, bool persistAll = false);
    Task<void> closeWindowFromConnection();
    void onRemoveId();
    void closeWindow();

    bool canConfigureTerminalClipboardPermission();
    bool canHandleTerminalClipboardWriteRequest();
    bool canWriteTerminalClipboard(const TerminalClipboardSource& source);
    void showTerminalClipboardNotice();
    Task<void> completeTerminalClipboardWrite(NoticeCoordinator::Request request);
    Task<void> declineTerminalClipboardWrite();
    void closeTerminalClipboardNotice();
    void closeTerminalClipboardNoticeForTab(const std::string& tabKey);
    void clearClipboardNotice();

    UiInstance& m_instance;
    nlohmann::ordered_json m_params;
    int m_windowId = -1;
    std::int64_t m_nextTerminalId = 1;
    std::set<std::string> m_closingTabKeys;
    bool m_closingAllTabs = false;
    NoticeCoordinator m_clipboardNotices;
    std::function<void()> m_clipboardNoticeClose;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Installed once the first tab is made, taken away first at the end.
    std::optional<WindowMethodHandler> m_installed;
};

} // namespace ui
