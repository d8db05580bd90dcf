#include "ui_instance.h"

#include "qt_executor.h"

namespace ui {

UiInstance::UiInstance(host::HostServices& host, std::shared_ptr<Scheduler> scheduler)
    : m_host(host)
    , m_scheduler(std::move(scheduler))
{}

UiInstance::~UiInstance()
{
    // Ending from here on, whether or not end() was asked for: no task is taken any more.
    m_ending = true;
    m_listeners.clear();
    // Hidden before anything goes: the deactivation and focus events a shown window sends on its way
    // out reach views whose models still exist.
    if (m_window) {
        m_window->hide();
    }
    // Waiting tasks go first, while everything they refer to still exists.
    m_tasks.close();
    // The views next, while the models and the core binding their teardown uses still exist (a
    // session page tells the core it gives the keyboard back). Only the widgets: the window's
    // other children (its event filter) stay with it. Guarded: a view may take a sibling along.
    if (m_window) {
        const auto children = m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const std::vector<QPointer<QWidget>> views(children.begin(), children.end());
        for (const auto& view : views) {
            delete view.data();
        }
    }
    // Models and bindings next: they hold the typed core API, which refers to the bridge instance.
    m_registry.clear();
    // Closes the instance's ports: replies still on their way are dropped, never delivered.
    m_bridge.reset();
    if (m_attachedId) {
        m_host.multiWindow().detach(*m_attachedId);
    }
    m_toolbarPanelChannel.reset();
    m_hostChannel.reset();
    m_mainWindowControl.reset();
    m_window.reset();
}

QWidget* UiInstance::window()
{
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
    }
    return m_window.get();
}

host::MainWindowControl& UiInstance::mainWindowControl()
{
    if (!m_mainWindowControl) {
        m_mainWindowControl = m_host.makeMainWindowControl(window());
    }
    return *m_mainWindowControl;
}

host::MethodChannel& UiInstance::hostChannel()
{
    if (!m_hostChannel) {
        m_hostChannel = m_host.makeHostChannel(window());
    }
    return *m_hostChannel;
}

host::MethodChannel& UiInstance::toolbarPanelChannel()
{
    if (!m_toolbarPanelChannel) {
        m_toolbarPanelChannel = m_host.makeToolbarPanelChannel(window());
    }
    return *m_toolbarPanelChannel;
}

bridge::BridgeInstance& UiInstance::bridgeInstance()
{
    if (!m_bridge) {
        std::shared_ptr<bridge::Executor> executor = std::dynamic_pointer_cast<bridge::Executor>(m_scheduler);
        if (!executor) {
            executor = std::make_shared<QtExecutor>();
        }
        m_bridge = std::make_unique<bridge::BridgeInstance>(std::move(executor));
    }
    return *m_bridge;
}

void UiInstance::attachWindow(int facilityId)
{
    m_attachedId = facilityId;
    m_host.multiWindow().attach(facilityId, window());
}

bool UiInstance::spawn(Task<void> task, const char* what)
{
    if (m_ending) {
        return false;
    }
    m_tasks.spawn(std::move(task), what);
    return true;
}

void UiInstance::end()
{
    if (m_ending) {
        return;
    }
    m_ending = true;
    if (auto onEnd = std::move(m_onEnd)) {
        onEnd();
    }
}

} // namespace ui
