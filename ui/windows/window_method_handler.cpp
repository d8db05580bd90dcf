/*
 * Ties one window's method handler to the life of the object holding it, through a flag that the
 * installed wrapper watches weakly and checks on each call.
 */
#include "window_method_handler.h"

namespace ui {

WindowMethodHandler::WindowMethodHandler(host::MultiWindow& windows, int windowId, std::string kind,
                                         host::MethodHandler handler, std::set<std::string> unlogged)
    : m_windows(windows)
    , m_windowId(windowId)
    , m_kind(std::move(kind))
{
    m_windows.setMethodHandler(
        m_windowId, m_kind,
        [alive = std::weak_ptr<bool>(m_alive),
         handler = std::move(handler)](const std::string& method, host::Json argument, int from, host::Reply reply) {
            if (alive.expired()) {
                if (reply) {
                    // An answer without a value, so the caller isn't left waiting.
                    reply(host::Answer(std::nullopt));
                }
                return;
            }
            handler(method, std::move(argument), from, std::move(reply));
        },
        std::move(unlogged));
}

WindowMethodHandler::~WindowMethodHandler()
{
    // Dropped first, so a copy called during the removal already finds it expired.
    m_alive.reset();
    m_windows.setMethodHandler(m_windowId, m_kind, nullptr);
}

} // namespace ui
