#include "file_transfer_screen.h"

#include "file_manager_page.h"

#include <icon_set.h>
#include <option_rules.h>
#include <platform_ffi.h>
#include <tab_audit_dialog.h>
#include <theme.h>
#include <ui_log.h>
#include <window_helpers.h>
#include <window_names.h>

#include <QVBoxLayout>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::ft::window";
constexpr QRgb kSelectedTabBorder = 0xFF2F628C;

template <class T>
std::optional<T> optionalField(const nlohmann::ordered_json& params, const char* key)
{
    const auto it = params.find(key);
    if (it == params.end() || it->is_null()) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
    } else {
        return it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
    }
}

} // namespace

std::optional<FileManagerPageArgs> fileTransferArgs(const nlohmann::ordered_json& params)
{
    if (!params.is_object()) {
        return std::nullopt;
    }
    const auto id = params.find("id");
    if (id == params.end() || !id->is_string()) {
        return std::nullopt;
    }
    FileManagerPageArgs args;
    args.id = id->get<std::string>();
    args.password = optionalField<std::string>(params, "password");
    args.isSharedPassword = optionalField<bool>(params, "isSharedPassword");
    args.forceRelay = optionalField<bool>(params, "forceRelay");
    args.connToken = optionalField<std::string>(params, "connToken");
    return args;
}

DesktopFileTransferScreen::DesktopFileTransferScreen(UiInstance& instance, const nlohmann::ordered_json& params,
                                                     std::function<void()> reload, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_reload(std::move(reload))
    , m_windowId(instance.windowId.value_or(0))
    , m_controller(std::make_shared<DesktopTabController>(instance, DesktopTabType::fileTransfer))
{
    setObjectName("desktopFileTransferScreen");
    instance.registry().put<DesktopTabController>("", m_controller);
    m_controller->onSelected = [this](const std::string& key) {
        m_instance.host().multiWindow().setTitle(m_windowId, getWindowNameWithId(m_instance, key));
    };
    m_controller->onRemoved = [this](int, const std::string&) {
        if (m_controller->length() == 0) {
            m_instance.host().multiWindow().close(m_windowId);
        }
    };

    // The facility writes each call's line, with the secrets of its arguments redacted.
    instance.host().multiWindow().setMethodHandler(
        m_windowId, "FileTransfer",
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

    if (auto args = fileTransferArgs(params)) {
        addTab(*args);
    } else {
        log::warn(kLog, "The launch parameters name no peer");
    }

    DesktopTabOptions options;
    options.controller = m_controller.get();
    options.onWindowCloseButton = [this] { return handleWindowCloseButton(); };
    options.labelGetter = [&instance](const std::string& label) { return DesktopTab::tablabelGetter(instance, label); };
    options.selectedBorderColor = QColor::fromRgba(kSelectedTabBorder);
    options.tail = makeAddButton(instance);
    m_frame = new DesktopTab(instance, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workaroundWindowBorder(instance, m_frame));
}

DesktopFileTransferScreen::~DesktopFileTransferScreen()
{
    m_controller->onSelected = nullptr;
    m_controller->onRemoved = nullptr;
    delete m_frame;
    m_controller->clear();
    m_instance.registry().remove<DesktopTabController>("");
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
    tab.page = new FileManagerPage(m_instance, args, m_controller.get());
    m_controller->add(std::move(tab));
}

Task<bool> DesktopFileTransferScreen::handleWindowCloseButton()
{
    const int count = m_controller->length();
    bool answer = true;
    if (count == 1) {
        const std::string key = m_controller->state().tabs.front().key;
        if (co_await desktopTryShowTabAuditDialogCloseCancelled(m_instance, key, *m_controller)) {
            co_return false;
        }
    }
    if (count >= 2) {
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

bool DesktopFileTransferScreen::onMethod(const std::string& method, const nlohmann::ordered_json& argument)
{
    if (method == "new_file_transfer") {
        nlohmann::ordered_json params = argument;
        if (argument.is_string()) {
            params = nlohmann::ordered_json::parse(argument.get<std::string>(), nullptr, false);
        }
        const auto args = fileTransferArgs(params);
        if (!args) {
            log::error(kLog, "new_file_transfer: the arguments name no peer");
            return false;
        }
        m_instance.host().multiWindow().show(m_windowId);
        m_instance.host().multiWindow().focus(m_windowId);
        addTab(*args);
    } else if (method == "onDestroy") {
        m_controller->clear();
    } else if (method == "rebuild" && m_reload) {
        m_reload();
    }
    return true;
}

} // namespace ui::ft
