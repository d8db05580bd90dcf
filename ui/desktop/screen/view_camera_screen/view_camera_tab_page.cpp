#include "view_camera_tab_page.h"

#include <connection_tab_label.h>
#include <fire_core.h>
#include <icon_set.h>
#include <redact.h>
#include <remote_tab_menu.h>
#include <session_tab_close.h>
#include <shared_states.h>
#include <tab_audit_dialog.h>
#include <tab_strip.h>
#include <theme.h>
#include <toolbar_state.h>
#include <translate_options.h>
#include <view_camera_page.h>
#include <window_helpers.h>
#include <window_names.h>

#include <ui_log.h>

#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::view_camera_window";

} // namespace

SessionWindowKind viewCameraWindowKind()
{
    return {"View Camera Page", "new_view_camera", WindowType::ViewCamera, true};
}

ViewCameraTabPage::ViewCameraTabPage(UiInstance& instance, const nlohmann::ordered_json& params, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(std::make_shared<DesktopTabController>(instance, DesktopTabType::viewCamera))
{
    setObjectName("viewCameraTabPage");
    // The parameters hold the password: they reach the log only redacted.
    log::debug(kLogTarget, "[View Camera Page] launch parameters " + redactedDump(params));
    instance.registry().put<DesktopTabController>("", m_controller);
    RemoteCountState::init(instance.registry());
    const SessionTabArgs launch = decodeSessionWindowLaunch(params);
    for (const auto& line : launch.logLines) {
        log::debug(kLogTarget, line);
    }
    m_windowId = launch.windowId.value_or(instance.windowId.value_or(-1));
    m_fullscreenOnOpen = launch.screenRect.has_value();
    m_initialDisplay = launch.display;
    m_controller->onSelected = [this](const std::string& key) { onSelected(key); };

    DesktopTabOptions options;
    options.controller = m_controller.get();
    options.labelGetter = [&instance](const std::string& label) { return DesktopTab::tablabelGetter(instance, label); };
    // Only the add button in the tail.
    auto* tail = makeAddButton(instance);
    tail->setObjectName("viewCameraAddButton");
    options.tail = tail;
    options.selectedBorderColor = MyTheme::current(instance).scheme.primary;
    options.onWindowCloseButton = [&instance, controller = m_controller] {
        return handleWindowCloseButton(instance, controller);
    };
    ConnectionTabOptions labels;
    labels.canOpenMenu = [this](const std::string& key) {
        auto* page = cameraPage(key);
        return page && page->ffi().ffiModel.pi().isSet.get();
    };
    labels.menuItems = [this](const std::string& key) { return tabMenuItems(key); };
    options.tabDecorator = connectionTabDecorator(instance, std::move(labels));
    m_frame = new DesktopTab(instance, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workaroundWindowBorder(instance, m_frame));

    if (!launch.id.empty()) {
        addSessionTab(launch);
    }
    // No relative-mouse flag to clear: a camera view has no pointer lock.
    m_controller->onRemoved = [this](int, const std::string& key) {
        onRemoveId(m_instance, m_controller, m_windowId, key, false);
    };
    m_handler = std::make_unique<SessionWindowHandler>(instance, m_windowId, static_cast<SessionTabWindow&>(*this),
                                                       viewCameraWindowKind());
}

ViewCameraTabPage::~ViewCameraTabPage()
{
    m_handler.reset();
    m_controller->onSelected = nullptr;
    m_controller->onRemoved = nullptr;
}

ViewCameraPage* ViewCameraTabPage::cameraPage(const std::string& key) const
{
    return dynamic_cast<ViewCameraPage*>(m_controller->widget(key));
}

std::shared_ptr<FFI> ViewCameraTabPage::sessionRootOf(const std::string& key)
{
    auto* page = cameraPage(key);
    return page ? page->ffiShared() : nullptr;
}

void ViewCameraTabPage::addSessionTab(const SessionTabArgs& args)
{
    // A camera session is only ever taken over by its id: one that is no UUID names nothing.
    if (args.sessionIdInvalid) {
        return;
    }
    // A live peer is only selected: a second page would reset its shared states.
    if (m_controller->jumpToByKey(args.id)) {
        return;
    }
    ConnectionTypeState::init(m_instance.registry(), args.id);
    ViewCameraPageArgs page;
    page.id = args.id;
    page.sessionId = args.sessionId;
    page.tabWindowId = args.tabWindowId;
    page.display = args.display;
    page.displays = args.displays;
    page.password = args.password;
    page.connToken = args.connToken;
    page.forceRelay = args.forceRelay;
    page.isSharedPassword = args.isSharedPassword;
    page.tabController = m_controller.get();
    // Each tab its own toolbar state, which goes with its page.
    auto* toolbarState = new ToolbarState(m_instance);
    auto* view = new ViewCameraPage(m_instance, std::move(page), *toolbarState);
    toolbarState->setParent(view);
    TabInfo tab;
    tab.key = args.id;
    tab.label = args.id;
    tab.selectedIcon = icons::kVideocam;
    tab.unselectedIcon = icons::kVideocam;
    tab.onClose = [&instance = m_instance, controller = std::weak_ptr<DesktopTabController>(m_controller),
                   id = args.id] { closeTabUnlessCancelled(instance, controller, id); };
    tab.page = view;
    m_controller->add(std::move(tab));
    updateRemoteCount(m_instance, *m_controller);
}

std::vector<TabMenuEntry> ViewCameraTabPage::tabMenuItems(const std::string& key)
{
    ViewCameraPage* page = cameraPage(key);
    if (!page) {
        return {};
    }
    const bridge::SessionId session = page->ffi().sessionId;
    QPointer<ViewCameraPage> live(page);
    std::vector<TabMenuEntry> entries;
    entries.push_back(
        {translate(m_instance, page->toolbarState().hide.get() ? "Show Toolbar" : "Hide Toolbar"), [live, session] {
             if (live) {
                 live->toolbarState().switchHide(session);
             }
         }});
    if (m_controller->length() > 1) {
        entries.push_back(moveTabToNewWindowEntry(m_instance, m_windowId, key, session, "ViewCamera"));
    }
    appendFingerprintAndClose(entries, m_instance, m_controller, key);
    return entries;
}

void ViewCameraTabPage::onSelected(const std::string& key)
{
    if (auto* page = cameraPage(key)) {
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
