#include "connection_tab_page.h"

#include <connection_tab_label.h>
#include <fire_core.h>
#include <icon_set.h>
#include <redact.h>
#include <relative_mouse_hint.h>
#include <remote_page.h>
#include <remote_tab_menu.h>
#include <session_tab_close.h>
#include <shared_states.h>
#include <tab_audit_dialog.h>
#include <tab_strip.h>
#include <window_helpers.h>
#include <window_names.h>

#include <ui_log.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::remote_window";

} // namespace

ConnectionTabPage::ConnectionTabPage(UiInstance& instance, const nlohmann::ordered_json& params, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(std::make_shared<DesktopTabController>(instance, DesktopTabType::remoteScreen))
{
    setObjectName("connectionTabPage");
    // The parameters hold the password: they reach the log only redacted.
    log::debug(kLogTarget, "[Remote Page] launch parameters " + redactedDump(params));
    instance.registry().put<DesktopTabController>("", m_controller);
    RemoteCountState::init(instance.registry());
    const SessionTabArgs launch = decodeSessionWindowLaunch(params);
    for (const auto& line : launch.logLines) {
        log::debug(kLogTarget, line);
    }
    m_windowId = launch.windowId.value_or(instance.windowId.value_or(-1));
    m_fullscreenOnOpen = launch.screenRect.has_value();
    m_initialDisplay = launch.display;
    // Every tab's selection, also of tabs that calls add to a window opened without one.
    m_controller->onSelected = [this](const std::string& key) { onSelected(key); };

    DesktopTabOptions options;
    options.controller = m_controller.get();
    options.labelGetter = [&instance](const std::string& label) { return DesktopTab::tablabelGetter(instance, label); };
    options.tabDecorator =
        connectionTabDecorator(instance, remoteDesktopTabOptions(instance, m_controller, m_windowId));
    options.onWindowCloseButton = [&instance, controller = m_controller] {
        return handleWindowCloseButton(instance, controller);
    };
    // The relative-mouse hint, then the add button, at the end of the strip.
    auto* tail = new QWidget;
    auto* tailRow = new QHBoxLayout(tail);
    tailRow->setContentsMargins(0, 0, 0, 0);
    tailRow->setSpacing(0);
    m_hint = new RelativeMouseModeHint(instance, m_controller, tail);
    tailRow->addWidget(m_hint);
    auto* add = makeAddButton(instance, tail);
    add->setObjectName("remoteWindowAddButton");
    tailRow->addWidget(add);
    options.tail = tail;
    m_frame = new DesktopTab(instance, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workaroundWindowBorder(instance, m_frame));

    if (!launch.id.empty()) {
        addSessionTab(launch);
    }
    m_controller->onRemoved = [this](int, const std::string& key) {
        onRemoveId(m_instance, m_controller, m_windowId, key, true);
    };
    m_handler = std::make_unique<SessionWindowHandler>(instance, m_windowId, static_cast<SessionTabWindow&>(*this),
                                                       remoteDesktopWindowKind());
}

ConnectionTabPage::~ConnectionTabPage()
{
    m_handler.reset();
    m_controller->onSelected = nullptr;
    m_controller->onRemoved = nullptr;
}

RemotePage* ConnectionTabPage::remotePage(const std::string& key) const
{
    return dynamic_cast<RemotePage*>(m_controller->widget(key));
}

std::shared_ptr<FFI> ConnectionTabPage::sessionRootOf(const std::string& key)
{
    auto* page = remotePage(key);
    return page ? page->ffiShared() : nullptr;
}

void ConnectionTabPage::releaseInputForTransfer(const std::string& key)
{
    if (auto* page = remotePage(key)) {
        page->releaseMacOSInputForTabTransfer();
    }
}

void ConnectionTabPage::addSessionTab(const SessionTabArgs& args)
{
    // A live peer is only selected: a second page would reset its shared states.
    if (m_controller->jumpToByKey(args.id)) {
        return;
    }
    ConnectionTypeState::init(m_instance.registry(), args.id);
    RemotePageArgsFull page;
    page.id = args.id;
    page.sessionId = args.sessionId;
    page.tabWindowId = args.tabWindowId;
    page.display = args.display;
    page.displays = args.displays;
    page.password = args.password;
    page.isSharedPassword = args.isSharedPassword;
    page.forceRelay = args.forceRelay;
    page.switchUuid = args.switchUuid;
    page.tabController = m_controller.get();
    TabInfo tab;
    tab.key = args.id;
    tab.label = args.id;
    tab.selectedIcon = icons::kDesktopWindows;
    tab.unselectedIcon = icons::kDesktopWindows;
    tab.onClose = [&instance = m_instance, controller = std::weak_ptr<DesktopTabController>(m_controller),
                   id = args.id] { closeTabUnlessCancelled(instance, controller, id); };
    tab.page = new RemotePage(m_instance, std::move(page));
    m_controller->add(std::move(tab));
    updateRemoteCount(m_instance, *m_controller);
}

void ConnectionTabPage::onSelected(const std::string& key)
{
    if (auto* page = remotePage(key)) {
        m_instance.spawn(
            fireCore(m_instance, "setCurSessionId",
                     [session = page->ffi().sessionId](auto& core) { return core.setCurSessionId(session); }),
            "setCurSessionId");
    }
    m_instance.host().multiWindow().setTitle(m_windowId, getWindowNameWithId(m_instance, key));
    if (auto unread = UnreadChatCountState::find(m_instance.registry(), key)) {
        unread->set(0);
    }
}

} // namespace ui
