/*
 * Wires one tab controller to a window and to the calls that other windows send it. The
 * constructor publishes the controller, hooks its callbacks and installs the call handler; the
 * subclass then adds its first tab and calls buildFrame. An incoming call goes through onMethod,
 * which passes new-tab requests to the subclass's openFromCall and turns a false result into an
 * error reply. The destructor undoes this in an order that keeps callbacks from reaching a
 * half-destroyed window.
 */
#include "peer_tab_window.h"

#include <tab_strip.h>
#include <window_helpers.h>
#include <window_names.h>

#include <QVBoxLayout>

namespace ui {

PeerTabWindow::PeerTabWindow(UiInstance& instance, int windowId, DesktopTabType type, std::string handlerKind,
                             std::string newTabMethod, std::function<void()> reload, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(std::make_shared<DesktopTabController>(instance, type))
    , m_windowId(windowId)
    , m_newTabMethod(std::move(newTabMethod))
    , m_reload(std::move(reload))
{
    instance.registry().put<DesktopTabController>("", m_controller);
    m_controller->onSelected = [this](const std::string& key) {
        m_instance.host().multiWindow().setTitle(m_windowId, getWindowNameWithId(m_instance, key));
    };
    m_controller->onRemoved = [this](int, const std::string&) {
        // Runs after a removal: with two tabs, removing one leaves length 1 and the window stays;
        // removing the other gives 0 and closes it.
        if (m_controller->length() == 0) {
            m_instance.host().multiWindow().close(m_windowId);
        }
    };

    // The facility writes each call's line under the kind, with the secrets of its arguments
    // redacted.
    m_installed.emplace(
        instance.host().multiWindow(), m_windowId, std::move(handlerKind),
        [this](const std::string& method, const host::Json& argument, int, host::Reply reply) {
            const bool handled = onMethod(method, argument);
            // A caller may want no answer; the method has run by then all the same.
            if (!reply) {
                return;
            }
            if (handled) {
                reply(std::nullopt);
            } else {
                reply(qel_common::make_error(qel_common::ErrorKind::InvalidInput, "the arguments name no peer"));
            }
        });
}

PeerTabWindow::~PeerTabWindow()
{
    m_installed.reset();
    // The controller is shared and may outlive this window, while both callbacks capture `this`;
    // unhooked here, they cannot run during the teardown below.
    m_controller->onSelected = nullptr;
    m_controller->onRemoved = nullptr;
    // The pages go with the frame, each ending its session.
    delete m_frame;
    m_controller->clear();
    m_instance.registry().remove<DesktopTabController>("");
}

// Call it once per window: a widget takes one layout, and the destructor deletes only the frame
// last stored in m_frame.
void PeerTabWindow::buildFrame(std::optional<QColor> selectedBorder)
{
    DesktopTabOptions options;
    // The frame borrows the controller by raw pointer, so the destructor deletes the frame before
    // m_controller is released.
    options.controller = m_controller.get();
    options.onWindowCloseButton = [this] { return handleWindowCloseButton(); };
    options.labelGetter = [&instance = m_instance](const std::string& label) {
        return DesktopTab::tablabelGetter(instance, label);
    };
    options.selectedBorderColor = selectedBorder;
    options.tail = makeAddButton(m_instance);
    m_frame = new DesktopTab(m_instance, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workaroundWindowBorder(m_instance, m_frame));
}

bool PeerTabWindow::onMethod(const std::string& method, const nlohmann::ordered_json& argument)
{
    if (method == m_newTabMethod) {
        nlohmann::ordered_json params = argument;
        if (argument.is_string()) {
            // With exceptions off, malformed text such as "{" yields a discarded value, which is
            // not an object, so peerTabArgs refuses it instead of throwing.
            params = nlohmann::ordered_json::parse(argument.get<std::string>(), nullptr, false);
        }
        return openFromCall(params);
    }
    if (method == "onDestroy") {
        m_controller->clear();
    } else if (method == "rebuild" && m_reload) {
        m_reload();
    }
    // Any other call, "active_session" among them, is not answered here.
    return true;
}

} // namespace ui
