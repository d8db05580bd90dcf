#include "port_forward_tab_page.h"

#include <icon_set.h>
#include <tab_strip.h>
#include <ui_log.h>
#include <window_helpers.h>
#include <window_names.h>

#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLog = "ui::port_forward_window";
// The label the facility writes each call's line under, its secrets as "***".
constexpr const char* kHandlerKind = "Port Forward";

using Json = nlohmann::ordered_json;

// A text or a boolean member; absent, null or of another type it stays absent.
void readOptional(const Json& params, const char* key, std::optional<std::string>& into)
{
    if (auto it = params.find(key); it != params.end() && it->is_string()) {
        into = it->get<std::string>();
    }
}
void readOptional(const Json& params, const char* key, std::optional<bool>& into)
{
    if (auto it = params.find(key); it != params.end() && it->is_boolean()) {
        into = it->get<bool>();
    }
}

} // namespace

std::optional<PortForwardPageArgs> portForwardArgs(const Json& params)
{
    if (!params.is_object()) {
        return std::nullopt;
    }
    const auto id = params.find("id");
    if (id == params.end() || !id->is_string()) {
        return std::nullopt;
    }
    PortForwardPageArgs args;
    args.id = id->get<std::string>();
    readOptional(params, "password", args.password);
    readOptional(params, "isSharedPassword", args.isSharedPassword);
    readOptional(params, "forceRelay", args.forceRelay);
    readOptional(params, "connToken", args.connToken);
    // The window manager writes it always; an older caller may leave it out.
    const auto rdp = params.find("isRDP");
    if (rdp != params.end() && rdp->is_boolean()) {
        args.isRDP = rdp->get<bool>();
    } else {
        log::warn(kLog, "\"isRDP\" of " + args.id + " is missing or not a boolean: tunnel mode");
    }
    return args;
}

PortForwardTabPage::PortForwardTabPage(UiInstance& instance, Json params, std::function<void()> reload, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_reload(std::move(reload))
    , m_windowId(instance.windowId.value_or(-1))
    , m_controller(std::make_shared<DesktopTabController>(instance, DesktopTabType::portForward))
{
    setObjectName("portForwardTabPage");
    if (auto it = params.find("windowId"); it != params.end() && it->is_number_integer()) {
        m_windowId = it->get<int>();
    }
    const auto first = portForwardArgs(params);
    m_isRDP = first && first->isRDP;

    instance.registry().put<DesktopTabController>("", m_controller);
    m_controller->onSelected = [this](const std::string& key) {
        m_instance.host().multiWindow().setTitle(m_windowId, getWindowNameWithId(m_instance, key));
    };
    m_controller->onRemoved = [this](int, const std::string&) {
        if (m_controller->length() == 0) {
            m_instance.host().multiWindow().close(m_windowId);
        }
    };
    if (first) {
        addTab(*first);
    } else {
        log::warn(kLog, "The launch parameters name no peer");
    }

    instance.host().multiWindow().setMethodHandler(
        m_windowId, kHandlerKind,
        [this](const std::string& method, const host::Json& argument, int, host::Reply reply) {
            const bool handled = onMethod(method, argument);
            if (!reply) {
                return;
            }
            if (handled) {
                reply(std::nullopt);
            } else {
                reply(qel_common::make_error(qel_common::ErrorKind::InvalidInput, "the arguments name no peer"));
            }
        });

    DesktopTabOptions options;
    options.controller = m_controller.get();
    options.onWindowCloseButton = [this] { return handleWindowCloseButton(); };
    options.labelGetter = [&instance](const std::string& label) { return DesktopTab::tablabelGetter(instance, label); };
    options.tail = makeAddButton(instance);
    m_frame = new DesktopTab(instance, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workaroundWindowBorder(instance, m_frame));
}

PortForwardTabPage::~PortForwardTabPage()
{
    m_instance.host().multiWindow().setMethodHandler(m_windowId, kHandlerKind, nullptr);
    m_controller->onSelected = nullptr;
    m_controller->onRemoved = nullptr;
    // The pages go with the frame, each ending its session.
    delete m_frame;
    m_controller->clear();
    m_instance.registry().remove<DesktopTabController>("");
}

void PortForwardTabPage::addTab(const PortForwardPageArgs& args)
{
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
    m_controller->clear();
    co_return true;
}

bool PortForwardTabPage::onMethod(const std::string& method, const Json& argument)
{
    if (method == "new_port_forward") {
        Json params = argument;
        if (argument.is_string()) {
            params = Json::parse(argument.get<std::string>(), nullptr, false);
        }
        const auto args = portForwardArgs(params);
        if (!args) {
            log::error(kLog, "new_port_forward: the arguments name no peer");
            return false;
        }
        windowOnTop(m_instance, m_windowId);
        addTab(*args);
    } else if (method == "onDestroy") {
        m_controller->clear();
    } else if (method == "rebuild" && m_reload) {
        m_reload();
    }
    // Any other call, "active_session" among them, is not answered here.
    return true;
}

} // namespace ui
