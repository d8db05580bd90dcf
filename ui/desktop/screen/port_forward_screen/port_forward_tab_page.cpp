/*
 * Turns launch parameters and "new_port_forward" calls into port-forward tabs. Both paths parse
 * with portForwardArgs and end in addTab, which uses the peer id as the tab's key. The constructor
 * adds the launch peer before building the frame; later peers arrive through onMethod of the base
 * class and openFromCall.
 */
#include "port_forward_tab_page.h"

#include <icon_set.h>
#include <ui_log.h>
#include <window_helpers.h>

namespace ui {
namespace {

constexpr std::string_view kLog = "ui::port_forward_window";
// The label the facility writes each call's line under, its secrets as "***".
constexpr const char* kHandlerKind = "Port Forward";

using Json = nlohmann::ordered_json;

// The launch parameters' "windowId", else the instance's.
int windowIdOf(UiInstance& instance, const Json& params)
{
    if (auto it = params.find("windowId"); it != params.end() && it->is_number_integer()) {
        return it->get<int>();
    }
    return instance.windowId.value_or(-1);
}

} // namespace

std::optional<PortForwardPageArgs> portForwardArgs(const Json& params)
{
    auto args = peerTabArgs<PortForwardPageArgs>(params);
    if (!args) {
        return std::nullopt;
    }
    // The window manager writes it always; an older caller may leave it out.
    const auto rdp = params.find("isRDP");
    // A text such as "true" does not count as a boolean and takes the warning branch, leaving the
    // default mode.
    if (rdp != params.end() && rdp->is_boolean()) {
        args->isRDP = rdp->get<bool>();
    } else {
        log::warn(kLog, "\"isRDP\" of " + args->id + " is missing or not a boolean: tunnel mode");
    }
    return args;
}

PortForwardTabPage::PortForwardTabPage(UiInstance& instance, Json params, std::function<void()> reload, QWidget* parent)
    : PeerTabWindow(instance, windowIdOf(instance, params), DesktopTabType::portForward, kHandlerKind,
                    "new_port_forward", std::move(reload), parent)
{
    setObjectName("portForwardTabPage");
    const auto first = portForwardArgs(params);
    m_isRDP = first && first->isRDP;
    if (first) {
        addTab(*first);
    } else {
        // Not fatal: the frame is still built, with no tab in it, and later calls can add peers.
        log::warn(kLog, "The launch parameters name no peer");
    }
    buildFrame();
}

void PortForwardTabPage::addTab(const PortForwardPageArgs& args)
{
    // Only the id is compared, so asking for RDP on a peer with a tunnel tab changes nothing.
    for (const auto& existing : m_controller->state().tabs) {
        if (existing.key == args.id) {
            log::info(kLog, "port forward " + args.id + " exists");
            return;
        }
    }
    TabInfo tab;
    tab.key = args.id;
    tab.label = args.id;
    tab.selectedIcon = icons::kPortForward;
    tab.unselectedIcon = icons::kPortForward;
    tab.closable = true;
    tab.page = new PortForwardPage(m_instance, args, m_controller.get());
    m_controller->add(std::move(tab));
}

Task<bool> PortForwardTabPage::handleWindowCloseButton()
{
    // Clearing does not run onRemoved, so the close does not come from the last-tab rule;
    // returning true is what lets the frame go on.
    m_controller->clear();
    co_return true;
}

bool PortForwardTabPage::openFromCall(const Json& params)
{
    const auto args = portForwardArgs(params);
    if (!args) {
        log::error(kLog, "new_port_forward: the arguments name no peer");
        return false;
    }
    // Raised before addTab looks for a duplicate, so asking for a peer already open still brings
    // the window forward; a refused call has returned above and does not.
    windowOnTop(m_instance, windowId());
    addTab(*args);
    return true;
}

} // namespace ui
