/*
 * Builds the content of a session window in two steps. The constructor creates the controller and
 * decodes the launch parameters; start() then builds the tab frame, opens the launch tab and
 * installs the handler for calls from other windows. start() consumes the decoded parameters, so
 * it has to run once and after the constructor. Launch and later calls both add tabs through
 * addSessionTab, and each selection updates the core's current session, the window title and the
 * unread count.
 */
#include "session_tab_page.h"

#include "session_tab_close.h"

#include <ffi.h>
#include <fire_core.h>
#include <redact.h>
#include <shared_states.h>
#include <tab_audit_dialog.h>
#include <tab_strip.h>
#include <window_helpers.h>
#include <window_names.h>

#include <ui_log.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

SessionTabPage::SessionTabPage(UiInstance& instance, const nlohmann::ordered_json& params, SessionTabPageKind kind,
                               QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_kind(std::move(kind))
    , m_controller(std::make_shared<DesktopTabController>(instance, m_kind.tabType))
{
    setObjectName(QString::fromStdString(m_kind.objectName));
    // The parameters hold the password: they reach the log only redacted.
    log::debug(m_kind.logTarget, "[" + m_kind.handler.label + "] launch parameters " + redactedDump(params));
    instance.registry().put<DesktopTabController>("", m_controller);
    RemoteCountState::init(instance.registry());
    m_launch = decodeSessionWindowLaunch(params);
    for (const auto& line : m_launch->logLines) {
        log::debug(m_kind.logTarget, line);
    }
    // The launch parameters win over the instance's own id; -1 remains when neither names a
    // window.
    m_windowId = m_launch->windowId.value_or(instance.windowId.value_or(-1));
    // Copied out here because start() gives up m_launch.
    m_fullscreenOnOpen = m_launch->screenRect.has_value();
    m_initialDisplay = m_launch->session.display;
    // Every tab's selection, also of tabs that calls add to a window opened without one.
    m_controller->onSelected = [this](const std::string& key) { onSelected(key); };
}

void SessionTabPage::start(DesktopTabOptions options, ConnectionTabOptions labels, QWidget* beforeAddButton)
{
    UiInstance& instance = m_instance;
    options.controller = m_controller.get();
    options.labelGetter = [&instance](const std::string& label) { return DesktopTab::tablabelGetter(instance, label); };
    options.tabDecorator = connectionTabDecorator(instance, std::move(labels));
    // Captures the shared controller instead of `this`, so the callback does not depend on the
    // page.
    options.onWindowCloseButton = [&instance, controller = m_controller] {
        return handleWindowCloseButton(instance, controller);
    };
    QWidget* add = nullptr;
    if (beforeAddButton) {
        auto* tail = new QWidget;
        auto* tailRow = new QHBoxLayout(tail);
        tailRow->setContentsMargins(0, 0, 0, 0);
        tailRow->setSpacing(0);
        tailRow->addWidget(beforeAddButton);
        add = makeAddButton(instance, tail);
        tailRow->addWidget(add);
        options.tail = tail;
    } else {
        add = makeAddButton(instance);
        options.tail = add;
    }
    add->setObjectName(QString::fromStdString(m_kind.addButtonName));
    // Made in its place: moved under the themed window later, every widget with a sheet of its
    // own would be styled again with all its children.
    m_frame = new DesktopTab(instance, std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workaroundWindowBorder(instance, m_frame));

    // Moved into a local first, so the arguments stay valid while the tab is added and the member
    // no longer holds them afterwards.
    const SessionTabArgs launch = std::move(*m_launch);
    m_launch.reset();
    // An empty id opens the window without a tab; the first one then comes through a call.
    if (!launch.id.empty()) {
        addSessionTab(launch);
    }
    m_controller->onRemoved = [this](int, const std::string& key) {
        onRemoveId(m_instance, m_controller, m_windowId, key, m_kind.clearRelativeMouse);
    };
    // Installed last: a call may add or close tabs, which needs the frame and both controller
    // callbacks in place.
    m_handler = std::make_unique<SessionWindowHandler>(instance, m_windowId, static_cast<SessionTabWindow&>(*this),
                                                       m_kind.handler);
}

SessionTabPage::~SessionTabPage()
{
    // The handler goes first so that no call arrives during teardown. The callbacks capture
    // `this`, while the controller is shared with the registry and may outlive the page, so they
    // are cleared as well.
    m_handler.reset();
    m_controller->onSelected = nullptr;
    m_controller->onRemoved = nullptr;
}

std::shared_ptr<FFI> SessionTabPage::sessionRoot(const std::string& key) const
{
    // Null for an unknown key as well as for a page that is no SessionRootPage.
    auto* page = pageOf<SessionRootPage>(key);
    return page ? page->sessionRoot() : nullptr;
}

void SessionTabPage::addSessionTab(const SessionTabArgs& args)
{
    if (m_kind.invalidSessionIdAddsNoTab && args.sessionIdInvalid) {
        return;
    }
    // A live peer is only selected: a second page would reset its shared states.
    if (m_controller->jumpToByKey(args.id)) {
        return;
    }
    // Created before the page and the tab label, which look the state up by peer.
    ConnectionTypeState::init(m_instance.registry(), args.id);
    TabInfo tab;
    tab.key = args.id;
    tab.label = args.id;
    tab.selectedIcon = m_kind.icon;
    tab.unselectedIcon = m_kind.icon;
    // The controller owns the tab and the tab owns this callback; a shared pointer here would form
    // a cycle and keep the controller alive.
    tab.onClose = [&instance = m_instance, controller = std::weak_ptr<DesktopTabController>(m_controller),
                   id = args.id] { closeTabUnlessCancelled(instance, controller, id); };
    tab.page = makePage(args);
    m_controller->add(std::move(tab));
    // Written here as well because the launch tab does not pass through the handler, which updates
    // the count for calls.
    updateRemoteCount(m_instance, *m_controller);
}

void SessionTabPage::onSelected(const std::string& key)
{
    // A tab without a session root skips the core call but still gets its title and a cleared
    // unread count.
    if (auto root = sessionRoot(key)) {
        m_instance.spawn(fireCore(m_instance, "setCurSessionId",
                                  [session = root->sessionId](auto& core) { return core.setCurSessionId(session); }),
                         "setCurSessionId");
    }
    m_instance.host().multiWindow().setTitle(m_windowId, getWindowNameWithId(m_instance, key));
    if (auto unread = UnreadChatCountState::find(m_instance.registry(), key)) {
        unread->set(0);
    }
}

} // namespace ui
