/*
 * Runs the peer-ID page behind its view: it creates the two fields, publishes them in the
 * instance's registry, sets up the peer loader and listens to the main window. Focus changes come
 * in through an event filter and start the peer load, while the last remote ID is fetched by a
 * task spawned after the first frame. That task can outlast the page, so it checks a shared alive
 * flag before touching any member.
 */
#include "connection_page_controller.h"

#include "first_frame.h"

#include <input_formatters.h>
#include <platform_ffi.h>
#include <state_global.h>

#include <ui_log.h>

#include <QEvent>

namespace ui {

ConnectionPageController::ConnectionPageController(UiInstance& instance)
    : m_instance(instance)
{
    m_idField->setObjectName("remoteIdField");
    m_autocompleteField->setObjectName("autocompleteField");
    m_idController = std::make_shared<IDTextEditingController>(*m_idField);

    // The loader hands over its result as a function, which has to run before the rebuild so that
    // the page is built from the new data. rebuild is read at call time and may be set after
    // construction.
    m_loader.init([this](std::function<void()> apply) {
        apply();
        if (rebuild) {
            rebuild();
        }
    });
    m_idField->installEventFilter(this);
    if (m_idField->text().isEmpty()) {
        // The lambda holds its own share of the flag, so it can still read it once the page is
        // gone.
        afterFirstFrame(instance, [this, alive = m_alive] {
            if (*alive) {
                m_instance.spawn(fillLastRemoteId(), "mainGetLastRemoteId");
            }
        });
    }
    // Non-owning: the entries go before the fields do.
    m_autocompleteEntry = std::shared_ptr<QLineEdit>(m_autocompleteField.get(), [](QLineEdit*) {});
    instance.registry().put<QLineEdit>(kAutocompleteTag, m_autocompleteEntry);
    instance.registry().put<IDTextEditingController>("", m_idController);
    m_windowListener =
        instance.mainWindowControl().addListener([this](host::WindowEvent event) { onWindowEvent(event); });
}

ConnectionPageController::~ConnectionPageController()
{
    *m_alive = false;
    auto& registry = m_instance.registry();
    // Another page may have put its own entries under the same keys since; those must stay, so
    // only entries that are still this page's are removed below.
    const bool idRegistered = registry.find<IDTextEditingController>() == m_idController;
    const bool autocompleteRegistered = registry.find<QLineEdit>(kAutocompleteTag) == m_autocompleteEntry;
    m_idField->removeEventFilter(this);
    m_idField.reset();
    m_windowListener.reset();
    m_loader.clear();
    m_autocompleteField.reset();
    if (idRegistered) {
        registry.remove<IDTextEditingController>();
    }
    if (autocompleteRegistered) {
        registry.remove<QLineEdit>(kAutocompleteTag);
    }
}

Task<void> ConnectionPageController::fillLastRemoteId()
{
    // A copy in the coroutine's frame: m_alive itself goes with the page while the call is
    // pending.
    auto alive = m_alive;
    auto id = co_await callCore(m_instance, [](auto& core) { return core.mainGetLastRemoteId(); });
    // Nothing of the page may be used after the wait until the flag is checked. A failed call
    // leaves the field as it is.
    if (!*alive || !id) {
        co_return;
    }
    // What the user typed meanwhile gives way, unless it is that ID already.
    const QString lastId = QString::fromStdString(*id);
    // Compared without the grouping: "123 456 789" in the field equals the ID "123456789", so the
    // text stays and no rebuild runs.
    if (lastId != trimID(m_idField->text())) {
        m_idController->setId(lastId);
        if (rebuild) {
            rebuild();
        }
    }
}

bool ConnectionPageController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_idField.get() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        onFocusChanged(event->type() == QEvent::FocusIn);
    }
    // False lets the field go on to handle its own focus event.
    return false;
}

void ConnectionPageController::onFocusChanged(bool focused)
{
    fieldHasFocus.set(focused);
    if (!focused) {
        return;
    }
    // Both flags are needed: a second gain can come while the first load is still running, before
    // loaded is set.
    if (!m_loader.loading && !m_loader.loaded) {
        m_instance.spawn(m_loader.getAllPeers(), "getAllPeers");
    }
    // This is the autocomplete's text, not the ID field's, and it is selected on every gain,
    // whether or not a load starts.
    m_autocompleteField->setSelection(0, int(m_autocompleteField->text().size()));
}

void ConnectionPageController::onWindowEvent(host::WindowEvent event)
{
    auto& global = stateGlobal(m_instance);
    switch (event) {
    case host::WindowEvent::EnterFullScreen:
        global.resizeEdgeSize.set(0);
        break;
    case host::WindowEvent::LeaveFullScreen:
        // Leaving full screen for a maximised window keeps the edge at 0; otherwise it gets
        // kResizeEdgeSize back.
        global.resizeEdgeSize.set(global.isMaximized.get() ? 0 : StateGlobal::kResizeEdgeSize);
        break;
    case host::WindowEvent::Close:
        // The instance is passed as a parameter, not captured: the coroutine's frame keeps its
        // parameters, while captures would go with the temporary lambda at the end of this
        // statement, before the call has answered.
        m_instance.spawn(
            [](UiInstance& instance) -> Task<void> {
                auto closed = co_await callCore(instance, [](auto& core) { return core.mainOnMainWindowClose(); });
                if (!closed) {
                    log::debug("ui::home", "mainOnMainWindowClose failed: " + closed.error().message);
                }
            }(m_instance),
            "mainOnMainWindowClose");
        break;
    default:
        break;
    }
}

} // namespace ui
