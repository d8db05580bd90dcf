/*
 * Turns launch parameters and later calls into tabs, one for each peer id, and decides whether the
 * close button may close the window. Both ways in pass through fileTransferArgs and addTab, so
 * they read their arguments and treat a known peer alike. The tab controller comes from the base
 * window and is the one record of which peers are open. The close button's handler clears the tabs
 * on a yes and returns the answer to its caller.
 */
#include "file_transfer_screen.h"

#include "file_manager_page.h"

#include <icon_set.h>
#include <option_rules.h>
#include <platform_ffi.h>
#include <tab_audit_dialog.h>
#include <theme.h>
#include <ui_log.h>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::ft::window";
constexpr QRgb kSelectedTabBorder = 0xFF2F628C;

} // namespace

std::optional<FileManagerPageArgs> fileTransferArgs(const nlohmann::ordered_json& params)
{
    return peerTabArgs<FileManagerPageArgs>(params);
}

DesktopFileTransferScreen::DesktopFileTransferScreen(UiInstance& instance, const nlohmann::ordered_json& params,
                                                     std::function<void()> reload, QWidget* parent)
    : PeerTabWindow(instance, instance.windowId.value_or(0), DesktopTabType::fileTransfer, "FileTransfer",
                    "new_file_transfer", std::move(reload), parent)
{
    setObjectName("desktopFileTransferScreen");
    if (auto args = fileTransferArgs(params)) {
        addTab(*args);
    } else {
        // The frame is still built without a tab, and a later call can bring the first peer.
        log::warn(kLog, "The launch parameters name no peer");
    }
    buildFrame(QColor::fromRgba(kSelectedTabBorder));
}

void DesktopFileTransferScreen::addTab(const FileManagerPageArgs& args)
{
    TabInfo tab;
    tab.key = args.id;
    tab.label = args.id;
    tab.selectedIcon = icons::kFolder;
    tab.unselectedIcon = icons::kFolder;
    tab.closable = true;
    // The end-of-connection note comes first; the tab stays when it was cancelled there.
    tab.onClose = [&instance = m_instance, controller = std::weak_ptr<DesktopTabController>(m_controller),
                   key = args.id] { closeTabUnlessCancelled(instance, controller, key); };
    for (const auto& existing : m_controller->state().tabs) {
        if (existing.key == args.id) {
            // Selected, and the title follows.
            m_controller->jumpToByKey(args.id);
            return;
        }
    }
    // Built only after the search found no tab for this id, because the page's constructor starts
    // a session at once and registers it under that id.
    tab.page = new FileManagerPage(m_instance, args, m_controller.get());
    m_controller->add(std::move(tab));
}

Task<bool> DesktopFileTransferScreen::handleWindowCloseButton()
{
    const int count = m_controller->length();
    bool answer = true;
    if (count == 1) {
        // Copied, because the tabs may change while the dialog below is waited for, and a
        // reference into them could dangle.
        const std::string key = m_controller->state().tabs.front().key;
        if (co_await desktopTryShowTabAuditDialogCloseCancelled(m_instance, key, *m_controller)) {
            co_return false;
        }
    }
    // With no tabs at all neither question applies, and the answer stays true.
    if (count >= 2) {
        // A core call that fails counts as an empty option, and option2bool settles what that
        // means.
        const auto option = callCore(m_instance, [](auto& core) {
                                return core.mainGetLocalOption("enable-confirm-closing-tabs");
                            }).value_or("");
        if (helpers::option2bool("enable-confirm-closing-tabs", option)) {
            answer = co_await closeConfirmDialog(m_instance);
        }
    }
    if (answer) {
        m_controller->clear();
    }
    co_return answer;
}

bool DesktopFileTransferScreen::openFromCall(const nlohmann::ordered_json& params)
{
    const auto args = fileTransferArgs(params);
    if (!args) {
        log::error(kLog, "new_file_transfer: the arguments name no peer");
        return false;
    }
    m_instance.host().multiWindow().show(windowId());
    m_instance.host().multiWindow().focus(windowId());
    addTab(*args);
    return true;
}

} // namespace ui::ft
