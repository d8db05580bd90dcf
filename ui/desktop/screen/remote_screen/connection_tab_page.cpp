#include "connection_tab_page.h"

#include <connection_tab_label.h>
#include <fire_core.h>
#include <icon_set.h>
#include <redact.h>
#include <remote_page.h>
#include <shared_states.h>
#include <tab_strip.h>
#include <window_helpers.h>
#include <window_names.h>

#include <ui_log.h>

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
    ConnectionTabOptions label;
    label.canOpenMenu = [this](const std::string& key) {
        auto* page = remotePage(key);
        return page && page->ffi().ffiModel.pi().isSet.get();
    };
    options.tabDecorator = connectionTabDecorator(instance, std::move(label));
    auto* tail = makeAddButton(instance);
    tail->setObjectName("remoteWindowAddButton");
    options.tail = tail;
    m_frame = new DesktopTab(instance, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workaroundWindowBorder(instance, m_frame));

    if (!launch.id.empty()) {
        addSessionTab(launch);
    }
    m_controller->onRemoved = [this](int, const std::string&) { updateRemoteCount(m_instance, *m_controller); };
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
    tab.onClose = [controller = m_controller.get(), id = args.id] { controller->closeBy(id); };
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
