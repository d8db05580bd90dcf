/*
 * Ties a view to its connection's record: model changes lead to refresh, operator actions to the
 * click-time gate.
 */
#include "client_view.h"

#include "click_time.h"

namespace ui::cm {

ClientView::ClientView(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_server(&server)
    , m_connId(connId)
{
    connect(&server, &RxBase::changed, this, [this] { refresh(); });
}

Client* ClientView::client() const
{
    // Looked up at each call, so callers need not keep a pointer across model changes.
    return m_server ? m_server->findClient(m_connId) : nullptr;
}

void ClientView::gated(std::function<void()> action)
{
    // The lambda captures nothing: its arguments live in the coroutine's frame, while captures
    // would die with the temporary lambda.
    m_tasks.spawn(
        [](UiInstance& instance, std::int32_t id, std::function<void()> run) -> Task<void> {
            co_await checkClickTime(instance, id, std::move(run));
        }(m_instance, m_connId, std::move(action)),
        "checkClickTime");
}

} // namespace ui::cm
